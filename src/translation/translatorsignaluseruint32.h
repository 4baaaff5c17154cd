// The unsigned 32-bit signal a script builds.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// An unsigned 32-bit integer.
class TranslatorSignalUserUint32 : public TranslatorSignalUserScalar<quint32>
{
    Q_OBJECT

public:
    TranslatorSignalUserUint32(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
