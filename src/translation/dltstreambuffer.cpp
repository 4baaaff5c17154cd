// The header plausibility checks, resynchronisation after bad bytes, and the cutting of the next
// complete message.
#include "translation/dltstreambuffer.h"

#include <QDebug>
#include <QVarLengthArray>

#include <climits>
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

// Highest subtype of each message type: log levels, trace kinds, network kinds, control kinds.
constexpr int kMaxSubtype[4] = {6, 5, 5, 3};
constexpr int kUnknownScore = INT_MIN;
constexpr int kNoJoin = INT_MIN + 1;

quint16 bigEndian16(const uchar* p)
{
    return quint16((p[0] << 8) | p[1]);
}

// An ECU, application or context id: printable characters, padded with zero bytes.
bool isId(const uchar* p)
{
    int i = 0;
    for (; i < DLT_ID_SIZE && p[i] != 0; ++i) {
        if (p[i] < 0x21 || p[i] > 0x7E)
            return false;
    }
    for (; i < DLT_ID_SIZE; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

} // namespace

int DltStreamBuffer::announcedHeaderSize(quint8 uHtyp)
{
    int iSize = kStandardHeaderSize;
    if (uHtyp & DLT_HTYP_WEID)
        iSize += 4;
    if (uHtyp & DLT_HTYP_WSID)
        iSize += 4;
    if (uHtyp & DLT_HTYP_WTMS)
        iSize += 4;
    if (uHtyp & DLT_HTYP_UEH)
        iSize += kExtendedHeaderSize;
    return iSize;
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

DltStreamBuffer::Plausible DltStreamBuffer::isPlausibleStart(const uchar* p, qsizetype iAvailable, int iLevels,
                                                             bool bStrict, int iAllLevels)
{
    if (iAvailable == 0)
        return Plausible::Yes;
    // Both serial and storage headers begin with 'D'; a message header carries version 1 in its top bits.
    if (p[0] != kSerialHeader[0] && ((p[0] >> 5) & 0x07) != 1)
        return Plausible::No;
    // A few bytes of the next message are judged by their first; the message before them is not held back.
    if (iAvailable < kStandardHeaderSize)
        return Plausible::Yes;
    if (isSerialHeader(p) || isStorageHeader(p))
        return Plausible::Yes;
    if (!isPlausibleHeader(p))
        return Plausible::No;
    const quint8 uHtyp = p[0];
    const int iHeaders = announcedHeaderSize(uHtyp);
    if (bStrict && (uHtyp & DLT_HTYP_UEH) && iAvailable >= iHeaders) {
        // The message type of the extended header: log, app trace, network trace or control. A message of
        // another type is still shown when it comes in step and ends where the received bytes end.
        const quint8 uMsin = p[iHeaders - kExtendedHeaderSize];
        if (((uMsin >> 1) & 0x07) > 3)
            return Plausible::No;
    }
    if (iLevels <= 1)
        return Plausible::Yes;
    const qsizetype iLength = bigEndian16(p + 2);
    // Past the message right behind the candidate, what is not here yet is not waited for.
    if (iLength > iAvailable)
        return bStrict && iLevels < iAllLevels - 1 ? Plausible::Yes : Plausible::Undecided;
    return isPlausibleStart(p + iLength, iAvailable - iLength, iLevels - 1, true, iAllLevels);
}

DltStreamBuffer::CoverMark DltStreamBuffer::coverMark(const uchar* p, qsizetype iAvailable, qsizetype iLength,
                                                      qsizetype iPos)
{
    // Follow the run from iPos until it meets a position already marked (the run behind p comes marked) or
    // breaks, then mark the path walked backwards: one message more each step. Past the span nothing is marked
    // and only as many messages are counted as make a run long.
    const qsizetype iSpan = qsizetype(m_vCoverMarks.size());
    m_vCoverPath.clear();
    CoverMark end{kNoJoin, 0, 0};
    for (;;) {
        if (iPos < iSpan && m_vCoverMarks[size_t(iPos)].iJoin != kUnknownScore) {
            end = m_vCoverMarks[size_t(iPos)];
            break;
        }
        const bool bBreaks = iAvailable - iPos < kStandardHeaderSize
                             || isPlausibleStart(p + iPos, iAvailable - iPos, 1, true, 1) != Plausible::Yes
                             || iPos + bigEndian16(p + iPos + 2) > iAvailable;
        if (iPos >= iSpan) {
            if (bBreaks || ++end.iRun >= kResyncLevels)
                break;
        } else if (bBreaks) {
            m_vCoverMarks[size_t(iPos)] = end;
            break;
        } else {
            m_vCoverPath.push_back(iPos);
        }
        iPos += bigEndian16(p + iPos + 2);
    }
    for (auto it = m_vCoverPath.rbegin(); it != m_vCoverPath.rend(); ++it) {
        if (end.iJoin != kNoJoin) {
            ++end.iJoin;
        } else {
            ++end.iRun;
            if (*it < iLength)
                ++end.iInside;
        }
        m_vCoverMarks[size_t(*it)] = end;
    }
    return end;
}

qsizetype DltStreamBuffer::coveredRunStart(const uchar* p, qsizetype iAvailable, int iLevels, bool bRunProven,
                                           bool bVouched)
{
    const qsizetype iLength = bigEndian16(p + 2);
    // The run behind the message: where its next messages start, as far as they are here and within one
    // message's length, which bounds the working memory.
    QVarLengthArray<qsizetype, 16> aRun;
    for (qsizetype iPos = iLength; iPos <= qMin(iAvailable, iLength + kMaxMessage) && aRun.size() < iLevels;) {
        aRun.append(iPos);
        if (iAvailable - iPos < kStandardHeaderSize
            || isPlausibleStart(p + iPos, iAvailable - iPos, 1, true, 1) != Plausible::Yes)
            break;
        iPos += bigEndian16(p + iPos + 2);
        if (iPos > iAvailable)
            break;
    }
    const qsizetype iSpan = aRun.isEmpty() ? iAvailable : aRun.last() + 1;
    // The search is linear in the span, but a hostile stream could make it run for every byte; what it may do is
    // earned by the bytes received.
    if (iSpan > m_iCheckCredit)
        return 0;
    m_iCheckCredit -= iSpan;
    m_vCoverMarks.assign(size_t(iSpan), CoverMark{kUnknownScore, 0, 0});
    // Reaching the i-th message behind p takes p itself i + 1 messages.
    for (qsizetype i = 0; i < aRun.size(); ++i)
        m_vCoverMarks[size_t(aRun[i])] = CoverMark{-int(i + 1), 0, 0};
    for (qsizetype iStart = 1; iStart < qMin(iLength, iSpan); ++iStart) {
        const CoverMark mark = coverMark(p, iAvailable, iLength, iStart);
        // A run that joins p's through more messages than p, or that holds many messages inside p on its own
        // (a glitch may cut it off before it reaches p's run), or, where p's run is not proven, a long run. Where
        // p's fields vouch for it (a message cut short by the link), the long run must vouch as well or hold more
        // than a single message inside p: a chance header inside p's fields, whose length happens to reach the
        // real messages behind a glitch, does not count.
        if ((mark.iJoin != kNoJoin && mark.iJoin > 0) || mark.iInside >= kCoveredRunLength)
            return iStart;
        if (!bRunProven && mark.iRun >= kCoveredRunLength
            && (!bVouched || mark.iInside >= 2 || vouchesForItself(p + iStart, iAvailable - iStart)))
            return iStart;
    }
    return 0;
}

void DltStreamBuffer::append(const char* pData, qsizetype iSize)
{
    compact();
    if (iSize > 0) {
        m_baData.append(pData, iSize);
        m_iCheckCredit = qMin(kMaxCheckCredit, m_iCheckCredit + iSize * kCheckCreditPerByte);
    }
}

void DltStreamBuffer::clear()
{
    m_baData.clear();
    m_iOffset = 0;
    m_bResynchronising = false;
    m_iSearchedOffset = -1;
}

void DltStreamBuffer::compact()
{
    if (m_iOffset == 0)
        return;
    m_iSearchedOffset -= m_iOffset;
    if (m_iOffset >= m_baData.size())
        m_baData.clear();
    else
        m_baData.remove(0, m_iOffset);
    m_iOffset = 0;
}

void DltStreamBuffer::dropToNextStart(const char* pszReason)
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
    const qsizetype iDropped = i - m_iOffset;
    m_iDroppedBytes += iDropped;
    ++m_iDroppedRuns;
    qWarning().noquote() << QStringLiteral("DltStreamBuffer: dropped %1 bytes that cannot start a DLT message (%2)")
                                .arg(iDropped)
                                .arg(QLatin1String(pszReason));
    m_iOffset = i;
    m_bResynchronising = true;
}

void DltStreamBuffer::drop(qsizetype iCount, const char* pszReason)
{
    m_iDroppedBytes += iCount;
    ++m_iDroppedRuns;
    qWarning().noquote() << QStringLiteral("DltStreamBuffer: dropped %1 bytes (%2)")
                                .arg(iCount)
                                .arg(QLatin1String(pszReason));
    m_iOffset += iCount;
    m_bResynchronising = true;
}

bool DltStreamBuffer::nextMessage(DltMessage* pMsg)
{
    for (;;) {
        const qsizetype iAvailable = m_baData.size() - m_iOffset;
        if (iAvailable < kStandardHeaderSize)
            return false;
        uchar* p = reinterpret_cast<uchar*>(m_baData.data()) + m_iOffset;
        if (isSerialHeader(p)) {
            m_iOffset += 4;
            continue;
        }
        // A recording sent as bytes: its storage headers are passed over.
        if (isStorageHeader(p)) {
            if (iAvailable < kStorageHeaderSize)
                return false;
            m_iOffset += kStorageHeaderSize;
            m_iDroppedBytes += kStorageHeaderSize;
            continue;
        }
        const quint8 uHtyp = p[0];
        if (((uHtyp >> 5) & 0x07) != 1) {
            dropToNextStart("version other than 1");
            continue;
        }
        const qsizetype iLength = bigEndian16(p + 2);
        if (iLength < announcedHeaderSize(uHtyp)) {
            dropToNextStart("length below its headers");
            continue;
        }
        if (iAvailable < iLength) {
            if (iAvailable > kMaxHeld) {
                // Cannot happen with a 16-bit LEN, but the bound must hold whatever the parser does.
                dropToNextStart("too many bytes without a message");
                continue;
            }
            // In step a message cut by the link is waited for; after a glitch, what is here is searched first.
            if (!m_bResynchronising && vouchesForItself(p, iAvailable))
                return false;
        }
        // The message and the two behind it must look right, after a glitch a longer run, as far as they are
        // here: a stray header does not swallow the real messages it covers.
        const int iLevels = m_bResynchronising ? kResyncLevels : kInStepLevels;
        const Plausible ePlausible =
            isPlausibleStart(p, iAvailable, iLevels, m_bResynchronising || iAvailable > iLength, iLevels);
        // In step a short message whose run is proven is taken: it can hide only a few messages.
        const bool bShortInStep = !m_bResynchronising && ePlausible == Plausible::Yes && iLength <= kShortMessage;
        // A message whose own fields look right, right behind the last one, is trusted more than its neighbours.
        const bool bVouched = !bShortInStep && !m_bResynchronising && vouchesForItself(p, qMin(iLength, iAvailable));
        if (ePlausible == Plausible::No && !bVouched) {
            dropToNextStart("no message behind it");
            continue;
        }
        // Waiting for the rest of the run is bounded by one message's worth of held bytes.
        const bool bGivesUp = ePlausible == Plausible::Undecided && !bVouched && iAvailable >= kMaxMessage;
        // A header that cannot vouch for itself, or whose run behind it is not proven, must not cover a run of
        // real messages, whether or not all of it is here yet. In a clean stream this search does not run; while
        // waiting it runs again only when the bytes held have doubled.
        const bool bSearched = ePlausible == Plausible::Undecided && m_iSearchedOffset == m_iOffset
                               && iAvailable < 2 * m_iSearchedSize;
        if ((ePlausible != Plausible::Yes || !bVouched) && !bGivesUp && !bSearched && !bShortInStep) {
            const qsizetype iCovered =
                coveredRunStart(p, iAvailable, iLevels, ePlausible == Plausible::Yes, bVouched);
            if (iCovered > 0) {
                drop(iCovered, "a stray header over real messages");
                continue;
            }
            m_iSearchedOffset = m_iOffset;
            m_iSearchedSize = iAvailable;
        }
        if (bGivesUp) {
            dropToNextStart("no message behind it");
            continue;
        }
        if (ePlausible == Plausible::Undecided && !bVouched)
            return false;
        if (dlt_message_read(pMsg, p, static_cast<unsigned int>(iLength), 0, 0) != DLT_MESSAGE_ERROR_OK) {
            dropToNextStart("unreadable message");
            continue;
        }
        // Link data carries no storage header: the storage time is 0 and the storage ECU id empty.
        if (pMsg->storageheader)
            std::memset(pMsg->storageheader, 0, sizeof(DltStorageHeader));
        m_iOffset += iLength;
        // A message in step whose run breaks behind it is shown; what follows is judged in step again, so a
        // glitch a few messages behind does not cost the messages before it.
        m_bResynchronising = false;
        return true;
    }
}
