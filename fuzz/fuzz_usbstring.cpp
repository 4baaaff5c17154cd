// Feeds arbitrary answers to the USB string-descriptor decoder, as a control transfer would leave them in a
// buffer of exactly the received size (so AddressSanitizer sees any read past them). Besides crashes it
// checks: at most (n - 2) / 2 code units come out, none of them zero, and they are the little-endian words
// after the header; answers that are not a string descriptor of at least two bytes give nothing.
#include "devices/usbstringdescriptor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

[[noreturn]] void fail(const char* pWhat)
{
    std::fprintf(stderr, "fuzz_usbstring: %s\n", pWhat);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    // The received count may also be an error code: the first byte picks one now and then.
    int iReceived = int(uSize > 255 ? 255 : uSize);
    std::unique_ptr<unsigned char[]> pBuffer(new unsigned char[size_t(iReceived)]);
    if (iReceived > 0)
        std::memcpy(pBuffer.get(), pData, size_t(iReceived));
    if (uSize > 0 && pData[0] == 0xEE)
        iReceived = -int(pData[uSize - 1] % 13) - 1;

    QString strText = QStringLiteral("untouched");
    const bool bDecoded = decodeUsbStringDescriptor(iReceived > 0 ? pBuffer.get() : nullptr, iReceived, &strText);
    const bool bString = iReceived >= 2 && pBuffer[1] == 3;
    if (bDecoded != bString)
        fail("decoded exactly the string descriptors of two bytes or more");
    if (!bDecoded) {
        if (strText != QLatin1String("untouched"))
            fail("a refused answer changed the text");
        return 0;
    }
    if (strText.size() > (iReceived - 2) / 2)
        fail("more code units than bytes received");
    for (qsizetype i = 0; i < strText.size(); ++i) {
        const char16_t uUnit = char16_t(pBuffer[size_t(2 + 2 * i)] | (pBuffer[size_t(3 + 2 * i)] << 8));
        if (strText.at(i).unicode() == 0)
            fail("a zero code unit in the text");
        if (strText.at(i).unicode() != uUnit)
            fail("a code unit that is not the word received");
    }
    return 0;
}
