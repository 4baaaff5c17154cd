// Bounds-checked reads of integers, floats, strings and whole verbose arguments with their type info.
#include "translation/dltargumentreader.h"

#include "translation/dlttext.h"

#include <QStringDecoder>

#include <dlt/dlt_protocol.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Payload bytes of one integer of the type length field; 0 for 128 bits and unknown lengths.
int typeLengthBytes(quint32 uTypeInfo)
{
    // Only the type length bits decide, for example DLT_TYLE_16BIT gives 2 and DLT_TYLE_128BIT
    // falls to 0, which callers reject.
    switch (uTypeInfo & DLT_TYPE_INFO_TYLE) {
    case DLT_TYLE_8BIT: return 1;
    case DLT_TYLE_16BIT: return 2;
    case DLT_TYLE_32BIT: return 4;
    case DLT_TYLE_64BIT: return 8;
    default: return 0;
    }
}

QString codedInteger(quint64 uValue, int iBytes, quint32 uCoding)
{
    // Hex pads to two digits per byte and anything else to eight binary digits per byte: value 10
    // in one byte gives 0x0a, or 0b00001010.
    if (uCoding == DLT_SCOD_HEX)
        return QStringLiteral("0x") + QStringLiteral("%1").arg(uValue, iBytes * 2, 16, QLatin1Char('0'));
    return QStringLiteral("0b") + QStringLiteral("%1").arg(uValue, iBytes * 8, 2, QLatin1Char('0'));
}

float halfToFloat(quint16 uHalf)
{
    // IEEE half precision: exponent 0 is subnormal (mantissa times 2^-24), 31 is infinity or NaN,
    // and otherwise the implicit bit is added, so 0x3C00 with exponent 15 gives 1024 times 2^-10,
    // which is 1.0.
    const int iExponent = (uHalf >> 10) & 0x1F;
    const int iMantissa = uHalf & 0x3FF;
    float f = 0;
    if (iExponent == 0)
        f = std::ldexp(float(iMantissa), -24);
    else if (iExponent == 31)
        f = iMantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        f = std::ldexp(float(iMantissa + 1024), iExponent - 25);
    // The sign bit is applied last, so 0x8000 yields negative zero.
    return (uHalf & 0x8000) ? -f : f;
}

} // namespace

DltArgumentReader::DltArgumentReader(const uchar* pData, qsizetype iSize, bool bBigEndian)
    : m_pData(pData)
    , m_iSize(pData ? iSize : 0)
    , m_bBigEndian(bBigEndian)
{
}

bool DltArgumentReader::readRaw(qsizetype iBytes, quint64* puValue)
{
    // At most 8 bytes fit in the quint64; a zero count succeeds with value 0 and moves nothing.
    if (iBytes < 0 || iBytes > 8 || remaining() < iBytes)
        return false;
    quint64 uValue = 0;
    const uchar* p = m_pData + m_iPos;
    for (qsizetype i = 0; i < iBytes; ++i) {
        // Little-endian input is taken from its last byte to its first: bytes 01 02 give 0x0201,
        // or 0x0102 when big-endian.
        const uchar b = m_bBigEndian ? p[i] : p[iBytes - 1 - i];
        uValue = (uValue << 8) | b;
    }
    // The position moves only after a complete read.
    m_iPos += iBytes;
    *puValue = uValue;
    return true;
}

bool DltArgumentReader::readU16(quint16* puValue)
{
    quint64 uValue = 0;
    if (!readRaw(2, &uValue))
        return false;
    *puValue = quint16(uValue);
    return true;
}

bool DltArgumentReader::readU32(quint32* puValue)
{
    quint64 uValue = 0;
    if (!readRaw(4, &uValue))
        return false;
    *puValue = quint32(uValue);
    return true;
}

bool DltArgumentReader::readInteger(int iBytes, bool bSigned, QString* pstrText)
{
    quint64 uValue = 0;
    if (!readRaw(iBytes, &uValue))
        return false;
    if (!bSigned) {
        *pstrText = QString::number(uValue);
        return true;
    }
    const int iShift = 64 - iBytes * 8;
    // Sign extension by shifting the value to the top and back: one byte 0xFF shifts by 56 and
    // comes back as -1, and eight bytes need no shift.
    const qint64 iValue = iShift > 0 ? qint64(uValue << iShift) >> iShift : qint64(uValue);
    *pstrText = QString::number(iValue);
    return true;
}

bool DltArgumentReader::readFloat(int iBytes, QString* pstrText)
{
    quint64 uValue = 0;
    // Widths other than 2, 4 or 8 fail before anything is read, so the position stays put.
    if ((iBytes != 2 && iBytes != 4 && iBytes != 8) || !readRaw(iBytes, &uValue))
        return false;
    if (iBytes == 2) {
        *pstrText = DltText::floatText(halfToFloat(quint16(uValue)));
    } else if (iBytes == 4) {
        const quint32 uSingle = quint32(uValue);
        float f = 0;
        // memcpy reinterprets the bits as an IEEE float, without any conversion.
        std::memcpy(&f, &uSingle, sizeof(f));
        *pstrText = DltText::floatText(f);
    } else {
        double d = 0;
        std::memcpy(&d, &uValue, sizeof(d));
        *pstrText = DltText::doubleText(d);
    }
    return true;
}

bool DltArgumentReader::readString(bool bVari, QString* pstrText)
{
    // The length comes first; a name, when there is one, stands between it and the text.
    quint16 uLength = 0;
    // A zero length fails, because the text must hold at least its terminating zero.
    if (!readU16(&uLength) || (bVari && !skipVariableInfo(false)) || uLength == 0 || remaining() < uLength)
        return false;
    const char* p = reinterpret_cast<const char*>(m_pData + m_iPos);
    // The last counted byte must be the zero, for example length 4 for "abc" plus its zero.
    if (p[uLength - 1] != 0)
        return false;
    // Text stops at the first zero inside the counted bytes, yet the whole length is consumed
    // below, so the next argument starts where it should.
    const qsizetype iChars = qstrnlen(p, uLength - 1);
    // Writers mark UTF-8 text as ASCII too: valid UTF-8 is read as such, anything else byte by byte.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *pstrText = decoder(QByteArrayView(p, iChars));
    if (decoder.hasError())
        *pstrText = QString::fromLatin1(p, iChars);
    m_iPos += uLength;
    return true;
}

bool DltArgumentReader::skipVariableInfo(bool bWithUnit)
{
    quint16 uNameLength = 0;
    quint16 uUnitLength = 0;
    if (!readU16(&uNameLength))
        return false;
    if (bWithUnit && !readU16(&uUnitLength))
        return false;
    // Adding the two 16-bit lengths in qsizetype keeps the sum from wrapping.
    const qsizetype iSkip = qsizetype(uNameLength) + uUnitLength;
    if (remaining() < iSkip)
        return false;
    m_iPos += iSkip;
    return true;
}

bool DltArgumentReader::readArgument(QString* pstrText)
{
    quint32 uTypeInfo = 0;
    if (!readU32(&uTypeInfo))
        return false;
    // Arrays, fixed point, trace info and structs are not decoded, and the argument fails as a
    // whole.
    if (uTypeInfo & (DLT_TYPE_INFO_ARAY | DLT_TYPE_INFO_FIXP | DLT_TYPE_INFO_TRAI | DLT_TYPE_INFO_STRU))
        return false;
    const bool bVari = uTypeInfo & DLT_TYPE_INFO_VARI;
    const quint32 uCoding = uTypeInfo & DLT_TYPE_INFO_SCOD;
    if (uTypeInfo & DLT_TYPE_INFO_BOOL) {
        quint64 uValue = 0;
        // Writers that leave the length field of a boolean at 0 mean one byte.
        const int iBytes = (uTypeInfo & DLT_TYPE_INFO_TYLE) ? typeLengthBytes(uTypeInfo) : 1;
        // A boolean carries a name but no unit.
        if ((bVari && !skipVariableInfo(false)) || iBytes == 0 || !readRaw(iBytes, &uValue))
            return false;
        *pstrText = uValue ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    }
    if (uTypeInfo & (DLT_TYPE_INFO_SINT | DLT_TYPE_INFO_UINT)) {
        const int iBytes = typeLengthBytes(uTypeInfo);
        // Integers carry both a name and a unit, and 128-bit or unknown lengths fail here.
        if ((bVari && !skipVariableInfo(true)) || iBytes == 0)
            return false;
        if (uCoding == DLT_SCOD_HEX || uCoding == DLT_SCOD_BIN) {
            quint64 uValue = 0;
            if (!readRaw(iBytes, &uValue))
                return false;
            *pstrText = codedInteger(uValue, iBytes, uCoding);
            return true;
        }
        // Any coding other than hex or binary prints in decimal, signed when the SINT bit is set.
        return readInteger(iBytes, uTypeInfo & DLT_TYPE_INFO_SINT, pstrText);
    }
    if (uTypeInfo & DLT_TYPE_INFO_FLOA) {
        if (bVari && !skipVariableInfo(true))
            return false;
        // A 128-bit float arrives at readFloat as width 0 and fails there.
        return readFloat(typeLengthBytes(uTypeInfo), pstrText);
    }
    if (uTypeInfo & DLT_TYPE_INFO_STRG)
        return readString(bVari, pstrText);
    if (uTypeInfo & DLT_TYPE_INFO_RAWD) {
        quint16 uLength = 0;
        // Raw data puts its length before its name, the same order as strings.
        if (!readU16(&uLength) || (bVari && !skipVariableInfo(false)) || remaining() < uLength)
            return false;
        *pstrText = DltText::hexBytes(m_pData + m_iPos, uLength);
        m_iPos += uLength;
        return true;
    }
    // Type info that names none of the known kinds fails.
    return false;
}

QString DltArgumentReader::verboseText(const uchar* pData, qsizetype iSize, bool bBigEndian, int iCount)
{
    QString strText;
    appendVerboseText(pData, iSize, bBigEndian, iCount, &strText);
    return strText;
}

void DltArgumentReader::appendVerboseText(const uchar* pData, qsizetype iSize, bool bBigEndian, int iCount,
                                          QString* pText)
{
    // A fresh reader per call, so each list starts at the payload's first byte.
    DltArgumentReader reader(pData, iSize, bBigEndian);
    QString strArgument;
    // For iCount 3 where the second argument fails, the text becomes "a ?" and the third is never
    // tried, since its start is unknown.
    for (int i = 0; i < iCount; ++i) {
        if (i > 0)
            pText->append(QLatin1Char(' '));
        if (!reader.readArgument(&strArgument)) {
            pText->append(QLatin1Char('?'));
            break;
        }
        pText->append(strArgument);
    }
}
