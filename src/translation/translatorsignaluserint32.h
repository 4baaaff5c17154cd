// The signed 32-bit signal a script builds.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// A signed 32-bit integer.
class TranslatorSignalUserInt32 : public TranslatorSignalUserScalar<qint32>
{
    Q_OBJECT

public:
    TranslatorSignalUserInt32(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
