// Turns the stored line settings into a port configuration, opens the port, polls it with a back-off while
// the line is silent, and re-opens it at another rate on command.
#include "devices/comdevicers232.h"

#include "app/settings.h"

#include <QDateTime>
#include <QDebug>

#include <initializer_list>
#include <iterator>
#include <utility>

namespace {

// One read step takes at most this much; the next step follows at once while data flows.
constexpr qint64 kReadChunk = 256;
constexpr int kMaxIdleIntervalMs = 5;
// Until the first bytes arrive the port is polled this far apart.
constexpr int kFirstReadIntervalMs = 10;
// At a stop the port's input queue is read at most this far: what a terminal's queue holds (the kernel keeps up
// to 64 KiB for it), so a peer that never pauses cannot keep the stop going.
constexpr qint64 kRestLimit = 64 * 1024;

// What one read of the port brought, as a message of the port's.
Message receivedChunk(const QByteArray& baData)
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), baData, QString());
}

// Index = baud-rate code. 110 and 14400 have a code but no settings text.
constexpr int kBaudRates[] = {0,     110,   300,   600,    1200,   2400,   4800,   9600,
                              14400, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

int codeOf(const QString& strText, std::initializer_list<std::pair<const char*, int>> table)
{
    for (const auto& entry : table) {
        if (strText == QLatin1String(entry.first))
            return entry.second;
    }
    return 0;
}

} // namespace

ComDeviceRs232::ComDeviceRs232(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : ComDevice(pThread, strSettingsFile, strKey)
{
    readSettings();
    m_iReadInterval = kFirstReadIntervalMs;
    m_iWriteTimer = 1;
}

ComDeviceRs232::~ComDeviceRs232()
{
    // A thread that ends without closing its device must not leave the port held.
    close();
}

int ComDeviceRs232::baudRateCode(const QString& strText)
{
    // No text selects 110 or 14400: a stored value of either is refused like any unknown rate.
    for (int i = 2; i < int(std::size(kBaudRates)); ++i) {
        if (i != 8 && strText == QString::number(kBaudRates[i]))
            return i;
    }
    return 0;
}

int ComDeviceRs232::dataBitsCode(const QString& strText)
{
    return codeOf(strText, {{"7", 1}, {"8", 2}});
}

int ComDeviceRs232::parityCode(const QString& strText)
{
    return codeOf(strText, {{"Even", 1}, {"Odd", 2}, {"None", 3}});
}

int ComDeviceRs232::stopBitsCode(const QString& strText)
{
    return codeOf(strText, {{"1", 1}, {"2", 3}});
}

int ComDeviceRs232::handshakeCode(const QString& strText)
{
    return codeOf(strText, {{"None", 0}, {"Hardware", 1}, {"Software", 2}});
}

int ComDeviceRs232::baudRateOfCode(int eBaudRate)
{
    return eBaudRate > 0 && eBaudRate < int(std::size(kBaudRates)) ? kBaudRates[eBaudRate] : 0;
}

void ComDeviceRs232::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    m_eBaudRate = baudRateCode(settings.value(QStringLiteral("BaudRate")).toString());
    m_eDataBits = dataBitsCode(settings.value(QStringLiteral("DataBits")).toString());
    m_eParity = parityCode(settings.value(QStringLiteral("Parity")).toString());
    m_eStopBits = stopBitsCode(settings.value(QStringLiteral("StopBits")).toString());
    m_eHandshake = handshakeCode(settings.value(QStringLiteral("Handshake")).toString());
    settings.endGroup();
}

// Logged, and kept as the device's error text so that the box about the failed open says why.
void ComDeviceRs232::refuseOpen(const QString& strText)
{
    qDebug().noquote() << QStringLiteral("ComDeviceRs232::open: ") + strText;
    m_strError = strText;
    m_port.close();
}

// The line settings of the codes; false, with the reason, for a code the port cannot be opened with.
bool ComDeviceRs232::lineSettings(TermiosPort::LineSettings* pLine, QString* pstrWhy) const
{
    pLine->iBaudRate = baudRateOfCode(m_eBaudRate);
    if (!TermiosPort::isSupportedBaudRate(pLine->iBaudRate)) {
        *pstrWhy = QStringLiteral("not supported baud rate");
        return false;
    }
    if (m_eParity < 1 || m_eParity > 3) {
        *pstrWhy = QStringLiteral("not supported parity");
        return false;
    }
    pLine->eParity = m_eParity == 1 ? TermiosPort::ParityEven
                                    : (m_eParity == 2 ? TermiosPort::ParityOdd : TermiosPort::ParityNone);
    // One and a half stop bits (code 2) have no terminal equivalent.
    if (m_eStopBits != 1 && m_eStopBits != 3) {
        *pstrWhy = QStringLiteral("not supported stop bits");
        return false;
    }
    pLine->eStopBits = m_eStopBits == 1 ? TermiosPort::StopBitsOne : TermiosPort::StopBitsTwo;
    if (m_eDataBits != 1 && m_eDataBits != 2) {
        *pstrWhy = QStringLiteral("not supported data bits");
        return false;
    }
    pLine->iDataBits = m_eDataBits == 1 ? 7 : 8;
    if (m_eHandshake == 2) {
        *pstrWhy = QStringLiteral("not supported RTS (request-to-send) flow control");
        return false;
    }
    pLine->bHardwareFlow = m_eHandshake == 1;
    return true;
}

bool ComDeviceRs232::open(QIODevice::OpenMode eOpenMode)
{
    m_strError.clear();
    if (m_bIsOpen || m_port.isOpen()) {
        qDebug().noquote() << QStringLiteral("ComDeviceRs232::open: device %1 is all ready opened").arg(m_strDevice);
        m_strError = QStringLiteral("device %1 is all ready opened").arg(m_strDevice);
        return false;
    }
    if (m_strDevice.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ComDeviceRs232::open: m_strDevice is empty");
        m_strError = QStringLiteral("no port named");
        return false;
    }
    qDebug().noquote() << QStringLiteral("ComDeviceRs232::open: eOpenMode =") << int(eOpenMode);
    if (eOpenMode != QIODevice::ReadOnly && eOpenMode != QIODevice::WriteOnly && eOpenMode != QIODevice::ReadWrite) {
        qDebug().noquote() << QStringLiteral("ComDeviceRs232::open: not supported open mode");
        m_strError = QStringLiteral("not supported open mode");
        return false;
    }
    if (!m_port.open(m_strDevice, eOpenMode)) {
        qDebug().noquote() << QStringLiteral("ComDeviceRs232::open: unable to open comport ErrorNumber: %1 (%2)")
                                  .arg(m_port.errorNumber())
                                  .arg(m_port.errorText());
        m_strError = QStringLiteral("unable to open %1: %2").arg(m_strDevice, m_port.errorText());
        return false;
    }
    if (!m_port.isTerminal()) {
        refuseOpen(QStringLiteral("unable to get comport cfg settings (%1)").arg(m_port.errorText()));
        return false;
    }
    TermiosPort::LineSettings line;
    QString strWhy;
    if (!lineSettings(&line, &strWhy)) {
        refuseOpen(strWhy);
        return false;
    }
    if (!m_port.configure(line)) {
        refuseOpen(QStringLiteral("unable to set comport cfg settings (%1)").arg(m_port.errorText()));
        return false;
    }
    qDebug().noquote() << QStringLiteral("ComDeviceRs232::open: m_fdDevice=%1").arg(m_port.handle());
    m_eOpenedMode = eOpenMode;
    m_iLastReadError = 0;
    return true;
}

void ComDeviceRs232::close()
{
    dropUnreadInput();
    m_port.close();
    m_eOpenedMode = QIODevice::NotOpen;
    m_bIsOpen = false;
}

void ComDeviceRs232::read()
{
    // While the receiver is behind, the bytes stay with the port (and its flow control, where configured).
    if (!mayReadStream()) {
        if (m_iReadInterval < kMaxIdleIntervalMs)
            ++m_iReadInterval;
        return;
    }
    QByteArray baData(kReadChunk, Qt::Uninitialized);
    const qint64 iRead = readData(baData.data(), kReadChunk);
    if (iRead > 0) {
        baData.resize(qsizetype(iRead));
        deliverReceived(receivedChunk(baData));
        m_iReadInterval = 0;
    } else if (m_iReadInterval < kMaxIdleIntervalMs) {
        ++m_iReadInterval;
    }
}

// The bytes that wait in the port's input queue when the device stops have reached the port (a receiver that
// held the device kept them there): they are taken in now, at most kRestLimit, so that a quit or a disconnect
// loses nothing the port had received.
void ComDeviceRs232::handOverTakenIn()
{
    if (readPortRest([this](const QByteArray& baData) { deliverReceived(receivedChunk(baData)); }) < 0) {
        qWarning().noquote() << QStringLiteral("ComDeviceRs232::handOverTakenIn: %1: reading the port at the stop "
                                               "failed, errno = %2 (%3): what waits in it is not taken in")
                                    .arg(m_strDevice)
                                    .arg(m_port.errorNumber())
                                    .arg(m_port.errorText());
    }
}

qint64 ComDeviceRs232::readPortRest(const std::function<void(const QByteArray&)>& fnTake)
{
    if (!m_port.isOpen() || !(m_eOpenedMode & QIODevice::ReadOnly))
        return 0;
    qint64 iTaken = 0;
    while (iTaken < kRestLimit) {
        QByteArray baData(qMin(kRestLimit - iTaken, 16 * kReadChunk), Qt::Uninitialized);
        const qint64 iRead = m_port.read(baData.data(), baData.size());
        if (iRead < 0)
            return -1;
        if (iRead == 0)
            break;
        baData.resize(qsizetype(iRead));
        fnTake(baData);
        iTaken += iRead;
    }
    return iTaken;
}

// A quit's bound may cut the stop's hand-over while the port still holds what the peer wrote: those bytes have
// reached the port, and go with its close unseen unless they are counted here.
void ComDeviceRs232::dropUnreadInput()
{
    qint64 iDropped = 0;
    readPortRest([&iDropped](const QByteArray& baData) { iDropped += baData.size(); });
    if (iDropped > 0) {
        qWarning().noquote() << QStringLiteral("ComDeviceRs232::close: %1: %2 byte(s) the port had received and were "
                                               "not read, dropped: the device closed")
                                    .arg(m_strKey)
                                    .arg(iDropped);
    }
}

qint64 ComDeviceRs232::readData(char* pData, qint64 iMaxSize)
{
    if (!m_port.isOpen() || !(m_eOpenedMode & QIODevice::ReadOnly))
        return 0;
    // The step waits for the port through m_hPendingRead, so that a stop from another thread (cancelRead) ends
    // it without reading; the port never blocks, so the wait only looks.
    if (m_hPendingRead.waitReadable(m_port.handle(), 0) != PendingRead::Readable)
        return 0;
    const qint64 iRead = m_port.read(pData, iMaxSize);
    if (iRead >= 0) {
        m_iLastReadError = 0;
        return iRead;
    }
    if (m_port.errorNumber() != m_iLastReadError) {
        qWarning().noquote() << QStringLiteral("ComDeviceRs232::readData: error on reading from %1, errno = %2 (%3)")
                                    .arg(m_strDevice)
                                    .arg(m_port.errorNumber())
                                    .arg(m_port.errorText());
        m_iLastReadError = m_port.errorNumber();
    }
    return 0;
}

qint64 ComDeviceRs232::write(const QByteArray& baData, const QString& strMetadata)
{
    Q_UNUSED(strMetadata);
    if (baData.isEmpty())
        return 0;
    return writeData(baData.constData(), baData.size());
}

qint64 ComDeviceRs232::writeData(const char* pData, qint64 iSize)
{
    if (!m_port.isOpen() || !(m_eOpenedMode & QIODevice::WriteOnly)) {
        qWarning().noquote() << QStringLiteral("ComDeviceRs232::writeData: %1 is not open for writing").arg(m_strDevice);
        return -1;
    }
    const qint64 iWritten = m_port.write(pData, iSize);
    if (iWritten < 0) {
        qWarning().noquote() << QStringLiteral("ComDeviceRs232::writeData: error on writing to %1, errno = %2 (%3)")
                                    .arg(m_strDevice)
                                    .arg(m_port.errorNumber())
                                    .arg(m_port.errorText());
    }
    return iWritten;
}

void ComDeviceRs232::slotOpen(const QString& strKey)
{
    // A second open of an open port is refused, but the port stays open and so does the flag.
    m_bIsOpen = openDevice(strKey) || m_port.isOpen();
    completeRequest();
}

void ComDeviceRs232::slotClose()
{
    close();
    completeRequest();
}

void ComDeviceRs232::slotStartDevice()
{
    ComDevice::slotStartRead(1);
}

void ComDeviceRs232::slotStopDevice()
{
    requestStop();
}

void ComDeviceRs232::slotStartSimulation()
{
}

void ComDeviceRs232::slotStopSimulation()
{
}

void ComDeviceRs232::slotStartRead(int iDelayMs)
{
    Q_UNUSED(iDelayMs);
    ComDevice::slotStartRead(0);
}

void ComDeviceRs232::slotStartRead()
{
    ComDevice::slotStartRead(0);
}

// Only "RS232_setBaudRate=": "open", "close" and "reopen" do nothing on this driver.
void ComDeviceRs232::slotCommand(const Message& mMsg)
{
    const QString strRate = mMsg.findParameter(QStringLiteral(","), QStringLiteral("RS232_setBaudRate=.*"),
                                               QStringLiteral("RS232_setBaudRate="));
    if (strRate.isEmpty())
        return;
    const int eBaudRate = baudRateCode(strRate);
    if (eBaudRate == 0) {
        // Re-opening at a rate the port cannot take would leave it closed.
        qWarning().noquote() << QStringLiteral("ComDeviceRs232::slotCommand: not supported baud rate %1, %2 keeps "
                                               "its rate")
                                    .arg(strRate, m_strDevice);
        return;
    }
    m_eBaudRate = eBaudRate;
    if (!m_bIsOpen)
        return;
    const QIODevice::OpenMode eOpenMode = m_eOpenMode;
    close();
    m_bIsOpen = open(eOpenMode);
}
