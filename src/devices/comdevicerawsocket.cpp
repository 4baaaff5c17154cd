// Opens the capture with its filter, reads captured frames in batches from the read loop, and injects writes.
#include "devices/comdevicerawsocket.h"

#include "app/globals.h"
#include "app/handedover.h"
#include "app/msgbox.h"
#include "app/settings.h"
#include "devices/pcap.h"
#include "devices/pcaplibrary.h"

#include <QCoreApplication>
#include <QDebug>

ComDeviceRawSocket::ComDeviceRawSocket(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : ComDevice(pThread, strSettingsFile, strKey)
    , m_pPcap(new Pcap(strKey))
{
    // Captured frames are not held up: what finds no room with the receivers is dropped and counted.
    connect(m_pPcap, &Pcap::signalDataReceived, this, [this](const Message& mMsg) { deliverDatagram(mMsg); });
    readSettings();
    m_iReadInterval = kReadIntervalMs;
}

ComDeviceRawSocket::~ComDeviceRawSocket()
{
    // Runs in the worker thread, the only one that ever touches the capture handle.
    delete m_pPcap;
}

void ComDeviceRawSocket::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    m_strFilterExpression = settings.value(QStringLiteral("FilterExpression")).toString();
    settings.endGroup();
}

QString ComDeviceRawSocket::libraryMissingText(const QString& strFileName)
{
    return QStringLiteral("Cannot find %1.\nPlease check if the version is usable and is proper installed.\n"
                          "Try to configure the full qualified path of it.\n"
                          "Use the dialog in the menu \"Settings->Optional Libraries->libpcap\"")
        .arg(strFileName);
}

// The worker thread must not create widgets: the box is shown by the GUI thread, and open does not wait for
// the user. In daemon mode the box is only a log line, written at once.
void ComDeviceRawSocket::announceMissingLibrary() const
{
    const QString strTitle = QStringLiteral("Open libpcap");
    const QString strText = libraryMissingText(getLibPcapFileName());
    if (g_bDaemon || !QCoreApplication::instance()) {
        MsgBox::information(nullptr, strTitle, strText);
        return;
    }
    invokeHandedOver(QCoreApplication::instance(),
                     [strTitle, strText] { MsgBox::information(nullptr, strTitle, strText); });
}

bool ComDeviceRawSocket::refuseOpen(const QString& strError)
{
    qDebug().noquote() << strError;
    m_strError = strError;
    return false;
}

bool ComDeviceRawSocket::open(QIODevice::OpenMode eOpenMode)
{
    m_strError.clear();
    if (!isLibPcapLoaded()) {
        announceMissingLibrary();
        // The project's own report of the failed open then says why as well.
        m_strError = m_bIsOpen ? QStringLiteral("ComDeviceRawSocket::open: device %1 is all ready opened").arg(m_strDevice)
                               : QStringLiteral("ComDeviceRawSocket::open: libpcap is not loaded");
        return false;
    }
    if (m_bIsOpen || m_pPcap->isOpen())
        return refuseOpen(QStringLiteral("ComDeviceRawSocket::open: device %1 is all ready opened").arg(m_strDevice));
    if (m_strDevice.isEmpty())
        return refuseOpen(QStringLiteral("ComDeviceRawSocket::open: m_strDevice is empty"));
    if (!(eOpenMode & QIODevice::ReadWrite))
        return refuseOpen(QStringLiteral("Error on open QIODevice"));
    if (!m_pPcap->open(m_strDevice, m_strFilterExpression, kReadIntervalMs)) {
        qDebug().noquote() << QStringLiteral("ComDeviceRawSocket::open: m_pPcap.open returned:") << m_pPcap->m_strError;
        m_strError = m_pPcap->m_strError;
        return false;
    }
    m_eOpenedMode = eOpenMode;
    return true;
}

void ComDeviceRawSocket::close()
{
    m_bIsOpen = false;
    m_eOpenedMode = QIODevice::NotOpen;
    m_pPcap->close();
}

// A full batch means more frames are waiting: the next step follows at once, else after the interval.
void ComDeviceRawSocket::read()
{
    const int iFrames = m_pPcap->read(kReadBatch);
    m_iReadInterval = iFrames >= kReadBatch ? 0 : kReadIntervalMs;
}

// One buffer is one frame. A frame that cannot go out is dropped (-1), never offered again.
qint64 ComDeviceRawSocket::write(const QByteArray& baData, const QString& strMetadata)
{
    Q_UNUSED(strMetadata);
    if (baData.isEmpty())
        return 0;
    if (!m_pPcap->isOpen() || !(m_eOpenedMode & QIODevice::WriteOnly)) {
        qWarning().noquote() << QStringLiteral("ComDeviceRawSocket::write: %1 is not open for writing").arg(m_strDevice);
        return -1;
    }
    return m_pPcap->write(baData.constData(), baData.size());
}

void ComDeviceRawSocket::slotOpen(const QString& strKey)
{
    m_bIsOpen = openDevice(strKey) || m_pPcap->isOpen();
    completeRequest();
}

void ComDeviceRawSocket::slotClose()
{
    qDebug().noquote() << QStringLiteral("ComDeviceRawSocket::slotClose");
    close();
    qDebug().noquote() << QStringLiteral("ComDeviceRawSocket::slotClose: finished");
    completeRequest();
}

void ComDeviceRawSocket::slotStartDevice()
{
    qDebug().noquote() << QStringLiteral("ComDeviceRawSocket::slotStartDevice");
    ComDevice::slotStartRead(0);
}

void ComDeviceRawSocket::slotStopDevice()
{
    qDebug().noquote() << QStringLiteral("ComDeviceRawSocket::slotStopDevice");
    requestStop();
    qDebug().noquote() << QStringLiteral("ComDeviceRawSocket::slotStopDevice: finished");
}

void ComDeviceRawSocket::slotStartSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDeviceRawSocket::slotStartSimulation");
}

void ComDeviceRawSocket::slotStopSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDeviceRawSocket::slotStopSimulation");
}

void ComDeviceRawSocket::slotStartRead(int iDelayMs)
{
    Q_UNUSED(iDelayMs);
    ComDevice::slotStartRead(0);
}

void ComDeviceRawSocket::slotStartRead()
{
    ComDevice::slotStartRead(0);
}

void ComDeviceRawSocket::slotCommand(const Message& mMsg)
{
    ComDevice::slotCommand(mMsg);
    m_bIsOpen = m_pPcap->isOpen();
}
