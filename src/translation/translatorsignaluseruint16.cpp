// Makes the unsigned 16-bit signal and its clones.
#include "translation/translatorsignaluseruint16.h"

// The class adds no code of its own beyond this, so width handling lies in the quint16 base;
// translator, name and offset pass through unchanged.
TranslatorSignalUserUint16::TranslatorSignalUserUint16(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<quint16>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserUint16::clone(TranslatorNode* pItem)
{
    // The copy starts with this signal's translator, name and offset, and cloneInto then receives
    // it together with pItem.
    return cloneInto(new TranslatorSignalUserUint16(m_pTranslator, m_strName, m_uOffset), pItem);
}
