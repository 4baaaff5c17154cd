// Writes a boolean parameter's one byte as two hexadecimal digits.
#include "translation/translatorsignalmostbool.h"

TranslatorSignalMostBool::TranslatorSignalMostBool(Translator* pTranslator, QString strName, ushort uOpTypeMask)
    : TranslatorSignalMost(pTranslator, strName, uOpTypeMask)
{
}

bool TranslatorSignalMostBool::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    if (isPresent(aFrom))
        appendBytes(aFrom, strTo, iPos, 1, false);
    return true;
}
