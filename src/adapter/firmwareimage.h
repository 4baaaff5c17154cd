// Byte work on the adapter's firmware image before flashing: finds its USB descriptors, reads the version,
// writes the serial number and cuts the image into the telegrams the bootloader takes.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The adapter's firmware image as bytes: where its USB string descriptors are, the version written between
// them, a serial number put in their place, and the chunk telegrams that carry the image to the bootloader.
namespace FirmwareImage {

// USB string descriptors: length byte, type 03, UTF-16LE characters and a terminating zero character.
QByteArray familyDescriptor();   // "TELM"
QByteArray productDescriptor();  // "telmCan"
QByteArray serialPlaceholder();  // thirteen "0" characters, 30 bytes

// The longest serial number whose descriptor still has a valid length byte.
constexpr int g_iMaxSerialLength = 125;
// A chunk telegram carries at most this many image bytes; eight chunks make a page.
constexpr int g_iChunkBytes = 32;
constexpr int g_iChunksPerPage = 8;

struct Identification
{
    // 0 = no descriptor pair, 1 = family descriptor first, 2 = product descriptor first.
    int iLayout = 0;
    // The bytes between the pair: the serial-number descriptor.
    qsizetype iBetween = 0;
    qsizetype iBetweenLength = 0;
};

// Searches whole bytes for the nearest pair: a descriptor directly followed by the other kind, with no
// descriptor between them. The first family-then-product pair wins; else the first product-then-family pair.
Identification identify(const QByteArray& aImage);

struct Version
{
    int iFirst = 0;  // 8 bits
    int iSecond = 0; // 8 bits
    int iThird = 0;  // 16 bits
    int iFourth = 0; // 8 bits
    QString text() const;
};

// The version written as the serial-number descriptor's characters 0,1 . 3,4 . 6,7,8,9 . 11,12, each a hex
// digit (a zero character counts as 0). None when the descriptor is too short or a character is no hex
// digit; pstrWhy then says which.
std::optional<Version> readVersion(const QByteArray& aImage, const Identification& identification,
                                   QString* pstrWhy = nullptr);

// A character code read as a hex digit: "0"-"9" and "A"-"F" give 0 to 15, code 0 gives 0, anything else -1.
int hexDigitValue(uint uCode);

// The string descriptor of a serial number: length byte 2L + 4, type 03, the UTF-16LE code units, a zero
// character. Empty when the text is longer than g_iMaxSerialLength.
QByteArray serialDescriptor(const QString& strSerial);

// Writes the serial number over the descriptor between the identified pair, padded with zero bytes to the
// length of the one it replaces, so that no later byte moves. False, with pstrWhy set and the image unchanged,
// when there is no pair or the serial does not fit.
bool replaceSerial(QByteArray& aImage, const Identification& identification, const QString& strSerial,
                   QString* pstrWhy = nullptr);

// Number of chunk telegrams for an image of iBytes bytes.
qsizetype chunkCount(qsizetype iBytes);
// The telegram of chunk iChunk (0 to 7) of page iPage: "00010400", the page flag (01 for the eighth chunk of a
// page or a chunk shorter than 32 bytes, else 00), page and chunk in 4 digits, the byte count in 2 (these
// with lower-case letters), then the data in upper case. Empty when the chunk lies outside the image.
QString chunkTelegram(const QByteArray& aImage, int iPage, int iChunk);
// What the bootloader answers to a chunk: the telegram upper-cased, with the op type 0C.
QString chunkEcho(const QString& strTelegram);
// Sent after the last chunk has been confirmed.
QString endTelegram();

} // namespace FirmwareImage
