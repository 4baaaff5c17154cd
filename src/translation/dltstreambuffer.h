// Collects received DLT bytes and cuts whole messages from them, skipping garbage without losing the
// good messages behind it.
#pragma once

#include <QByteArray>
#include <QString>

#include <dlt/dlt_common.h>

#include <vector>

// Collects received DLT link bytes and cuts complete DLT messages from their front. Consumed bytes are
// passed by a read offset and removed once per append, so cutting many small messages from one chunk stays
// linear. Bytes that can never start a message are dropped at once up to the next possible start, so one
// bad byte does not hold back the good messages behind it. A message is taken only when what follows it can
// start a message too (or nothing follows yet), or when its own fields vouch for it right behind the last
// message. A glitch that looks like a header and whose length happens to end on a real message cannot swallow
// the real messages it covers: a header that could hide messages (after a glitch, without a sane extended
// header, or with a run behind it that does not hold) is refused when a run of messages inside it proves
// better than it, and decoding goes on from there. Storage headers (a recording sent as bytes) are passed over.
class DltStreamBuffer
{
public:
    // Largest DLT message: LEN is a 16-bit field.
    static constexpr qsizetype kMaxMessage = 0xFFFF;
    // Backstop: more than this many held bytes without a message are dropped.
    static constexpr qsizetype kMaxHeld = 64 * 1024 + 4;

    // Work the search for covered messages may do for each byte received, and what it may save up.
    static constexpr qint64 kCheckCreditPerByte = 8;
    static constexpr qint64 kMaxCheckCredit = 32 * kMaxHeld;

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
    // Whether the iLength bytes of the message at p carry an extended header whose type, subtype and ids (and
    // ECU id, when there is one) look like a real message's.
    static bool vouchesForItself(const uchar* p, qsizetype iLength);

private:
    enum class Plausible { Yes, No, Undecided };
    // Whether the iAvailable bytes at p can start a message and, for iLevels above 1, the bytes behind that
    // message too, of a run of iAllLevels; undecided while the message right behind the first is not all here
    // yet. Nothing at all counts as a start. bStrict: the message type must be a known one (always so for the
    // messages behind the first).
    static Plausible isPlausibleStart(const uchar* p, qsizetype iAvailable, int iLevels, bool bStrict, int iAllLevels);

    // Of a position in the span coveredRunStart searches: how many more messages than p its run takes to join
    // p's run (kNoJoin when it does not), else how many messages its run holds and how many of them start
    // inside p.
    struct CoverMark
    {
        int iJoin;
        int iRun;
        int iInside;
    };
    // Where the message at p starts a run of iLevels messages with the ones behind it, as far as they are here:
    // the start (counted from p) of a run of messages that begins inside it and joins that run through more
    // messages than p does, or that holds many messages inside p, or, unless the run behind p is bRunProven,
    // that is long (and, where p's fields are bVouched, vouches too or holds two messages inside p); 0 when
    // there is none, or when the work would exceed the credit.
    qsizetype coveredRunStart(const uchar* p, qsizetype iAvailable, int iLevels, bool bRunProven, bool bVouched);
    CoverMark coverMark(const uchar* p, qsizetype iAvailable, qsizetype iLength, qsizetype iPos);

    void compact();
    // Drops bytes from the read offset up to the next possible start, with one log line.
    void dropToNextStart(const char* pszReason);
    // Drops iCount bytes from the read offset, with one log line.
    void drop(qsizetype iCount, const char* pszReason);

    QByteArray m_baData;
    qsizetype m_iOffset = 0;
    bool m_bResynchronising = false; // bytes were dropped and no message was taken since
    qsizetype m_iDroppedBytes = 0;
    int m_iDroppedRuns = 0;
    qint64 m_iCheckCredit = 0;
    // Where the search for covered messages last found none, and how many bytes it saw.
    qsizetype m_iSearchedOffset = -1;
    qsizetype m_iSearchedSize = 0;
    // coveredRunStart's working memory, kept so that a clean stream does not allocate per message.
    std::vector<CoverMark> m_vCoverMarks;
    std::vector<qsizetype> m_vCoverPath;
};
