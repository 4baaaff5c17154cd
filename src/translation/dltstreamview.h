// What a decision on one message of the stream buffer looks at: the held bytes from that message on, and what
// marks the stream's own messages.
#pragma once

#include "translation/dltstreambuffer.h"
#include "translation/dltstreamfields.h"

struct DltStreamBuffer::View
{
    const uchar* p;
    qsizetype iSeen;
    // The view ends where a decision stops looking, not where the received bytes end: what lies past it is
    // never waited for.
    bool bFinal;
    // What makes a start inside the candidate count wherever its run leads: an ECU id of the candidate's or the
    // stream's (the last one a message taken carried; nullptr where there is none), or, for a start that vouches
    // for itself, the header flags of the last message taken (the candidate's before the first). Any other start
    // counts only inside the candidate, so that chance bytes in a message never make it wait for what follows.
    const uchar* pEcu = nullptr;
    const DltStreamBuffer* pStream = nullptr;
    quint8 uStreamFlags = 0;
    // The size of the serial or storage header in front of the candidate (0: none): in such a stream every
    // message behind it carries one too, so a message cut short lines up with chance bytes hardly ever.
    int iPrefix = 0;
    // The size of the one in front of the last message taken (the candidate's before the first): one of this
    // kind inside a message may mark where a message begins.
    int iStreamPrefix = 0;
    // In step a candidate that carries the stream's ECU id and whose run behind lines up is taken whatever it
    // holds: what looks like messages inside a well-formed message is its payload. Until that run is
    // known, what is inside can only make it wait.
    bool bRunClears = false;
    // The candidate looks like the stream's own messages: what lines up inside it up to its end is what it carries.
    bool bOwn = false;
    // At the stream's end, a message it cuts: a run of whole messages inside may end where the stream does.
    bool bStreamEnd = false;
    // The candidate follows a message taken, no glitch between.
    bool bInStep = false;

    bool isKnownEcu(const uchar* pId) const
    {
        return (pEcu && std::memcmp(pId, pEcu, DLT_ID_SIZE) == 0) || (pStream && pStream->isStreamEcu(pId));
    }
    // The first iCount bytes of an ECU id, all of it for DLT_ID_SIZE.
    bool isKnownEcuSoFar(const uchar* pId, qsizetype iCount) const
    {
        if (iCount >= DLT_ID_SIZE)
            return isKnownEcu(pId);
        return (pEcu && std::memcmp(pId, pEcu, size_t(iCount)) == 0)
               || (pStream && pStream->m_streamEcus.containsPrefix(pId, iCount));
    }
    bool hasStreamFlags(quint8 uHtyp) const
    {
        return dltstream::headerFlags(uHtyp) == uStreamFlags || (pStream && pStream->m_bsStreamFlags.test(dltstream::headerFlags(uHtyp)));
    }

    bool has(qsizetype iPos, qsizetype iCount) const { return iPos + iCount <= iSeen; }
    // Where the message behind the candidate of length iLength begins, past the serial or storage header in
    // front of it; -1 where its standard header is not here.
    qsizetype messageBehind(qsizetype iLength) const
    {
        if (!has(iLength, dltstream::kStandardHeaderSize))
            return -1;
        const qsizetype iPos = iLength + dltstream::prefixSize(p + iLength);
        return has(iPos, dltstream::kStandardHeaderSize) ? iPos : -1;
    }
    // What a check gives for bytes that are missing: wait for them, or, past the view's end, eAtEnd.
    Verdict missing(Verdict eAtEnd) const { return bFinal ? eAtEnd : Verdict::NeedMore; }
};

// Asked for every message: defined where every file of the buffer sees them.

inline bool DltStreamBuffer::RecentIds::contains(const uchar* pId) const
{
    quint32 uId = 0;
    std::memcpy(&uId, pId, DLT_ID_SIZE);
    for (int i = 0; i < iCount; ++i) {
        if (aIds[i] == uId)
            return true;
    }
    return false;
}

inline bool DltStreamBuffer::isStreamEcu(const uchar* pId) const
{
    return m_streamEcus.contains(pId);
}

inline bool DltStreamBuffer::hasSeenSession(const uchar* pId) const
{
    return m_bsSeenSessions.test(dltstream::sessionSlot(pId));
}

inline bool DltStreamBuffer::looksOwn(const uchar* p, qsizetype iAvailable) const
{
    if (m_uStreamFlags == 0)
        return true;
    if (!(p[0] & DLT_HTYP_WEID))
        return m_bsFlagsWithoutEcu.test(dltstream::headerFlags(p[0]));
    // A rest too short to show the id is taken as it comes.
    if (iAvailable < dltstream::kStandardHeaderSize + DLT_ID_SIZE)
        return true;
    return isStreamEcu(p + dltstream::kStandardHeaderSize);
}
