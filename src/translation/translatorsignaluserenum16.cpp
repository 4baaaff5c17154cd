// The 16-bit enumeration's clone and the slots that append its names.
#include "translation/translatorsignaluserenum16.h"

TranslatorSignalUserEnum16::TranslatorSignalUserEnum16(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserEnum<TranslatorSignalUserUint16>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserEnum16::clone(TranslatorNode* pItem)
{
    // The clone starts from the name and offset only. finishClone then copies the names and
    // settings, and adds a row below pItem when pItem is not null.
    return finishClone(new TranslatorSignalUserEnum16(m_pTranslator, m_strName, m_uOffset), pItem);
}

// finishClone calls this through the clone's own type, so this is where both tables are copied.
void TranslatorSignalUserEnum16::copyEnums(TranslatorSignalUserEnum16* pSignal)
{
    copyEnumsFrom(pSignal);
}

TranslatorSignal* TranslatorSignalUserEnum16::append(QString strEnum, int iValue)
{
    // For 16 bits, appendEnum accepts values from 0 to 65535. A negative iValue falls outside that
    // range and is traced.
    return appendEnum(strEnum, iValue);
}

TranslatorSignal* TranslatorSignalUserEnum16::append(QString strEnum)
{
    // A name appended without a value gets the value 0.
    return appendEnum(strEnum, 0);
}
