// Descriptor search, version reading, serial-number replacement and chunk telegrams of a firmware image.
#include "adapter/firmwareimage.h"

#include <algorithm>
#include <vector>

namespace FirmwareImage {

namespace {

// Builds a USB string descriptor whose length byte counts every byte, the two zero terminator
// bytes included: "TELM" gives 0C 03, eight character bytes, 00 00, twelve bytes in all. The
// length is kept to eight bits, so only texts of up to 125 characters get a correct length byte.
QByteArray stringDescriptor(QStringView text)
{
    QByteArray aDescriptor;
    aDescriptor.reserve(2 * text.size() + 4);
    aDescriptor.append(char(quint8(2 * text.size() + 4)));
    aDescriptor.append(char(0x03));
    for (const QChar c : text) {
        aDescriptor.append(char(c.unicode() & 0xFF));
        aDescriptor.append(char(c.unicode() >> 8));
    }
    aDescriptor.append(2, '\0');
    return aDescriptor;
}

// One match of a descriptor in the image, and which of the two descriptors matched.
struct Found
{
    qsizetype iPos;
    int iKind; // 1 family, 2 product
};

void collect(const QByteArray& aImage, const QByteArray& aNeedle, int iKind, std::vector<Found>& found)
{
    // Searching again from i + 1 also finds matches that overlap an earlier one; every occurrence
    // is kept.
    for (qsizetype i = aImage.indexOf(aNeedle); i >= 0; i = aImage.indexOf(aNeedle, i + 1))
        found.push_back({i, iKind});
}

// The first descriptor of kind iFirst directly followed by one of the other kind, not overlapping it.
bool firstPair(const std::vector<Found>& found, int iFirst, qsizetype iFirstLength, Identification& result)
{
    // The list is sorted by position, so adjacent entries have no descriptor between them. For
    // example, a family descriptor at 100 (12 bytes) and a product descriptor at 142 give iBetween
    // 112 and iBetweenLength 30, the size of the placeholder.
    for (size_t i = 0; i + 1 < found.size(); ++i) {
        const Found& a = found[i];
        const Found& b = found[i + 1];
        if (a.iKind != iFirst || b.iKind == iFirst || b.iPos < a.iPos + iFirstLength)
            continue;
        result.iLayout = iFirst;
        result.iBetween = a.iPos + iFirstLength;
        result.iBetweenLength = b.iPos - result.iBetween;
        return true;
    }
    return false;
}

// Lower-case digits padded with zeros on the left, with no cut when the value needs more digits:
// page 10 with 4 digits gives "000a".
QString hexDigits(uint uValue, int iDigits)
{
    return QString::number(uValue, 16).rightJustified(iDigits, QLatin1Char('0'));
}

} // namespace

QByteArray familyDescriptor()
{
    static const QByteArray s_a = stringDescriptor(u"TELM");
    return s_a;
}

QByteArray productDescriptor()
{
    static const QByteArray s_a = stringDescriptor(u"telmCan");
    return s_a;
}

QByteArray serialPlaceholder()
{
    static const QByteArray s_a = stringDescriptor(u"0000000000000");
    return s_a;
}

Identification identify(const QByteArray& aImage)
{
    std::vector<Found> found;
    collect(aImage, familyDescriptor(), 1, found);
    collect(aImage, productDescriptor(), 2, found);
    // Both match lists are merged in image order so that firstPair can judge adjacency; result is
    // only written on success, so it keeps layout 0 when neither search finds a pair.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.iPos < b.iPos; });
    Identification result;
    if (!firstPair(found, 1, familyDescriptor().size(), result))
        firstPair(found, 2, productDescriptor().size(), result);
    return result;
}

QString Version::text() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(iFirst).arg(iSecond).arg(iThird).arg(iFourth);
}

int hexDigitValue(uint uCode)
{
    // Only upper-case letters count as hex digits here.
    if (uCode >= '0' && uCode <= '9')
        return int(uCode - '0');
    if (uCode >= 'A' && uCode <= 'F')
        return int(uCode - 'A' + 10);
    return uCode == 0 ? 0 : -1;
}

std::optional<Version> readVersion(const QByteArray& aImage, const Identification& identification, QString* pstrWhy)
{
    const auto why = [pstrWhy](const QString& str) {
        if (pstrWhy)
            *pstrWhy = str;
        return std::nullopt;
    };
    if (identification.iLayout == 0)
        return why(QStringLiteral("no descriptor pair"));
    constexpr int iCharacters = 13;
    // Room for the two-byte descriptor header plus thirteen UTF-16 characters; the header bytes
    // themselves are skipped and not checked.
    if (identification.iBetweenLength < 2 + 2 * iCharacters)
        return why(QStringLiteral("the serial-number descriptor holds fewer than %1 characters").arg(iCharacters));
    int aDigit[iCharacters];
    for (int k = 0; k < iCharacters; ++k) {
        const qsizetype i = identification.iBetween + 2 + 2 * k;
        // Character k sits after the header, two bytes each, low byte first.
        const uint uCode = quint8(aImage[i]) | (uint(quint8(aImage[i + 1])) << 8);
        aDigit[k] = hexDigitValue(uCode);
        // Characters 2, 5 and 10 are separators: they are neither checked nor used.
        const bool bUsed = k != 2 && k != 5 && k != 10;
        if (bUsed && aDigit[k] < 0)
            return why(QStringLiteral("character %1 (code %2) is not a hex digit").arg(k).arg(uCode));
    }
    Version version;
    version.iFirst = (aDigit[0] << 4) | aDigit[1];
    version.iSecond = (aDigit[3] << 4) | aDigit[4];
    version.iThird = (((aDigit[6] << 4) | aDigit[7]) << 8) | ((aDigit[8] << 4) | aDigit[9]);
    version.iFourth = (aDigit[11] << 4) | aDigit[12];
    return version;
}

QByteArray serialDescriptor(const QString& strSerial)
{
    // The cap keeps 2L + 4 within the one length byte: 125 characters give 254.
    if (strSerial.size() > g_iMaxSerialLength)
        return QByteArray();
    return stringDescriptor(strSerial);
}

bool replaceSerial(QByteArray& aImage, const Identification& identification, const QString& strSerial,
                   QString* pstrWhy)
{
    const auto refuse = [pstrWhy](const QString& str) {
        if (pstrWhy)
            *pstrWhy = str;
        return false;
    };
    if (identification.iLayout == 0)
        return refuse(QStringLiteral("The image holds no serial-number descriptor, so the serial number "
                                     "cannot be written."));
    const QByteArray aDescriptor = serialDescriptor(strSerial);
    // An empty serial still yields a four-byte descriptor, so only an over-long text gives an
    // empty descriptor here. The room reported for a 30-byte region is (30 - 4) / 2 = 13
    // characters, and never less than 0.
    if (aDescriptor.isEmpty() || aDescriptor.size() > identification.iBetweenLength) {
        const qsizetype iRoom = std::min<qsizetype>((identification.iBetweenLength - 4) / 2, g_iMaxSerialLength);
        return refuse(QStringLiteral("The serial number has %1 characters; the image has room for %2.")
                          .arg(strSerial.size())
                          .arg(std::max<qsizetype>(iRoom, 0)));
    }
    // Identification must come from identify on this same image, because iBetween is used as an
    // offset without a bounds check.
    char* pBetween = aImage.data() + identification.iBetween;
    std::copy(aDescriptor.cbegin(), aDescriptor.cend(), pBetween);
    // Zeroing the rest of the region keeps the image length, so every byte after the region stays
    // where it was.
    std::fill(pBetween + aDescriptor.size(), pBetween + identification.iBetweenLength, '\0');
    return true;
}

qsizetype chunkCount(qsizetype iBytes)
{
    // Rounds up: 65 bytes need 3 chunks.
    return (iBytes + g_iChunkBytes - 1) / g_iChunkBytes;
}

QString chunkTelegram(const QByteArray& aImage, int iPage, int iChunk)
{
    if (iPage < 0 || iChunk < 0 || iChunk >= g_iChunksPerPage)
        return QString();
    // Chunks are counted across pages: page 2, chunk 3 is chunk 19, at byte offset 608.
    const qsizetype iIndex = qsizetype(iPage) * g_iChunksPerPage + iChunk;
    const qsizetype iOffset = iIndex * g_iChunkBytes;
    if (iOffset >= aImage.size())
        return QString();
    // Only the last chunk of the image can be shorter than 32 bytes.
    const qsizetype iLength = std::min<qsizetype>(g_iChunkBytes, aImage.size() - iOffset);
    const bool bPageEnds = iChunk == g_iChunksPerPage - 1 || iLength < g_iChunkBytes;
    QString str;
    str.reserve(20 + 2 * iLength);
    str += QLatin1String("00010400");
    str += bPageEnds ? QLatin1String("01") : QLatin1String("00");
    str += hexDigits(uint(iPage), 4);
    str += hexDigits(uint(iChunk), 4);
    str += hexDigits(uint(iLength), 2);
    str += QString::fromLatin1(aImage.mid(iOffset, iLength).toHex().toUpper());
    return str;
}

QString chunkEcho(const QString& strTelegram)
{
    // Keeps everything after the eight-character header (flag, page, chunk, count and data) and
    // upper-cases it, so it matches the answer whatever the case of the header digits.
    return QLatin1String("0001040C") + strTelegram.mid(8).toUpper();
}

QString endTelegram()
{
    return QStringLiteral("0001040002");
}

} // namespace FirmwareImage
