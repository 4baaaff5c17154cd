// The 64-bit floating-point signal a script builds.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// An IEEE 754 binary64 number.
class TranslatorSignalUserFloat64 : public TranslatorSignalUserScalar<double>
{
    Q_OBJECT

public:
    TranslatorSignalUserFloat64(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
