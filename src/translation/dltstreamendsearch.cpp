// At the stream's end, in step: whether the header the end cuts is the unfinished rest of a message, or chance bytes
// behind a message cut short, in front of the stream's own messages that reach the end.
#include "translation/dltstreambuffer.h"
#include "translation/dltstreamfields.h"
#include "translation/dltstreamview.h"

using namespace dltstream;

qsizetype DltStreamBuffer::ownRunToTheEnd(const View& view)
{
    // Whether the messages at iFirst and iSecond both carry a time stamp, on one clock.
    const auto onOneClockAt = [&view](qsizetype iFirst, qsizetype iSecond) {
        const uchar* pFirst = view.p + iFirst;
        const uchar* pSecond = view.p + iSecond;
        return (pFirst[0] & DLT_HTYP_WTMS) && (pSecond[0] & DLT_HTYP_WTMS) && view.has(iFirst, headerSize(pFirst[0]))
               && view.has(iSecond, headerSize(pSecond[0])) && onOneClock(timeStampOf(pFirst), timeStampOf(pSecond));
    };
    for (qsizetype iStart = 1; iStart + kStandardHeaderSize + DLT_ID_SIZE <= view.iSeen; ++iStart) {
        if (--m_iCheckCredit <= 0)
            return 0;
        // One of the stream's own: a known ECU id and a session id it has shown, or any valid ECU id on the clock
        // of the header (an ECU's messages, its first ones too, share its clock). What a gateway's message carries
        // may bear a known ECU id too, but in a session the stream has not shown and on a clock other than the
        // carrier's.
        const uchar* p = view.p + iStart;
        if (versionOf(p[0]) != 1 || !(p[0] & DLT_HTYP_WEID) || !isId(p + kStandardHeaderSize))
            continue;
        if ((!isStreamEcu(p + kStandardHeaderSize) || isOfUnseenSession(view, iStart)) && !onOneClockAt(0, iStart))
            continue;
        // Where the stream's messages carry a serial or storage header, the run starts at the one in front.
        const qsizetype iFrame = iStart - view.iPrefix;
        if (view.iPrefix > 0 && (iFrame <= 0 || prefixSize(view.p + iFrame) != view.iPrefix))
            continue;
        if (runReachesTheEnd(view, iFrame))
            return iFrame;
    }
    return 0;
}

qsizetype DltStreamBuffer::framedRunToTheEnd(const View& view)
{
    for (qsizetype iStart = 1; iStart + view.iPrefix + kStandardHeaderSize <= view.iSeen; ++iStart) {
        const qsizetype iHeader = iStart + view.iPrefix;
        if (prefixSize(view.p + iStart) == view.iPrefix && looksOwn(view.p + iHeader, view.iSeen - iHeader)
            && runReachesTheEnd(view, iStart))
            return iStart;
        if (m_iCheckCredit <= 0)
            return 0;
    }
    return 0;
}

qsizetype DltStreamBuffer::bareRunToTheEnd(const View& view)
{
    for (qsizetype iStart = 1; iStart + kStandardHeaderSize <= view.iSeen; ++iStart) {
        if (versionOf(view.p[iStart]) != 1)
            continue;
        qsizetype iPos = iStart;
        int iWhole = 0;
        while (iPos + kStandardHeaderSize <= view.iSeen && plausibleHeader(view.p + iPos) && --m_iCheckCredit > 0) {
            iPos += bigEndian16(view.p + iPos + 2);
            ++iWhole;
        }
        if (m_iCheckCredit <= 0)
            return 0;
        if (iPos == view.iSeen && iWhole >= kCoveredRunLength)
            return iStart;
    }
    return 0;
}

bool DltStreamBuffer::runReachesTheEnd(const View& view, qsizetype iFrom)
{
    // A run of a few whole messages, or one that reaches the end, shows the stream's own behind chance bytes.
    qsizetype iPos = iFrom;
    int iWhole = 0;
    for (; iPos < view.iSeen && iWhole < kInStepLevels && --m_iCheckCredit > 0; ++iWhole) {
        const qsizetype iNext = nextInRun(view, iPos);
        if (iNext < 0)
            break;
        iPos = iNext;
    }
    return iPos == view.iSeen || (iWhole == kInStepLevels && iPos <= view.iSeen);
}

Q_NEVER_INLINE qsizetype DltStreamBuffer::ownRunInsideHeader(const uchar* p, qsizetype iAvailable, qsizetype iLength) const
{
    for (qsizetype iStart = 1; iStart < kStandardHeaderSize && iStart + kStandardHeaderSize <= iLength; ++iStart) {
        if (versionOf(p[iStart]) != 1)
            continue;
        qsizetype iPos = iStart;
        int iMessages = 0;
        for (; iMessages < kCoveredRunLength && iPos < iLength; ++iMessages) {
            const qsizetype iNeeded = iPos + kStandardHeaderSize + (iMessages == 0 ? DLT_ID_SIZE : 0);
            if (iNeeded > iAvailable)
                return m_bEnded ? 0 : -1;
            const uchar* pAt = p + iPos;
            if (!plausibleHeader(pAt))
                break;
            // Its first names its sources: no message begins inside a standard header, and four in a row that
            // line up there are the stream's own, whichever of its ECUs logged them.
            if (iMessages == 0) {
                const Verdict eNames = namesItsSources(pAt, iAvailable - iPos);
                if (eNames == Verdict::NeedMore)
                    return m_bEnded ? 0 : -1;
                if (eNames == Verdict::No)
                    break;
            }
            if (pAt[0] & DLT_HTYP_UEH) {
                const int iHeaders = headerSize(pAt[0]);
                if (iPos + iHeaders > iAvailable)
                    return m_bEnded ? 0 : -1;
                if (messageType(pAt, iHeaders) > 3)
                    break;
            }
            iPos += bigEndian16(pAt + 2);
        }
        if (iMessages == kCoveredRunLength)
            return iStart;
    }
    return 0;
}
