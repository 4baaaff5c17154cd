#pragma once

#include <QByteArray>
#include <QString>

#include <dlt/dlt_common.h>

// Collects received DLT link bytes and cuts complete DLT messages from their front. Consumed bytes are
// passed by a read offset and removed once per append, so cutting many small messages from one chunk stays
// linear. Bytes that can never start a message are dropped at once up to the next possible start, so one
// bad byte does not hold back the good messages behind it.
class DltStreamBuffer
{
public:
    // Largest DLT message: LEN is a 16-bit field.
    static constexpr qsizetype kMaxMessage = 0xFFFF;
    // Backstop: more than this many held bytes without a message are dropped.
    static constexpr qsizetype kMaxHeld = 64 * 1024 + 4;

    void append(const char* pData, qsizetype iSize);
    void append(const QByteArray& baData) { append(baData.constData(), baData.size()); }
    // Fills pMsg with the next complete message and drops its bytes; false when none is complete yet.
    bool nextMessage(DltMessage* pMsg);
    void clear();
    // Bytes held that are not yet cut into messages.
    qsizetype size() const { return m_baData.size() - m_iOffset; }
    // Bytes held in memory, consumed ones included; stays within one message and the last chunk.
    qsizetype heldBytes() const { return m_baData.size(); }
    // Counters of what was dropped since construction, for tests and log lines.
    qsizetype droppedBytes() const { return m_iDroppedBytes; }
    int droppedRuns() const { return m_iDroppedRuns; }

    // Headers the HTYP byte announces, standard header included.
    static int announcedHeaderSize(quint8 uHtyp);
    // Whether the four bytes at p could be the start of a DLT version 1 message.
    static bool isPlausibleHeader(const uchar* p);
    static bool isSerialHeader(const uchar* p);

private:
    void compact();
    // Drops bytes from the read offset up to the next possible start, with one log line.
    void dropToNextStart(const char* pszReason);

    QByteArray m_baData;
    qsizetype m_iOffset = 0;
    qsizetype m_iDroppedBytes = 0;
    int m_iDroppedRuns = 0;
};
