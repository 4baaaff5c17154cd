// The unsigned 16-bit signal a script builds.
#pragma once

#include "translation/translatorsignaluserscalar.h"

// An unsigned 16-bit integer; values above 65535 are refused.
class TranslatorSignalUserUint16 : public TranslatorSignalUserScalar<quint16>
{
    Q_OBJECT

public:
    TranslatorSignalUserUint16(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
};
