// The searches that tell a message from a stray header or a message cut short: the run of messages behind a
// candidate, runs of messages inside it, and what a cut message carried.
#include "translation/dltstreambuffer.h"
#include "translation/dltstreamfields.h"
#include "translation/dltstreamview.h"

#include <QVarLengthArray>

#include <algorithm>

#include <cstring>

using namespace dltstream;

DltStreamBuffer::Verdict DltStreamBuffer::runFrom(const View& view, qsizetype iPos, int iLevels, bool bStrict,
                                                  int iAllLevels)
{
    // Nothing at all counts as a start.
    if (!view.has(iPos, 1))
        return view.missing(Verdict::Yes);
    const uchar* p = view.p + iPos;
    // Both serial and storage headers begin with 'D'; a message header carries version 1 in its top bits.
    if (p[0] != kSerialHeader[0] && versionOf(p[0]) != 1)
        return Verdict::No;
    if (!view.has(iPos, kStandardHeaderSize))
        return view.missing(Verdict::Yes);
    if (iPos > 0 && view.iPrefix != 0 && prefixSize(p) != view.iPrefix)
        return Verdict::No;
    // A serial or storage header marks where a message begins: the message behind it is what must line up.
    if (const int iPrefix = prefixSize(p)) {
        iPos += iPrefix;
        if (!view.has(iPos, kStandardHeaderSize))
            return view.missing(Verdict::Yes);
        p = view.p + iPos;
    }
    if (!plausibleHeader(p))
        return Verdict::No;
    const int iHeaders = headerSize(p[0]);
    if (bStrict && (p[0] & DLT_HTYP_UEH)) {
        // The message type of the extended header: log, app trace, network trace or control.
        if (!view.has(iPos, iHeaders)) {
            if (!view.bFinal)
                return Verdict::NeedMore;
        } else if (messageType(p, iHeaders) > 3) {
            return Verdict::No;
        }
    }
    if (iLevels <= 1)
        return Verdict::Yes;
    const qsizetype iLength = bigEndian16(p + 2);
    // Past the message right behind the candidate, a run cut by the view's end is not held against it.
    if (!view.has(iPos, iLength))
        return view.missing(bStrict && iLevels < iAllLevels - 1 ? Verdict::Yes : Verdict::Undecided);
    return runFrom(view, iPos + iLength, iLevels - 1, true, iAllLevels);
}

qsizetype DltStreamBuffer::nextInRun(const View& view, qsizetype iPos)
{
    if (runFrom(view, iPos, 1, true, 1) != Verdict::Yes || !view.has(iPos, kStandardHeaderSize))
        return -1;
    iPos += prefixSize(view.p + iPos);
    if (!view.has(iPos, kStandardHeaderSize))
        return -1;
    return iPos + bigEndian16(view.p + iPos + 2);
}

DltStreamBuffer::Verdict DltStreamBuffer::startsCoveredRun(const View& view, qsizetype iPos, qsizetype iLength,
                                                           bool* pbStrong)
{
    *pbStrong = false;
    // The bytes inside the message come before the view's end, so a missing one is waited for.
    if (!view.has(iPos, 1))
        return Verdict::NeedMore;
    // A serial or storage header inside the candidate, of the kind the stream's own messages carry, is the link's
    // own mark of where a message begins, the strongest sign there is, even where the candidate's end cuts the
    // header behind it. (One that the end cuts could be chance bytes at the end of a complete message, which must
    // not wait for what follows.) In a stream whose messages carry none, or another kind, it is payload: a gateway
    // passing on another link's log, or a piece of a recording.
    if (view.p[iPos] == kSerialHeader[0] && iPos + kStandardHeaderSize <= iLength) {
        if (!view.has(iPos, kStandardHeaderSize))
            return Verdict::NeedMore;
        const int iPrefix = prefixSize(view.p + iPos);
        if (iPrefix == 0 || iPrefix != view.iStreamPrefix || iPos + iPrefix > iLength)
            return Verdict::No;
        if (!view.has(iPos + iPrefix, kStandardHeaderSize))
            return view.missing(Verdict::No);
        if (!plausibleHeader(view.p + iPos + iPrefix))
            return Verdict::No;
        *pbStrong = true;
        return Verdict::Yes;
    }
    if (versionOf(view.p[iPos]) != 1 || iPos + kStandardHeaderSize > iLength)
        return Verdict::No;
    if (!view.has(iPos, kStandardHeaderSize))
        return Verdict::NeedMore;
    const uchar* p = view.p + iPos;
    if (!plausibleHeader(p))
        return Verdict::No;
    const int iHeaders = headerSize(p[0]);
    // A message on the stream's clock is one of its sources', however new: the first message of an application or
    // an ECU that a glitch left right behind the rest of the message it hit. Inside one of the stream's own in step,
    // a message cut short, such a start is judged as any other, by where its run leads.
    if (!view.bRunClears && (p[0] & (DLT_HTYP_WSID | DLT_HTYP_WTMS)) == (DLT_HTYP_WSID | DLT_HTYP_WTMS)
        && !(view.bInStep && view.bOwn) && iPos + iHeaders <= iLength && view.pStream) {
        if (!view.has(iPos, iHeaders))
            return Verdict::NeedMore;
        if (view.pStream->keepsToStreamClock(p) && (!(p[0] & DLT_HTYP_UEH) || vouchesForItself(p, iHeaders))) {
            *pbStrong = true;
            return Verdict::Yes;
        }
    }
    // A start carrying a known ECU id is the stream's own message; the bytes of another are only looked at where
    // they lie inside the candidate. One whose ECU id (or without one, session id; both four bytes in) the
    // candidate's end cuts, a message cut short within it, is judged by the part inside, two bytes at least: one
    // matches too often.
    const qsizetype iIdInside = qMin<qsizetype>(DLT_ID_SIZE, iLength - iPos - kStandardHeaderSize);
    bool bKnownEcu = false;
    if ((p[0] & DLT_HTYP_WEID) && iIdInside >= 2) {
        if (!view.has(iPos, kStandardHeaderSize + iIdInside))
            return Verdict::NeedMore;
        bKnownEcu = view.isKnownEcuSoFar(p + kStandardHeaderSize, iIdInside);
    }
    if (p[0] & DLT_HTYP_UEH) {
        if (iPos + iHeaders <= iLength) {
            if (!view.has(iPos, iHeaders))
                return Verdict::NeedMore;
            // One on the stream's clock is one of its sources' too, with header flags of its own (a daemon's
            // message among applications that log without ECU id).
            if (vouchesForItself(p, iHeaders)) {
                *pbStrong = bKnownEcu || view.hasStreamFlags(p[0]) || (view.pStream && view.pStream->keepsToStreamClock(p));
                return Verdict::Yes;
            }
        } else if (bKnownEcu) {
            // Headers the message's end cuts (a message cut short just before them): the ECU id inside is one
            // of the stream's, so that a few chance bytes at the end of a message do not hold it back.
            *pbStrong = true;
            if (view.has(iPos, iHeaders)) {
                if (vouchesForItself(p, iHeaders))
                    return Verdict::Yes;
            } else if (vouchesSoFar(p, view.iSeen - iPos)) {
                return view.missing(Verdict::No);
            }
            *pbStrong = false;
        }
    }
    // Without an extended header a message cannot vouch for itself; one with the stream's ECU id and header flags
    // is still one of the stream's own, however long.
    if (!(p[0] & DLT_HTYP_UEH) && bKnownEcu && view.hasStreamFlags(p[0])) {
        *pbStrong = true;
        return Verdict::Yes;
    }
    // Without an ECU id, the session id the stream's messages without one carried, with their header flags, marks
    // one of the stream's own as an ECU id does; where nothing marks where messages begin, it tells the message
    // behind a cut from the cut one's payload. Header flags alone do not: one byte, which payload bytes match often
    // (a space in a text reads as a bare header).
    // As for an ECU id, one whose session id the candidate's end cuts is judged by the part inside.
    if (!(p[0] & DLT_HTYP_UEH) && !(p[0] & DLT_HTYP_WEID) && (p[0] & DLT_HTYP_WSID) && iIdInside >= 2) {
        if (!view.has(iPos, kStandardHeaderSize + iIdInside))
            return Verdict::NeedMore;
        if (view.pStream && view.pStream->isStreamSessionSoFar(p, iIdInside)) {
            *pbStrong = true;
            return Verdict::Yes;
        }
    }
    // A message followed by another, both inside (however long the first: a new application's messages, without
    // ECU id, are known by nothing else). Where the stream ended inside the candidate, bytes past its end never
    // come.
    const qsizetype iFirstLength = bigEndian16(p + 2);
    if (iPos + iHeaders > iLength)
        return Verdict::No;
    if (!view.has(iPos, iHeaders))
        return view.missing(Verdict::No);
    if ((p[0] & DLT_HTYP_UEH) && messageType(p, iHeaders) > 3)
        return Verdict::No;
    const qsizetype iSecond = iPos + iFirstLength;
    if (iSecond + kStandardHeaderSize > iLength)
        return Verdict::No;
    if (!view.has(iSecond, kStandardHeaderSize))
        return view.missing(Verdict::No);
    const uchar* pSecond = view.p + iSecond;
    if (versionOf(pSecond[0]) != 1 || !plausibleHeader(pSecond))
        return Verdict::No;
    const int iSecondHeaders = headerSize(pSecond[0]);
    if (iSecond + iSecondHeaders > iLength)
        return Verdict::No;
    if (!view.has(iSecond, iSecondHeaders))
        return view.missing(Verdict::No);
    if ((pSecond[0] & DLT_HTYP_UEH) && messageType(pSecond, iSecondHeaders) > 3)
        return Verdict::No;
    // At the stream's end, in a message it cuts, two with the header flags of the stream's messages without ECU
    // id may start the run of whole messages that reaches the end: what the peer sent last, an application's first
    // messages among them, whose session id is not known yet.
    *pbStrong = bKnownEcu
                || (view.bStreamEnd && view.pStream && view.pStream->hasFlagsWithoutEcu(p[0])
                    && view.pStream->hasFlagsWithoutEcu(pSecond[0]));
    return Verdict::Yes;
}

DltStreamBuffer::Verdict DltStreamBuffer::provesStray(const View& viewAll, qsizetype iStart, qsizetype iLength,
                                                      const qsizetype* pRun, int iRunSize, Verdict eProven,
                                                      bool bStrong)
{
    // In step a run behind that lines up clears the candidate: until it is known, a proof only makes it wait.
    if (viewAll.bRunClears && eProven == Verdict::Yes)
        return Verdict::No;
    // So does it for a message of an ECU not seen yet in step, which its run may show one more ECU's.
    const bool bMayClear = viewAll.bRunClears || (viewAll.bInStep && viewAll.pEcu);
    const Verdict eStray = bMayClear && eProven == Verdict::NeedMore ? Verdict::NeedMore : Verdict::Yes;
    // A run that starts like any other counts only by the candidate's own bytes: it must join the candidate's
    // end or have many messages inside it, and never waits for what follows.
    View view = viewAll;
    if (!bStrong) {
        view.iSeen = qMin(view.iSeen, iLength);
        view.bFinal = view.bFinal || view.iSeen == iLength;
        iRunSize = 1;
        eProven = Verdict::No;
    }
    // Follow the run message by message; each rule decides as soon as the bytes it needs are here, so the
    // answer does not depend on how far the stream has arrived.
    qsizetype iPos = iStart;
    // A message of an ECU not seen yet, in step or after a glitch with its run behind lining up, may carry others,
    // as a gateway passes them on, and end on them as a stray header ends on the messages it covers; but what it
    // carries was not logged by the stream's sessions, while what a glitch covers was.
    bool bCarries = false;
    int iMessages = 0;
    int iInside = 0;
    for (;;) {
        for (int i = 0; i < iRunSize; ++i) {
            // Reaching the i-th message behind the candidate takes the candidate itself i + 1 messages: a run
            // that joins it through more messages than it is the better reading of these bytes.
            if (iPos == pRun[i]) {
                // A run that ends where a candidate like the stream's own ends is what it carries; one that passes
                // over its end and joins its run behind shows it cut short, and so does a run of the stream's own
                // messages inside any candidate (the candidate's run went through messages unlike the stream's).
                if (view.bOwn || (bStrong && i > 0))
                    return i > 0 ? eStray : Verdict::No;
                // Only a message carries others: a candidate like none of the stream's, without an ECU id, that
                // ends right where one of the stream's own inside it ends is a chance header over that one.
                if (bStrong && !view.pEcu)
                    return eStray;
                if (i == 0 && bCarries)
                    return Verdict::No;
                return iMessages > i + 1 ? eStray : Verdict::No;
            }
        }
        if (!bStrong && iPos >= iLength)
            return view.bOwn && iPos > iLength && iInside >= kCoveredRunLength ? eStray : Verdict::No;
        // Whole messages up to where the stream ended, inside a message it cuts: that one was cut short before.
        if (bStrong && view.bStreamEnd && iPos == view.iSeen && iPos < iLength)
            return iInside >= kCoveredRunLength ? eStray : Verdict::No;
        const Verdict eStart = runFrom(view, iPos, 1, true, 1);
        if (eStart == Verdict::NeedMore)
            return eStart;
        if (eStart != Verdict::Yes || !view.has(iPos, kStandardHeaderSize))
            return Verdict::No;
        // The run goes on behind a serial or storage header.
        iPos += prefixSize(view.p + iPos);
        if (!view.has(iPos, kStandardHeaderSize))
            return Verdict::No;
        if (iMessages++ == 0 && view.pEcu && isOfUnseenSession(view, iPos)) {
            if (eProven == Verdict::NeedMore && !view.bInStep)
                return eProven;
            bCarries = eProven == Verdict::Yes || view.bInStep;
        }
        if (iPos < iLength)
            ++iInside;
        // Many messages inside the candidate on their own (a glitch may cut them off before they reach its run).
        if (iInside >= kCoveredRunLength && !view.bOwn && !bCarries)
            return eStray;
        // A long run, where the candidate's own run does not hold; whether it does may still be coming. Inside a
        // candidate like the stream's own it must pass over its end.
        if (iMessages >= kCoveredRunLength && eProven != Verdict::Yes
            && (!(view.bOwn || bCarries) || iPos > iLength))
            return eProven == Verdict::NeedMore ? Verdict::NeedMore : eStray;
        // Where the candidate's run holds, a run past the last of its messages can neither join it nor gain
        // messages inside it.
        if (iMessages >= kMaxCoveredWalk
            || (eProven == Verdict::Yes && iPos >= iLength && iRunSize > 0 && iPos > pRun[iRunSize - 1])) {
            // So many messages inside one that does not line up are no carrier's payload but a glitch's cover.
            if (view.bOwn && iPos < iLength && eProven != Verdict::Yes)
                return eStray;
            return Verdict::No;
        }
        iPos += bigEndian16(view.p + iPos + 2);
    }
}

DltStreamBuffer::Verdict DltStreamBuffer::coveredRun(const View& view, qsizetype iLength, int iLevels,
                                                     Verdict eProven, Starts starts, qsizetype* piStart)
{
    *piStart = 0;
    // A position is settled for the starts followed and what was known of the run behind: where either changes
    // (the run behind became known as more bytes came), the positions passed may prove the candidate now, so the
    // search starts again. Otherwise a stream that arrives in pieces loses the proof that the whole stream gives.
    if (m_iSearchFront != frontPosition() || m_eSearchStarts != starts || m_eSearchProven != eProven) {
        m_iSearchFront = frontPosition();
        m_eSearchStarts = starts;
        m_eSearchProven = eProven;
        m_iSearchNext = 1;
        m_bSearchSpent = false;
    }
    if (m_bSearchSpent)
        return Verdict::No;
    // The run behind the candidate, as far as it goes: where its messages start, found when a start inside needs
    // it. A run that counts only inside the candidate looks no further than its end.
    QVarLengthArray<qsizetype, kMaxCoveredWalk> aRun;
    const int iRunLevels = starts == Starts::Inside ? 1 : iLevels;
    const auto findRun = [&] {
        for (qsizetype iPos = iLength; aRun.size() < iRunLevels && iPos <= iLength + kMaxMessage;) {
            aRun.append(iPos);
            iPos = nextInRun(view, iPos);
            if (iPos < 0)
                break;
        }
    };
    // Each position is decided once and for good, in order, so a later call goes on where this one stopped.
    // The work is earned by the bytes passed before: a hostile stream cannot make the search run for every byte.
    for (; m_iSearchNext < iLength; ++m_iSearchNext) {
        if (m_iCheckCredit <= 0) {
            m_bSearchSpent = true;
            return Verdict::No;
        }
        bool bStrong = false;
        const Verdict eStarts = startsCoveredRun(view, m_iSearchNext, iLength, &bStrong);
        if (eStarts == Verdict::NeedMore && starts != Starts::Inside)
            return eStarts;
        if (eStarts == Verdict::Yes && (bStrong ? starts != Starts::Inside : starts != Starts::Known)) {
            if (aRun.isEmpty())
                findRun();
            const Verdict eStray =
                provesStray(view, m_iSearchNext, iLength, aRun.constData(), int(aRun.size()), eProven, bStrong);
            if (eStray == Verdict::NeedMore)
                return eStray;
            // The same charge whatever was known of the candidate's run, so that the credit left does not depend
            // on when the bytes came.
            m_iCheckCredit -= kMaxCoveredWalk;
            if (eStray == Verdict::Yes) {
                *piStart = m_iSearchNext;
                return Verdict::Yes;
            }
        }
        --m_iCheckCredit;
    }
    return Verdict::No;
}

// Off the per-message path of a clean stream.
Q_NEVER_INLINE DltStreamBuffer::Verdict DltStreamBuffer::isCarriedPayload(const View& view, qsizetype iLength)
{
    const uchar* pSession = sessionOf(view.p, view.iSeen);
    if (!pSession || hasSeenSession(pSession))
        return Verdict::No;
    qsizetype iPos = iLength;
    bool bMissing = false;
    // Where the messages of the walk begin: the stream's messages it walked through in step are no sign.
    QVarLengthArray<qsizetype, kResyncLevels> aWalked;
    for (int i = 1; i < kResyncLevels; ++i) {
        bMissing = !view.has(iPos, kStandardHeaderSize);
        if (bMissing)
            break;
        const qsizetype iPrefixed = iPos + prefixSize(view.p + iPos);
        bMissing = !view.has(iPrefixed, kStandardHeaderSize);
        if (bMissing)
            break;
        const uchar* p = view.p + iPrefixed;
        // What a cut message carried runs into the bytes behind the cut.
        if (versionOf(p[0]) != 1 || !plausibleHeader(p))
            return Verdict::Yes;
        const int iHeaders = headerSize(p[0]);
        bMissing = !view.has(iPrefixed, iHeaders);
        if (bMissing)
            break;
        if (((p[0] & DLT_HTYP_WEID) && !isId(p + kStandardHeaderSize))
            || ((p[0] & DLT_HTYP_UEH) && messageType(p, iHeaders) > 3))
            return Verdict::Yes;
        if ((p[0] & DLT_HTYP_WSID) && hasSeenSession(sessionOf(p, view.iSeen - iPrefixed))) {
            if (const Verdict eOther = fromAnotherSource(view.p, p); eOther != Verdict::Undecided)
                return eOther;
        }
        aWalked.append(iPrefixed);
        iPos = iPrefixed + bigEndian16(p + 2);
    }
    // Bytes that are not here are waited for, so that the walk ends where the stream's bytes say.
    if ((bMissing || !view.has(0, iPos)) && !view.bFinal)
        return Verdict::NeedMore;
    // Or it may have run on through chance bytes: the stream's messages then go on inside what it walked over.
    return ownRunInside(view, iLength, qMin(iPos, view.iSeen), aWalked.constData(), int(aWalked.size()), false) > 0
        ? Verdict::Yes : Verdict::No;
}

qsizetype DltStreamBuffer::ownRunInside(const View& view, qsizetype iFrom, qsizetype iTo, const qsizetype* pWalked,
                                        int iWalked, bool bEarliest)
{
    if (m_iCheckCredit <= 0)
        return 0;
    m_iCheckCredit -= iTo - iFrom;
    View clipped = view;
    clipped.iSeen = iTo;
    clipped.bFinal = true;
    // What a walked message carries (a gateway's) lies inside it and ends right on its end; the stream's messages
    // going on inside chance bytes the walk took for messages pass over their ends.
    const auto endsOnAWalkedEnd = [&](qsizetype iStart) {
        const qsizetype* pAfter = std::upper_bound(pWalked, pWalked + iWalked, iStart);
        if (pAfter == pWalked)
            return false;
        const qsizetype iCarrier = *(pAfter - 1);
        const qsizetype iEnd = iCarrier + bigEndian16(view.p + iCarrier + 2);
        qsizetype iPos = iStart;
        for (int i = 0; i < kMaxCoveredWalk && iPos < iEnd && view.has(iPos, kStandardHeaderSize); ++i)
            iPos += qMax<qsizetype>(bigEndian16(view.p + iPos + 2), kStandardHeaderSize);
        return iPos == iEnd;
    };
    // The ids sit four bytes into a header: an ECU id, or without one the session id.
    qsizetype iFound = 0;
    const auto scan = [&](const RecentIds& ids, bool bEcu) {
        for (int i = 0; i < ids.iCount && (iFound == 0 || bEarliest); ++i) {
            const uchar* pId = reinterpret_cast<const uchar*>(&ids.aIds[i]);
            for (qsizetype iAt = iFrom + 1 + kStandardHeaderSize; iAt + DLT_ID_SIZE <= iTo;) {
                const uchar* pHit = findId(view.p + iAt, iTo - iAt, pId);
                if (!pHit)
                    break;
                const qsizetype iStart = pHit - view.p - kStandardHeaderSize;
                iAt = iStart + kStandardHeaderSize + 1;
                const uchar* p = view.p + iStart;
                if (bool(p[0] & DLT_HTYP_WEID) != bEcu || (!bEcu && !isStreamSession(p))
                    || std::find(pWalked, pWalked + iWalked, iStart) != pWalked + iWalked)
                    continue;
                if (iFound > 0 && iStart >= iFound)
                    break;
                m_iCheckCredit -= kMaxCoveredWalk;
                if (runFrom(clipped, iStart, kInStepLevels, true, kInStepLevels) == Verdict::Yes
                    && !endsOnAWalkedEnd(iStart)) {
                    iFound = iStart;
                    if (!bEarliest)
                        return;
                    break;
                }
            }
        }
    };
    scan(m_streamEcus, true);
    if (iFound == 0 || bEarliest)
        scan(m_streamSessions, false);
    return iFound;
}

bool DltStreamBuffer::hidesAStart(const View& view, qsizetype iLength)
{
    if (m_iHidesFront != frontPosition()) {
        m_iHidesFront = frontPosition();
        m_iHidesNext = 1;
    }
    // A start that the bytes here do not settle yet could hide one too. Positions settled as none stay so.
    for (; m_iHidesNext < iLength; ++m_iHidesNext) {
        bool bStrong = false;
        const Verdict eStarts = startsCoveredRun(view, m_iHidesNext, iLength, &bStrong);
        if (eStarts == Verdict::NeedMore || (eStarts == Verdict::Yes && bStrong))
            return true;
    }
    return false;
}

DltStreamBuffer::Verdict DltStreamBuffer::lineUp(const View& view, qsizetype iLength, Verdict eRun)
{
    if (eRun != Verdict::Yes) {
        if (eRun == Verdict::Undecided && view.bRunClears && view.iSeen >= kMaxHeld)
            return ownPastHeldBytes(view, iLength);
        return eRun;
    }
    // After a glitch in a bare stream the run of messages that lines up is the proof: the stream's messages may
    // look like none it has shown (what it showed in front of the glitch may have been chance bytes at a join).
    // Where serial or storage headers frame the stream, they say where messages begin.
    if (!view.bInStep && view.iStreamPrefix == 0)
        return eRun;
    const qsizetype iPos = view.messageBehind(iLength);
    if (iPos < 0)
        return eRun;
    const uchar* p = view.p + iPos;
    const qsizetype iAvailable = view.iSeen - iPos;
    // An application's or an ECU's first message after a glitch is followed by more of its own, or by another
    // ECU's not seen yet. Where serial or storage headers frame the stream, one right behind the end of a message
    // like the stream's own says where the next message begins, whatever it looks like: a message cut short
    // hardly announces its end right on one. (What a message carries behind such headers is like none of them.)
    const bool bFramedBehind = view.bOwn && view.iPrefix != 0 && view.iPrefix == view.iStreamPrefix
                               && iPos - iLength == view.iPrefix;
    if (!bFramedBehind && !looksOwn(p, iAvailable) && !isSameSource(view.p, p, iAvailable)
        && !isNewEcu(p, iAvailable))
        return Verdict::No;
    return eRun;
}

// Two long messages in a row: off the per-message path.
Q_NEVER_INLINE DltStreamBuffer::Verdict DltStreamBuffer::ownPastHeldBytes(const View& view, qsizetype iLength)
{
    const qsizetype iPos = view.messageBehind(iLength);
    if (iPos < 0)
        return Verdict::Undecided;
    const uchar* p = view.p + iPos;
    const uchar* pSession = sessionOf(p, view.iSeen - iPos);
    if (!pSession || !looksOwn(p, view.iSeen - iPos))
        return Verdict::Undecided;
    return isSeenOrCandidates(view, pSession) ? Verdict::Yes : Verdict::Undecided;
}
