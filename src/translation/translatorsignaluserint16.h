// The signed 16-bit signal a script builds.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// A signed 16-bit integer.
class TranslatorSignalUserInt16 : public TranslatorSignalUserScalar<qint16>
{
    Q_OBJECT

public:
    TranslatorSignalUserInt16(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
