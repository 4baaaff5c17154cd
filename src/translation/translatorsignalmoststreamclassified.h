// A classified stream parameter of a MOST or VoCom function: a length, a class text and
// the data.
#pragma once

#include "translation/translatorsignalmost.h"

// A classified stream parameter: a 16-bit big-endian length, then a zero-terminated class text and the data,
// written as {length."text".DATA}; a length that cannot hold that form gives {BYTES} of the raw bytes.
class TranslatorSignalMostStreamClassified : public TranslatorSignalMost
{
    Q_OBJECT

public:
    TranslatorSignalMostStreamClassified(Translator* pTranslator, QString strName, ushort uOpTypeMask);

    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
};
