// A serial port on a POSIX terminal device, opened exclusively in raw, non-blocking mode for the serial
// driver.
#pragma once

#include <QIODevice>
#include <QString>

struct termios;

// A serial port on a POSIX terminal device. The port is opened non-blocking and exclusively and put into raw
// mode, so a read returns at once with what has arrived and a write takes what fits into the driver's buffer.
// Reads never block, so nothing is ever pending when the port is closed or its reader's buffer released.
class TermiosPort
{
public:
    enum Parity { ParityNone, ParityEven, ParityOdd };
    enum StopBits { StopBitsOne, StopBitsOneAndHalf, StopBitsTwo };

    // What a line carries; values a terminal cannot express are refused by applyLineSettings.
    struct LineSettings
    {
        int iBaudRate = 0;  // bits per second
        int iDataBits = 8;  // 7 or 8
        Parity eParity = ParityNone;
        StopBits eStopBits = StopBitsOne;
        bool bHardwareFlow = false;  // RTS/CTS
    };

    TermiosPort() = default;
    ~TermiosPort();
    TermiosPort(const TermiosPort&) = delete;
    TermiosPort& operator=(const TermiosPort&) = delete;

    // Opens an existing device for reading, writing or both (eMode is ReadOnly, WriteOnly or ReadWrite). False
    // with errorNumber()/errorText() set when the system refuses.
    bool open(const QString& strDevice, QIODevice::OpenMode eMode);
    // Whether the open device is a terminal whose settings can be read.
    bool isTerminal();
    // Raw mode with the line settings. A terminal may take tcsetattr and still leave settings out (a
    // pseudo-terminal keeps 8 data bits without parity), so the settings are read back: false with errorText()
    // when anything asked for is not in force.
    bool configure(const LineSettings& line);
    // Non-blocking: the bytes read, 0 when nothing has arrived, -1 on an error (errorNumber()/errorText()).
    qint64 read(char* pData, qint64 iMaxSize);
    // The bytes the port took: fewer than iSize, or 0, when its buffer is full; -1 on an error.
    qint64 write(const char* pData, qint64 iSize);
    void close();

    bool isOpen() const { return m_iFd >= 0; }
    int handle() const { return m_iFd; }
    int errorNumber() const { return m_iErrorNumber; }
    QString errorText() const { return m_strErrorText; }

    // Whether the system has a speed constant for this rate.
    static bool isSupportedBaudRate(int iBaudRate);
    // Writes raw mode and the line settings into *pTermios, leaving its other fields as they are. False with
    // *pstrError when a value has no terminal equivalent (a rate without speed constant, 1.5 stop bits, data
    // bits other than 7 and 8).
    static bool applyLineSettings(const LineSettings& line, termios* pTermios, QString* pstrError);

private:
    void setSystemError(int iErrorNumber);
    // One non-blocking system call on the descriptor, retried after a signal; "would block" counts as 0 bytes.
    template <typename SystemCall>
    qint64 transfer(SystemCall systemCall);

    int m_iFd = -1;
    int m_iErrorNumber = 0;
    QString m_strErrorText;
};
