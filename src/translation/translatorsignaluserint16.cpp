// Makes the signed 16-bit signal and its clones.
#include "translation/translatorsignaluserint16.h"

TranslatorSignalUserInt16::TranslatorSignalUserInt16(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<qint16>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserInt16::clone(TranslatorNode* pItem)
{
    // cloneInto copies the user flags to the clone and adds its row below pItem when pItem is not
    // null.
    return cloneInto(new TranslatorSignalUserInt16(m_pTranslator, m_strName, m_uOffset), pItem);
}
