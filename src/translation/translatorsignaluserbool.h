// The boolean signal a script builds: one byte, 0 or 1.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// A boolean byte: 0 or 1; any other byte is refused.
class TranslatorSignalUserBool : public TranslatorSignalUserScalar<bool>
{
    Q_OBJECT

public:
    TranslatorSignalUserBool(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
