// An enumeration parameter of a MOST or VoCom function: one byte.
#pragma once

#include "translation/translatorsignalmost.h"

// An enumeration parameter: one byte, written as two lower-case hexadecimal digits.
class TranslatorSignalMostEnum : public TranslatorSignalMost
{
    Q_OBJECT

public:
    TranslatorSignalMostEnum(Translator* pTranslator, QString strName, ushort uOpTypeMask);

    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
};
