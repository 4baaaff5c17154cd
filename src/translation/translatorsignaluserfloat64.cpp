// Makes the 64-bit floating-point signal and its clones.
#include "translation/translatorsignaluserfloat64.h"

TranslatorSignalUserFloat64::TranslatorSignalUserFloat64(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<double>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserFloat64::clone(TranslatorNode* pItem)
{
    // cloneInto copies the user flags to the clone and adds its row below pItem when pItem is not
    // null.
    return cloneInto(new TranslatorSignalUserFloat64(m_pTranslator, m_strName, m_uOffset), pItem);
}
