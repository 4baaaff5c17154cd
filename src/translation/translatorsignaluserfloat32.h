// The 32-bit floating-point signal a script builds.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// An IEEE 754 binary32 number.
class TranslatorSignalUserFloat32 : public TranslatorSignalUserScalar<float>
{
    Q_OBJECT

public:
    TranslatorSignalUserFloat32(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
