// Signed, unsigned and floating-point numbers written in place, digit for digit as QString::arg gives
// them, and bytes as hexadecimal.
#include "translation/translatortext.h"

namespace {

constexpr char16_t kUpperDigits[] = u"0123456789ABCDEF";
constexpr char16_t kLowerDigits[] = u"0123456789abcdef";

// Sign, zero padding and digits of a magnitude; the padding counts the sign, as QString::arg does.
void appendMagnitude(QString& strTo, quint64 uMagnitude, bool bNegative, int iWidth, bool bHex)
{
    char16_t aDigits[64];
    int iDigits = 0;
    // Constant divisors: the compiler turns them into shifts and multiplications.
    if (bHex) {
        do {
            aDigits[iDigits++] = kUpperDigits[uMagnitude & 0x0F];
            uMagnitude >>= 4;
        } while (uMagnitude != 0);
    } else {
        do {
            aDigits[iDigits++] = char16_t(u'0' + uMagnitude % 10);
            uMagnitude /= 10;
        } while (uMagnitude != 0);
    }

    const int iSign = bNegative ? 1 : 0;
    const int iPad = qMax(0, iWidth - iDigits - iSign);
    char16_t* pOut = TranslatorText::appendSpace(strTo, iSign + iPad + iDigits);
    if (bNegative)
        *pOut++ = u'-';
    for (int i = 0; i < iPad; ++i)
        *pOut++ = u'0';
    while (iDigits > 0)
        *pOut++ = aDigits[--iDigits];
}

} // namespace

namespace TranslatorText {

void appendSigned(QString& strTo, qint64 iValue, int iBytes, bool bHex)
{
    // The magnitude of the most negative value only fits unsigned.
    const bool bNegative = iValue < 0;
    const quint64 uMagnitude = bNegative ? 0 - quint64(iValue) : quint64(iValue);
    appendMagnitude(strTo, uMagnitude, bNegative, bHex ? 2 * iBytes : 1, bHex);
}

void appendUnsigned(QString& strTo, quint64 uValue, int iBytes, bool bHex)
{
    appendMagnitude(strTo, uValue, false, bHex ? 2 * iBytes : 1, bHex);
}

void appendFloat(QString& strTo, double dValue)
{
    strTo.append(QString::number(dValue, 'E', 6));
}

void appendHex(QString& strTo, const char* pData, qsizetype iSize, bool bUpperCase)
{
    const char16_t* pDigits = bUpperCase ? kUpperDigits : kLowerDigits;
    char16_t* pOut = appendSpace(strTo, 2 * iSize);
    for (qsizetype i = 0; i < iSize; ++i) {
        const uchar uByte = uchar(pData[i]);
        *pOut++ = pDigits[uByte >> 4];
        *pOut++ = pDigits[uByte & 0x0F];
    }
}

} // namespace TranslatorText
