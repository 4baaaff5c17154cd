// Opens the chosen USB device, hands every report up from the read step, writes by interrupt transfer, and
// switches to another device with the same ids on "reconnect".
#include "devices/comdeviceusb.h"

#include "app/settings.h"

#include <QDebug>

namespace {

// While no device is open (a reconnect failed) a step has nothing to poll and the loop only ticks over.
constexpr int kIdleReadIntervalMs = 5;

} // namespace

ComDeviceUsb::ComDeviceUsb(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : ComDevice(pThread, strSettingsFile, strKey)
{
    m_deviceInfo.configuration = 1;
    m_deviceInfo.interfaceNumber = 0;
    m_deviceInfo.readEndpoint = 0x81;
    m_deviceInfo.writeEndpoint = 0x02;
    createUsb();
    readSettings();
    m_iReadInterval = 0;
    m_iWriteTimer = 1;
}

ComDeviceUsb::~ComDeviceUsb() = default;

void ComDeviceUsb::createUsb()
{
    m_usb = std::make_unique<Usb>(m_strKey);
    // Reports are not held up: what finds no room with the receivers is dropped and counted.
    connect(m_usb.get(), &Usb::signalDataReceived, this, [this](const Message& mMsg) { deliverDatagram(mMsg); });
}

void ComDeviceUsb::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    m_deviceInfo.vendorId = quint16(settings.value(QStringLiteral("VendorID"), 0).toUInt());
    m_deviceInfo.productId = quint16(settings.value(QStringLiteral("ProductID"), 0).toUInt());
    m_deviceInfo.versionNumber = quint16(settings.value(QStringLiteral("VersionNumber"), 0).toUInt());
    m_deviceInfo.serialNumber = settings.value(QStringLiteral("SerialNumber")).toString();
    m_deviceInfo.configuration = quint8(settings.value(QStringLiteral("Configuration"), 1).toUInt());
    m_deviceInfo.interfaceNumber = quint8(settings.value(QStringLiteral("Interface"), 0).toUInt());
    m_deviceInfo.readEndpoint = quint8(settings.value(QStringLiteral("ReadEndpoint"), 0).toUInt());
    m_deviceInfo.writeEndpoint = quint8(settings.value(QStringLiteral("WriteEndpoint"), 0).toUInt());
    settings.endGroup();
}

// Opens m_usb with the settings; on failure m_strError holds the reason.
bool ComDeviceUsb::openUsb()
{
    const UsbDeviceInfo& info = m_deviceInfo;
    if (m_usb->open(info.vendorId, info.productId, info.versionNumber, info.serialNumber, info.configuration,
                    info.interfaceNumber, info.readEndpoint))
        return true;
    qDebug().noquote() << QStringLiteral("ComDeviceUsb::open: m_usb.open returned:") << m_usb->m_strError;
    m_strError = QStringLiteral("ComDeviceUsb::open: failure on open USB device: %1 %2 %3 %4: ")
                     .arg(info.vendorId)
                     .arg(info.productId)
                     .arg(info.versionNumber)
                     .arg(info.serialNumber)
                 + m_usb->m_strError;
    return false;
}

bool ComDeviceUsb::open(QIODevice::OpenMode eOpenMode)
{
    if (m_bIsOpen) {
        m_strError = QStringLiteral("ComDeviceUsb::open: device %1 is all ready opened").arg(m_strDevice);
        return false;
    }
    if (m_strDevice.isEmpty()) {
        m_strError = QStringLiteral("ComDeviceUsb::open: m_strDevice is empty");
        qDebug().noquote() << m_strError;
        return false;
    }
    if (!(eOpenMode & QIODevice::ReadWrite)) {
        m_strError = QStringLiteral("Error on open QIODevice");
        return false;
    }
    return openUsb();
}

void ComDeviceUsb::close()
{
    slotStopRead();
    m_bIsOpen = false;
    if (m_usb)
        m_usb->close();
}

void ComDeviceUsb::read()
{
    if (!m_usb || !m_usb->isOpen()) {
        m_iReadInterval = kIdleReadIntervalMs;
        return;
    }
    m_iReadInterval = 0;
    // Reports leave through signalDataReceived from inside the poll.
    m_usb->poll();
}

// Sends whenever the device is open for writing, whether or not the read loop runs.
qint64 ComDeviceUsb::write(const QByteArray& baData, const QString& strMetadata)
{
    Q_UNUSED(strMetadata);
    if (baData.isEmpty())
        return 0;
    if (!m_bIsOpen || !(m_eOpenMode & QIODevice::WriteOnly) || !m_usb || !m_usb->isOpen()) {
        qWarning().noquote() << QStringLiteral("ComDeviceUsb::write: %1 is not open for writing").arg(m_strDevice);
        return -1;
    }
    const qint64 iWritten = m_usb->write(m_deviceInfo.writeEndpoint, baData.constData(), baData.size());
    if (iWritten < 0) {
        qWarning().noquote() << QStringLiteral("ComDeviceUsb::write: %1: transfer failed, r = %2")
                                    .arg(m_strDevice)
                                    .arg(iWritten);
    }
    return iWritten;
}

void ComDeviceUsb::slotOpen(const QString& strKey)
{
    m_bIsOpen = openDevice(strKey);
    completeRequest();
}

void ComDeviceUsb::slotClose()
{
    close();
    completeRequest();
}

void ComDeviceUsb::slotStartDevice()
{
    qDebug().noquote() << QStringLiteral("ComDeviceUsb::slotStartDevice");
    ComDevice::slotStartRead(0);
}

void ComDeviceUsb::slotStopDevice()
{
    qDebug().noquote() << QStringLiteral("ComDeviceUsb::slotStopDevice");
    requestStop();
}

void ComDeviceUsb::slotStartSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDeviceUsb::slotStartSimulation");
}

void ComDeviceUsb::slotStopSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDeviceUsb::slotStopSimulation");
}

void ComDeviceUsb::slotStartRead(int iDelayMs)
{
    Q_UNUSED(iDelayMs);
    ComDevice::slotStartRead(0);
}

void ComDeviceUsb::slotStartRead()
{
    ComDevice::slotStartRead(0);
}

// Only "reconnect" (metadata, case-sensitive): "open", "close" and "reopen" do nothing on this driver.
void ComDeviceUsb::slotCommand(const Message& mMsg)
{
    if (mMsg.m_strMetadata == QLatin1String("reconnect"))
        reconnect(mMsg.m_strPayload);
}

// Replaces the Usb object by one open on strSerialNumber. A running read loop keeps running and polls the new
// object (a second chain would never end); an idle one is started once the device is open. The project file
// keeps its serial number.
void ComDeviceUsb::reconnect(const QString& strSerialNumber)
{
    qDebug().noquote() << QStringLiteral("ComDeviceUsb::slotCommand: reconnect to:") << strSerialNumber;
    if (!m_bIsOpen) {
        qDebug().noquote() << QStringLiteral("ComDeviceUsb::slotCommand: %1 is not open, no reconnect").arg(m_strKey);
        return;
    }
    m_usb->close();
    m_usb.reset();
    m_deviceInfo.serialNumber = strSerialNumber;
    createUsb();
    if (!openUsb())
        return;
    m_bStopReadRequested = false;
    if (m_bReadIdle)
        ComDevice::slotStartRead(0);
}
