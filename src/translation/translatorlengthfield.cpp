// Reads, writes and shows a length field in the signal's byte order, within its size's limit.
#include "translation/translatorlengthfield.h"

#include "translation/translatortext.h"

namespace TranslatorLengthField {

// Sizes 1 and 2 get their full range; 4, and any other size, gets 0xFFFFFF, so a count above
// 16777215 fits no field.
quint32 limit(int iSize)
{
    switch (iSize) {
    case 1:
        return 0xFF;
    case 2:
        return 0xFFFF;
    default:
        return 0xFFFFFF;
    }
}

bool read(const QByteArray& aFrom, qint64 iPos, int iSize, bool bBigEndian, quint32& uValue)
{
    // Compared by subtraction, so iPos + iSize cannot overflow. With 10 bytes, iPos 8 and iSize 4,
    // only 2 bytes remain, so this fails and uValue is not touched.
    if (iPos < 0 || aFrom.size() - iPos < iSize)
        return false;
    const auto* pData = reinterpret_cast<const uchar*>(aFrom.constData() + iPos);
    uValue = 0;
    for (int i = 0; i < iSize; ++i) {
        // Bytes are taken most significant first. Big endian reads them in order and little endian
        // from the end, so bytes 12 34 give 0x1234 or 0x3412.
        const uchar uByte = bBigEndian ? pData[i] : pData[iSize - 1 - i];
        uValue = uValue << 8 | uByte;
    }
    return true;
}

void append(QByteArray& aTo, quint32 uValue, int iSize, bool bBigEndian)
{
    const qsizetype iPos = aTo.size();
    // The array grows first so that write() finds the iSize bytes it fills.
    aTo.resize(iPos + iSize);
    write(aTo, iPos, uValue, iSize, bBigEndian);
}

void write(QByteArray& aTo, qsizetype iPos, quint32 uValue, int iSize, bool bBigEndian)
{
    char* pData = aTo.data() + iPos;
    for (int i = 0; i < iSize; ++i) {
        // Byte i is the i-th least significant byte, and big endian places it from the end: 0x1234
        // in 2 bytes becomes 12 34, or 34 12 little endian. Bits above iSize bytes are dropped.
        const char cByte = char((uValue >> (8 * i)) & 0xFF);
        pData[bBigEndian ? iSize - 1 - i : i] = cByte;
    }
}

void appendText(QString& strTo, QLatin1String strLabel, quint32 uValue, int iSize, bool bHex)
{
    strTo.append(strLabel);
    TranslatorText::appendChar(strTo, u'=');
    // Widening to qint64 keeps every 32-bit count non-negative in the signed display.
    TranslatorText::appendSigned(strTo, qint64(uValue), iSize, bHex);
    TranslatorText::appendChar(strTo, u',');
}

} // namespace TranslatorLengthField
