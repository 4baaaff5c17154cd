// One-pass check and decoding of even runs of hexadecimal digits.
#include "app/hextext.h"

namespace {

// The value of one hexadecimal digit, or -1.
inline int digitValue(char16_t u)
{
    // Only ASCII digits and the letters A-F in either case count; any other character, including
    // other Unicode digits, gives -1.
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

namespace HexText {

bool isEvenHexText(QStringView strText)
{
    // Odd length is refused before the scan; empty text passes the loop and is accepted.
    if (strText.size() % 2 != 0)
        return false;
    for (const QChar c : strText) {
        if (digitValue(c.unicode()) < 0)
            return false;
    }
    return true;
}

bool decodeStrictHex(QStringView strText, QByteArray& aBytes)
{
    if (strText.size() % 2 != 0) {
        aBytes.clear();
        return false;
    }
    // The array is sized once in advance, then filled through the raw pointer, one byte for each
    // pair of digits.
    aBytes.resize(strText.size() / 2);
    const char16_t* pIn = strText.utf16();
    char* pOut = aBytes.data();
    for (qsizetype i = 0; i < aBytes.size(); ++i) {
        const int iHigh = digitValue(pIn[2 * i]);
        const int iLow = digitValue(pIn[2 * i + 1]);
        // The OR is negative exactly when either value is -1, so one test catches a bad digit in
        // either place: "4G" gives 4 | -1 = -1.
        if ((iHigh | iLow) < 0) {
            aBytes.clear();
            return false;
        }
        // "4f" gives 4 << 4 | 15 = 0x4F.
        pOut[i] = char(iHigh << 4 | iLow);
    }
    return true;
}

} // namespace HexText
