#pragma once

// Writes Intel HEX text for tests and benchmarks: single records, and whole images in records of a given size
// with the segment records they need.

#include <QByteArray>
#include <QList>

namespace IntelHexWriter {

// One record line, upper case, without line end.
inline QByteArray record(int iType, quint32 uOffset, const QByteArray& aData)
{
    QByteArray aBytes;
    aBytes.append(char(aData.size()));
    aBytes.append(char((uOffset >> 8) & 0xFF));
    aBytes.append(char(uOffset & 0xFF));
    aBytes.append(char(iType));
    aBytes += aData;
    quint8 uSum = 0;
    for (const char c : std::as_const(aBytes))
        uSum = quint8(uSum + quint8(c));
    aBytes.append(char(quint8(0x100 - uSum)));
    return ':' + aBytes.toHex().toUpper();
}

// A type 02 record: the segment base is uSegment x 16.
inline QByteArray segment(quint16 uSegment)
{
    return record(2, 0, QByteArray(1, char(uSegment >> 8)) + char(uSegment & 0xFF));
}

inline QByteArray endOfFile()
{
    return QByteArrayLiteral(":00000001FF");
}

// The image from address 0 in records of iRecordBytes (a divisor of 64 KiB), the end record last; bReversed
// writes the data records last first. Images beyond 64 KiB get the segment records they need. Lines end in
// aLineEnd.
inline QByteArray text(const QByteArray& aImage, int iRecordBytes = 16, bool bReversed = false,
                       const QByteArray& aLineEnd = "\n")
{
    QList<QByteArray> lLines;
    const bool bSegments = aImage.size() > 0x10000;
    for (qsizetype i = 0; i < aImage.size(); i += iRecordBytes) {
        QByteArray aLines;
        if (bSegments && (bReversed || i % 0x10000 == 0))
            aLines = segment(quint16((i >> 16) << 12)) + aLineEnd;
        aLines += record(0, quint32(i & 0xFFFF), aImage.mid(i, iRecordBytes));
        if (bReversed)
            lLines.prepend(aLines);
        else
            lLines.append(aLines);
    }
    lLines.append(endOfFile());
    return lLines.join(aLineEnd) + aLineEnd;
}

} // namespace IntelHexWriter
