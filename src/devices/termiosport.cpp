// Opens the terminal, applies and checks the line settings, and reads and writes without blocking.
#include "devices/termiosport.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Speed
{
    int iBaudRate;
    speed_t speed;
};

// Rates the system has a constant for. There is none for 14400.
const Speed kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},         {1200, B1200},       {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool speedOf(int iBaudRate, speed_t* pSpeed)
{
    for (const Speed& entry : kSpeeds) {
        if (entry.iBaudRate == iBaudRate) {
            *pSpeed = entry.speed;
            return true;
        }
    }
    return false;
}

// The control flags that carry the line settings; everything else may differ between what was asked and
// what a terminal reports.
constexpr tcflag_t kLineFlags = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;

} // namespace

TermiosPort::~TermiosPort()
{
    close();
}

void TermiosPort::setSystemError(int iErrorNumber)
{
    m_iErrorNumber = iErrorNumber;
    m_strErrorText = QString::fromLocal8Bit(std::strerror(iErrorNumber));
}

bool TermiosPort::open(const QString& strDevice, QIODevice::OpenMode eMode)
{
    close();
    int iAccess = O_RDWR;
    if (eMode == QIODevice::ReadOnly)
        iAccess = O_RDONLY;
    else if (eMode == QIODevice::WriteOnly)
        iAccess = O_WRONLY;
    // Not the controlling terminal: a port must never be able to send the program a hang-up signal.
    const QByteArray baPath = strDevice.toLocal8Bit();
    int iFd = -1;
    do {
        iFd = ::open(baPath.constData(), iAccess | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (iFd < 0 && errno == EINTR);
    if (iFd < 0) {
        setSystemError(errno);
        return false;
    }
    // Nobody else may open the port while we hold it (the system still lets a privileged user in).
    ::ioctl(iFd, TIOCEXCL);
    m_iFd = iFd;
    m_iErrorNumber = 0;
    m_strErrorText.clear();
    return true;
}

bool TermiosPort::isTerminal()
{
    termios attributes;
    if (m_iFd < 0 || ::tcgetattr(m_iFd, &attributes) != 0) {
        setSystemError(m_iFd < 0 ? EBADF : errno);
        return false;
    }
    return true;
}

bool TermiosPort::isSupportedBaudRate(int iBaudRate)
{
    speed_t speed;
    return speedOf(iBaudRate, &speed);
}

bool TermiosPort::applyLineSettings(const LineSettings& line, termios* pTermios, QString* pstrError)
{
    speed_t speed;
    if (!speedOf(line.iBaudRate, &speed)) {
        *pstrError = QStringLiteral("no speed constant for %1 baud").arg(line.iBaudRate);
        return false;
    }
    if (line.eStopBits == StopBitsOneAndHalf) {
        *pstrError = QStringLiteral("1.5 stop bits are not available");
        return false;
    }
    if (line.iDataBits != 7 && line.iDataBits != 8) {
        *pstrError = QStringLiteral("%1 data bits are not available").arg(line.iDataBits);
        return false;
    }
    // Raw mode: bytes pass unchanged in both directions, no echo, no signals, no software flow control.
    pTermios->c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    pTermios->c_oflag &= ~tcflag_t(OPOST);
    pTermios->c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    pTermios->c_cflag &= ~kLineFlags;
    pTermios->c_cflag |= CREAD | CLOCAL | (line.iDataBits == 7 ? CS7 : CS8);
    if (line.eParity != ParityNone)
        pTermios->c_cflag |= PARENB | (line.eParity == ParityOdd ? PARODD : 0);
    if (line.eStopBits == StopBitsTwo)
        pTermios->c_cflag |= CSTOPB;
    if (line.bHardwareFlow)
        pTermios->c_cflag |= CRTSCTS;
    // A read returns at once with what has arrived.
    pTermios->c_cc[VMIN] = 0;
    pTermios->c_cc[VTIME] = 0;
    ::cfsetispeed(pTermios, speed);
    ::cfsetospeed(pTermios, speed);
    return true;
}

bool TermiosPort::configure(const LineSettings& line)
{
    termios wanted;
    if (m_iFd < 0 || ::tcgetattr(m_iFd, &wanted) != 0) {
        setSystemError(m_iFd < 0 ? EBADF : errno);
        return false;
    }
    QString strError;
    if (!applyLineSettings(line, &wanted, &strError)) {
        m_iErrorNumber = EINVAL;
        m_strErrorText = strError;
        return false;
    }
    termios taken;
    if (::tcsetattr(m_iFd, TCSANOW, &wanted) != 0 || ::tcgetattr(m_iFd, &taken) != 0) {
        setSystemError(errno);
        return false;
    }
    QStringList lMissing;
    if (::cfgetospeed(&taken) != ::cfgetospeed(&wanted) || ::cfgetispeed(&taken) != ::cfgetispeed(&wanted))
        lMissing << QStringLiteral("baud rate");
    if ((taken.c_cflag & CSIZE) != (wanted.c_cflag & CSIZE))
        lMissing << QStringLiteral("data bits");
    if ((taken.c_cflag & (PARENB | PARODD)) != (wanted.c_cflag & (PARENB | PARODD)))
        lMissing << QStringLiteral("parity");
    if ((taken.c_cflag & CSTOPB) != (wanted.c_cflag & CSTOPB))
        lMissing << QStringLiteral("stop bits");
    if ((taken.c_cflag & CRTSCTS) != (wanted.c_cflag & CRTSCTS))
        lMissing << QStringLiteral("flow control");
    if (!lMissing.isEmpty()) {
        m_iErrorNumber = EINVAL;
        m_strErrorText = QStringLiteral("the terminal does not take the %1").arg(lMissing.join(QStringLiteral(", ")));
        return false;
    }
    // With hardware flow control DTR and RTS are raised (the system drives RTS from then on); without, both are
    // lowered. Terminals without modem lines (pseudo-terminals) refuse this, which changes nothing for them.
    int iLines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(m_iFd, line.bHardwareFlow ? TIOCMBIS : TIOCMBIC, &iLines);
    return true;
}

template <typename SystemCall>
qint64 TermiosPort::transfer(SystemCall systemCall)
{
    if (m_iFd < 0) {
        setSystemError(EBADF);
        return -1;
    }
    for (;;) {
        const ssize_t iDone = systemCall(m_iFd);
        if (iDone >= 0)
            return iDone;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        setSystemError(errno);
        return -1;
    }
}

qint64 TermiosPort::read(char* pData, qint64 iMaxSize)
{
    return transfer([pData, iMaxSize](int iFd) { return ::read(iFd, pData, size_t(iMaxSize)); });
}

qint64 TermiosPort::write(const char* pData, qint64 iSize)
{
    return transfer([pData, iSize](int iFd) { return ::write(iFd, pData, size_t(iSize)); });
}

void TermiosPort::close()
{
    if (m_iFd < 0)
        return;
    // The descriptor is gone whatever close reports; retrying after EINTR could close someone else's.
    ::close(m_iFd);
    m_iFd = -1;
}
