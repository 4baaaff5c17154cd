// The 32-bit enumeration signal a script builds.
#pragma once

#include "translation/translatorsignaluserenum.h"
#include "translation/translatorsignaluseruint32.h"

// An enumeration of 32 bits: an unsigned 32-bit value with names.
class TranslatorSignalUserEnum32 : public TranslatorSignalUserEnum<TranslatorSignalUserUint32>
{
    Q_OBJECT

public:
    TranslatorSignalUserEnum32(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
    virtual void copyEnums(TranslatorSignalUserEnum32* pSignal);

public Q_SLOTS:
    TranslatorSignal* append(QString strEnum, int iValue);
    TranslatorSignal* append(QString strEnum);
};
