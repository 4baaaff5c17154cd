// Opens the bus with its bit rates, turns received frames into messages and messages into frames, and sends
// the queue one frame at a time.
#include "devices/comdevicecan.h"

#include "app/settings.h"
#include "app/threadsanitizer.h"
#include "devices/canframemark.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QDateTime>
#include <QDebug>
#include <QTimer>

namespace {

// The starting read interval only: read() drops to 0 after a delivered frame and raises the
// interval again only while it is below kMaxIdleIntervalMs, so 10 stays in force until the first
// frame arrives.
constexpr int kFirstReadIntervalMs = 10;
// After a frame, each empty read step adds one millisecond up to this bound, e.g. 0, 1, 2, 3, 4,
// 5, then 5 for good.
constexpr int kMaxIdleIntervalMs = 5;
// Caps the frames one slotSendMessages call writes, so the driver thread gets back to its event
// loop; what is left waits for the write timer.
constexpr int kMaxWritesPerDrain = 32;
// Four big-endian identifier bytes, then one byte with the payload length; frameBytes builds this
// and write() parses it.
constexpr qsizetype kHeaderSize = 5;  // identifier and length byte
// Identifiers at or above this are sent in extended format, below it in standard format: 0x7FF
// goes out standard, 0x800 extended.
constexpr quint32 kFirstExtendedId = 0x800;
// The 29 bits an extended identifier can hold.
constexpr quint32 kIdMask = 0x1FFFFFFF;

// "CanRemoteRequestFrame" and "CanErrorFrame" as upper-case hexadecimal.
const char kRemoteRequestText[] = "43616E52656D6F7465526571756573744672616D65";
// The payload of the message for an error frame; the frame's error names travel in its metadata.
const char kErrorText[] = "43616E4572726F724672616D65";

// Pairs each error flag with its name, in the order errorNames lists them.
const struct
{
    QCanBusFrame::FrameError eError;
    const char* pName;
} kErrorNames[] = {
    {QCanBusFrame::TransmissionTimeoutError, "TransmissionTimeoutError"},
    {QCanBusFrame::LostArbitrationError, "LostArbitrationError"},
    {QCanBusFrame::ControllerError, "ControllerError"},
    {QCanBusFrame::ProtocolViolationError, "ProtocolViolationError"},
    {QCanBusFrame::TransceiverError, "TransceiverError"},
    {QCanBusFrame::MissingAcknowledgmentError, "MissingAcknowledgmentError"},
    {QCanBusFrame::BusOffError, "BusOffError"},
    {QCanBusFrame::BusError, "BusError"},
    {QCanBusFrame::ControllerRestartError, "ControllerRestartError"},
    {QCanBusFrame::UnknownError, "UnknownError"},
};

// Joins the names of the set flags with ", ", e.g. BusOffError and BusError give "BusOffError,
// BusError"; no flags give an empty string.
QString errorNames(QCanBusFrame::FrameErrors eErrors)
{
    QStringList lNames;
    for (const auto& entry : kErrorNames) {
        if (eErrors & entry.eError)
            lNames.append(QLatin1String(entry.pName));
    }
    // AnyError is a mask, so for any error set within it the list ends with "AnyError" after the
    // single names.
    if (eErrors & QCanBusFrame::AnyError)
        lNames.append(QStringLiteral("AnyError"));
    return lNames.join(QStringLiteral(", "));
}

// Example: identifier 0x123 with payload AB CD gives 00 00 01 23 02 AB CD; extended identifiers
// lose nothing, since the mask keeps all 29 bits.
QByteArray frameBytes(const QCanBusFrame& frame)
{
    const quint32 uId = frame.frameId() & kIdMask;
    const QByteArray baPayload = frame.payload();
    QByteArray baData;
    baData.reserve(kHeaderSize + baPayload.size());
    baData.append(char(uId >> 24));
    baData.append(char(uId >> 16));
    baData.append(char(uId >> 8));
    baData.append(char(uId));
    baData.append(char(baPayload.size()));
    baData.append(baPayload);
    return baData;
}

QString hex(const QByteArray& baData)
{
    return QString::fromLatin1(baData.toHex().toUpper());
}

} // namespace

// m_iWriteTimer is the delay in milliseconds before the write timer offers the queue again.
ComDeviceCan::ComDeviceCan(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : ComDevice(pThread, strSettingsFile, strKey)
{
    readSettings();
    // Slow polling until the first frame arrives; then the usual back-off.
    m_iReadInterval = kFirstReadIntervalMs;
    m_iWriteTimer = 1;
}

ComDeviceCan::~ComDeviceCan()
{
    close();
}

// BaudRate is read as text and converted, so a value that is not a number gives 0; DataBaudrate
// gives 0 when absent.
void ComDeviceCan::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    m_uBaudRate = settings.value(QStringLiteral("BaudRate")).toString().toUInt();
    m_bLoopback = settings.value(QStringLiteral("Loopback"), false).toBool();
    m_bCanFd = settings.value(QStringLiteral("CanFD"), false).toBool();
    m_uDataBaudRate = settings.value(QStringLiteral("DataBaudrate"), 0).toUInt();
    settings.endGroup();
}

// Does not set m_bIsOpen itself. m_strDevice must split on '/' into exactly three parts: the
// second names the bus plugin and the third its interface, e.g. "x/socketcan/can0"; the first is
// not used here.
bool ComDeviceCan::open(QIODevice::OpenMode eOpenMode)
{
    if (m_bIsOpen || m_pDevice) {
        qDebug().noquote() << QStringLiteral("ComDeviceCan::open: device %1 is all ready opened").arg(m_strDevice);
        return false;
    }
    if (m_strDevice.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ComDeviceCan::open: m_strDevice is empty");
        return false;
    }
    qDebug() << "ComDeviceCan::open: eOpenMode =" << eOpenMode;
    const QStringList lDevice = m_strDevice.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    qDebug() << "ComDeviceCan::open: lDevice =" << lDevice;
    // A wrong part count fails without touching m_strError.
    if (lDevice.size() != 3)
        return false;

    QString strError;
    m_pDevice = QCanBus::instance()->createDevice(lDevice.at(1), lDevice.at(2), &strError);
    // An error text counts as failure even when a device came back; close() deletes that device
    // again.
    if (!m_pDevice || !strError.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ComDeviceCan::open: !m_pDevice || !strError.isEmpty()");
        if (!strError.isEmpty())
            m_strError = strError;
        close();
        return false;
    }
    qDebug().noquote() << QStringLiteral("m_pDevice->setConfigurationParameter(QCanBusDevice::BitRateKey, m_uBaudRate)");
    // These are set before connectDevice, so they take effect when the device connects.
    m_pDevice->setConfigurationParameter(QCanBusDevice::BitRateKey, QVariant(m_uBaudRate));
    qDebug().noquote() << QStringLiteral("m_pDevice->setConfigurationParameter(QCanBusDevice::ReceiveOwnKey, "
                                         "m_bLoopback) (LoopbackKey has no effect)");
    m_pDevice->setConfigurationParameter(QCanBusDevice::ReceiveOwnKey, QVariant(m_bLoopback));
    qDebug().noquote() << QStringLiteral("m_pDevice->setConfigurationParameter(QCanBusDevice::CanFdKey, m_bCanFd)");
    m_pDevice->setConfigurationParameter(QCanBusDevice::CanFdKey, QVariant(m_bCanFd));
    qDebug().noquote() << QStringLiteral("m_pDevice->setConfigurationParameter(QCanBusDevice::DataBitRateKey, "
                                         "m_uDataBaudRate)");
    m_pDevice->setConfigurationParameter(QCanBusDevice::DataBitRateKey, QVariant(m_uDataBaudRate));
    qDebug() << "ComDeviceCan::open: configuration keys:" << m_pDevice->configurationKeys();

    // The device's error text is copied before close() deletes the device it comes from.
    if (!m_pDevice->connectDevice()) {
        m_strError = m_pDevice->errorString();
        qWarning().noquote() << QStringLiteral("ComDeviceCan::open: cannot connect %1: %2").arg(m_strDevice, m_strError);
        close();
        return false;
    }
    return true;
}

// With no device it only resets the flags, so it can run more than once; clearing m_bWriteRefused
// lets the next session log its first refusal again.
void ComDeviceCan::close()
{
    if (m_pDevice) {
        m_pDevice->disconnectDevice();
        delete m_pDevice;
        m_pDevice = nullptr;
    }
    m_bIsOpen = false;
    m_bWriteRefused = false;
}

// False for an invalid frame or an unknown type, leaving *pMsg as it was. Remote-request and error
// frames carry fixed text instead of the frame's bytes.
bool ComDeviceCan::messageFromFrame(const QCanBusFrame& frame, Message* pMsg)
{
    if (!frame.isValid())
        return false;
    switch (frame.frameType()) {
    // Extended 0x100 gets the marker, standard 0x100 none, extended 0x12345 none, since its value
    // alone shows it is extended.
    case QCanBusFrame::DataFrame:
        // Ids from 0x800 on are extended by their bytes alone; below, only the marker tells.
        *pMsg = Message(QString(), QString(), QDateTime::currentDateTime(), frameBytes(frame),
                        frame.hasExtendedFrameFormat() && frame.frameId() < 0x800
                            ? QString::fromLatin1(kCanExtendedFrameMetadata)
                            : QString());
        return true;
    case QCanBusFrame::RemoteRequestFrame:
        *pMsg = Message(QString(), QString(), QDateTime::currentDateTime(), QString::fromLatin1(kRemoteRequestText),
                        QString());
        return true;
    case QCanBusFrame::ErrorFrame:
        *pMsg = Message(QString(), QString(), QDateTime::currentDateTime(), QString::fromLatin1(kErrorText),
                        errorNames(frame.error()));
        return true;
    default:
        qDebug().noquote() << QStringLiteral("ComDeviceCan::read: CAN frame is unknown");
        return false;
    }
}

// Takes every frame the bus device holds in one step; frames that messageFromFrame rejects are
// read and discarded.
void ComDeviceCan::read()
{
    if (!m_pDevice)
        return;
    while (m_pDevice->framesAvailable() > 0) {
        Message msg;
        // A bus is not held up: frames that find no room wait for nobody and are dropped, counted.
        if (messageFromFrame(m_pDevice->readFrame(), &msg)) {
            deliverDatagram(msg);
            m_iReadInterval = 0;
        }
    }
    // Back-off for the next step; an interval already at or above the bound, such as the first 10,
    // stays as it is.
    if (m_iReadInterval < kMaxIdleIntervalMs)
        ++m_iReadInterval;
}

// The bus device keeps what it received until a read step takes it (a few milliseconds of frames): at a stop they
// go to the receivers as a step would hand them over, dropped and counted where they find no room.
void ComDeviceCan::handOverTakenIn()
{
    // The same path as a read step, so what the bus device holds is delivered or dropped and
    // counted in the same way.
    read();
}

// Returns the bytes consumed, 0 to have the frame offered again, -1 to drop it.
qint64 ComDeviceCan::write(const QByteArray& baData, const QString& strMetadata)
{
    Q_UNUSED(strMetadata);
    if (!m_pDevice)
        return 0;
    if (baData.size() < kHeaderSize) {
        qWarning().noquote() << QStringLiteral("ComDeviceCan::write: message is shorter than 5 bytes (id + dlc)!")
                             << hex(baData);
        return -1;
    }
    // Big-endian, the reverse of frameBytes.
    const quint32 uId = (quint32(quint8(baData.at(0))) << 24) | (quint32(quint8(baData.at(1))) << 16)
                        | (quint32(quint8(baData.at(2))) << 8) | quint32(quint8(baData.at(3)));
    const qsizetype iLength = quint8(baData.at(4));
    // Example: 00 00 01 23 02 AB CD has length byte 2 and 7 - 5 = 2 payload bytes, so it passes.
    if (iLength != baData.size() - kHeaderSize) {
        qWarning().noquote() << QStringLiteral("ComDeviceCan::write: payload length") << baData.size() - kHeaderSize
                             << QStringLiteral("!= dlc") << iLength << hex(baData);
        return -1;
    }
    QCanBusFrame frame(QCanBusFrame::DataFrame);
    // Example: 0xFFFFFFFF is sent as extended 0x1FFFFFFF after the mask.
    if (uId >= kFirstExtendedId) {
        frame.setExtendedFrameFormat(true);
        frame.setFrameId(uId & kIdMask);
    } else {
        frame.setFrameId(uId);
    }
    // More than 8 bytes make it a CAN FD frame.
    frame.setPayload(baData.mid(kHeaderSize));
    frame.setLocalEcho(true);
    if (!frame.isValid()) {
        qWarning().noquote() << QStringLiteral("ComDeviceCan::write: Frame isn't valid!") << hex(baData);
        // Returns the full length, so slotSendMessages removes the frame as if it were written; it
        // is only logged.
        return iLength + kHeaderSize;
    }
    // The bus would refuse it for good, and every later frame would wait behind it.
    if (frame.hasFlexibleDataRateFormat() && !m_bCanFd) {
        qWarning().noquote() << QStringLiteral("ComDeviceCan::write: CAN FD frame, but CanFD is off; dropped")
                             << hex(baData);
        return -1;
    }
    // A refusal returns 0, so slotSendMessages stops and the timer retries the same head;
    // m_bWriteRefused logs only the first refusal of a run.
    if (!m_pDevice->writeFrame(frame)) {
        if (!m_bWriteRefused) {
            qWarning().noquote() << QStringLiteral("ComDeviceCan::write: the bus refuses the frame, retrying: %1")
                                        .arg(m_pDevice->errorString());
        }
        m_bWriteRefused = true;
        return 0;
    }
    m_bWriteRefused = false;
    return iLength + kHeaderSize;
}

// ---- transmit queue: one frame per message --------------------------------------------------------------------

qsizetype ComDeviceCan::queuedCount()
{
    // The semaphore serves as the queue's mutex; each acquire here is released before return.
    m_semTxQueue.acquire();
    markTakeOver(&m_semTxQueue);
    const qsizetype iCount = m_lTxQueue.size();
    markHandOver(&m_semTxQueue);
    m_semTxQueue.release();
    return iCount;
}

bool ComDeviceCan::takeHead(Message* pMsg)
{
    // Copies the head without removing it, so a refused frame stays first in line.
    m_semTxQueue.acquire();
    markTakeOver(&m_semTxQueue);
    const bool bTaken = !m_lTxQueue.isEmpty();
    if (bTaken)
        *pMsg = m_lTxQueue.first();
    markHandOver(&m_semTxQueue);
    m_semTxQueue.release();
    return bTaken;
}

// Only this thread removes messages, so the head is still the one takeHead copied.
void ComDeviceCan::removeHead()
{
    m_semTxQueue.acquire();
    markTakeOver(&m_semTxQueue);
    if (!m_lTxQueue.isEmpty())
        m_lTxQueue.removeFirst();
    markHandOver(&m_semTxQueue);
    m_semTxQueue.release();
}

// Writes heads one at a time and removes each one that was written or dropped. A zero for an empty
// payload does not stop the loop, so such a message is removed too. While a stop is requested
// nothing is sent and the timer is left alone.
void ComDeviceCan::slotSendMessages()
{
    if (m_bStopReadRequested)
        return;
    for (int iPass = 0; iPass < kMaxWritesPerDrain; ++iPass) {
        Message msg;
        if (!takeHead(&msg))
            break;
        const qint64 iWritten = write(msg.m_baPayload, msg.m_strMetadata);
        if (iWritten == 0 && !msg.m_baPayload.isEmpty())
            break;  // refused for now: the write timer offers it again
        removeHead();
    }
    // Without a write timer nothing arms the next pass.
    if (!m_pWriteTimer)
        return;
    // The timer fires again after m_iWriteTimer milliseconds while anything is queued; with an
    // empty queue it stops.
    if (queuedCount() > 0)
        m_pWriteTimer->start(m_iWriteTimer);
    else
        m_pWriteTimer->stop();
}

// ---- slots ----------------------------------------------------------------------------------------------------

void ComDeviceCan::slotClose()
{
    // Clears the flag and releases the waiting device thread even when no device is open.
    if (m_pDevice)
        close();
    m_bIsOpen = false;
    completeRequest();
}

void ComDeviceCan::slotStartDevice()
{
    // The base read loop starts after 1 ms.
    ComDevice::slotStartRead(1);
}

void ComDeviceCan::slotStopDevice()
{
    requestStop();
}

void ComDeviceCan::slotStartSimulation() {}

void ComDeviceCan::slotStopSimulation() {}

// The delay is ignored: reading always starts at once.
void ComDeviceCan::slotStartRead(int iDelayMs)
{
    Q_UNUSED(iDelayMs);
    ComDevice::slotStartRead(0);
}

void ComDeviceCan::slotStartRead()
{
    ComDevice::slotStartRead(0);
}

// Every command is ignored, the base's close, open and reopen included, because the base
// slotCommand is not called.
void ComDeviceCan::slotCommand(const Message& mMsg)
{
    Q_UNUSED(mMsg);
}
