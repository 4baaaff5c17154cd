// A bit field parameter of a MOST or VoCom function: one byte.
#pragma once

#include "translation/translatorsignalmost.h"

// A bit field parameter: one byte, written as two lower-case hexadecimal digits.
class TranslatorSignalMostBitfield : public TranslatorSignalMost
{
    Q_OBJECT

public:
    TranslatorSignalMostBitfield(Translator* pTranslator, QString strName, ushort uOpTypeMask);

    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
};
