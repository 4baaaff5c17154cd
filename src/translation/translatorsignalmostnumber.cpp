// Maps the basis data type names to type codes and sizes, and writes the number's bytes.
#include "translation/translatorsignalmostnumber.h"

#include <QLatin1StringView>

namespace {

// One row per basis data type name: the type code stored in m_uBasisType and the number of frame
// bytes the number takes.
struct BasisType
{
    QLatin1StringView strName;
    uchar uType;
    uchar uSize;
};

// Codes run 0 to 7 in unsigned/signed pairs, so an odd code is signed; sizes are 1, 2, 4 and 8
// bytes.
constexpr BasisType g_aBasisTypes[] = {
    {QLatin1StringView("TUByte"), 0, 1},     {QLatin1StringView("TSByte"), 1, 1},
    {QLatin1StringView("TUWord"), 2, 2},     {QLatin1StringView("TSWord"), 3, 2},
    {QLatin1StringView("TULong"), 4, 4},     {QLatin1StringView("TSLong"), 5, 4},
    {QLatin1StringView("TULongLong"), 6, 8}, {QLatin1StringView("TSLongLong"), 7, 8},
};

} // namespace

TranslatorSignalMostNumber::TranslatorSignalMostNumber(Translator* pTranslator, QString strName,
                                                       ushort uOpTypeMask, QString strBasisDataType)
    : TranslatorSignalMost(pTranslator, strName, uOpTypeMask)
{
    // The match is exact and case-sensitive. A name found in no row leaves the defaults, code 0
    // and one byte, the same as "TUByte".
    for (const BasisType& basisType : g_aBasisTypes) {
        if (strBasisDataType == basisType.strName) {
            m_uBasisType = basisType.uType;
            m_uSize = basisType.uSize;
            break;
        }
    }
}

bool TranslatorSignalMostNumber::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    // For example, "TSLong" gives m_uSize 4, so four bytes from iPos are written as eight
    // lower-case digits.
    if (isPresent(aFrom))
        appendBytes(aFrom, strTo, iPos, m_uSize, false);
    return true;
}
