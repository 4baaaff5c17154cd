// The base of the parameters of MOST and VoCom functions: receive only, present only in the operation
// types of their mask.
#pragma once

#include "translation/translatorsignal.h"

// A parameter of a function of a MOST or VoCom catalogue: receive only. Frames hold the operation type in
// byte 12 and the parameters from byte 13 on; a parameter is carried only in the operation types of its mask
// and writes nothing in the others.
class TranslatorSignalMost : public TranslatorSignal
{
    Q_OBJECT

public:
    TranslatorSignalMost(Translator* pTranslator, QString strName, ushort uOpTypeMask);

    ushort opTypeMask() const { return m_uOpTypeMask; }
    // Whether the frame's operation type carries this parameter. A frame without byte 12 carries none.
    bool isPresent(const QByteArray& aFrom) const;

    TranslatorSignal* clone(TranslatorNode* pItem) override;

public Q_SLOTS:
    TranslatorSignal* copyValue() override;
    QJSValue getValue() override;
    TranslatorSignal* setValue(QJSValue svValue) override;

protected:
    static constexpr int kOpTypeByte = 12;

    // name=, then up to iCount bytes from iPos as hexadecimal, never past the frame; iPos moves past them.
    void appendBytes(const QByteArray& aFrom, QString& strTo, int& iPos, qint64 iCount, bool bUpperCase) const;
    void appendNameAnd(QString& strTo, QStringView strText) const;

    ushort m_uOpTypeMask = 0;
};
