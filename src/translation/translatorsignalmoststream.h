// A stream parameter of a MOST or VoCom function: the rest of the frame.
#pragma once

#include "translation/translatorsignalmost.h"

// A stream parameter: the rest of the frame, however long, in upper-case hexadecimal.
class TranslatorSignalMostStream : public TranslatorSignalMost
{
    Q_OBJECT

public:
    TranslatorSignalMostStream(Translator* pTranslator, QString strName, ushort uOpTypeMask);

    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
};
