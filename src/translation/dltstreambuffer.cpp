// Cutting the next complete message from the held bytes, and passing or dropping bytes.
#include "translation/dltstreambuffer.h"
#include "translation/dltstreamfields.h"
#include "translation/dltstreamview.h"

#include <QtEndian>

#include <cstring>

using namespace dltstream;

DltStreamBuffer::DltStreamBuffer()
{
    // A run of dropped bytes may go on after its line was written: its further bytes are no further run.
    m_dropReport.setContinuedText(QStringLiteral("dropped %1 more byte(s) of the run before, that form no DLT message"));
}

qsizetype DltStreamBuffer::prefixInHeaders(const uchar* p, qsizetype iHeaders) const
{
    return m_iStreamPrefix == 0 ? 0 : prefixOfSizeIn(p, iHeaders, m_iStreamPrefix);
}

Q_ALWAYS_INLINE DltStreamBuffer::View DltStreamBuffer::viewOf(const uchar* p, qsizetype iAvailable,
                                                              bool bResynchronising) const
{
    View view{p, qMin(iAvailable, kMaxHeld), m_bEnded || iAvailable >= kMaxHeld};
    if ((p[0] & DLT_HTYP_WEID) && iAvailable >= kStandardHeaderSize + DLT_ID_SIZE && isId(p + kStandardHeaderSize))
        view.pEcu = p + kStandardHeaderSize;
    view.pStream = this;
    view.uStreamFlags = m_uStreamFlags != 0 ? m_uStreamFlags : headerFlags(p[0]);
    view.iPrefix = m_iFrontPrefix;
    view.iStreamPrefix = m_uStreamFlags != 0 ? m_iStreamPrefix : m_iFrontPrefix;
    // One of the stream's ECU ids, or without one the header flags of its messages without, is the sign (the
    // first message sets it): whichever ECUs a stream interleaves, none of their messages is cut anew.
    view.bOwn = looksOwn(p, iAvailable);
    view.bRunClears = !bResynchronising && view.bOwn;
    view.bInStep = !bResynchronising;
    return view;
}

void DltStreamBuffer::append(const char* pData, qsizetype iSize)
{
    m_bEnded = false;
    compact();
    if (iSize > 0)
        m_baData.append(pData, iSize);
}

void DltStreamBuffer::clear()
{
    m_iTaken = 0;
    m_iPassed += m_baData.size();
    m_baData.clear();
    m_iOffset = 0;
    m_bResynchronising = false;
    m_iFrontPrefix = 0;
    m_iStreamPrefix = 0;
    m_bEnded = false;
    // The next bytes may come from another peer.
    m_streamEcus = RecentIds();
    m_streamSessions = RecentIds();
    m_bsSeenSessions.reset();
    m_bsFlagsWithoutEcu.reset();
    m_bClockWithoutEcu = false;
    m_bLastClock = false;
    m_bsStreamFlags.reset();
    m_uStreamFlags = 0;
}

void DltStreamBuffer::compact()
{
    if (m_iOffset == 0)
        return;
    m_iPassed += m_iOffset;
    if (m_iOffset >= m_baData.size())
        m_baData.clear();
    else
        m_baData.remove(0, m_iOffset);
    m_iOffset = 0;
}

void DltStreamBuffer::advance(qsizetype iCount)
{
    m_iOffset += iCount;
    m_iCheckCredit = qMin(kMaxCheckCredit, m_iCheckCredit + iCount * kCheckCreditPerByte);
}

void DltStreamBuffer::dropToNextStart()
{
    const uchar* pData = reinterpret_cast<const uchar*>(m_baData.constData());
    const qsizetype iEnd = m_baData.size();
    qsizetype i = m_iOffset + 1;
    // A candidate needs four bytes to be judged; fewer at the end are kept until more arrive.
    for (; i + 4 <= iEnd; ++i) {
        if (serialHeader(pData + i) || storageHeader(pData + i) || plausibleHeader(pData + i))
            break;
    }
    if (i + 4 > iEnd)
        i = qMax(m_iOffset + 1, iEnd - 3);
    drop(i - m_iOffset);
}

void DltStreamBuffer::drop(qsizetype iCount)
{
    // Where messages carry a serial or storage header, a drop that lands on a message behind its header leaves the
    // header to it: the message is shown with its frame, which is no lost byte.
    if (m_iStreamPrefix > 0 && iCount > m_iStreamPrefix && iCount <= size()) {
        const uchar* pFrame =
            reinterpret_cast<const uchar*>(m_baData.constData()) + m_iOffset + iCount - m_iStreamPrefix;
        if (prefixSize(pFrame) == m_iStreamPrefix)
            iCount -= m_iStreamPrefix;
    }
    // The serial or storage header passed in front of the bytes belongs to them; bytes that follow the last drop
    // continue its run, however many steps found them.
    const qint64 iStart = frontPosition() - m_iFrontPrefix;
    const qsizetype iBytes = m_iFrontPrefix + iCount;
    const bool bNewRun = iStart != m_iDropEnd;
    m_iDroppedBytes += iBytes;
    if (bNewRun)
        ++m_iDroppedRuns;
    // Random bytes make thousands of drops a second: they are counted and logged once a second.
    m_dropReport.add(iBytes, bNewRun);
    advance(iCount);
    m_iDropEnd = frontPosition();
    m_bResynchronising = true;
    m_iFrontPrefix = 0;
}

void DltStreamBuffer::endStream()
{
    m_bEnded = true;
}

bool DltStreamBuffer::nextMessage(DltMessage* pMsg)
{
    if (cutNextMessage(pMsg))
        return true;
    // Whatever is left when the stream has ended can never become a message, nor can a serial or storage header
    // with nothing behind it.
    if (m_bEnded && (size() > 0 || m_iFrontPrefix > 0))
        drop(size());
    return false;
}

// Asked for every message of a bare stream: whether a run could start inside the standard header at p, its second
// message inside the message too, as far as the bytes here tell.
static inline bool mayHideARunInHeader(const uchar* p, qsizetype iAvailable, qsizetype iLength)
{
    // Whether any of bytes 1 to 3 carries version 1, in one word: the version bits of each compared at once, and a
    // byte that is zero found as in strlen.
    const quint32 uBytes = qFromLittleEndian<quint32>(p);
    const quint32 uDiffer = ((uBytes & 0xE0E0E000u) ^ 0x20202000u) | 0xFFu;
    if (((uDiffer - 0x01010101u) & ~uDiffer & 0x80808080u) == 0)
        return false;
    for (qsizetype iStart = 1; iStart < kStandardHeaderSize; ++iStart) {
        if (versionOf(p[iStart]) != 1)
            continue;
        if (iStart + kStandardHeaderSize > iAvailable)
            return true;
        if (plausibleHeader(p + iStart) && iStart + bigEndian16(p + iStart + 2) < iLength)
            return true;
    }
    return false;
}

bool DltStreamBuffer::cutNextMessage(DltMessage* pMsg)
{
    for (;;) {
        const qsizetype iAvailable = m_baData.size() - m_iOffset;
        if (iAvailable < kStandardHeaderSize)
            return false;
        uchar* p = reinterpret_cast<uchar*>(m_baData.data()) + m_iOffset;
        // A serial or storage header right behind another leaves the first without a message.
        if (m_iFrontPrefix > 0 && (serialHeader(p) || storageHeader(p)))
            drop(0);
        if (serialHeader(p)) {
            advance(4);
            m_iFrontPrefix = 4;
            continue;
        }
        // A recording sent as bytes: its storage headers are passed over.
        if (storageHeader(p)) {
            // Three bytes more show whether another storage header begins inside this one.
            if (iAvailable < kStorageHeaderSize + 3 && !m_bEnded)
                return false;
            if (iAvailable < kStorageHeaderSize)
                return false;
            // Then this one was cut short, and the message behind it begins behind the other: passing all sixteen
            // bytes would start the next message inside the other's time stamp, and lose it.
            if (const qsizetype iNext = storageHeaderInside(p, iAvailable); iNext > 0) {
                drop(iNext);
                continue;
            }
            advance(kStorageHeaderSize);
            m_iFrontPrefix = kStorageHeaderSize;
            continue;
        }
        // In a stream whose messages carry a serial or storage header, a header without one of the same kind in
        // front is not in step: a message before it was cut short and announced an end inside what follows, such
        // as inside the next storage header, whose time stamp may then look like a header with the stream's ECU
        // id. It is judged as after a glitch, so it can neither be taken as the stream's own on its run alone nor
        // cost the messages behind it as an unfinished rest.
        bool bResynchronising = m_bResynchronising || (m_iStreamPrefix != 0 && m_iFrontPrefix != m_iStreamPrefix);
        const quint8 uHtyp = p[0];
        if (versionOf(uHtyp) != 1) {
            dropToNextStart();
            continue;
        }
        const qsizetype iLength = bigEndian16(p + 2);
        const int iHeaders = headerSize(uHtyp);
        if (iLength < iHeaders) {
            dropToNextStart();
            continue;
        }
        // Before the stream has shown a message, serial or storage headers that frame it decide where messages
        // begin: a bare header in front of the first is the rest of a message a link joined inside, or of what
        // it carried, however well it lines up.
        qsizetype iJoinHorizon = -1;
        if (m_uStreamFlags == 0 && m_iFrontPrefix == 0) {
            View view = viewOf(p, iAvailable, bResynchronising);
            // The front is judged once it is whole, on its own bytes first: one that stands on its own is shown
            // as a message complete at a pause is, whatever follows, so a link's first message is shown at once
            // and the same however the bytes arrive.
            if (iAvailable < iLength && !m_bEnded)
                return false;
            if (!standsOnItsOwn(view, iLength, bResynchronising)) {
                // Else the decisions on the front look no further than the end of the first run of messages
                // from it, where that lines up, so that they are the same however the bytes arrive.
                iJoinHorizon = firstRunEnd(view);
                if (iJoinHorizon == 0)
                    return false;
                if (iJoinHorizon > 0) {
                    view.iSeen = iJoinHorizon;
                    view.bFinal = true;
                }
                qsizetype iFramed = 0;
                if (framedStartAhead(view, &iFramed) == Verdict::NeedMore)
                    return false;
                const bool bFramedAhead = iFramed > 0;
                // A front that does not stand on its own is chance bytes where a whole run of bare messages
                // starts inside it and leads over its end: that run is the stream's. (What a carrier holds ends
                // right on its end.)
                if (iFramed == 0 && view.iSeen >= iLength && holdsARun(view, iLength)) {
                    const qsizetype iBareRun = firstBareRun(view, iLength);
                    if (iBareRun < 0)
                        return false;
                    if (iBareRun > 0 && leadsOver(view, iBareRun, iLength))
                        iFramed = iBareRun;
                }
                // In a bare stream, a header in front whose run lines up, unlike the messages behind it, over a run
                // of messages like them is a chance one in the rest of the message the join cut.
                if (iFramed == 0) {
                    const Verdict eRun = runFrom(view, 0, kInStepLevels, true, kInStepLevels);
                    if ((eRun == Verdict::Yes || eRun == Verdict::No) && view.iSeen >= iLength)
                        iFramed = mergingRunInside(view, iLength);
                    // ECUs, applications and their contexts have names: a header in front whose ECU id, or whose
                    // extended header's ids, read as none is chance bytes in the rest of the message the join cut,
                    // however its length lands, unless the messages behind it line up and have no names either (a
                    // stream whose ids are all odd keeps them).
                    const Verdict eNames = iFramed == 0 ? namesItsSources(p, view.iSeen) : Verdict::Yes;
                    if (eNames == Verdict::NeedMore && !view.bFinal)
                        return false;
                    if (eNames == Verdict::No) {
                        if (eRun == Verdict::NeedMore)
                            return false;
                        const Verdict eBehind = iLength < view.iSeen
                            ? namesItsSources(p + iLength, view.iSeen - iLength) : view.missing(Verdict::No);
                        if (eBehind == Verdict::NeedMore && !view.bFinal)
                            return false;
                        if (eRun == Verdict::No || eBehind == Verdict::Yes) {
                            dropToNextStart();
                            continue;
                        }
                    }
                }
                // Of a front shown to be chance bytes only what lies in front of the first run of bare messages
                // inside it is passed over: that run is the stream's, wherever the front's length lands. A serial or
                // storage header ahead says where messages begin, unless that run's messages lead over it: then
                // one of them carries it (a recording, a gateway's carrier).
                if (iFramed > 0) {
                    qsizetype iBareRun = firstBareRun(view, iFramed);
                    if (iBareRun > 0 && bFramedAhead && !leadsOver(view, iBareRun, iFramed))
                        iBareRun = 0;
                    if (iBareRun < 0)
                        return false;
                    drop(iBareRun > 0 ? iBareRun : iFramed);
                    continue;
                }
            }
        }
        // In a stream whose messages carry a serial or storage header, one inside the candidate's own headers is
        // where the next message begins: the candidate was cut short within its headers, and its length (read from
        // the bytes behind the cut) says nothing.
        if (const qsizetype iNext = prefixInHeaders(p, qMin<qsizetype>(iAvailable, iHeaders)); iNext > 0) {
            drop(iNext);
            continue;
        }
        // In a bare stream, a message cut within its standard header takes its length from the bytes behind the
        // cut, and may pass over hundreds of the stream's messages: a run of them that starts inside that header,
        // where no message begins, is where the stream goes on.
        if (m_iStreamPrefix == 0 && m_iFrontPrefix == 0 && m_uStreamFlags != 0
            && mayHideARunInHeader(p, iAvailable, iLength)) {
            const qsizetype iInside = ownRunInsideHeader(p, qMin(iAvailable, kMaxHeld), iLength);
            if (iInside < 0)
                return false;
            if (iInside > 0) {
                drop(iInside);
                continue;
            }
        }
        if (m_bEnded && iAvailable < iLength) {
            // In step one of the stream's own is the message the peer left unfinished: all that is left is its
            // rest, never a message. But a message without ECU id cut within its length field keeps its header
            // flags, so it looks like the stream's own wherever its garbled length ends: where nothing marks where
            // messages begin, whole messages of the stream inside it that reach the end show it cut short before,
            // and are what the peer sent last.
            // A link joined mid-stream begins inside a message: before the stream has shown any, a header that
            // the end cuts may be chance bytes in front of the first whole one. In step, one of an ECU the stream
            // has not shown is unfinished as well (one more ECU of a gateway, whose message the end cuts): what it
            // carried must not pass for the stream's messages. Only a run of the stream's own inside it shows
            // it chance bytes behind a message cut short, or one of its own whose length noise garbled. Where
            // serial or storage headers frame the stream, one of them says where that run begins.
            const bool bOwn = looksOwn(p, iAvailable);
            if (!bResynchronising && m_uStreamFlags != 0 && (bOwn || isNewEcu(p, iAvailable))) {
                qsizetype iCovered = 0;
                if (!bOwn || (uHtyp & DLT_HTYP_WEID)) {
                    iCovered = ownRunToTheEnd(viewOf(p, iAvailable, bResynchronising));
                } else if (iAvailable >= iHeaders) {
                    View view = viewOf(p, iAvailable, bResynchronising);
                    view.bStreamEnd = true;
                    if (m_iFrontPrefix > 0) {
                        iCovered = framedRunToTheEnd(view);
                    } else {
                        coveredRun(view, iLength, kInStepLevels, Verdict::No, Starts::Known, &iCovered);
                        // Header flags that fewer messages than a run taught may be a chance header's at a
                        // join: the stream's real messages need not look like them.
                        if (iCovered == 0 && m_iTaken < kInStepLevels)
                            iCovered = bareRunToTheEnd(view);
                    }
                }
                if (iCovered > 0) {
                    drop(iCovered);
                    continue;
                }
                drop(iAvailable);
                return false;
            }
            // After a glitch a header whose message the end cuts covers no message of its own; what it covers may.
            dropToNextStart();
            continue;
        }
        // The candidate's own headers first: every later step may rely on them.
        if (iAvailable < iHeaders)
            return false;
        View view = viewOf(p, iAvailable, bResynchronising);
        if (iJoinHorizon > 0) {
            view.iSeen = iJoinHorizon;
            view.bFinal = true;
        }
        // Right behind a message taken, a header like none of the stream's own (no ECU id it knows, nor a valid one
        // of another ECU; without one, header flags not seen) whose next message does not line up is where a
        // message cut short announced its end, on chance bytes: it is judged as after a glitch, so that it cannot
        // pass for a short message of the stream. Its next message settles this, so it waits for it. Without ECU
        // ids header flags are one byte, which a message's length field matches often (in 00 3A of a session id
        // 0x00003A6F, the length of a short message), so behind a message cut short the bytes a few into each of a
        // row of messages of one length line up as messages: there a session id the stream has not seen, with a
        // time stamp far from its clock, is like none of its own too, unless the message behind is of a session
        // seen or its own.
        const bool bNewSessionOffClock =
            view.bOwn && (uHtyp & (DLT_HTYP_WEID | DLT_HTYP_WSID)) == DLT_HTYP_WSID && isNewSessionOffClock(p);
        if (!bResynchronising && ((!view.bOwn && !view.pEcu) || bNewSessionOffClock)) {
            Verdict eNext = runFrom(view, 0, 2, true, 2);
            if (eNext == Verdict::Yes && bNewSessionOffClock)
                eNext = nextOfKnownSession(view, iLength);
            if (eNext == Verdict::NeedMore)
                return false;
            // An application's first message keeps to the clock of the messages before it, whatever a glitch
            // right behind it did to its next one.
            if (eNext != Verdict::Yes && keepsToStreamClock(p))
                eNext = Verdict::Yes;
            // An ECU id that reads as no name is none of the stream's and no new ECU's: whatever its next
            // message does, such a header is judged as after a glitch (bytes behind a message cut in its last
            // bytes, which the cut message took as its own).
            bResynchronising = eNext != Verdict::Yes || (uHtyp & DLT_HTYP_WEID);
            view.bRunClears = view.bRunClears && !bResynchronising;
            view.bInStep = !bResynchronising;
        }
        // After a glitch the message type must be a known one. In step a message of another type is judged by
        // the messages behind it, and a short one is shown as any other.
        if (bResynchronising && (uHtyp & DLT_HTYP_UEH) && messageType(p, iHeaders) > 3) {
            dropToNextStart();
            continue;
        }
        // The message and the two behind it must look right, after a glitch a longer run: a stray header does
        // not swallow the real messages it covers.
        const int iLevels = bResynchronising ? kResyncLevels : kInStepLevels;
        qsizetype iCovered = 0;
        // A message whose own fields look right, or in step a short one (many streams send short messages
        // without an extended header; it can hide only a few messages), is taken once complete unless what
        // follows it does not line up and a run of messages inside it proves it a message cut short or a stray
        // header: a run of the stream's own messages, or for a message that cannot vouch for itself one its own
        // bytes prove. Where nothing inside it could start such a run, what follows cannot change that: a
        // message complete at a pause is shown at once.
        const bool bVouched = vouchesForItself(p, iHeaders);
        if (bVouched || (!bResynchronising && iLength <= kShortMessage)) {
            if (iAvailable < iLength)
                return false;
            const Verdict eRun = lineUp(view, iLength, runFrom(view, 0, iLevels, true, iLevels));
            if (eRun == Verdict::NeedMore && hidesAStart(view, iLength))
                return false;
            // In step a message of the stream's own whose run lines up is taken whatever it holds.
            if (eRun == Verdict::Yes) {
                if (bResynchronising && !view.bOwn) {
                    // After a glitch a header like none of the stream's own vouches for nothing it covers: where
                    // messages are short, a chance length lands on one of them often, and its run lines up. A run
                    // of the stream's own inside it proves it stray (text read a few bytes off still reads as ids).
                    if (coveredRun(view, iLength, iLevels, Verdict::Yes, Starts::Known, &iCovered) == Verdict::NeedMore)
                        return false;
                }
            } else if (eRun == Verdict::No || eRun == Verdict::Undecided) {
                const Starts starts = bVouched ? Starts::Known : Starts::All;
                const Verdict eCovered = coveredRun(view, iLength, iLevels, Verdict::No, starts, &iCovered);
                if (eCovered == Verdict::NeedMore)
                    return false;
            } else if (eRun == Verdict::NeedMore && !bVouched) {
                // Its own bytes prove it a stray header should what follows not line up: that waits to be seen.
                const Verdict eCovered = coveredRun(view, iLength, iLevels, Verdict::No, Starts::Inside, &iCovered);
                if (eCovered == Verdict::NeedMore || iCovered > 0)
                    return false;
            }
        } else {
            // Any other header must not cover a run of real messages, whether or not all of it is here yet, unless
            // in step it looks like the stream's own and the messages behind it line up. In step it is then shown
            // once complete; after a glitch the messages behind it must line up.
            const Verdict eRun = lineUp(view, iLength, runFrom(view, 0, iLevels, bResynchronising, iLevels));
            // In step, a complete message of an ECU the stream has not shown, with a message like the stream's own
            // or its own right behind it, is one more ECU's (a link joined mid-stream, a gateway's ECU showing
            // itself): what it holds is its payload, as for the stream's own, whatever a glitch further on does
            // to its run. Until the message behind is here it is judged as any other header.
            if (!bResynchronising && view.pEcu && !view.bOwn && eRun != Verdict::NeedMore && iAvailable >= iLength
                && (eRun == Verdict::Yes || lineUp(view, iLength, runFrom(view, 0, 2, false, 2)) == Verdict::Yes)) {
                view.bOwn = true;
                view.bRunClears = true;
            }
            const Verdict eCovered = view.bRunClears && eRun == Verdict::Yes
                ? Verdict::No
                : coveredRun(view, iLength, iLevels, eRun, Starts::All, &iCovered);
            if (eCovered == Verdict::NeedMore)
                return false;
            if (iCovered == 0 && !bResynchronising && iAvailable < iLength)
                return false;
            if (iCovered == 0 && bResynchronising) {
                if (eRun == Verdict::NeedMore)
                    return false;
                if (eRun != Verdict::Yes) {
                    // No, or a run reaching past what may be held: waiting is bounded by one message's worth.
                    dropToNextStart();
                    continue;
                }
            }
        }
        // After a glitch, what a message cut short carried must not pass for the stream's messages.
        if (bResynchronising && iCovered == 0) {
            const Verdict eCarried = isCarriedPayload(view, iLength);
            if (eCarried == Verdict::NeedMore)
                return false;
            // What a message carries holds none of the stream's own runs: where one starts inside the candidate,
            // it is where the stream goes on, and only the bytes in front of it are lost.
            if (eCarried == Verdict::Yes) {
                iCovered = view.has(0, iLength) ? ownRunInside(view, 0, iLength, nullptr, 0, true) : 0;
                if (iCovered == 0)
                    iCovered = iLength;
            }
        }
        if (iCovered > 0) {
            drop(iCovered);
            continue;
        }
        if (dlt_message_read(pMsg, p, static_cast<unsigned int>(iLength), 0, 0) != DLT_MESSAGE_ERROR_OK) {
            dropToNextStart();
            continue;
        }
        // Link data carries no storage header: the storage time is 0 and the storage ECU id empty.
        if (pMsg->storageheader)
            std::memset(pMsg->storageheader, 0, sizeof(DltStorageHeader));
        advance(iLength);
        ++m_iTaken;
        m_iStreamPrefix = m_iFrontPrefix;
        m_iFrontPrefix = 0;
        rememberOwn(p);
        // A message in step whose run breaks behind it is shown; what follows is judged in step again, so a
        // glitch a few messages behind does not cost the messages before it.
        m_bResynchronising = false;
        return true;
    }
}
