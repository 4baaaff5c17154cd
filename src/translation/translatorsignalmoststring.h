// A string parameter of a MOST or VoCom function: an encoding byte and a zero-terminated text.
#pragma once

#include "translation/translatorsignalmost.h"

// A string parameter: an encoding byte, then the text up to a zero byte. The 16-bit encodings 0 and 7 have
// their zero high bytes passed over while collecting, so what is left reads as Latin-1; the others are UTF-8.
class TranslatorSignalMostString : public TranslatorSignalMost
{
    Q_OBJECT

public:
    TranslatorSignalMostString(Translator* pTranslator, QString strName, ushort uOpTypeMask);

    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
};
