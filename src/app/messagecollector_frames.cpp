// Binary framing and pass-through: frames between stuffed start and end markers, on the bytes themselves while
// only bytes wait, frames that carry their own length, and chunks passed on as they came.
#include "app/messagecollector.h"

#include "app/messagecollector_common.h"

#include <QDebug>

#include <cstring>
#include <utility>

using namespace MessageCollectorShared;

namespace {

// The byte of the two hex characters at iPos; a pair that is not hexadecimal counts as 0.
quint8 hexByteAt(const QString& str, qsizetype iPos)
{
    const int iHigh = hexNibble(str.at(iPos).unicode());
    const int iLow = hexNibble(str.at(iPos + 1).unicode());
    return (iHigh < 0 || iLow < 0) ? 0 : quint8(iHigh << 4 | iLow);
}

// The frame's bytes unstuffed, as upper-case hex text.
QString unstuffedHexOfBytes(const char* pFrame, qsizetype n, quint8 ucEscape)
{
    const auto* p = reinterpret_cast<const quint8*>(pFrame);
    QString strHex(2 * n, Qt::Uninitialized);
    char16_t* pOut = reinterpret_cast<char16_t*>(strHex.data());
    for (qsizetype i = 0; i < n; ++i) {
        quint8 u = p[i];
        if (u == ucEscape && i + 1 < n)
            u = quint8(u + p[++i]);
        *pOut++ = char16_t(kHexDigits[u >> 4]);
        *pOut++ = char16_t(kHexDigits[u & 15]);
    }
    strHex.truncate(pOut - reinterpret_cast<char16_t*>(strHex.data()));
    return strHex;
}

QString unstuffedHexOfBytes(const QByteArray& baFrame, quint8 ucEscape)
{
    return unstuffedHexOfBytes(baFrame.constData(), baFrame.size(), ucEscape);
}

// The byte a marker stands for, when it is one that the upper-case hex text of bytes can contain.
bool markerByte(const QString& strMarker, quint8* pByte)
{
    if (strMarker.size() != 2)
        return false;
    const char16_t c0 = strMarker.at(0).unicode();
    const char16_t c1 = strMarker.at(1).unicode();
    auto isUpperHex = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); };
    if (!isUpperHex(c0) || !isUpperHex(c1))
        return false;
    *pByte = quint8(hexNibble(c0) << 4 | hexNibble(c1));
    return true;
}

// The frame between two markers, unstuffed: an escape byte and the byte after it become one byte, their sum
// (modulo 256); an escape byte at the very end stays as it is. Result as upper-case hex text, written straight
// from the hex text; a frame with other characters is first decoded the lenient way.
QString unstuffedHex(QStringView hex, quint8 ucEscape)
{
    const qsizetype n = hex.size() / 2;
    QString strHex(2 * n, Qt::Uninitialized);
    char16_t* pOut = reinterpret_cast<char16_t*>(strHex.data());
    const char16_t* pIn = reinterpret_cast<const char16_t*>(hex.data());
    auto byteAt = [pIn](qsizetype i) {
        const int iHigh = hexNibble(pIn[2 * i]);
        const int iLow = hexNibble(pIn[2 * i + 1]);
        return (iHigh < 0 || iLow < 0) ? -1 : (iHigh << 4 | iLow);
    };
    for (qsizetype i = 0; i < n; ++i) {
        int iByte = byteAt(i);
        if (iByte < 0)
            return unstuffedHexOfBytes(QByteArray::fromHex(hex.toLatin1()), ucEscape);
        if (iByte == ucEscape && i + 1 < n) {
            const int iNext = byteAt(++i);
            if (iNext < 0)
                return unstuffedHexOfBytes(QByteArray::fromHex(hex.toLatin1()), ucEscape);
            iByte = (iByte + iNext) & 0xFF;
        }
        *pOut++ = char16_t(kHexDigits[iByte >> 4]);
        *pOut++ = char16_t(kHexDigits[iByte & 15]);
    }
    strHex.truncate(pOut - reinterpret_cast<char16_t*>(strHex.data()));
    return strHex;
}

// Position of the first occurrence of a two-character marker at an even position at or after iFrom (even);
// -1 when there is none. Markers of another length never match.
qsizetype findMarker(const QString& str, QStringView marker, qsizetype iFrom)
{
    if (marker.size() != 2)
        return -1;
    const char16_t c0 = marker.at(0).unicode();
    const char16_t c1 = marker.at(1).unicode();
    const char16_t* pData = reinterpret_cast<const char16_t*>(str.constData());
    const qsizetype n = str.size();
    for (qsizetype i = iFrom; i + 2 <= n; i += 2) {
        if (pData[i] == c0 && pData[i + 1] == c1)
            return i;
    }
    return -1;
}

// The last marker at a byte boundary before iBefore; -1 when there is none.
qsizetype findLastMarker(const QString& str, QStringView marker, qsizetype iBefore)
{
    if (marker.size() != 2)
        return -1;
    const char16_t c0 = marker.at(0).unicode();
    const char16_t c1 = marker.at(1).unicode();
    const char16_t* pData = reinterpret_cast<const char16_t*>(str.constData());
    for (qsizetype i = ((qMin(iBefore, str.size()) - 2) & ~qsizetype(1)); i >= 0; i -= 2) {
        if (pData[i] == c0 && pData[i + 1] == c1)
            return i;
    }
    return -1;
}

} // namespace

void MessageCollector::frameStream(Framing& framing, const Message& mMsg)
{
    const bool bStuffing = m_bByteStuffingMode && !m_strFrameStart.isEmpty() && !m_strFrameEnd.isEmpty();
    if (!bStuffing)
        m_iStuffingScanned = 0;
    if (!bStuffing && !m_bRunLengthEncodedMode) {
        moveFrameRestToHex();
        QString strChunk = chunkText(mMsg);
        if (!m_strRxBuffer.isEmpty())
            strChunk.prepend(std::exchange(m_strRxBuffer, QString()));
        emitFramed(framing, strChunk);
        return;
    }
    quint8 ucStart = 0;
    quint8 ucEnd = 0;
    if (bStuffing && m_bBinaryMode && !mMsg.m_baPayload.isEmpty() && m_strRxBuffer.isEmpty()
        && markerByte(m_strFrameStart, &ucStart) && markerByte(m_strFrameEnd, &ucEnd)) {
        frameStuffedBytes(framing, mMsg.m_baPayload, char(ucStart), char(ucEnd));
        return;
    }
    moveFrameRestToHex();
    QString strWork = takeStreamWork(mMsg);
    const qsizetype iRest = bStuffing ? cutStuffedFrames(framing, strWork) : cutRunLengthFrames(framing, strWork);
    keepStreamRest(std::move(strWork), iRest);
    if (bStuffing)
        boundOpenFrame();
}

// What waits joined with the new chunk. A rest shorter than the chunk is copied in front of it into a buffer
// that keeps its capacity from call to call, so that a stream of whole frames costs no allocation but the
// frames' own; a longer rest (a long frame arriving in portions) grows where it lies. Either way each character
// is copied a bounded number of times.
QString MessageCollector::takeStreamWork(const Message& mMsg)
{
    const bool bHexOfBytes = m_bBinaryMode && !mMsg.m_baPayload.isEmpty();
    const QString strText = bHexOfBytes ? QString() : chunkText(mMsg);
    const qsizetype iChunk = bHexOfBytes ? 2 * mMsg.m_baPayload.size() : strText.size();
    QString strWork;
    if (m_strRxBuffer.size() <= iChunk) {
        // Taken out of the member, so that a receiver that feeds this collector again cannot change it under us.
        strWork = std::exchange(m_strWork, QString());
        strWork.resize(0);
        strWork += m_strRxBuffer;
        m_strRxBuffer = QString();
    } else {
        strWork = std::exchange(m_strRxBuffer, QString());
    }
    if (bHexOfBytes)
        appendHex(strWork, mMsg.m_baPayload);
    else
        strWork += strText;
    return strWork;
}

// From iRest on strWork waits for more data.
void MessageCollector::keepStreamRest(QString strWork, qsizetype iRest)
{
    // The longest buffer kept for reuse; a longer one is given back.
    constexpr qsizetype kMaxWorkKept = qsizetype(1) << 20;
    if (iRest >= strWork.size()) {
        m_strRxBuffer = QString();
    } else if (iRest == 0 && strWork.size() > kMaxWorkKept) {
        m_strRxBuffer = std::move(strWork);
        return;
    } else {
        m_strRxBuffer = strWork.mid(iRest);
    }
    if (strWork.capacity() <= kMaxWorkKept)
        m_strWork = std::move(strWork);
}

// Frames run from a start marker to the next end marker; markers count only at byte boundaries (even positions
// of the hex text). Text in front of the first start marker can never become part of a frame and is dropped
// (keeping it would change no result, but would let the buffer grow without bound on a noisy link), and so is an
// end marker that no start marker precedes: the frames behind it are cut in the same call, for a complete frame
// must not wait for data that may never come (the link may end first). Returns where the rest that waits begins.
qsizetype MessageCollector::cutStuffedFrames(Framing& framing, const QString& strWork)
{
    const qsizetype iScanned = m_iStuffingScanned;
    m_iStuffingScanned = 0;
    const QStringView start(m_strFrameStart);
    const QStringView end(m_strFrameEnd);
    const qsizetype iAll = strWork.size();

    qsizetype iEnd = findMarker(strWork, end, iScanned);
    qsizetype iStart = findMarker(strWork, start, 0);
    for (;;) {
        if (iEnd < 0) {
            if (iStart < 0)
                return iAll;
            m_iStuffingScanned = (iAll - iStart) & ~qsizetype(1);
            return iStart;
        }
        // Without a start marker every end marker is dropped with what precedes it, and so is the rest.
        if (iStart < 0)
            return iAll;
        if (iStart < iEnd) {
            emitFramed(framing, unstuffedHex(QStringView(strWork).mid(iStart + 2, iEnd - iStart - 2), m_ucEscape));
            iStart = findMarker(strWork, start, iEnd + 2);
        } else if (iStart == iEnd) {
            // Start and end byte alike: the marker ends nothing and is dropped as a stray end marker.
            iStart = findMarker(strWork, start, iEnd + 2);
        }
        iEnd = findMarker(strWork, end, iEnd + 2);
    }
}

// The bytes that wait for the end of their frame, as hex text where the text framing goes on with them.
void MessageCollector::moveFrameRestToHex()
{
    if (m_baFrameRest.isEmpty())
        return;
    QString strHex;
    appendHex(strHex, std::exchange(m_baFrameRest, QByteArray()));
    m_strRxBuffer = strHex + m_strRxBuffer;
    m_iStuffingScanned = 2 * std::exchange(m_iFrameRestScanned, 0);
}

// Byte stuffing on the bytes themselves, while everything that waits came as bytes: the same frames as on their
// hex text (a marker there only counts at a byte boundary), found with a byte search, and only each frame turned
// into hex text. A rest shorter than the chunk is joined with it in a reused buffer; a chunk that follows no
// rest is cut where it lies.
void MessageCollector::frameStuffedBytes(Framing& framing, const QByteArray& baChunk, char cStart, char cEnd)
{
    const qsizetype iScanned = m_baFrameRest.isEmpty() ? 0 : m_iFrameRestScanned;
    m_iFrameRestScanned = 0;
    QByteArray baWork;
    const QByteArray* pData = &baChunk;
    if (m_baFrameRest.size() > baChunk.size()) {
        baWork = std::exchange(m_baFrameRest, QByteArray());
        baWork += baChunk;
        pData = &baWork;
    } else if (!m_baFrameRest.isEmpty()) {
        baWork = std::exchange(m_baFrameWork, QByteArray());
        baWork.resize(0);
        baWork += m_baFrameRest;
        baWork += baChunk;
        m_baFrameRest = QByteArray();
        pData = &baWork;
    }
    const qsizetype iRest = cutStuffedBytes(framing, pData->constData(), pData->size(), iScanned, cStart, cEnd);
    constexpr qsizetype kMaxWorkKept = qsizetype(1) << 20;
    if (iRest >= pData->size())
        m_baFrameRest = QByteArray();
    else if (iRest == 0)
        m_baFrameRest = *pData;
    else
        m_baFrameRest = pData->mid(iRest);
    if (pData == &baWork && baWork.capacity() <= kMaxWorkKept && !baWork.isSharedWith(m_baFrameRest))
        m_baFrameWork = std::move(baWork);
    boundOpenByteFrame();
}

// As cutStuffedFrames, on bytes; returns where the rest that waits begins.
qsizetype MessageCollector::cutStuffedBytes(Framing& framing, const char* p, qsizetype n, qsizetype iScanned,
                                            char cStart, char cEnd)
{
    auto find = [p, n](char c, qsizetype iFrom) -> qsizetype {
        if (iFrom >= n)
            return -1;
        const void* pFound = std::memchr(p + iFrom, c, size_t(n - iFrom));
        return pFound ? static_cast<const char*>(pFound) - p : -1;
    };
    qsizetype iEnd = find(cEnd, iScanned);
    qsizetype iStart = find(cStart, 0);
    for (;;) {
        if (iEnd < 0) {
            if (iStart < 0)
                return n;
            m_iFrameRestScanned = n - iStart;
            return iStart;
        }
        if (iStart < 0)
            return n;
        if (iStart < iEnd) {
            emitFramed(framing, unstuffedHexOfBytes(p + iStart + 1, iEnd - iStart - 1, m_ucEscape));
            iStart = find(cStart, iEnd + 1);
        } else if (iStart == iEnd) {
            iStart = find(cStart, iEnd + 1);
        }
        iEnd = find(cEnd, iEnd + 1);
    }
}

void MessageCollector::boundOpenByteFrame()
{
    const qsizetype iSize = m_baFrameRest.size();
    if (iSize <= kMaxUnframedBytes)
        return;
    quint8 ucStart = 0;
    markerByte(m_strFrameStart, &ucStart);
    const qsizetype iLast = m_baFrameRest.lastIndexOf(char(ucStart));
    if (iLast > 0 && iSize - iLast <= kMaxUnframedBytes) {
        m_baFrameRest.remove(0, iLast);
        m_iFrameRestScanned = m_baFrameRest.size();
    } else {
        m_baFrameRest.clear();
        m_iFrameRestScanned = 0;
    }
    qDebug().noquote() << QStringLiteral("MessageCollector: no frame end within %1 bytes, %2 bytes dropped")
                              .arg(kMaxUnframedBytes)
                              .arg(iSize - m_baFrameRest.size());
}

// A frame whose end marker does not come within the bound cannot be one: what waits is kept from its last start
// marker only, and dropped when even that is too long. Nothing that could still end a frame is lost.
void MessageCollector::boundOpenFrame()
{
    if (m_strRxBuffer.size() <= 2 * kMaxUnframedBytes)
        return;
    const qsizetype iSize = m_strRxBuffer.size();
    const qsizetype iLast = findLastMarker(m_strRxBuffer, QStringView(m_strFrameStart), iSize);
    if (iLast > 0 && iSize - iLast <= 2 * kMaxUnframedBytes) {
        m_strRxBuffer.remove(0, iLast);
        m_iStuffingScanned = m_strRxBuffer.size() & ~qsizetype(1);
    } else {
        m_strRxBuffer.clear();
        m_iStuffingScanned = 0;
    }
    qDebug().noquote() << QStringLiteral("MessageCollector: no frame end within %1 bytes, %2 bytes dropped")
                              .arg(kMaxUnframedBytes)
                              .arg((iSize - m_strRxBuffer.size()) / 2);
}

// A frame is o bytes, a length field of n bytes, and the rest; the field counts the bytes from its own first
// byte to the end of the frame.
qsizetype MessageCollector::cutRunLengthFrames(Framing& framing, const QString& strWork)
{
    const quint64 uOffset = m_uRleOffset;
    const bool bMostSignificantFirst = m_uRleLength >= 0;
    const quint64 uFieldSize = bMostSignificantFirst ? quint64(m_uRleLength) : quint64(-qint64(m_uRleLength));
    const quint64 uHeaderChars = 2 * (uOffset + uFieldSize);
    qsizetype iPos = 0;
    qint64 iDropped = 0;
    for (;;) {
        // Text chunks may leave an odd number of characters, so a byte may be a single character at the end.
        const qsizetype iAvailable = strWork.size() - iPos;
        if (iAvailable <= 0 || quint64(iAvailable) <= uHeaderChars)
            break;
        quint64 uValue = 0;
        for (quint64 k = 0; k < uFieldSize; ++k) {
            const quint8 uByte = hexByteAt(strWork, iPos + qsizetype(2 * (uOffset + k)));
            if (bMostSignificantFirst)
                uValue = uValue << 8 | uByte;
            else if (k < 8)
                uValue |= quint64(uByte) << (8 * k);
        }
        if (uValue == 0 && uOffset == 0) {
            // A frame of no bytes would never consume anything: drop one byte and look for the next frame there.
            iPos += qMin<qsizetype>(2, iAvailable);
            ++iDropped;
            continue;
        }
        const quint64 uAvailable = quint64(iAvailable) / 2;
        if (uValue > uAvailable - uOffset)
            break;
        const qsizetype iFrameChars = qsizetype(2 * (uValue + uOffset));
        emitFramed(framing, strWork.mid(iPos, iFrameChars));
        iPos += iFrameChars;
    }
    if (iDropped > 0) {
        qWarning().noquote() << QStringLiteral("MessageCollector::collect: run-length field gives a frame of 0 "
                                               "bytes, dropped %1 byte(s) to resynchronise")
                                    .arg(iDropped);
    }
    return iPos;
}
