// Writes a bit field parameter's one byte as two hexadecimal digits.
#include "translation/translatorsignalmostbitfield.h"

TranslatorSignalMostBitfield::TranslatorSignalMostBitfield(Translator* pTranslator, QString strName, ushort uOpTypeMask)
    : TranslatorSignalMost(pTranslator, strName, uOpTypeMask)
{
}

bool TranslatorSignalMostBitfield::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    if (isPresent(aFrom))
        appendBytes(aFrom, strTo, iPos, 1, false);
    return true;
}
