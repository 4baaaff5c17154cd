// Firmware files as anything may hand them over: the leading bytes are a serial number, the rest the HEX text.
// An accepted image stays within the segment space, its chunk telegrams carry it whole with the page flags of
// the rule, and writing a serial number never changes its length or anything outside the descriptor.

#include "adapter/firmwareimage.h"
#include "adapter/intelhex.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Aborts on a broken property, so that libFuzzer reports the input as a crash and keeps it.
void check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Rebuilds the image from its telegrams: each index is split into a page and a chunk within it,
// and the data bytes of all telegrams, joined in order, must give back the image exactly.
void checkChunks(const QByteArray& aImage)
{
    QByteArray aJoined;
    const qsizetype iChunks = FirmwareImage::chunkCount(aImage.size());
    for (qsizetype i = 0; i < iChunks; ++i) {
        const int iPage = int(i / FirmwareImage::g_iChunksPerPage);
        const int iChunk = int(i % FirmwareImage::g_iChunksPerPage);
        const QString strTelegram = FirmwareImage::chunkTelegram(aImage, iPage, iChunk);
        const QByteArray aBytes = QByteArray::fromHex(strTelegram.toLatin1());
        // The decoded telegram holds four fixed bytes, a flag byte, the page and the chunk as two
        // big-endian bytes each, a count byte and then that many data bytes, so eleven bytes at
        // least.
        check(aBytes.size() >= 11 && aBytes.left(4) == QByteArray::fromHex("00010400"));
        const int iCount = quint8(aBytes[9]);
        check(iCount >= 1 && iCount <= FirmwareImage::g_iChunkBytes && aBytes.size() == 10 + iCount);
        check(((quint8(aBytes[5]) << 8) | quint8(aBytes[6])) == iPage);
        check(((quint8(aBytes[7]) << 8) | quint8(aBytes[8])) == iChunk);
        // The flag is set on the last chunk of a page and on a chunk shorter than a full one, that
        // is, the end of the image.
        const bool bFlag = iChunk == FirmwareImage::g_iChunksPerPage - 1 || iCount < FirmwareImage::g_iChunkBytes;
        check(quint8(aBytes[4]) == (bFlag ? 1 : 0));
        check(FirmwareImage::chunkEcho(strTelegram).startsWith(QLatin1String("0001040C")));
        aJoined += aBytes.mid(10);
    }
    check(aJoined == aImage);
    // The position just past the last chunk must give no telegram.
    check(FirmwareImage::chunkTelegram(aImage, int(iChunks / 8), int(iChunks % 8)).isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    if (iSize == 0)
        return 0;
    // The first byte picks a serial length below 32, cut to the bytes that follow; for example 37
    // with four input bytes gives min(5, 3) = 3, so the serial takes bytes 1 to 3 and the HEX text
    // is empty.
    const size_t iSerial = std::min<size_t>(pData[0] % 32, iSize - 1);
    const QString strSerial = QString::fromLatin1(reinterpret_cast<const char*>(pData + 1), qsizetype(iSerial));
    const QByteArrayView text(reinterpret_cast<const char*>(pData + 1 + iSerial), qsizetype(iSize - 1 - iSerial));

    const IntelHex::Result result = IntelHex::read(text);
    // A rejected file must leave no image behind and must give a reason.
    if (!result.bOk) {
        check(result.aImage.isEmpty() && !result.strError.isEmpty());
        return 0;
    }
    // Summed in 64 bits, so that a start near the top cannot wrap around and pass.
    check(quint64(result.uStart) + quint64(result.aImage.size()) <= IntelHex::g_uAddressEnd);
    const QByteArray& aImage = result.aImage;
    checkChunks(aImage);

    const FirmwareImage::Identification found = FirmwareImage::identify(aImage);
    check(found.iLayout >= 0 && found.iLayout <= 2);
    // Only a found layout (not 0) has a descriptor region, which must lie wholly inside the image.
    if (found.iLayout != 0)
        check(found.iBetween >= 0 && found.iBetweenLength >= 0 &&
              found.iBetween + found.iBetweenLength <= aImage.size());
    // Its result is not checked; only a crash or a sanitizer report counts here.
    FirmwareImage::readVersion(aImage, found);

    QByteArray aReplaced = aImage;
    QString strWhy;
    // On success only the descriptor region may change, and it must begin with the descriptor of
    // the new serial (two bytes per character plus four); on refusal the image stays as it was and
    // a reason is given.
    if (FirmwareImage::replaceSerial(aReplaced, found, strSerial, &strWhy)) {
        check(aReplaced.size() == aImage.size());
        check(aReplaced.left(found.iBetween) == aImage.left(found.iBetween));
        const qsizetype iAfter = found.iBetween + found.iBetweenLength;
        check(aReplaced.mid(iAfter) == aImage.mid(iAfter));
        check(aReplaced.mid(found.iBetween, 2 * strSerial.size() + 4) == FirmwareImage::serialDescriptor(strSerial));
    } else {
        check(aReplaced == aImage && !strWhy.isEmpty());
    }
    return 0;
}
