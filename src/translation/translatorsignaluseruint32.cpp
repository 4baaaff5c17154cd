// Makes the unsigned 32-bit signal and its clones.
#include "translation/translatorsignaluseruint32.h"

// Reading and writing come from the quint32 base; this constructor only forwards translator, name
// and offset.
TranslatorSignalUserUint32::TranslatorSignalUserUint32(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<quint32>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserUint32::clone(TranslatorNode* pItem)
{
    // A new unsigned 32-bit signal keeps this one's translator, name and offset before cloneInto
    // gets it with pItem.
    return cloneInto(new TranslatorSignalUserUint32(m_pTranslator, m_strName, m_uOffset), pItem);
}
