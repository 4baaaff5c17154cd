// Makes the 32-bit floating-point signal and its clones.
#include "translation/translatorsignaluserfloat32.h"

TranslatorSignalUserFloat32::TranslatorSignalUserFloat32(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<float>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserFloat32::clone(TranslatorNode* pItem)
{
    // cloneInto copies the user flags to the clone and adds its row below pItem when pItem is not
    // null.
    return cloneInto(new TranslatorSignalUserFloat32(m_pTranslator, m_strName, m_uOffset), pItem);
}
