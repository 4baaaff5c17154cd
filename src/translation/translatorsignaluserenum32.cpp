// The 32-bit enumeration's clone and the slots that append its names.
#include "translation/translatorsignaluserenum32.h"

TranslatorSignalUserEnum32::TranslatorSignalUserEnum32(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserEnum<TranslatorSignalUserUint32>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserEnum32::clone(TranslatorNode* pItem)
{
    // The clone starts from the name and offset only. finishClone then copies the names and
    // settings, and adds a row below pItem when pItem is not null.
    return finishClone(new TranslatorSignalUserEnum32(m_pTranslator, m_strName, m_uOffset), pItem);
}

void TranslatorSignalUserEnum32::copyEnums(TranslatorSignalUserEnum32* pSignal)
{
    // finishClone calls this through the clone's own type, so this is where both tables are
    // copied.
    copyEnumsFrom(pSignal);
}

TranslatorSignal* TranslatorSignalUserEnum32::append(QString strEnum, int iValue)
{
    // For 32 bits the key stays signed, and every int32_t value is within appendEnum's range,
    // negative ones included.
    return appendEnum(strEnum, iValue);
}

TranslatorSignal* TranslatorSignalUserEnum32::append(QString strEnum)
{
    // A name appended without a value gets the value 0.
    return appendEnum(strEnum, 0);
}
