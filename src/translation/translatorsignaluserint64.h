// The signed 64-bit signal a script builds.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// A signed 64-bit integer; scripts get and set it as decimal text to keep every bit.
class TranslatorSignalUserInt64 : public TranslatorSignalUserScalar<qint64>
{
    Q_OBJECT

public:
    TranslatorSignalUserInt64(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
