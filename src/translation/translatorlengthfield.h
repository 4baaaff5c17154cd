// The length field of 1, 2 or 4 bytes that may stand before an array, a space, a string or a struct.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The length field that may stand before an array, a space, a string or a struct: 1, 2 or 4 bytes holding
// an unsigned byte count in the signal's byte order.
namespace TranslatorLengthField {

// 0 (no field), 1, 2 and 4 are the sizes a field may have.
inline bool isValidSize(uint uSize)
{
    return uSize == 0 || uSize == 1 || uSize == 2 || uSize == 4;
}
// The largest count a field of uSize bytes carries: the top byte of a 4-byte field is always 0.
quint32 limit(int iSize);
// The field at iPos; false when fewer than iSize bytes remain.
bool read(const QByteArray& aFrom, qint64 iPos, int iSize, bool bBigEndian, quint32& uValue);
// The low iSize bytes of uValue.
void append(QByteArray& aTo, quint32 uValue, int iSize, bool bBigEndian);
// The same written over the iSize bytes at iPos of aTo, which the caller reserved.
void write(QByteArray& aTo, qsizetype iPos, quint32 uValue, int iSize, bool bBigEndian);
// "<strLabel>=<count>," with the count in the number display of the signal.
void appendText(QString& strTo, QLatin1String strLabel, quint32 uValue, int iSize, bool bHex);

} // namespace TranslatorLengthField
