// Before the stream has shown a message, where a link may have joined inside one: whether serial or storage headers
// frame the stream and where the first message they frame begins, and in a bare stream whether the header in front
// is a chance one whose run the real messages pass over.
#include "translation/dltstreambuffer.h"
#include "translation/dltstreamfields.h"
#include "translation/dltstreamview.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <QVarLengthArray>

using namespace dltstream;

DltStreamBuffer::Verdict DltStreamBuffer::framedRunAt(const View& view, qsizetype iPos)
{
    const int iPrefix = prefixSize(view.p + iPos);
    const qsizetype iHeader = iPos + iPrefix;
    if (!view.has(iHeader, kStandardHeaderSize))
        return view.missing(Verdict::No);
    if (!plausibleHeader(view.p + iHeader))
        return Verdict::No;
    const qsizetype iNext = iHeader + bigEndian16(view.p + iHeader + 2);
    // The stream may end right behind the message.
    if (view.bFinal && iNext == view.iSeen)
        return Verdict::Yes;
    if (!view.has(iNext, kStandardHeaderSize))
        return view.missing(Verdict::No);
    if (prefixSize(view.p + iNext) != iPrefix)
        return Verdict::No;
    if (!view.has(iNext + iPrefix, kStandardHeaderSize))
        return view.missing(Verdict::Yes);
    return plausibleHeader(view.p + iNext + iPrefix) ? Verdict::Yes : Verdict::No;
}

DltStreamBuffer::Verdict DltStreamBuffer::framedStartAhead(const View& view, qsizetype* piStart)
{
    *piStart = 0;
    // The messages that line up from the front: a link joined inside a message of a framed stream meets a serial
    // or storage header behind the rest of that message, and behind what it carried, within a few of them. A bare
    // stream lines up without one.
    qsizetype iPos = 0;
    bool bBroken = false;
    bool bMissing = false;
    for (int i = 0; i < kResyncLevels && !bBroken && !bMissing; ++i) {
        // A run that reaches the end of what a decision may look at lines up; one that reaches a pause waits.
        if (iPos == view.iSeen)
            return view.missing(Verdict::No);
        if (!view.has(iPos, kStandardHeaderSize)) {
            bMissing = !view.bFinal;
            bBroken = view.bFinal;
            break;
        }
        // A serial or storage header where the run leads: the first one that frames a message decides, which may
        // lie inside the messages walked (a chance header whose length lands on a later one).
        if (iPos > 0 && prefixSize(view.p + iPos) != 0) {
            bBroken = true;
            break;
        }
        bBroken = !plausibleHeader(view.p + iPos);
        iPos += bigEndian16(view.p + iPos + 2);
    }
    if (!bBroken && !bMissing)
        return Verdict::No;
    // What a complete message carries may be framed: it decides nothing until the message's run breaks.
    if (bMissing && bigEndian16(view.p + 2) <= view.iSeen)
        return Verdict::NeedMore;
    // The run met a serial or storage header, broke, or runs past what is here (a chance header in the rest of a cut
    // message): the first header that frames a message tells a framed stream, wherever the cut message ends.
    // Positions searched stay so for this front.
    if (m_iFramingFront != frontPosition()) {
        m_iFramingFront = frontPosition();
        m_iFramingNext = 1;
        m_iBareNext = 1;
    }
    Verdict eFraming = Verdict::No;
    for (; m_iFramingNext + 4 <= view.iSeen; ++m_iFramingNext) {
        const uchar* pHit = static_cast<const uchar*>(
            std::memchr(view.p + m_iFramingNext, kSerialHeader[0], size_t(view.iSeen - 3 - m_iFramingNext)));
        if (!pHit) {
            m_iFramingNext = view.iSeen - 3;
            break;
        }
        m_iFramingNext = pHit - view.p;
        if (prefixSize(pHit) == 0)
            continue;
        eFraming = framedRunAt(view, m_iFramingNext);
        if (eFraming == Verdict::NeedMore)
            break;
        if (eFraming == Verdict::Yes) {
            *piStart = m_iFramingNext;
            return eFraming;
        }
    }
    // Where the run broke, a run of bare messages tells a bare stream once no header in front of its end frames
    // a message. Until one of the two is here the decision waits, so that it does not depend on where the link
    // paused; a stream that ends, or a view as long as a decision may look, decides on what is here.
    if (bBroken) {
        for (; m_iBareNext + kStandardHeaderSize <= view.iSeen; ++m_iBareNext) {
            if (versionOf(view.p[m_iBareNext]) != 1)
                continue;
            qsizetype iEnd = 0;
            const Verdict eBare = bareRunAt(view, m_iBareNext, &iEnd);
            if (eBare == Verdict::NeedMore)
                break;
            if (eBare == Verdict::Yes) {
                if (m_iFramingNext > iEnd || (view.bFinal && eFraming != Verdict::NeedMore))
                    return Verdict::No;
                break;
            }
        }
    }
    if (eFraming == Verdict::NeedMore || ((bMissing || bBroken) && !view.bFinal))
        return Verdict::NeedMore;
    return Verdict::No;
}

bool DltStreamBuffer::standsOnItsOwn(const View& view, qsizetype iLength, bool bResynchronising)
{
    const uchar* p = view.p;
    if (view.iSeen < iLength || namesItsSources(p, iLength) != Verdict::Yes)
        return false;
    const int iHeaders = headerSize(p[0]);
    if (bResynchronising && (p[0] & DLT_HTYP_UEH) && messageType(p, iHeaders) > 3)
        return false;
    if (hidesAStart(view, iLength) || framesAMessageInside(view, iLength))
        return false;
    if (vouchesForItself(p, iHeaders))
        return true;
    // One that cannot vouch for itself stands in step where its own bytes prove nothing against it: a run of
    // messages lying inside it may be what a chance header in the rest of the message a join cut passes over.
    if (holdsARun(view, iLength))
        return false;
    qsizetype iCovered = 0;
    return !bResynchronising
           && coveredRun(view, iLength, kInStepLevels, Verdict::No, Starts::Inside, &iCovered) == Verdict::No
           && iCovered == 0;
}

qsizetype DltStreamBuffer::firstBareRun(const View& view, qsizetype iTo)
{
    for (qsizetype iStart = 1; iStart < iTo && iStart + kStandardHeaderSize <= view.iSeen; ++iStart) {
        if (versionOf(view.p[iStart]) != 1)
            continue;
        // A whole run: one that ends with the stream after fewer messages proves nothing.
        qsizetype iPos = iStart;
        int iMessages = 0;
        for (; iMessages < kResyncLevels; ++iMessages) {
            if (!view.has(iPos, kStandardHeaderSize)) {
                if (!view.bFinal)
                    return -1;
                break;
            }
            if (prefixSize(view.p + iPos) != 0 || !plausibleHeader(view.p + iPos))
                break;
            iPos += bigEndian16(view.p + iPos + 2);
        }
        if (iMessages == kResyncLevels) {
            if (iPos <= view.iSeen)
                return iStart;
            if (!view.bFinal)
                return -1;
        }
    }
    return 0;
}

bool DltStreamBuffer::leadsOver(const View& view, qsizetype iFrom, qsizetype iAt)
{
    for (qsizetype iPos = iFrom; iPos < iAt;) {
        if (!view.has(iPos, kStandardHeaderSize) || !plausibleHeader(view.p + iPos))
            return false;
        iPos += bigEndian16(view.p + iPos + 2);
        if (iPos > iAt)
            return true;
    }
    return false;
}

bool DltStreamBuffer::holdsARun(const View& view, qsizetype iLength)
{
    for (qsizetype iStart = 1; iStart + kStandardHeaderSize <= iLength; ++iStart) {
        if (versionOf(view.p[iStart]) != 1)
            continue;
        qsizetype iPos = iStart;
        int iMessages = 0;
        for (; iMessages < kCoveredRunLength && iPos + kStandardHeaderSize <= iLength && plausibleHeader(view.p + iPos);
             ++iMessages)
            iPos += bigEndian16(view.p + iPos + 2);
        if (iPos <= iLength && (iMessages == kCoveredRunLength || (iPos == iLength && iMessages > 1)))
            return true;
    }
    return false;
}

bool DltStreamBuffer::framesAMessageInside(const View& view, qsizetype iLength)
{
    // A message inside it behind a serial or storage header: the frames of a stream the link joined inside a
    // message of (or a recording a message carries, whose messages may then show).
    for (qsizetype iAt = 1; iAt + 4 <= iLength; ++iAt) {
        const uchar* pHit = static_cast<const uchar*>(std::memchr(view.p + iAt, kSerialHeader[0], size_t(iLength - 3 - iAt)));
        if (!pHit)
            return false;
        iAt = pHit - view.p;
        const int iPrefix = prefixSize(pHit);
        if (iPrefix > 0 && iAt + iPrefix + kStandardHeaderSize <= iLength && plausibleHeader(pHit + iPrefix))
            return true;
    }
    return false;
}

qsizetype DltStreamBuffer::firstRunEnd(const View& view)
{
    qsizetype iPos = 0;
    for (int i = 0; i < kResyncLevels; ++i) {
        if (!view.has(iPos, kStandardHeaderSize))
            return view.bFinal ? -1 : 0;
        if ((iPos > 0 && prefixSize(view.p + iPos) != 0) || !plausibleHeader(view.p + iPos))
            return -1;
        iPos += bigEndian16(view.p + iPos + 2);
    }
    if (iPos > view.iSeen)
        return view.bFinal ? -1 : 0;
    return iPos;
}

DltStreamBuffer::Verdict DltStreamBuffer::bareRunAt(const View& view, qsizetype iPos, qsizetype* piEnd)
{
    // As many messages as a resynchronisation asks for, none behind a serial or storage header: what a gateway's
    // message carries lines up inside it, but its run ends where a framed stream's next header begins.
    for (int i = 0; i < kResyncLevels; ++i) {
        if (view.bFinal && iPos == view.iSeen)
            break;
        if (!view.has(iPos, kStandardHeaderSize))
            return view.missing(Verdict::No);
        if (prefixSize(view.p + iPos) != 0 || !plausibleHeader(view.p + iPos))
            return Verdict::No;
        iPos += bigEndian16(view.p + iPos + 2);
    }
    if (iPos > view.iSeen)
        return view.missing(Verdict::No);
    *piEnd = iPos;
    return Verdict::Yes;
}

qsizetype DltStreamBuffer::mergingRunInside(const View& view, qsizetype iLength)
{
    const auto plausibleAt = [&](qsizetype iAt) {
        return view.has(iAt, kStandardHeaderSize) && versionOf(view.p[iAt]) == 1 && plausibleHeader(view.p + iAt);
    };
    const auto hasValidEcu = [&](qsizetype iAt) {
        const uchar* p = view.p + iAt;
        return !(p[0] & DLT_HTYP_WEID)
               || (view.has(iAt, kStandardHeaderSize + DLT_ID_SIZE) && isId(p + kStandardHeaderSize));
    };
    const auto sessionAt = [&](qsizetype iAt, quint32* puSession) {
        const uchar* pSession = sessionOf(view.p + iAt, view.iSeen - iAt);
        if (pSession)
            std::memcpy(puSession, pSession, DLT_ID_SIZE);
        return pSession != nullptr;
    };
    // Where the candidate's run goes, as far as it lines up.
    QVarLengthArray<qsizetype, kMaxCoveredWalk> aFront;
    for (qsizetype iPos = iLength; aFront.size() < kMaxCoveredWalk && plausibleAt(iPos);
         iPos += bigEndian16(view.p + iPos + 2))
        aFront.append(iPos);
    if (aFront.isEmpty())
        return 0;
    for (qsizetype iStart = 1; iStart + kStandardHeaderSize <= iLength; ++iStart) {
        if (!plausibleAt(iStart) || !hasValidEcu(iStart))
            continue;
        // Where its run meets the candidate's, each of its messages with a valid ECU id where it carries one.
        qsizetype iAt = iStart;
        while (iAt < aFront.last() && plausibleAt(iAt) && hasValidEcu(iAt)
               && std::find(aFront.cbegin(), aFront.cend(), iAt) == aFront.cend())
            iAt += bigEndian16(view.p + iAt + 2);
        if (iAt < iLength || std::find(aFront.cbegin(), aFront.cend(), iAt) == aFront.cend())
            continue;
        // What the messages behind the meeting look like: header flags, their session ids and their clock.
        std::array<quint8, kInStepLevels> aFlags = {};
        std::array<quint32, kInStepLevels> aSessions = {};
        int iFlags = 0;
        int iSessions = 0;
        quint32 uClock = 0;
        bool bClock = false;
        for (qsizetype iPos = iAt; iFlags < kInStepLevels && plausibleAt(iPos); iPos += bigEndian16(view.p + iPos + 2)) {
            aFlags[iFlags++] = headerFlags(view.p[iPos]);
            iSessions += sessionAt(iPos, &aSessions[iSessions]) ? 1 : 0;
            if (!bClock && (view.p[iPos] & DLT_HTYP_WTMS) && view.has(iPos, headerSize(view.p[iPos]))) {
                uClock = timeStampOf(view.p + iPos);
                bClock = true;
            }
        }
        if (iFlags < kInStepLevels)
            continue;
        const auto isTheirSession = [&](quint32 uSession) {
            return std::find(aSessions.cbegin(), aSessions.cbegin() + iSessions, uSession) != aSessions.cbegin() + iSessions;
        };
        const auto looksLikeThem = [&](qsizetype iPos) {
            return hasValidEcu(iPos) && std::find(aFlags.cbegin(), aFlags.cend(), headerFlags(view.p[iPos])) != aFlags.cend();
        };
        // Without an ECU id the header flags are one byte, which chance bytes match often: a header in front
        // without one that carries a time stamp looks like them only on their clock (one ECU's) or with one of
        // their session ids.
        const auto frontLooksLikeThem = [&] {
            const uchar* p = view.p;
            if (!looksLikeThem(0))
                return false;
            if ((p[0] & DLT_HTYP_WEID) || !(p[0] & DLT_HTYP_WTMS) || !bClock || !view.has(0, headerSize(p[0])))
                return true;
            if (onOneClock(timeStampOf(p), uClock))
                return true;
            quint32 uSession = 0;
            return sessionAt(0, &uSession) && isTheirSession(uSession);
        };
        if (frontLooksLikeThem() || !looksLikeThem(iStart))
            continue;
        // A header without ECU id in front of a run of messages with one needs no shared session: a carrier in a
        // stream of ECU ids carries one too.
        bool bShared = iSessions == 0 || (!(view.p[0] & DLT_HTYP_WEID) && (view.p[iStart] & DLT_HTYP_WEID));
        for (qsizetype iPos = iStart; iPos < iAt && !bShared; iPos += bigEndian16(view.p + iPos + 2)) {
            quint32 uSession = 0;
            bShared = sessionAt(iPos, &uSession) && isTheirSession(uSession);
        }
        if (!bShared)
            continue;
        // Messages in front of the first that looks like them, each with an ECU id, may lead there too.
        for (qsizetype iEarlier = 1; iEarlier < iStart; ++iEarlier) {
            if (!plausibleAt(iEarlier) || !(view.p[iEarlier] & DLT_HTYP_WEID))
                continue;
            qsizetype iPos = iEarlier;
            for (int i = 0; i < kMaxCoveredWalk && iPos < iStart && plausibleAt(iPos) && hasValidEcu(iPos); ++i)
                iPos += bigEndian16(view.p + iPos + 2);
            if (iPos == iStart)
                return iEarlier;
        }
        return iStart;
    }
    return 0;
}
