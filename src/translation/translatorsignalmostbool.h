// A boolean parameter of a MOST or VoCom function: one byte.
#pragma once

#include "translation/translatorsignalmost.h"

// A boolean parameter: one byte, written as two lower-case hexadecimal digits.
class TranslatorSignalMostBool : public TranslatorSignalMost
{
    Q_OBJECT

public:
    TranslatorSignalMostBool(Translator* pTranslator, QString strName, ushort uOpTypeMask);

    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
};
