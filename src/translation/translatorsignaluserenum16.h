// The 16-bit enumeration signal a script builds.
#pragma once

#include "translation/translatorsignaluserenum.h"
#include "translation/translatorsignaluseruint16.h"

// An enumeration of 16 bits: an unsigned 16-bit value with names.
class TranslatorSignalUserEnum16 : public TranslatorSignalUserEnum<TranslatorSignalUserUint16>
{
    Q_OBJECT

public:
    TranslatorSignalUserEnum16(Translator* pTranslator, const QString& strName, uint uOffset);

    TranslatorSignal* clone(TranslatorNode* pItem) override;
    virtual void copyEnums(TranslatorSignalUserEnum16* pSignal);

public Q_SLOTS:
    TranslatorSignal* append(QString strEnum, int iValue);
    TranslatorSignal* append(QString strEnum);
};
