// What the adapter last reported (GPIO, LEDs, ADC, PWM, CAN, traces), kept free of widgets and scenes so
// that every received status can be parsed and checked on its own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

// One CAN frame of a CAN frame status, split into its fields.
struct TelmCanFrame
{
    quint32 uTimeStamp = 0; // the adapter's 20-bit time stamp in microseconds
    int iLength = 0;        // the data length field as sent (0 to 15)
    quint32 uId = 0;        // bits 0-28
    bool bExtended = false;
    bool bTx = false;
    bool bError = false;
    QString strIdText;      // 8 lower-case hex digits
    QString strData;        // the data digits as received
    QByteArray baFrame;     // identifier (extended flag in bit 31), length byte, data: what the translator reads
    qint64 iTimeMs = 0;     // milliseconds since the epoch
};

// The mirror of what the adapter reports, and the parsing of its status parameters. Kept free of widgets and
// scenes so that every received text can be thrown at it alone.
class TelmCanState
{
public:
    static constexpr int g_iPorts = 6;
    static constexpr int g_iPins = 8;
    static constexpr qsizetype g_iTraceCap = 1024 * 1024; // hex digits
    static constexpr qint64 g_iTsRange = qint64(1) << 20;

    // The number in iDigits hex digits at iPos; missing or bad digits read as 0 (bOk false).
    static quint64 hexField(QStringView text, qsizetype iPos, qsizetype iDigits, bool* pbOk = nullptr);
    // Bytes of the leading even run of hex digits; stops at the first character that is not one.
    static QByteArray hexToBytes(QStringView text);

    static bool isPinInTable(int iPort, int iPin);

    // GPIO statuses of port iPort (telegram without length digits). False when they name no pin of the table.
    bool gpioPinFunction(int iPort, QStringView telegram);
    bool gpioPortState(int iPort, quint8 uLevels);
    bool gpioSinglePinState(int iPort, int iPin, quint8 uLevel);
    void gpioAllPortStates(QStringView levels);
    // Rebuilds the two setting texts from the pin table.
    QString gpioFunctionText() const;
    QString gpioStateText() const;

    quint8 gpioPinByte(int iPort, int iPin) const;
    quint8 gpioPortLevels(int iPort) const;

    // LED bit iLed; false (nothing changed) for a number above 7.
    bool ledSingle(int iLed, bool bOn);

    // Trace parts, numbered from 0 or 1; TraceComplete with the whole hex in strComplete when the last one arrived.
    enum TraceResult { TraceCollecting, TraceComplete, TraceDropped };
    TraceResult tracePart(int iPart, int iLast, QStringView hex, QString& strComplete);
    void traceReset();

    // CAN time base: from a time-base status, or reset so the next frame sets it.
    void canSetTimeBase(qint64 iReceivedUs, qint64 iAdapterUs);
    void canResetTimeBase();
    // Parses a CAN frame status (telegram without length digits) received at iReceivedUs. False when short.
    bool canFrame(QStringView telegram, qint64 iReceivedUs, TelmCanFrame& frame);

    std::array<std::array<quint8, g_iPins>, g_iPorts> m_aGpio{};
    quint8 m_uLeds = 0;
    std::array<quint16, 8> m_aAdcRaw{};
    quint32 m_uPwmFrequency = 0;
    quint8 m_uPwmValue = 0;
    quint16 m_uCanBaudRate = 0;
    bool m_bCanTxMode = true;
    bool m_bCanRxMode = true;
    bool m_bCanTimeBaseSet = false;
    qint64 m_iCanTimeBase = 0;      // microseconds since the epoch at adapter time 0
    qint64 m_iCanTimeReference = 0; // adapter time of the last time-base status
    QString m_strTrace;
    int m_iTraceNextPart = -1; // the part that continues the trace being collected; -1: no trace is
};
