// Makes the unsigned 64-bit signal and its clones.
#include "translation/translatorsignaluseruint64.h"

// Every behaviour comes from the quint64 base; this constructor only forwards translator, name and
// offset.
TranslatorSignalUserUint64::TranslatorSignalUserUint64(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<quint64>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserUint64::clone(TranslatorNode* pItem)
{
    // Constructing this exact subclass keeps the copy 64-bit, and cloneInto then receives it along
    // with pItem.
    return cloneInto(new TranslatorSignalUserUint64(m_pTranslator, m_strName, m_uOffset), pItem);
}
