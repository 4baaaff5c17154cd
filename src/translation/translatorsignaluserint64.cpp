// Makes the signed 64-bit signal and its clones.
#include "translation/translatorsignaluserint64.h"

TranslatorSignalUserInt64::TranslatorSignalUserInt64(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<qint64>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserInt64::clone(TranslatorNode* pItem)
{
    // cloneInto copies the user flags to the clone and adds its row below pItem when pItem is not
    // null.
    return cloneInto(new TranslatorSignalUserInt64(m_pTranslator, m_strName, m_uOffset), pItem);
}
