// The 8-bit enumeration signal a script builds.
#pragma once

#include "translation/translatorsignaluserenum.h"
#include "translation/translatorsignaluseruint8.h"

// An enumeration of 8 bits: an unsigned 8-bit value with names.
class TranslatorSignalUserEnum8 : public TranslatorSignalUserEnum<TranslatorSignalUserUint8>
{
    Q_OBJECT

public:
    TranslatorSignalUserEnum8(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
    virtual void copyEnums(TranslatorSignalUserEnum8* pSignal);

public Q_SLOTS:
    TranslatorSignal* append(QString strEnum, int iValue);
    TranslatorSignal* append(QString strEnum);
};
