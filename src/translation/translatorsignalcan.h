// A signal of a CAN database: a run of bits in a CAN frame's data bytes, decoded as a raw value.
#pragma once

#include "translation/translatorsignal.h"

// A signal of a CAN database: a run of bits in the data bytes of a CAN frame (4 id bytes, the length byte,
// then the data). Receive writes the raw value; it cannot be sent or copied.
class TranslatorSignalCan : public TranslatorSignal
{
    Q_OBJECT

public:
    TranslatorSignalCan(Translator* pTranslator, QString strName, int iMotorola, qlonglong iStartBit,
                        qlonglong iBitLength);

    // Appends name=raw value in lower-case hexadecimal, two digits per byte of the signal; false when the
    // signal's bits lie outside the frame's data bytes. iPos is left alone: the signal knows its own place.
    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
    TranslatorSignal* clone(TranslatorNode* pItem) override;
    // The raw value of the signal's bits; false when they do not fit in the frame.
    bool rawValue(const QByteArray& aFrom, quint64& uValue) const;

    int motorola() const { return m_bMotorola; }
    qlonglong startBit() const { return m_iStartBit; }
    qlonglong bitLength() const { return m_iBitLength; }
    qlonglong minimum() const { return m_iMinimum; }
    qlonglong maximum() const { return m_iMaximum; }
    bool isMultiplexer() const { return m_bMultiplexer; }
    qlonglong multiplexValue() const { return m_iMultiplexValue; }
    void setRange(qlonglong iMinimum, qlonglong iMaximum);
    void setMultiplexer(bool bMultiplexer) { m_bMultiplexer = bMultiplexer; }
    void setMultiplexValue(qlonglong iValue) { m_iMultiplexValue = iValue; }

    // The ranges a database line may give; a signal outside them never fits a frame.
    static constexpr qlonglong kMaxStartBit = 511;
    static constexpr qlonglong kMaxBitLength = 64;
    // Whether a signal of this layout ends within the 64 data bytes of a CAN FD frame.
    static bool fitsInFrame(bool bMotorola, qlonglong iStartBit, qlonglong iBitLength);

public Q_SLOTS:
    TranslatorSignal* copyValue() override;
    QJSValue getValue() override;
    TranslatorSignal* setValue(QJSValue svValue) override;

private:
    int m_bMotorola = 0;
    qlonglong m_iStartBit = 0;
    qlonglong m_iBitLength = 0;
    qlonglong m_iMinimum = 0;
    qlonglong m_iMaximum = 0;
    bool m_bMultiplexer = false;
    qlonglong m_iMultiplexValue = 0;
    // Worked out once: the first and last data byte the bits touch (-1: never fits), and for the big-endian
    // order the bit position counted from the most significant bit of data byte 0.
    int m_iFirstByte = -1;
    int m_iLastByte = -1;
    int m_iShift = 0;
    int m_iDigits = 0;
};
