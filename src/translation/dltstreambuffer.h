// Collects received DLT bytes and cuts whole messages from them, skipping garbage without losing the
// good messages behind it.
#pragma once

#include <QByteArray>
#include <QString>

#include <dlt/dlt_common.h>

// Collects received DLT link bytes and cuts complete DLT messages from their front. Consumed bytes are
// passed by a read offset and removed once per append, so cutting many small messages from one chunk stays
// linear. Bytes that can never start a message are dropped at once up to the next possible start, so one
// bad byte does not hold back the good messages behind it. A message is taken only when what follows it can
// start a message too (or nothing follows yet), so a glitch that looks like a header cannot swallow the
// real messages behind it. Storage headers (a recording sent as bytes) are passed over.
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
    static bool isStorageHeader(const uchar* p);

private:
    enum class Plausible { Yes, No, Undecided };
    // Whether the iAvailable bytes at p can start a message and, for iLevels above 1, the bytes behind that
    // message too, of a run of iAllLevels; undecided while the message right behind the first is not all here
    // yet. Nothing at all counts as a start. bStrict: the message type must be a known one (always so for the
    // messages behind the first).
    static Plausible isPlausibleStart(const uchar* p, qsizetype iAvailable, int iLevels, bool bStrict, int iAllLevels);

    void compact();
    // Drops bytes from the read offset up to the next possible start, with one log line.
    void dropToNextStart(const char* pszReason);

    QByteArray m_baData;
    qsizetype m_iOffset = 0;
    bool m_bResynchronising = false; // bytes were dropped and no message was taken since
    qsizetype m_iDroppedBytes = 0;
    int m_iDroppedRuns = 0;
};
