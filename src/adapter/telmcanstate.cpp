// Parses the adapter's status parameters into the mirror: the pin table, traces joined up to a cap, and
// CAN time stamps unwrapped against the time of reception.
#include "adapter/telmcanstate.h"

#include <QDebug>

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString hex2(int iValue)
{
    return QStringLiteral("%1").arg(iValue & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace

quint64 TelmCanState::hexField(QStringView text, qsizetype iPos, qsizetype iDigits, bool* pbOk)
{
    if (pbOk)
        *pbOk = false;
    if (iPos < 0 || iDigits <= 0 || iPos >= text.size())
        return 0;
    const QStringView field = text.mid(iPos, iDigits);
    quint64 uValue = 0;
    for (const QChar c : field) {
        const int iDigit = hexDigit(c);
        if (iDigit < 0)
            return 0;
        uValue = (uValue << 4) | quint64(iDigit);
    }
    if (pbOk)
        *pbOk = true;
    return uValue;
}

QByteArray TelmCanState::hexToBytes(QStringView text)
{
    QByteArray ba;
    ba.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int iHigh = hexDigit(text[i]);
        const int iLow = hexDigit(text[i + 1]);
        if (iHigh < 0 || iLow < 0)
            break;
        ba.append(char(iHigh * 16 + iLow));
    }
    return ba;
}

bool TelmCanState::isPinInTable(int iPort, int iPin)
{
    return iPort >= 1 && iPort <= g_iPorts && iPin >= 0 && iPin < g_iPins;
}

// The function byte keeps its low 4 bits: the pin byte has room for no more beside the level and the mark.
bool TelmCanState::gpioPinFunction(int iPort, QStringView telegram)
{
    if (!isPinInTable(iPort, 0))
        return false;
    if (telegram.size() == 12) {
        const int iPin = int(hexField(telegram, 8, 2));
        if (!isPinInTable(iPort, iPin))
            return false;
        m_aGpio[iPort - 1][iPin] = quint8(((hexField(telegram, 10, 2) & 0x0F) << 1) | 32);
        return true;
    }
    if (telegram.size() == 24) {
        for (int i = 0; i < g_iPins; ++i) {
            bool bOk = false;
            const quint64 uFunction = hexField(telegram, 8 + 2 * i, 2, &bOk);
            m_aGpio[iPort - 1][7 - i] = quint8((bOk ? (uFunction & 0x0F) << 1 : 0) | 32);
        }
        return true;
    }
    return false;
}

bool TelmCanState::gpioPortState(int iPort, quint8 uLevels)
{
    if (!isPinInTable(iPort, 0))
        return false;
    for (int iPin = 0; iPin < g_iPins; ++iPin) {
        quint8& uByte = m_aGpio[iPort - 1][iPin];
        uByte = quint8((uByte & 0x1E) | 32 | ((uLevels >> iPin) & 1));
    }
    return true;
}

bool TelmCanState::gpioSinglePinState(int iPort, int iPin, quint8 uLevel)
{
    if (!isPinInTable(iPort, iPin))
        return false;
    quint8& uByte = m_aGpio[iPort - 1][iPin];
    uByte = quint8((uByte & 0x1E) | 32 | (uLevel != 0 ? 1 : 0));
    return true;
}

void TelmCanState::gpioAllPortStates(QStringView levels)
{
    for (int iPort = 1; iPort <= g_iPorts; ++iPort)
        gpioPortState(iPort, quint8(hexField(levels, 2 * (iPort - 1), 2)));
}

QString TelmCanState::gpioFunctionText() const
{
    QString strText;
    strText.reserve(g_iPorts * g_iPins * 6);
    for (int iPort = 1; iPort <= g_iPorts; ++iPort) {
        for (int iPin = 0; iPin < g_iPins; ++iPin)
            strText += hex2(iPort) + hex2(iPin) + hex2((m_aGpio[iPort - 1][iPin] >> 1) & 0x0F);
    }
    return strText;
}

QString TelmCanState::gpioStateText() const
{
    QString strText;
    for (int iPort = 1; iPort <= g_iPorts; ++iPort)
        strText += hex2(iPort) + hex2(gpioPortLevels(iPort));
    return strText;
}

quint8 TelmCanState::gpioPinByte(int iPort, int iPin) const
{
    return isPinInTable(iPort, iPin) ? m_aGpio[iPort - 1][iPin] : 0;
}

quint8 TelmCanState::gpioPortLevels(int iPort) const
{
    if (!isPinInTable(iPort, 0))
        return 0;
    quint8 uLevels = 0;
    for (int iPin = 0; iPin < g_iPins; ++iPin)
        uLevels |= quint8((m_aGpio[iPort - 1][iPin] & 1) << iPin);
    return uLevels;
}

bool TelmCanState::ledSingle(int iLed, bool bOn)
{
    if (iLed < 0 || iLed > 7)
        return false;
    if (bOn)
        m_uLeds = quint8(m_uLeds | (1 << iLed));
    else
        m_uLeds = quint8(m_uLeds & ~(1 << iLed));
    return true;
}

// The adapter numbers the parts of a trace from 0 or from 1; the trace is complete when the part number equals the
// last part number. Each part must follow the one before it, counted from the first part seen: a part that does
// not cannot be joined (the trace is dropped), and a part 0 or 1 out of turn begins a new trace. Without a cap a
// peer that never sends the last part would grow the buffer without end.
TelmCanState::TraceResult TelmCanState::tracePart(int iPart, int iLast, QStringView hex, QString& strComplete)
{
    const bool bInTurn = m_iTraceNextPart >= 0 && iPart == m_iTraceNextPart;
    if (!bInTurn) {
        traceReset();
        if (iPart != 0 && iPart != 1)
            return TraceDropped;
    }
    if (m_strTrace.size() + hex.size() > g_iTraceCap) {
        traceReset();
        return TraceDropped;
    }
    m_strTrace += hex;
    m_iTraceNextPart = iPart + 1;
    if (quint8(iPart) != quint8(iLast))
        return TraceCollecting;
    strComplete = m_strTrace;
    traceReset();
    return TraceComplete;
}

void TelmCanState::traceReset()
{
    m_strTrace.clear();
    m_iTraceNextPart = -1;
}

void TelmCanState::canSetTimeBase(qint64 iReceivedUs, qint64 iAdapterUs)
{
    m_iCanTimeBase = iReceivedUs - iAdapterUs;
    m_iCanTimeReference = iAdapterUs;
    m_bCanTimeBaseSet = true;
}

void TelmCanState::canResetTimeBase()
{
    m_iCanTimeBase = 0;
    m_iCanTimeReference = 0;
    m_bCanTimeBaseSet = false;
}

// The 20-bit time stamp wraps every 1.05 s, so it only tells the time modulo 2^20 us: the frame's adapter time
// is the value of that residue nearest to the adapter time the reception suggests.
bool TelmCanState::canFrame(QStringView telegram, qint64 iReceivedUs, TelmCanFrame& frame)
{
    if (telegram.size() < 22)
        return false;
    const quint32 uWord = quint32(hexField(telegram, 8, 6));
    const quint32 uIdWord = quint32(hexField(telegram, 14, 8));
    frame.uTimeStamp = uWord & 0xFFFFF;
    frame.iLength = int((uWord >> 20) & 0x0F);
    frame.uId = uIdWord & 0x1FFFFFFF;
    frame.bExtended = (uIdWord >> 29) & 1;
    frame.bTx = (uIdWord >> 30) & 1;
    frame.bError = (uIdWord >> 31) & 1;
    frame.strIdText = QStringLiteral("%1").arg(frame.uId, 8, 16, QLatin1Char('0'));
    frame.strData = telegram.mid(22).toString();

    if (!m_bCanTimeBaseSet) {
        m_iCanTimeBase = iReceivedUs - qint64(frame.uTimeStamp);
        m_iCanTimeReference = 0;
        m_bCanTimeBaseSet = true;
    }
    const qint64 iExpected = iReceivedUs - m_iCanTimeBase;
    qint64 iDelta = (qint64(frame.uTimeStamp) - iExpected) % g_iTsRange;
    if (iDelta < 0)
        iDelta += g_iTsRange;
    if (iDelta >= g_iTsRange / 2)
        iDelta -= g_iTsRange;
    const qint64 iTimeUs = m_iCanTimeBase + iExpected + iDelta;
    frame.iTimeMs = iTimeUs >= 0 ? iTimeUs / 1000 : -((-iTimeUs + 999) / 1000);

    if (!frame.bError) {
        const QByteArray baData = hexToBytes(frame.strData).left(255);
        frame.baFrame.resize(5);
        const quint32 uRaw = frame.uId | (frame.bExtended ? 0x80000000u : 0u);
        frame.baFrame[0] = char(uRaw >> 24);
        frame.baFrame[1] = char(uRaw >> 16);
        frame.baFrame[2] = char(uRaw >> 8);
        frame.baFrame[3] = char(uRaw);
        frame.baFrame[4] = char(baData.size());
        frame.baFrame += baData;
    }
    return true;
}
