#include "app/hextext.h"

namespace {

int hexDigitValue(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

bool isEvenHexText(const QString& strText)
{
    if (strText.size() % 2 != 0)
        return false;
    for (const QChar c : strText) {
        if (hexDigitValue(c.unicode()) < 0)
            return false;
    }
    return true;
}

bool decodeStrictHex(const QString& strText, QByteArray* pbaBytes)
{
    pbaBytes->clear();
    const qsizetype iSize = strText.size();
    if (iSize % 2 != 0)
        return false;
    pbaBytes->resize(iSize / 2);
    const QChar* pText = strText.constData();
    char* pOut = pbaBytes->data();
    for (qsizetype i = 0; i < iSize; i += 2) {
        const int iHigh = hexDigitValue(pText[i].unicode());
        const int iLow = hexDigitValue(pText[i + 1].unicode());
        if (iHigh < 0 || iLow < 0) {
            pbaBytes->clear();
            return false;
        }
        pOut[i / 2] = char((iHigh << 4) | iLow);
    }
    return true;
}
