// Writes the numbers and bytes of receive translations straight into the text, without a formatted
// QString per value.
#pragma once

#include <QString>

#include <cstring>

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
// iCount more characters at the end of strTo, to be written by the caller. Growing the string and writing
// into it costs a fraction of a QString::append, and the receive path writes many short texts.
inline char16_t* appendSpace(QString& strTo, qsizetype iCount)
{
    const qsizetype iSize = strTo.size();
    strTo.resize(iSize + iCount);
    return reinterpret_cast<char16_t*>(strTo.data()) + iSize;
}
// A copy of strText at the end of strTo (QString::append of a whole string would let an empty target share
// the source's buffer and reallocate at the next append).
inline void appendCopy(QString& strTo, const QString& strText)
{
    std::memcpy(appendSpace(strTo, strText.size()), strText.constData(), size_t(strText.size()) * sizeof(char16_t));
}
inline void appendChar(QString& strTo, char16_t c)
{
    *appendSpace(strTo, 1) = c;
}
// Two hexadecimal digits per byte, no separators.
void appendHex(QString& strTo, const char* pData, qsizetype iSize, bool bUpperCase);

} // namespace TranslatorText
