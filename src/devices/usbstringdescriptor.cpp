// Checks the descriptor's header and length, and decodes its UTF-16LE text up to the first zero.
#include "devices/usbstringdescriptor.h"

namespace {

constexpr unsigned char kStringDescriptorType = 3;
constexpr int kHeaderSize = 2;

} // namespace

bool decodeUsbStringDescriptor(const unsigned char* pData, int iReceived, QString* pstrText)
{
    if (!pData || iReceived < kHeaderSize || pData[1] != kStringDescriptorType)
        return false;
    int iEnd = iReceived;
    // A device may send more than its descriptor; a length below the header says nothing and is not trusted.
    const int iLength = pData[0];
    if (iLength >= kHeaderSize && iLength < iEnd)
        iEnd = iLength;
    const int iUnits = (iEnd - kHeaderSize) / 2;
    QString strText;
    strText.reserve(iUnits);
    for (int i = 0; i < iUnits; ++i) {
        const int iOffset = kHeaderSize + 2 * i;
        const char16_t uUnit = char16_t(pData[iOffset] | (pData[iOffset + 1] << 8));
        if (uUnit == 0)
            break;
        strText.append(QChar(uUnit));
    }
    *pstrText = strText;
    return true;
}
