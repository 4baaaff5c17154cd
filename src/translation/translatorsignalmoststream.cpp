// Writes the rest of the frame in upper-case hexadecimal.
#include "translation/translatorsignalmoststream.h"

TranslatorSignalMostStream::TranslatorSignalMostStream(Translator* pTranslator, QString strName, ushort uOpTypeMask)
    : TranslatorSignalMost(pTranslator, strName, uOpTypeMask)
{
}

bool TranslatorSignalMostStream::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    // The count runs from iPos to the end of the frame, so any parameter after a stream finds
    // nothing left; true selects upper case.
    if (isPresent(aFrom))
        appendBytes(aFrom, strTo, iPos, aFrom.size() - qint64(iPos), true);
    return true;
}
