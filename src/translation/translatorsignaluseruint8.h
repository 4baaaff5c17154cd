// The unsigned 8-bit signal a script builds.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// An unsigned 8-bit integer; values above 255 are refused.
class TranslatorSignalUserUint8 : public TranslatorSignalUserScalar<quint8>
{
    Q_OBJECT

public:
    TranslatorSignalUserUint8(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
