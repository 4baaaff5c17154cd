// Before the stream has shown a message, where a link may have joined inside one: whether serial or storage headers
// frame the stream and where the first message they frame begins, and in a bare stream whether the header in front
// is a chance one whose run the real messages pass over.
#include "translation/dltstreambuffer.h"
#include "translation/dltstreamfields.h"
#include "translation/dltstreamview.h"

#include <cstring>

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
        // Messages complete at a pause are not held back for what may follow them.
        if (iPos == view.iSeen)
            return Verdict::No;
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
    // The run met a serial or storage header, broke, or runs past what is here (a chance header in the rest of a cut
    // message): the first header that frames a message tells a framed stream, wherever the cut message ends.
    // Positions searched stay so for this front.
    if (m_iFramingFront != frontPosition()) {
        m_iFramingFront = frontPosition();
        m_iFramingNext = 1;
    }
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
        const Verdict eFramed = framedRunAt(view, m_iFramingNext);
        if (eFramed == Verdict::NeedMore)
            return eFramed;
        if (eFramed == Verdict::Yes) {
            *piStart = m_iFramingNext;
            return eFramed;
        }
    }
    // Where the run broke, what has come decides: a bare stream's first message is not held back for a header
    // that may never come.
    return bMissing ? Verdict::NeedMore : Verdict::No;
}

qsizetype DltStreamBuffer::joinedRunInside(const View& view, qsizetype iLength)
{
    // Decided on the bytes here, without waiting: a bare stream's first message is not held back for bytes that a
    // chance length inside it points at. The walks are charged to the search's work: one may cross the candidate.
    for (qsizetype iStart = 1; iStart + kStandardHeaderSize <= qMin(iLength, view.iSeen); ++iStart) {
        if (versionOf(view.p[iStart]) != 1 || !plausibleHeader(view.p + iStart))
            continue;
        // A run that ends right on the candidate's end is what it carries; one that passes over it and lines up
        // behind it proves the candidate a chance header.
        qsizetype iPos = iStart;
        int iBehind = 0;
        bool bLinesUp = true;
        while (bLinesUp && iBehind < kInStepLevels) {
            if (iPos > iLength)
                ++iBehind;
            if (view.bFinal && iPos == view.iSeen && iPos > iLength)
                break;
            if (--m_iCheckCredit <= 0)
                return 0;
            bLinesUp = view.has(iPos, kStandardHeaderSize) && runFrom(view, iPos, 1, true, 1) == Verdict::Yes;
            if (bLinesUp)
                iPos += bigEndian16(view.p + iPos + 2);
        }
        if (bLinesUp && iPos > iLength)
            return iStart;
    }
    return 0;
}
