// What the stream has shown so far: the ECU ids, session ids, header flags and clock of the messages taken, and
// whether a header looks like them.
#include "translation/dltstreambuffer.h"
#include "translation/dltstreamfields.h"
#include "translation/dltstreamview.h"

#include <cstring>

using namespace dltstream;

DltStreamBuffer::Verdict DltStreamBuffer::fromAnotherSource(const uchar* pFirst, const uchar* pSecond) const
{
    const bool bFirstEcu = pFirst[0] & DLT_HTYP_WEID;
    const bool bSecondEcu = pSecond[0] & DLT_HTYP_WEID;
    const uchar* pFirstEcu = pFirst + kStandardHeaderSize;
    if (bFirstEcu && (!bSecondEcu || std::memcmp(pFirstEcu, pSecond + kStandardHeaderSize, DLT_ID_SIZE) != 0)) {
        if (isStreamEcu(pFirstEcu))
            return Verdict::Undecided;
        // An ECU not seen yet, with the stream's ECUs going on behind it, is one more ECU of a gateway that shows
        // itself first right after a glitch; behind a message carried in a stream without ECU ids come the
        // stream's own without, unless it keeps to their clock: a daemon's own message among the applications
        // that log without ECU id.
        if (bSecondEcu)
            return Verdict::No;
        return (pFirst[0] & DLT_HTYP_WTMS) && (pSecond[0] & DLT_HTYP_WTMS)
                       && onOneClock(timeStampOf(pFirst), timeStampOf(pSecond))
                   ? Verdict::No
                   : Verdict::Yes;
    }
    if (bFirstEcu != bSecondEcu)
        return Verdict::Undecided;
    if (!(pFirst[0] & DLT_HTYP_WTMS) || !(pSecond[0] & DLT_HTYP_WTMS))
        return Verdict::No;
    // One ECU's clock runs forwards; messages reach the link a little out of order at most. A clock far behind the
    // later message's is no more its own than one far ahead: where the ECU reset, the messages behind keep to the
    // clock started again. So a recording that a gateway passes on under the stream's ECU id tells itself apart
    // by its clock wherever that runs.
    const quint64 uFirst = timeStampOf(pFirst);
    const quint64 uSecond = timeStampOf(pSecond);
    return onOneClock(uFirst, uSecond) ? Verdict::No : Verdict::Yes;
}

bool DltStreamBuffer::RecentIds::containsPrefix(const uchar* pId, qsizetype iCount) const
{
    for (int i = 0; i < this->iCount; ++i) {
        if (std::memcmp(&aIds[i], pId, size_t(iCount)) == 0)
            return true;
    }
    return false;
}

void DltStreamBuffer::RecentIds::add(const uchar* pId)
{
    if (contains(pId))
        return;
    int iSlot = iNext;
    if (iCount < kMaxIds) {
        iSlot = iCount++;
    } else {
        iNext = (iNext + 1) % kMaxIds;
    }
    std::memcpy(&aIds[iSlot], pId, DLT_ID_SIZE);
}

bool DltStreamBuffer::isOfUnseenSession(const View& view, qsizetype iPos)
{
    const uchar* pSession = sessionOf(view.p + iPos, view.iSeen - iPos);
    return pSession && view.pStream && !view.pStream->hasSeenSession(pSession);
}

bool DltStreamBuffer::isNewEcu(const uchar* p, qsizetype iAvailable) const
{
    if (!(p[0] & DLT_HTYP_WEID) || iAvailable < kStandardHeaderSize + DLT_ID_SIZE || !isId(p + kStandardHeaderSize))
        return false;
    if (m_streamEcus.iCount > 0)
        return true;
    // Among messages without ECU id, a daemon's own messages carry one: such a message vouches for itself and keeps
    // to the clock of the applications beside it. What a message carries runs on another ECU's clock.
    const qsizetype iHeaders = headerSize(p[0]);
    return m_uStreamFlags != 0 && (p[0] & (DLT_HTYP_UEH | DLT_HTYP_WTMS)) == (DLT_HTYP_UEH | DLT_HTYP_WTMS)
           && iAvailable >= iHeaders && vouchesForItself(p, iHeaders) && m_bClockWithoutEcu
           && onOneClock(timeStampOf(p), m_uClockWithoutEcu);
}

bool DltStreamBuffer::isSameSource(const uchar* pCandidate, const uchar* p, qsizetype iAvailable)
{
    if ((pCandidate[0] & DLT_HTYP_WEID) != (p[0] & DLT_HTYP_WEID))
        return false;
    if (pCandidate[0] & DLT_HTYP_WEID)
        return iAvailable >= kStandardHeaderSize + DLT_ID_SIZE
               && std::memcmp(pCandidate + kStandardHeaderSize, p + kStandardHeaderSize, DLT_ID_SIZE) == 0;
    const uchar* pSession = sessionOf(p, iAvailable);
    return pSession && headerFlags(p[0]) == headerFlags(pCandidate[0])
           && std::memcmp(pSession, pCandidate + kStandardHeaderSize, DLT_ID_SIZE) == 0;
}

bool DltStreamBuffer::hasFlagsWithoutEcu(quint8 uHtyp) const
{
    return !(uHtyp & DLT_HTYP_WEID) && m_bsFlagsWithoutEcu.test(headerFlags(uHtyp));
}

bool DltStreamBuffer::isStreamSession(const uchar* p) const
{
    return m_bsFlagsWithoutEcu.test(headerFlags(p[0])) && m_streamSessions.contains(p + kStandardHeaderSize);
}

bool DltStreamBuffer::isStreamSessionSoFar(const uchar* p, qsizetype iCount) const
{
    if (iCount >= DLT_ID_SIZE)
        return isStreamSession(p);
    return m_bsFlagsWithoutEcu.test(headerFlags(p[0])) && m_streamSessions.containsPrefix(p + kStandardHeaderSize, iCount);
}

void DltStreamBuffer::rememberOwn(const uchar* p)
{
    m_uStreamFlags = headerFlags(p[0]);
    m_bsStreamFlags.set(m_uStreamFlags);
    if (p[0] & DLT_HTYP_WTMS) {
        m_uLastClock = timeStampOf(p);
        m_bLastClock = true;
    }
    if (!(p[0] & DLT_HTYP_WEID)) {
        m_bsFlagsWithoutEcu.set(m_uStreamFlags);
        if (p[0] & DLT_HTYP_WTMS) {
            m_uClockWithoutEcu = timeStampOf(p);
            m_bClockWithoutEcu = true;
        }
        if (p[0] & DLT_HTYP_WSID) {
            m_streamSessions.add(p + kStandardHeaderSize);
            m_bsSeenSessions.set(sessionSlot(p + kStandardHeaderSize));
        }
        return;
    }
    if (isId(p + kStandardHeaderSize))
        m_streamEcus.add(p + kStandardHeaderSize);
    if (p[0] & DLT_HTYP_WSID)
        m_bsSeenSessions.set(sessionSlot(p + kStandardHeaderSize + DLT_ID_SIZE));
}

// Reached only by an application's first message: off the per-message path.
Q_NEVER_INLINE DltStreamBuffer::Verdict DltStreamBuffer::nextOfKnownSession(const View& view, qsizetype iLength) const
{
    const qsizetype iPos = view.messageBehind(iLength);
    if (iPos < 0)
        return view.missing(Verdict::Yes);
    const uchar* p = view.p + iPos;
    if (!(p[0] & DLT_HTYP_WSID))
        return Verdict::Yes;
    const uchar* pSession = sessionOf(p, view.iSeen - iPos);
    if (!pSession)
        return view.missing(Verdict::Yes);
    return isSeenOrCandidates(view, pSession) ? Verdict::Yes : Verdict::No;
}

bool DltStreamBuffer::isSeenOrCandidates(const View& view, const uchar* pSession) const
{
    if (hasSeenSession(pSession))
        return true;
    const uchar* pOwnSession = sessionOf(view.p, view.iSeen);
    return pOwnSession && std::memcmp(pSession, pOwnSession, DLT_ID_SIZE) == 0;
}

bool DltStreamBuffer::isNewSessionOffClock(const uchar* p) const
{
    if (m_uStreamFlags == 0 || hasSeenSession(p + kStandardHeaderSize))
        return false;
    // An application starting keeps to the stream's clock, an ECU after its reset starts it again near zero; what
    // chance bytes read as a time stamp hardly does either.
    if (!(p[0] & DLT_HTYP_WTMS) || !m_bClockWithoutEcu)
        return true;
    const quint64 uStamp = timeStampOf(p);
    return !onOneClock(uStamp, m_uClockWithoutEcu) && uStamp > kRestartedClock;
}

bool DltStreamBuffer::keepsToStreamClock(const uchar* p) const
{
    if ((p[0] & (DLT_HTYP_WSID | DLT_HTYP_WTMS)) != (DLT_HTYP_WSID | DLT_HTYP_WTMS) || !m_bLastClock
        || ((p[0] & DLT_HTYP_WEID) && !isId(p + kStandardHeaderSize)))
        return false;
    const quint64 uStamp = timeStampOf(p);
    return onOneClock(uStamp, m_uLastClock);
}
