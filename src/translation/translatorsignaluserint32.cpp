// Makes the signed 32-bit signal and its clones.
#include "translation/translatorsignaluserint32.h"

TranslatorSignalUserInt32::TranslatorSignalUserInt32(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<qint32>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserInt32::clone(TranslatorNode* pItem)
{
    // cloneInto copies the user flags to the clone and adds its row below pItem when pItem is not
    // null.
    return cloneInto(new TranslatorSignalUserInt32(m_pTranslator, m_strName, m_uOffset), pItem);
}
