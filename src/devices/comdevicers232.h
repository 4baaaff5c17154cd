// The serial-port driver: a serial line read without blocking by the base's read loop.
#pragma once

#include "devices/comdevice.h"
#include "devices/termiosport.h"

#include <functional>

// A serial port as a link. The port is read without blocking: the base's read loop polls it, 10 ms apart until
// the first bytes arrive, then 0 ms after a step that brought data and up to 5 ms while the line is silent.
// Writes take what the port's buffer holds; the base offers the rest again. "RS232_setBaudRate=" re-opens an
// open port at another rate.
class ComDeviceRs232 : public ComDevice
{
    Q_OBJECT

public:
    ComDeviceRs232(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~ComDeviceRs232() override;

    void readSettings() override;
    bool open(QIODevice::OpenMode eOpenMode) override;
    void close() override;
    void read() override;
    void handOverTakenIn() override;
    qint64 write(const QByteArray& baData, const QString& strMetadata) override;

    // One read of the port: the bytes read, 0 when nothing has arrived or the read failed (logged).
    qint64 readData(char* pData, qint64 iMaxSize);
    // One write to the port: the bytes it took (0 when its buffer is full), -1 when the write failed (logged).
    qint64 writeData(const char* pData, qint64 iSize);

    // The codes of the settings texts (exact, case-sensitive); 0 for any text not in the table.
    static int baudRateCode(const QString& strText);
    static int dataBitsCode(const QString& strText);
    static int parityCode(const QString& strText);
    static int stopBitsCode(const QString& strText);
    static int handshakeCode(const QString& strText);
    // The rate of a baud-rate code (1 to 15); 0 for code 0 and unknown codes.
    static int baudRateOfCode(int eBaudRate);

public Q_SLOTS:
    void slotOpen(const QString& strKey) override;
    void slotClose() override;
    void slotStartDevice() override;
    void slotStopDevice() override;
    void slotStartSimulation() override;
    void slotStopSimulation() override;
    void slotStartRead(int iDelayMs) override;
    void slotStartRead() override;
    void slotCommand(const Message& mMsg) override;

public:
    int m_eBaudRate = 0;   // 0 not supported, 1..15 the rates 110 .. 921600
    int m_eDataBits = 0;   // 0 not supported, 1 seven, 2 eight
    int m_eParity = 0;     // 0 not supported, 1 even, 2 odd, 3 none
    int m_eStopBits = 0;   // 0 not supported, 1 one, 2 one and a half, 3 two
    int m_eHandshake = 0;  // 0 none, 1 hardware (RTS/CTS), 2 software (refused)
    TermiosPort m_port;
    // Where the port was opened for; what write() may do with it.
    QIODevice::OpenMode m_eOpenedMode = QIODevice::NotOpen;

private:
    bool lineSettings(TermiosPort::LineSettings* pLine, QString* pstrWhy) const;
    void refuseOpen(const QString& strText);
    // Reads what the port has received and nobody has read (at most kRestLimit), and counts it in a drop line:
    // closing the port throws it away.
    void dropUnreadInput();
    // Reads what waits in the port's input queue, at most kRestLimit, and hands it on piece by piece to fnTake. The
    // read loop's wait is cancelled by then, so the port is read directly; it never blocks. Returns the bytes read,
    // -1 when a read failed.
    qint64 readPortRest(const std::function<void(const QByteArray&)>& fnTake);

    // A failing read is logged when it starts failing, not at every poll while it goes on failing.
    int m_iLastReadError = 0;
};
