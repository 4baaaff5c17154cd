// A number parameter of a MOST or VoCom function, sized by its basis data type.
#pragma once

#include "translation/translatorsignalmost.h"

// A number parameter of a basis data type ("TUByte" ... "TSLongLong"): its bytes in frame order as lower-case
// hexadecimal. The type code (odd: signed) is kept; the text does not depend on it.
class TranslatorSignalMostNumber : public TranslatorSignalMost
{
    Q_OBJECT

public:
    TranslatorSignalMostNumber(Translator* pTranslator, QString strName, ushort uOpTypeMask,
                               QString strBasisDataType);

    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;

    uchar basisType() const { return m_uBasisType; }
    uchar size() const { return m_uSize; }

private:
    uchar m_uBasisType = 0;
    uchar m_uSize = 1;
};
