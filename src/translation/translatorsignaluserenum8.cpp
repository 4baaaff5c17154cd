// The 8-bit enumeration's clone and the slots that append its names.
#include "translation/translatorsignaluserenum8.h"

TranslatorSignalUserEnum8::TranslatorSignalUserEnum8(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserEnum<TranslatorSignalUserUint8>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserEnum8::clone(TranslatorNode* pItem)
{
    // The clone starts from the name and offset only. finishClone then copies the names and
    // settings, and adds a row below pItem when pItem is not null.
    return finishClone(new TranslatorSignalUserEnum8(m_pTranslator, m_strName, m_uOffset), pItem);
}

void TranslatorSignalUserEnum8::copyEnums(TranslatorSignalUserEnum8* pSignal)
{
    // finishClone calls this through the clone's own type, so this is where both tables are
    // copied.
    copyEnumsFrom(pSignal);
}

TranslatorSignal* TranslatorSignalUserEnum8::append(QString strEnum, int iValue)
{
    // For 8 bits, appendEnum accepts values from 0 to 255. A negative iValue falls outside that
    // range and is traced.
    return appendEnum(strEnum, iValue);
}

TranslatorSignal* TranslatorSignalUserEnum8::append(QString strEnum)
{
    // A name appended without a value gets the value 0.
    return appendEnum(strEnum, 0);
}
