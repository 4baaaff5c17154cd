#include "translation/dltstreambuffer.h"

#include <QDebug>

#include <cstring>

namespace {

constexpr uchar kSerialHeader[4] = {0x44, 0x4C, 0x53, 0x01};
constexpr int kStandardHeaderSize = 4;
constexpr int kExtendedHeaderSize = 10;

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
        if (isSerialHeader(pData + i) || isPlausibleHeader(pData + i))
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
        if (dlt_message_read(pMsg, p, static_cast<unsigned int>(iLength), 0, 0) != DLT_MESSAGE_ERROR_OK) {
            dropToNextStart("unreadable message");
            continue;
        }
        // Link data carries no storage header: the storage time is 0 and the storage ECU id empty.
        if (pMsg->storageheader)
            std::memset(pMsg->storageheader, 0, sizeof(DltStorageHeader));
        m_iOffset += iLength;
        return true;
    }
}
