// Checks every record of the HEX text, places the data by segment address and fills the gaps with FF; the
// first bad record refuses the whole file with its line.
#include "adapter/intelhex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace IntelHex {

namespace {

// Digit values of the hex characters; 0xFF for every other byte.
constexpr std::array<quint8, 256> makeDigitTable()
{
    std::array<quint8, 256> table{};
    for (auto& value : table)
        value = 0xFF;
    for (int i = 0; i < 10; ++i)
        table[size_t('0' + i)] = quint8(i);
    for (int i = 0; i < 6; ++i) {
        table[size_t('A' + i)] = quint8(10 + i);
        table[size_t('a' + i)] = quint8(10 + i);
    }
    return table;
}
constexpr std::array<quint8, 256> g_aDigit = makeDigitTable();

// One data record: where its bytes go and where they wait in the pool.
struct Placement
{
    quint32 uAddress;
    qsizetype iPoolOffset;
    qsizetype iLength;
};

Result refuse(int iLine, const QString& strError)
{
    Result result;
    result.iLine = iLine;
    result.strError = strError;
    return result;
}

} // namespace

Result read(QByteArrayView text)
{
    if (text.size() > g_iMaxFileSize)
        return refuse(0, QStringLiteral("the file is larger than %1 bytes").arg(g_iMaxFileSize));

    QByteArray aPool;          // data bytes of all records, in file order
    std::vector<Placement> placements; // one per non-empty data record
    quint32 uSegmentBase = 0;
    bool bStartAddressSeen = false;
    bool bEnd = false;
    int iLine = 0;
    quint8 aRecord[5 + 255];

    const char* p = text.data();
    const char* const pEnd = p + text.size();
    while (p < pEnd && !bEnd) {
        ++iLine;
        const char* pLineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(pEnd - p)));
        const char* pNext = pLineEnd ? pLineEnd + 1 : pEnd;
        if (!pLineEnd)
            pLineEnd = pEnd;
        if (pLineEnd > p && pLineEnd[-1] == '\r')
            --pLineEnd;
        const qsizetype iChars = pLineEnd - p;
        if (iChars == 0)
            return refuse(iLine, QStringLiteral("empty line"));
        if (*p != ':')
            return refuse(iLine, QStringLiteral("the line does not begin with ':'"));
        const qsizetype iDigits = iChars - 1;
        if (iDigits % 2 != 0)
            return refuse(iLine, QStringLiteral("odd number of hex digits"));
        const qsizetype iBytes = iDigits / 2;
        if (iBytes < 5 || iBytes > qsizetype(sizeof(aRecord)))
            return refuse(iLine, QStringLiteral("the line is too short or too long for a record"));
        const auto* pDigits = reinterpret_cast<const quint8*>(p + 1);
        quint32 uSum = 0;
        for (qsizetype i = 0; i < iBytes; ++i) {
            const quint8 uHigh = g_aDigit[pDigits[2 * i]];
            const quint8 uLow = g_aDigit[pDigits[2 * i + 1]];
            if ((uHigh | uLow) & 0xF0)
                return refuse(iLine, QStringLiteral("a character that is not a hex digit"));
            aRecord[i] = quint8((uHigh << 4) | uLow);
            uSum += aRecord[i];
        }
        const qsizetype iCount = aRecord[0];
        if (iBytes != 5 + iCount)
            return refuse(iLine, QStringLiteral("the byte count %1 does not match the line's length").arg(iCount));
        if ((uSum & 0xFF) != 0)
            return refuse(iLine, QStringLiteral("bad checksum"));
        const quint32 uOffset = (quint32(aRecord[1]) << 8) | aRecord[2];
        const quint8* pData = aRecord + 4;
        switch (aRecord[3]) {
        case 0x00:
            // Inside a segment the offset does not carry into the next 64 KiB: such a record has no single
            // meaning, so it is refused rather than guessed.
            if (uOffset + quint32(iCount) > 0x10000u)
                return refuse(iLine, QStringLiteral("the data runs past the end of its 64 KiB segment"));
            if (iCount > 0) {
                placements.push_back({uSegmentBase + uOffset, aPool.size(), iCount});
                aPool.append(reinterpret_cast<const char*>(pData), iCount);
            }
            break;
        case 0x01:
            if (iCount != 0)
                return refuse(iLine, QStringLiteral("end-of-file record with data"));
            bEnd = true;
            break;
        case 0x02:
            if (iCount != 2 || uOffset != 0)
                return refuse(iLine, QStringLiteral("extended segment address record of the wrong form"));
            uSegmentBase = ((quint32(pData[0]) << 8) | pData[1]) << 4;
            break;
        case 0x03:
            if (iCount != 4 || uOffset != 0)
                return refuse(iLine, QStringLiteral("start segment address record of the wrong form"));
            if (bStartAddressSeen)
                return refuse(iLine, QStringLiteral("a second start segment address record"));
            bStartAddressSeen = true;
            break;
        default:
            return refuse(iLine, QStringLiteral("unsupported record type %1").arg(aRecord[3], 2, 16, QLatin1Char('0')));
        }
        p = pNext;
    }
    if (!bEnd)
        return refuse(0, QStringLiteral("no end-of-file record"));

    Result result;
    result.bOk = true;
    if (placements.empty())
        return result;

    // Sorted by address, a record that starts before the previous one ends overlaps it.
    std::sort(placements.begin(), placements.end(),
              [](const Placement& a, const Placement& b) { return a.uAddress < b.uAddress; });
    quint32 uHighEnd = 0;
    for (const Placement& placement : placements) {
        if (placement.uAddress < uHighEnd)
            return refuse(0, QStringLiteral("two records write address %1").arg(placement.uAddress, 0, 16));
        uHighEnd = placement.uAddress + quint32(placement.iLength);
    }
    result.uStart = placements.front().uAddress;
    result.aImage = QByteArray(qsizetype(uHighEnd - result.uStart), char(0xFF));
    char* pImage = result.aImage.data();
    for (const Placement& placement : placements)
        std::memcpy(pImage + (placement.uAddress - result.uStart), aPool.constData() + placement.iPoolOffset,
                    size_t(placement.iLength));
    return result;
}

} // namespace IntelHex
