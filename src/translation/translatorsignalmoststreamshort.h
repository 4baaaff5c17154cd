// A short stream parameter of a MOST or VoCom function: a length byte and the data.
#pragma once

#include "translation/translatorsignalmost.h"

// A short stream parameter: a length byte, one byte passed over, then up to that many data bytes, written as
// {length.DATA} with the data in upper-case hexadecimal.
class TranslatorSignalMostStreamShort : public TranslatorSignalMost
{
    Q_OBJECT

public:
    TranslatorSignalMostStreamShort(Translator* pTranslator, QString strName, ushort uOpTypeMask);

    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
};
