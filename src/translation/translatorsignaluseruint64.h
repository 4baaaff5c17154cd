// The unsigned 64-bit signal a script builds.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// An unsigned 64-bit integer; scripts get and set it as decimal text to keep every bit.
class TranslatorSignalUserUint64 : public TranslatorSignalUserScalar<quint64>
{
    Q_OBJECT

public:
    TranslatorSignalUserUint64(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
