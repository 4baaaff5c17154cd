// The header plausibility checks, resynchronisation after bad bytes, and the cutting of the next
// complete message.
#include "translation/dltstreambuffer.h"

#include <QDebug>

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

quint16 bigEndian16(const uchar* p)
{
    return quint16((p[0] << 8) | p[1]);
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

void DltStreamBuffer::append(const char* pData, qsizetype iSize)
{
    compact();
    if (iSize > 0)
        m_baData.append(pData, iSize);
}

void DltStreamBuffer::clear()
{
    m_baData.clear();
    m_iOffset = 0;
    m_bResynchronising = false;
}

void DltStreamBuffer::compact()
{
    if (m_iOffset == 0)
        return;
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
            return false;
        }
        // The message and the two behind it must look right, after a glitch a longer run, as far as they are
        // here: a stray header does not swallow the real messages it covers, at the price of the one or two
        // real messages just before a glitch.
        const int iLevels = m_bResynchronising ? kResyncLevels : kInStepLevels;
        const Plausible ePlausible =
            isPlausibleStart(p, iAvailable, iLevels, m_bResynchronising || iAvailable > iLength, iLevels);
        // Waiting for the rest of the run is bounded by one message's worth of held bytes.
        if (ePlausible == Plausible::Undecided && iAvailable < kMaxMessage)
            return false;
        if (ePlausible != Plausible::Yes) {
            dropToNextStart("no message behind it");
            continue;
        }
        if (dlt_message_read(pMsg, p, static_cast<unsigned int>(iLength), 0, 0) != DLT_MESSAGE_ERROR_OK) {
            dropToNextStart("unreadable message");
            continue;
        }
        // Link data carries no storage header: the storage time is 0 and the storage ECU id empty.
        if (pMsg->storageheader)
            std::memset(pMsg->storageheader, 0, sizeof(DltStorageHeader));
        m_iOffset += iLength;
        m_bResynchronising = false;
        return true;
    }
}
