#include "translation/translatortext.h"

namespace {

constexpr char16_t kUpperDigits[] = u"0123456789ABCDEF";
constexpr char16_t kLowerDigits[] = u"0123456789abcdef";

// Sign, zero padding and digits of a magnitude; the padding counts the sign, as QString::arg does.
void appendMagnitude(QString& strTo, quint64 uMagnitude, bool bNegative, int iWidth, int iBase)
{
    char16_t aDigits[64];
    int iDigits = 0;
    do {
        aDigits[iDigits++] = kUpperDigits[uMagnitude % uint(iBase)];
        uMagnitude /= uint(iBase);
    } while (uMagnitude != 0);

    char16_t aText[96];
    int iLength = 0;
    if (bNegative)
        aText[iLength++] = u'-';
    for (int iPad = iWidth - iDigits - iLength; iPad > 0; --iPad)
        aText[iLength++] = u'0';
    while (iDigits > 0)
        aText[iLength++] = aDigits[--iDigits];
    strTo.append(QStringView(aText, iLength));
}

} // namespace

namespace TranslatorText {

void appendSigned(QString& strTo, qint64 iValue, int iBytes, bool bHex)
{
    // The magnitude of the most negative value only fits unsigned.
    const bool bNegative = iValue < 0;
    const quint64 uMagnitude = bNegative ? 0 - quint64(iValue) : quint64(iValue);
    appendMagnitude(strTo, uMagnitude, bNegative, bHex ? 2 * iBytes : 1, bHex ? 16 : 10);
}

void appendUnsigned(QString& strTo, quint64 uValue, int iBytes, bool bHex)
{
    appendMagnitude(strTo, uValue, false, bHex ? 2 * iBytes : 1, bHex ? 16 : 10);
}

void appendFloat(QString& strTo, double dValue)
{
    strTo.append(QString::number(dValue, 'E', 6));
}

void appendHex(QString& strTo, const char* pData, qsizetype iSize, bool bUpperCase)
{
    const char16_t* pDigits = bUpperCase ? kUpperDigits : kLowerDigits;
    const qsizetype iStart = strTo.size();
    strTo.resize(iStart + 2 * iSize);
    char16_t* pOut = reinterpret_cast<char16_t*>(strTo.data()) + iStart;
    for (qsizetype i = 0; i < iSize; ++i) {
        const uchar uByte = uchar(pData[i]);
        *pOut++ = pDigits[uByte >> 4];
        *pOut++ = pDigits[uByte & 0x0F];
    }
}

} // namespace TranslatorText
