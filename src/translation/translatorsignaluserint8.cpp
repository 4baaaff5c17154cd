// Makes the signed 8-bit signal and its clones.
#include "translation/translatorsignaluserint8.h"

TranslatorSignalUserInt8::TranslatorSignalUserInt8(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<qint8>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserInt8::clone(TranslatorNode* pItem)
{
    // cloneInto copies the user flags to the clone and adds its row below pItem when pItem is not
    // null.
    return cloneInto(new TranslatorSignalUserInt8(m_pTranslator, m_strName, m_uOffset), pItem);
}
