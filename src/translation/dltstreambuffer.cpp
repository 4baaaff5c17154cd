// The header plausibility checks, resynchronisation after bad bytes, and the cutting of the next
// complete message.
#include "translation/dltstreambuffer.h"

#include <QDebug>
#include <QVarLengthArray>

#include <cstring>

namespace {

constexpr uchar kSerialHeader[4] = {0x44, 0x4C, 0x53, 0x01};
// "DLT" 0x01, then seconds, microseconds and the ECU id.
constexpr uchar kStoragePattern[4] = {0x44, 0x4C, 0x54, 0x01};
constexpr int kStorageHeaderSize = 16;
constexpr int kStandardHeaderSize = 4;
constexpr int kExtendedHeaderSize = 10;
// Messages that must line up, a candidate counted, in step and after a glitch.
constexpr int kInStepLevels = 3;
constexpr int kResyncLevels = 8;
// Length up to which a message in step whose fields cannot vouch for it is taken on its run alone (many
// streams send short messages without an extended header).
constexpr qsizetype kShortMessage = 256;
// Messages in a row, inside a header that cannot vouch for itself, that prove it a glitch.
constexpr int kCoveredRunLength = 4;
// Messages a covered run is followed for before it counts as not proving anything.
constexpr int kMaxCoveredWalk = 16;
// How far (0.1 ms) a message's time stamp may lie ahead of a later message's of the same ECU: ten seconds.
constexpr quint32 kClockSlack = 100000;
// Up to where (0.1 ms) an ECU's clock counts as started again by a reset: a minute.
constexpr quint32 kRestartedClock = 600000;

// Highest subtype of each message type: log levels, trace kinds, network kinds, control kinds.
constexpr int kMaxSubtype[4] = {6, 5, 5, 3};

quint16 bigEndian16(const uchar* p)
{
    return quint16((p[0] << 8) | p[1]);
}

int versionOf(quint8 uHtyp)
{
    return (uHtyp >> 5) & 0x07;
}

// The version and the headers a message carries; the byte order of its payload may change from one to the next.
quint8 headerFlags(quint8 uHtyp)
{
    return quint8(uHtyp & ~DLT_HTYP_MSBF);
}

// The message type in the extended header of the message at p, whose headers are iHeaders long.
int messageType(const uchar* p, int iHeaders)
{
    return (p[iHeaders - kExtendedHeaderSize] >> 1) & 0x07;
}

// The first iCount bytes of an ECU, application or context id: printable characters, padded with zero bytes.
bool isIdSoFar(const uchar* p, qsizetype iCount)
{
    qsizetype i = 0;
    for (; i < iCount && p[i] != 0; ++i) {
        if (p[i] < 0x21 || p[i] > 0x7E)
            return false;
    }
    for (; i < iCount; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

bool isId(const uchar* p)
{
    return isIdSoFar(p, DLT_ID_SIZE);
}

// The session id of the message at p, of which iAvailable bytes are here; nullptr where it carries none or the
// bytes are not here.
const uchar* sessionOf(const uchar* p, qsizetype iAvailable)
{
    if (!(p[0] & DLT_HTYP_WSID))
        return nullptr;
    const qsizetype iSession = kStandardHeaderSize + ((p[0] & DLT_HTYP_WEID) ? DLT_ID_SIZE : 0);
    return iAvailable >= iSession + DLT_ID_SIZE ? p + iSession : nullptr;
}

// Where a session id falls in the filter of those seen.
int sessionSlot(const uchar* pId)
{
    quint32 uId = 0;
    std::memcpy(&uId, pId, DLT_ID_SIZE);
    return int((uId * 2654435761u) >> 20);
}

// The time stamp (0.1 ms) of the message at p, whose headers are here and announce one.
quint32 timeStampOf(const uchar* p)
{
    const uchar* pStamp = p + kStandardHeaderSize + ((p[0] & DLT_HTYP_WEID) ? DLT_ID_SIZE : 0)
                          + ((p[0] & DLT_HTYP_WSID) ? DLT_ID_SIZE : 0);
    return quint32(pStamp[0]) << 24 | quint32(pStamp[1]) << 16 | quint32(pStamp[2]) << 8 | pStamp[3];
}

// Where the four bytes at pId first occur in the iSize bytes at p (nullptr: nowhere). Called for every message in
// step on short stretches, where a general search's setup would cost more than the scan.
const uchar* findId(const uchar* p, qsizetype iSize, const uchar* pId)
{
    const uchar* pEnd = p + iSize - (DLT_ID_SIZE - 1);
    while (p < pEnd) {
        p = static_cast<const uchar*>(std::memchr(p, pId[0], size_t(pEnd - p)));
        if (!p)
            return nullptr;
        if (std::memcmp(p + 1, pId + 1, DLT_ID_SIZE - 1) == 0)
            return p;
        ++p;
    }
    return nullptr;
}

// Bytes of the serial or storage header that begins with the four bytes at p; 0 when there is none.
int prefixSize(const uchar* p)
{
    if (DltStreamBuffer::isSerialHeader(p))
        return 4;
    return DltStreamBuffer::isStorageHeader(p) ? kStorageHeaderSize : 0;
}

// Where a serial or storage header of iPrefix bytes begins after the first of the iEnd bytes at p, its four marking
// bytes among them (0: nowhere).
qsizetype prefixOfSizeIn(const uchar* p, qsizetype iEnd, int iPrefix)
{
    for (qsizetype i = 1; i + 4 <= iEnd; ++i) {
        if (p[i] == kSerialHeader[0] && prefixSize(p + i) == iPrefix)
            return i;
    }
    return 0;
}

} // namespace

DltStreamBuffer::DltStreamBuffer()
{
    // A run of dropped bytes may go on after its line was written: its further bytes are no further run.
    m_dropReport.setContinuedText(QStringLiteral("dropped %1 more byte(s) of the run before, that form no DLT message"));
}

int DltStreamBuffer::announcedHeaderSize(quint8 uHtyp)
{
    // Asked several times for every message a run passes: looked up rather than added up.
    static constexpr std::array<quint8, 256> kSizes = [] {
        std::array<quint8, 256> aSizes = {};
        for (int i = 0; i < 256; ++i) {
            int iSize = kStandardHeaderSize;
            for (const int iField : {DLT_HTYP_WEID, DLT_HTYP_WSID, DLT_HTYP_WTMS})
                iSize += (i & iField) ? 4 : 0;
            aSizes[size_t(i)] = quint8(iSize + ((i & DLT_HTYP_UEH) ? kExtendedHeaderSize : 0));
        }
        return aSizes;
    }();
    return kSizes[uHtyp];
}

bool DltStreamBuffer::isPlausibleHeader(const uchar* p)
{
    const quint8 uHtyp = p[0];
    if (((uHtyp >> 5) & 0x07) != 1)
        return false;
    return bigEndian16(p + 2) >= announcedHeaderSize(uHtyp);
}

bool DltStreamBuffer::isSerialHeader(const uchar* p)
{
    return std::memcmp(p, kSerialHeader, sizeof(kSerialHeader)) == 0;
}

bool DltStreamBuffer::isStorageHeader(const uchar* p)
{
    return std::memcmp(p, kStoragePattern, sizeof(kStoragePattern)) == 0;
}

bool DltStreamBuffer::vouchesForItself(const uchar* p, qsizetype iLength)
{
    const quint8 uHtyp = p[0];
    const int iHeaders = announcedHeaderSize(uHtyp);
    if (!(uHtyp & DLT_HTYP_UEH) || iLength < iHeaders)
        return false;
    if ((uHtyp & DLT_HTYP_WEID) && !isId(p + kStandardHeaderSize))
        return false;
    const uchar* pExtended = p + iHeaders - kExtendedHeaderSize;
    const int iType = (pExtended[0] >> 1) & 0x07;
    const int iSubtype = (pExtended[0] >> 4) & 0x0F;
    if (iType > 3 || iSubtype < 1 || iSubtype > kMaxSubtype[iType])
        return false;
    return isId(pExtended + 2) && isId(pExtended + 6);
}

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
        return headerFlags(uHtyp) == uStreamFlags || (pStream && pStream->m_bsStreamFlags.test(headerFlags(uHtyp)));
    }

    bool has(qsizetype iPos, qsizetype iCount) const { return iPos + iCount <= iSeen; }
    // Where the message behind the candidate of length iLength begins, past the serial or storage header in
    // front of it; -1 where its standard header is not here.
    qsizetype messageBehind(qsizetype iLength) const
    {
        if (!has(iLength, kStandardHeaderSize))
            return -1;
        const qsizetype iPos = iLength + prefixSize(p + iLength);
        return has(iPos, kStandardHeaderSize) ? iPos : -1;
    }
    // What a check gives for bytes that are missing: wait for them, or, past the view's end, eAtEnd.
    Verdict missing(Verdict eAtEnd) const { return bFinal ? eAtEnd : Verdict::NeedMore; }
};

bool DltStreamBuffer::vouchesSoFar(const uchar* p, qsizetype iAvailable)
{
    const quint8 uHtyp = p[0];
    const int iHeaders = announcedHeaderSize(uHtyp);
    const auto idSoFar = [&](qsizetype iAt) {
        return iAvailable <= iAt || isIdSoFar(p + iAt, qMin<qsizetype>(DLT_ID_SIZE, iAvailable - iAt));
    };
    if ((uHtyp & DLT_HTYP_WEID) && !idSoFar(kStandardHeaderSize))
        return false;
    const qsizetype iExtended = iHeaders - kExtendedHeaderSize;
    if (iAvailable > iExtended) {
        const int iType = (p[iExtended] >> 1) & 0x07;
        const int iSubtype = (p[iExtended] >> 4) & 0x0F;
        if (iType > 3 || iSubtype < 1 || iSubtype > kMaxSubtype[iType])
            return false;
    }
    return idSoFar(iExtended + 2) && idSoFar(iExtended + 6);
}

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
    if (!isPlausibleHeader(p))
        return Verdict::No;
    const int iHeaders = announcedHeaderSize(p[0]);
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
        if (!isPlausibleHeader(view.p + iPos + iPrefix))
            return Verdict::No;
        *pbStrong = true;
        return Verdict::Yes;
    }
    if (versionOf(view.p[iPos]) != 1 || iPos + kStandardHeaderSize > iLength)
        return Verdict::No;
    if (!view.has(iPos, kStandardHeaderSize))
        return Verdict::NeedMore;
    const uchar* p = view.p + iPos;
    if (!isPlausibleHeader(p))
        return Verdict::No;
    const int iHeaders = announcedHeaderSize(p[0]);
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
            if (vouchesForItself(p, iHeaders)) {
                *pbStrong = bKnownEcu || view.hasStreamFlags(p[0]);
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
    if (versionOf(pSecond[0]) != 1 || !isPlausibleHeader(pSecond))
        return Verdict::No;
    const int iSecondHeaders = announcedHeaderSize(pSecond[0]);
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
            if (runFrom(view, iPos, 1, true, 1) != Verdict::Yes || !view.has(iPos, kStandardHeaderSize))
                break;
            iPos += prefixSize(view.p + iPos);
            if (!view.has(iPos, kStandardHeaderSize))
                break;
            iPos += bigEndian16(view.p + iPos + 2);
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

// Off the per-message path of a clean stream, as joinedOverItsEnd below.
Q_NEVER_INLINE DltStreamBuffer::Verdict DltStreamBuffer::isCarriedPayload(const View& view, qsizetype iLength)
{
    const uchar* pSession = sessionOf(view.p, view.iSeen);
    if (!pSession || hasSeenSession(pSession))
        return Verdict::No;
    qsizetype iPos = iLength;
    bool bMissing = false;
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
        if (versionOf(p[0]) != 1 || !isPlausibleHeader(p))
            return Verdict::Yes;
        const int iHeaders = announcedHeaderSize(p[0]);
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
        iPos = iPrefixed + bigEndian16(p + 2);
    }
    // Bytes that are not here are waited for, so that the walk ends where the stream's bytes say.
    if ((bMissing || !view.has(0, iPos)) && !view.bFinal)
        return Verdict::NeedMore;
    // Or it may have run on through chance bytes: the stream's messages then go on inside what it walked over. Only
    // the bytes walked over are searched, so the answer does not depend on how many more are here.
    return ownRunInside(view, iLength, qMin(iPos, view.iSeen));
}

DltStreamBuffer::Verdict DltStreamBuffer::ownRunInside(const View& view, qsizetype iFrom, qsizetype iTo)
{
    if (m_iCheckCredit <= 0)
        return Verdict::No;
    m_iCheckCredit -= iTo - iFrom;
    View clipped = view;
    clipped.iSeen = iTo;
    clipped.bFinal = true;
    // The ids sit four bytes into a header: an ECU id, or without one the session id.
    const auto scan = [&](const RecentIds& ids, bool bEcu) {
        for (int i = 0; i < ids.iCount; ++i) {
            const uchar* pId = reinterpret_cast<const uchar*>(&ids.aIds[i]);
            for (qsizetype iAt = iFrom + 1 + kStandardHeaderSize; iAt + DLT_ID_SIZE <= iTo;) {
                const uchar* pHit = findId(view.p + iAt, iTo - iAt, pId);
                if (!pHit)
                    break;
                const qsizetype iStart = pHit - view.p - kStandardHeaderSize;
                iAt = iStart + kStandardHeaderSize + 1;
                const uchar* p = view.p + iStart;
                if (bool(p[0] & DLT_HTYP_WEID) != bEcu || (!bEcu && !isStreamSession(p)))
                    continue;
                m_iCheckCredit -= kMaxCoveredWalk;
                if (runFrom(clipped, iStart, kInStepLevels, true, kInStepLevels) == Verdict::Yes)
                    return true;
            }
        }
        return false;
    };
    return scan(m_streamEcus, true) || scan(m_streamSessions, false) ? Verdict::Yes : Verdict::No;
}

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
        // stream's own without.
        return bSecondEcu ? Verdict::No : Verdict::Yes;
    }
    if (bFirstEcu != bSecondEcu)
        return Verdict::Undecided;
    if (!(pFirst[0] & DLT_HTYP_WTMS) || !(pSecond[0] & DLT_HTYP_WTMS))
        return Verdict::No;
    // One ECU's clock runs forwards; messages reach the link a little out of order at most.
    return quint64(timeStampOf(pFirst)) > quint64(timeStampOf(pSecond)) + kClockSlack ? Verdict::Yes : Verdict::No;
}

// Needed only where an application's first message follows: kept out of the per-message path.
Q_NEVER_INLINE DltStreamBuffer::Verdict DltStreamBuffer::joinedOverItsEnd(const View& viewInStep, qsizetype iLength,
                                                                          qsizetype* piStart)
{
    View view = viewInStep;
    view.bRunClears = false;
    return coveredRun(view, iLength, kMaxCoveredWalk, Verdict::Yes, Starts::Known, piStart);
}

// Reached by every complete message in step: the search is one scan for a marker of the candidate's own messages,
// and the walk behind each hit ends at the candidate's end.
Q_NEVER_INLINE qsizetype DltStreamBuffer::endsOnLaterRun(const View& view, qsizetype iLength)
{
    const uchar* p = view.p;
    if (!(p[0] & DLT_HTYP_WTMS) || !view.has(0, iLength))
        return 0;
    // What marks a start of the stream's messages: the serial or storage header they carry, else the candidate's
    // ECU id, else its session id, each four bytes at a fixed place of a message's start.
    const uchar* pMarker = nullptr;
    qsizetype iMarkerAt = kStandardHeaderSize;
    if (view.iStreamPrefix != 0) {
        pMarker = view.iStreamPrefix == 4 ? kSerialHeader : kStoragePattern;
        iMarkerAt = 0;
    } else if (p[0] & (DLT_HTYP_WEID | DLT_HTYP_WSID)) {
        pMarker = p + kStandardHeaderSize;
    } else {
        return 0;
    }
    for (qsizetype iFrom = announcedHeaderSize(p[0]) + iMarkerAt; iFrom + DLT_ID_SIZE <= iLength;) {
        const uchar* pHit = findId(p + iFrom, iLength - iFrom, pMarker);
        if (!pHit)
            return 0;
        const qsizetype iStart = pHit - p - iMarkerAt;
        iFrom = iStart + iMarkerAt + 1;
        if (m_iCheckCredit <= 0)
            return 0;
        m_iCheckCredit -= kMaxCoveredWalk;
        if (isLaterRun(view, iStart, iLength))
            return iStart;
    }
    return 0;
}

bool DltStreamBuffer::isLaterRun(const View& view, qsizetype iStart, qsizetype iLength) const
{
    const uchar* p = view.p;
    const bool bEcu = p[0] & DLT_HTYP_WEID;
    bool bLater = false;
    qsizetype iPos = iStart;
    for (int i = 0; i < kMaxCoveredWalk && iPos < iLength; ++i) {
        if (view.iStreamPrefix != 0) {
            if (iPos + 4 > iLength || prefixSize(p + iPos) != view.iStreamPrefix)
                return false;
            iPos += view.iStreamPrefix;
        }
        if (iPos + kStandardHeaderSize > iLength)
            return false;
        const uchar* pMessage = p + iPos;
        if (versionOf(pMessage[0]) != 1 || !isPlausibleHeader(pMessage))
            return false;
        const qsizetype iMessageLength = bigEndian16(pMessage + 2);
        if (iPos + iMessageLength > iLength)
            return false;
        const bool bSameSource = bool(pMessage[0] & DLT_HTYP_WEID) == bEcu
                                 && (!bEcu || std::memcmp(pMessage + kStandardHeaderSize, p + kStandardHeaderSize, DLT_ID_SIZE) == 0);
        if (!bLater && bSameSource) {
            // One ECU's clock runs forwards: a message it logged after the candidate is no payload of it.
            if (!(pMessage[0] & DLT_HTYP_WTMS) || iPos + announcedHeaderSize(pMessage[0]) > iLength)
                return false;
            const uchar* pSession = sessionOf(pMessage, iLength - iPos);
            if (pSession && !hasSeenSession(pSession))
                return false;
            const quint32 uCandidate = timeStampOf(p);
            const quint32 uMessage = timeStampOf(pMessage);
            if (uMessage <= uCandidate || quint64(uMessage) > quint64(uCandidate) + kClockSlack)
                return false;
            bLater = true;
        }
        iPos += iMessageLength;
    }
    return bLater && iPos == iLength;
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

bool DltStreamBuffer::looksOwn(const uchar* p, qsizetype iAvailable) const
{
    if (m_uStreamFlags == 0)
        return true;
    if (!(p[0] & DLT_HTYP_WEID))
        return m_bsFlagsWithoutEcu.test(headerFlags(p[0]));
    // A rest too short to show the id is taken as it comes.
    if (iAvailable < kStandardHeaderSize + DLT_ID_SIZE)
        return true;
    return isStreamEcu(p + kStandardHeaderSize);
}

qsizetype DltStreamBuffer::storageHeaderInside(const uchar* p, qsizetype iAvailable)
{
    return prefixOfSizeIn(p, qMin<qsizetype>(iAvailable, kStorageHeaderSize + 3), kStorageHeaderSize);
}

qsizetype DltStreamBuffer::prefixInHeaders(const uchar* p, qsizetype iHeaders) const
{
    return m_iStreamPrefix == 0 ? 0 : prefixOfSizeIn(p, iHeaders, m_iStreamPrefix);
}

DltStreamBuffer::Verdict DltStreamBuffer::lineUp(const View& view, qsizetype iLength, Verdict eRun)
{
    m_bNewSessionBehind = false;
    if (eRun != Verdict::Yes) {
        if (eRun == Verdict::Undecided && view.bRunClears && view.iSeen >= kMaxHeld)
            return ownPastHeldBytes(view, iLength);
        return eRun;
    }
    const qsizetype iPos = view.messageBehind(iLength);
    if (iPos < 0)
        return eRun;
    const uchar* p = view.p + iPos;
    const qsizetype iAvailable = view.iSeen - iPos;
    // An application's or an ECU's first message after a glitch is followed by more of its own, or by another
    // ECU's not seen yet.
    if (!looksOwn(p, iAvailable) && !isSameSource(view.p, p, iAvailable) && !isNewEcu(p, iAvailable))
        return Verdict::No;
    if (const uchar* pSession = sessionOf(p, iAvailable))
        m_bNewSessionBehind = !hasSeenSession(pSession);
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
    m_bNewSessionBehind = !hasSeenSession(pSession);
    return isSeenOrCandidates(view, pSession) ? Verdict::Yes : Verdict::Undecided;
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

bool DltStreamBuffer::RecentIds::contains(const uchar* pId) const
{
    quint32 uId = 0;
    std::memcpy(&uId, pId, DLT_ID_SIZE);
    for (int i = 0; i < iCount; ++i) {
        if (aIds[i] == uId)
            return true;
    }
    return false;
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
    quint32 uId = 0;
    std::memcpy(&uId, pId, DLT_ID_SIZE);
    if (iCount < kMaxIds) {
        aIds[iCount++] = uId;
    } else {
        aIds[iNext] = uId;
        iNext = (iNext + 1) % kMaxIds;
    }
}

bool DltStreamBuffer::isOfUnseenSession(const View& view, qsizetype iPos)
{
    const uchar* pSession = sessionOf(view.p + iPos, view.iSeen - iPos);
    return pSession && view.pStream && !view.pStream->hasSeenSession(pSession);
}

bool DltStreamBuffer::isNewEcu(const uchar* p, qsizetype iAvailable) const
{
    return (p[0] & DLT_HTYP_WEID) && m_streamEcus.iCount > 0 && iAvailable >= kStandardHeaderSize + DLT_ID_SIZE
           && isId(p + kStandardHeaderSize);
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

bool DltStreamBuffer::isStreamEcu(const uchar* pId) const
{
    return m_streamEcus.contains(pId);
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
    const quint64 uClock = m_uClockWithoutEcu;
    const bool bNearClock = uStamp + kClockSlack >= uClock && uStamp <= uClock + kClockSlack;
    return !bNearClock && uStamp > kRestartedClock;
}

bool DltStreamBuffer::hasSeenSession(const uchar* pId) const
{
    return m_bsSeenSessions.test(sessionSlot(pId));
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
        if (isSerialHeader(pData + i) || isStorageHeader(pData + i) || isPlausibleHeader(pData + i))
            break;
    }
    if (i + 4 > iEnd)
        i = qMax(m_iOffset + 1, iEnd - 3);
    drop(i - m_iOffset);
}

void DltStreamBuffer::drop(qsizetype iCount)
{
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

bool DltStreamBuffer::cutNextMessage(DltMessage* pMsg)
{
    for (;;) {
        const qsizetype iAvailable = m_baData.size() - m_iOffset;
        if (iAvailable < kStandardHeaderSize)
            return false;
        uchar* p = reinterpret_cast<uchar*>(m_baData.data()) + m_iOffset;
        // A serial or storage header right behind another leaves the first without a message.
        if (m_iFrontPrefix > 0 && (isSerialHeader(p) || isStorageHeader(p)))
            drop(0);
        if (isSerialHeader(p)) {
            advance(4);
            m_iFrontPrefix = 4;
            continue;
        }
        // A recording sent as bytes: its storage headers are passed over.
        if (isStorageHeader(p)) {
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
        const int iHeaders = announcedHeaderSize(uHtyp);
        if (iLength < iHeaders) {
            dropToNextStart();
            continue;
        }
        // In a stream whose messages carry a serial or storage header, one inside the candidate's own headers is
        // where the next message begins: the candidate was cut short within its headers, and its length (read from
        // the bytes behind the cut) says nothing.
        if (const qsizetype iNext = prefixInHeaders(p, qMin<qsizetype>(iAvailable, iHeaders)); iNext > 0) {
            drop(iNext);
            continue;
        }
        if (m_bEnded && iAvailable < iLength) {
            // In step one of the stream's own is the message the peer left unfinished: all that is left is its
            // rest, never a message. But a message without ECU id cut within its length field keeps its header
            // flags, so it looks like the stream's own wherever its garbled length ends: where nothing marks where
            // messages begin, whole messages of the stream inside it that reach the end show it cut short before,
            // and are what the peer sent last.
            if (!bResynchronising && looksOwn(p, iAvailable)) {
                qsizetype iCovered = 0;
                if (!(uHtyp & DLT_HTYP_WEID) && iAvailable >= iHeaders) {
                    View view = viewOf(p, iAvailable, bResynchronising);
                    view.bStreamEnd = view.iStreamPrefix == 0;
                    if (view.bStreamEnd)
                        coveredRun(view, iLength, kInStepLevels, Verdict::No, Starts::Known, &iCovered);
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
            bResynchronising = eNext != Verdict::Yes;
            view.bRunClears = view.bRunClears && !bResynchronising;
            view.bInStep = !bResynchronising;
        }
        // After a glitch the message type must be a known one. In step a message of another type is judged by
        // the messages behind it, and a short one is shown as any other.
        if (bResynchronising && (uHtyp & DLT_HTYP_UEH) && messageType(p, iHeaders) > 3) {
            dropToNextStart();
            continue;
        }
        // A complete message of the stream's own in step that holds its source's later messages right up to its
        // end was cut short and announced its end on a later message, whatever lines up behind it. Decided once,
        // before what follows is known, so that it does not depend on where the stream pauses.
        if (view.bRunClears && iAvailable >= iLength && m_iLaterRunFront != frontPosition()) {
            m_iLaterRunFront = frontPosition();
            if (const qsizetype iStart = endsOnLaterRun(view, iLength); iStart > 0) {
                drop(iStart);
                continue;
            }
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
            // In step a message of the stream's own whose run lines up is taken whatever it holds, unless the
            // message behind carries a session id none of the stream's messages did: a message cut short may
            // announce its end on a message that another one carries, and its run goes on through those.
            if (eRun == Verdict::Yes) {
                if (m_bNewSessionBehind && view.bRunClears) {
                    qsizetype iStart = 0;
                    if (joinedOverItsEnd(view, iLength, &iStart) == Verdict::NeedMore)
                        return false;
                    if (iStart > 0) {
                        drop(iStart);
                        continue;
                    }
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
                ? (m_bNewSessionBehind ? joinedOverItsEnd(view, iLength, &iCovered) : Verdict::No)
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
            if (eCarried == Verdict::Yes)
                iCovered = iLength;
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
        m_iStreamPrefix = m_iFrontPrefix;
        m_iFrontPrefix = 0;
        rememberOwn(p);
        // A message in step whose run breaks behind it is shown; what follows is judged in step again, so a
        // glitch a few messages behind does not cost the messages before it.
        m_bResynchronising = false;
        return true;
    }
}
