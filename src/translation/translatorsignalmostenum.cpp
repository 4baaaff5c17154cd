// Writes an enumeration parameter's one byte as two hexadecimal digits.
#include "translation/translatorsignalmostenum.h"

TranslatorSignalMostEnum::TranslatorSignalMostEnum(Translator* pTranslator, QString strName, ushort uOpTypeMask)
    : TranslatorSignalMost(pTranslator, strName, uOpTypeMask)
{
}

bool TranslatorSignalMostEnum::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    if (isPresent(aFrom))
        appendBytes(aFrom, strTo, iPos, 1, false);
    return true;
}
