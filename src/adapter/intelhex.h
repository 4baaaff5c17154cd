// Turns an Intel HEX firmware file into the one contiguous image the adapter is flashed with.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads Intel HEX text (record types 00 to 03) into one contiguous image. Records are placed at their
// addresses, a type 02 record sets the segment base, and the image runs from the lowest to the highest
// address written, with the gaps between records filled with FF (what erased flash reads).
namespace IntelHex {

// The top of the 20-bit segment space: segment FFFF, offset FFFF. No image reaches beyond it.
constexpr quint32 g_uAddressEnd = 0xFFFF0u + 0x10000u;
// Larger text cannot be a sensible firmware file; it is refused before it is read.
constexpr qsizetype g_iMaxFileSize = 64 * 1024 * 1024;

struct Result
{
    bool bOk = false;
    quint32 uStart = 0;  // address of the first image byte
    QByteArray aImage;   // empty when no data record was present (or when refused)
    int iLine = 0;       // the line that made the file invalid, from 1; 0 for the file as a whole
    QString strError;    // why the file was refused
};

// Reads the whole file text. Lines end in LF or CR LF; upper- and lower-case digits are both accepted; lines
// after the end-of-file record are not read. Refused: an empty line, a line not starting with ':', an odd
// number or non-hex digits, a length that disagrees with the byte count, a bad checksum, record types 04, 05
// and above, a type 01 with data, a type 02 or 03 of the wrong size or with a non-zero address, a second type
// 03, data running past the end of its 64 KiB segment, two records on one address, and a missing
// end-of-file record.
Result read(QByteArrayView text);

} // namespace IntelHex
