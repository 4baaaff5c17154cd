// Makes the unsigned 8-bit signal and its clones.
#include "translation/translatorsignaluseruint8.h"

// All 8-bit handling lives in the quint8 base, which receives translator, name and offset
// unchanged.
TranslatorSignalUserUint8::TranslatorSignalUserUint8(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserScalar<quint8>(pTranslator, strName, uOffset)
{
}

TranslatorSignal* TranslatorSignalUserUint8::clone(TranslatorNode* pItem)
{
    // Constructing this subclass rather than the base keeps the copy 8-bit, with this signal's
    // translator, name and offset.
    return cloneInto(new TranslatorSignalUserUint8(m_pTranslator, m_strName, m_uOffset), pItem);
}
