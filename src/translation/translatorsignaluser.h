// The base of the signal types translator scripts build: display base, send guard and the flags a
// clone takes over.
#pragma once

#include "translation/translatorsignal.h"

// Base of the signal types that translator scripts build: a display base for the numbers in receive texts,
// nothing to send until the script set a value, and the flags and settings that a clone takes over.
class TranslatorSignalUser : public TranslatorSignal
{
    Q_OBJECT

public:
    TranslatorSignalUser(Translator* pTranslator, const QString& strName, uint uOffset);

    using TranslatorSignal::translate;
    // Transmit guard: nothing, and false, until a value to send was set; then the offset bytes.
    bool translate(QByteArray& aTo) override;
    // Byte order, suppressed flag and display base of pSignal.
    virtual void copyUserFlags(TranslatorSignalUser* pSignal);

    // All 64 bits: a decimal text is read exactly (the form getValue gives for 64-bit values); any other
    // value is taken as a number, cut toward zero and reduced modulo 2^64 (NaN and infinities give 0).
    static quint64 toUint64(const QJSValue& svValue);

public Q_SLOTS:
    TranslatorSignal* clone(TranslatorNode* pItem) override = 0;
    bool isHex();
    bool isDecimal();
    TranslatorSignalUser* setHex();
    TranslatorSignalUser* setDecimal();

protected:
    // "name(suppressed)" when suppressed, else "name=" for the value text that follows; false when
    // suppressed, so the caller writes no value.
    bool appendItemStart(QString& strTo) const;

    bool m_bHex = false;
    QString m_strItemStart; // "name=", built once for every receive
};
