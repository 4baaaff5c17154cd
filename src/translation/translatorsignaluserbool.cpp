// Makes the boolean signal and its clones.
#include "translation/translatorsignaluserbool.h"

TranslatorSignalUserBool::TranslatorSignalUserBool(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<bool>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserBool::clone(TranslatorNode* pItem)
{
    // The new signal gets only the translator, name and offset; cloneInto takes over the rest from
    // this signal and places it under pItem.
    return cloneInto(new TranslatorSignalUserBool(m_pTranslator, m_strName, m_uOffset), pItem);
}
