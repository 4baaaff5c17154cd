// The signed 8-bit signal a script builds.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// A signed 8-bit integer.
class TranslatorSignalUserInt8 : public TranslatorSignalUserScalar<qint8>
{
    Q_OBJECT

public:
    TranslatorSignalUserInt8(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
