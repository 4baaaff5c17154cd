// Reads typed values out of a DLT payload without ever reading past its end, for verbose and
// non-verbose messages alike.
#pragma once

#include <QString>

// Reads typed values from a DLT payload in the payload's byte order without ever reading past its end:
// verbose arguments with their type info, and the bare values of a non-verbose payload.
class DltArgumentReader
{
public:
    DltArgumentReader(const uchar* pData, qsizetype iSize, bool bBigEndian);

    // The texts of up to iCount verbose arguments joined by one blank; an argument that cannot be shown
    // gives "?" and ends the list.
    static QString verboseText(const uchar* pData, qsizetype iSize, bool bBigEndian, int iCount);
    static void appendVerboseText(const uchar* pData, qsizetype iSize, bool bBigEndian, int iCount, QString* pText);

    // Each returns false, and leaves *pstrText alone, when the value does not fit in what is left.
    bool readInteger(int iBytes, bool bSigned, QString* pstrText);
    bool readFloat(int iBytes, QString* pstrText);
    // A 16-bit length and that many bytes, the last of them the terminating zero.
    // bVari: a name follows the length.
    bool readString(bool bVari, QString* pstrText);
    // One verbose argument: type info, optional name and unit, value.
    bool readArgument(QString* pstrText);

    qsizetype remaining() const { return m_iSize - m_iPos; }
    void skip(qsizetype iBytes) { m_iPos += iBytes; }

private:
    bool readU16(quint16* puValue);
    bool readU32(quint32* puValue);
    bool readRaw(qsizetype iBytes, quint64* puValue);
    bool skipVariableInfo(bool bWithUnit);

    const uchar* m_pData;
    qsizetype m_iSize;
    qsizetype m_iPos = 0;
    bool m_bBigEndian;
};
