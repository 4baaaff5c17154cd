#pragma once

#include <QString>

// The texts that signals write into receive translations, built straight into the text without a formatted
// QString per value: the receive path writes several numbers for every frame.
namespace TranslatorText {

// The digits QString("%1").arg(value, fieldWidth, base, QChar('0')).toUpper() gives, with fieldWidth twice
// iBytes and base 16 when bHex, else fieldWidth 1 and base 10 (the qlonglong overload).
void appendSigned(QString& strTo, qint64 iValue, int iBytes, bool bHex);
// The same for the qulonglong overload.
void appendUnsigned(QString& strTo, quint64 uValue, int iBytes, bool bHex);
// What QString("%1").arg(dValue, 0, 'E', -1).toUpper() gives: "1.500000E+00".
void appendFloat(QString& strTo, double dValue);
// Two hexadecimal digits per byte, no separators.
void appendHex(QString& strTo, const char* pData, qsizetype iSize, bool bUpperCase);

} // namespace TranslatorText
