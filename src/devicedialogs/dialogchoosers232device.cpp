// Lists the real serial ports, shows the chosen one's details and hands back its system location.
#include "devicedialogs/dialogchoosers232device.h"

#include "ui_dialogchoosers232device.h"

#include <QDebug>
#include <QIcon>
#include <QSerialPortInfo>

namespace {

// Collects the ports that QSerialPortInfo reports, in its order, each converted by
// SerialPortEntry::fromInfo. It is the default of s_pfnAvailablePorts, so the constructor reaches
// it only through that pointer.
QList<SerialPortEntry> systemPorts()
{
    QList<SerialPortEntry> lPorts;
    const QList<QSerialPortInfo> lInfos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : lInfos)
        lPorts.append(SerialPortEntry::fromInfo(info));
    return lPorts;
}

// Gives lower-case hex without a prefix, so 0x2341 becomes "2341". It gives an empty string when
// the port has no such identifier, so log and detail lines show nothing rather than 0.
QString hexIdentifier(bool bHas, quint16 uIdentifier)
{
    return bHas ? QString::number(uIdentifier, 16) : QString();
}

// A port of which the system knows only a name and a location is no real port (the kernel lists every
// possible legacy serial line).
bool isKnownPort(const SerialPortEntry& port)
{
    // One non-empty string or one non-zero identifier is enough to keep the port. The has-flags
    // are not consulted, so an identifier reported as 0 counts as absent.
    return !port.strDescription.isEmpty() || !port.strManufacturer.isEmpty() || !port.strSerialNumber.isEmpty()
           || port.uVendorIdentifier != 0 || port.uProductIdentifier != 0;
}

// The row is the port name followed by each non-empty part among description, manufacturer and
// serial number. For example, "ttyUSB0, FT232R USB UART, FTDI" is the row when the serial number
// is empty.
QString rowText(const SerialPortEntry& port)
{
    QString strRow = port.strPortName;
    for (const QString& strPart : {port.strDescription, port.strManufacturer, port.strSerialNumber}) {
        if (!strPart.isEmpty())
            strRow += QStringLiteral(", ") + strPart;
    }
    return strRow;
}

} // namespace

SerialPortEntry SerialPortEntry::fromInfo(const QSerialPortInfo& info)
{
    SerialPortEntry port;
    port.strPortName = info.portName();
    port.strSystemLocation = info.systemLocation();
    port.strDescription = info.description();
    port.strManufacturer = info.manufacturer();
    port.strSerialNumber = info.serialNumber();
    port.bHasVendorIdentifier = info.hasVendorIdentifier();
    port.uVendorIdentifier = info.vendorIdentifier();
    port.bHasProductIdentifier = info.hasProductIdentifier();
    port.uProductIdentifier = info.productIdentifier();
    return port;
}

// The constructor reads this pointer once, so a test must replace it before the dialog is built.
DialogChooseRs232Device::PortLister DialogChooseRs232Device::s_pfnAvailablePorts = systemPorts;

DialogChooseRs232Device::DialogChooseRs232Device(const QString& strDevice, QWidget* pParent)
    : QDialog(pParent)
    , ui(new Ui::DialogChooseRs232DeviceClass)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
    // This is connected before any row is added, so the setCurrentRow below for a preselected port
    // runs slotDeviceSelected, which fills the details and the result members.
    connect(ui->listWidgetRs232Devices, &QListWidget::currentRowChanged, this,
            &DialogChooseRs232Device::slotDeviceSelected);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &DialogChooseRs232Device::slotButtonOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &DialogChooseRs232Device::slotButtonCancel);

    // Every reported port is logged, including those filtered out. Only known ports enter
    // m_lDevices, so list row i and m_lDevices[i] are the same port.
    const QList<SerialPortEntry> lPorts = s_pfnAvailablePorts();
    for (const SerialPortEntry& port : lPorts) {
        qDebug().noquote() << QStringLiteral("DialogChooseRs232Device::DialogChooseRs232Device: ")
                                  + QStringLiteral("Port:") + port.strPortName + QStringLiteral(", Location:")
                                  + port.strSystemLocation + QStringLiteral(", Description:") + port.strDescription
                                  + QStringLiteral(", Manufacturer:") + port.strManufacturer
                                  + QStringLiteral(", Serial number:") + port.strSerialNumber
                                  + QStringLiteral(", Vendor Identifier:")
                                  + hexIdentifier(port.bHasVendorIdentifier, port.uVendorIdentifier)
                                  + QStringLiteral(", Product Identifier:")
                                  + hexIdentifier(port.bHasProductIdentifier, port.uProductIdentifier);
        if (isKnownPort(port))
            m_lDevices.append(port);
    }
    qDebug().noquote() << QStringLiteral("DialogChooseRs232Device::DialogChooseRs232Device: m_lDevices.size() =")
                       << m_lDevices.size();

    for (int i = 0; i < m_lDevices.size(); ++i) {
        ui->listWidgetRs232Devices->addItem(rowText(m_lDevices.at(i)));
        // When several entries share the location, the last one is preselected.
        if (strDevice == m_lDevices.at(i).strSystemLocation)
            m_iCurrentRow = i;
    }
    qDebug().noquote() << QStringLiteral("DialogChooseRs232Device::DialogChooseRs232Device: m_iCurrentRow =")
                       << m_iCurrentRow;
    // With no match, m_iCurrentRow stays -1, no row is selected and the result members stay empty
    // until the user picks one.
    if (m_iCurrentRow != -1) {
        ui->listWidgetRs232Devices->setCurrentRow(m_iCurrentRow);
        ui->listWidgetRs232Devices->item(m_iCurrentRow)->setSelected(true);
    }
}

DialogChooseRs232Device::~DialogChooseRs232Device()
{
    delete ui;
}

void DialogChooseRs232Device::slotDeviceSelected(int iRow)
{
    // The default argument of -1, as in a direct call, falls back to the preselected row.
    if (iRow == -1)
        iRow = m_iCurrentRow;
    // No row to show: called without one while none was preselected, or the list lost its current row.
    if (iRow < 0 || iRow >= m_lDevices.size())
        return;
    ui->listWidgetRs232Devices->setCurrentRow(iRow);
    ui->listWidgetRs232Devices->item(iRow)->setSelected(true);
    ui->listWidgetDetails->clear();
    qDebug().noquote() << QStringLiteral("DialogChooseRs232Device::slotDeviceSelected: iRow=") << iRow;
    // The result members follow the shown row at once. Only ids, strings and location are copied,
    // not the has-flags, so a 0 identifier also stands for none.
    takeResult(iRow);

    const SerialPortEntry& port = m_lDevices.at(iRow);
    ui->listWidgetDetails->addItem(QStringLiteral("Port: %1").arg(port.strPortName));
    ui->listWidgetDetails->addItem(QStringLiteral("Location: %1").arg(port.strSystemLocation));
    ui->listWidgetDetails->addItem(QStringLiteral("Description: %1").arg(port.strDescription));
    ui->listWidgetDetails->addItem(QStringLiteral("Manufacturer: %1").arg(port.strManufacturer));
    ui->listWidgetDetails->addItem(QStringLiteral("Serial number: %1").arg(port.strSerialNumber));
    ui->listWidgetDetails->addItem(
        QStringLiteral("Vendor Identifier: %1").arg(hexIdentifier(port.bHasVendorIdentifier, port.uVendorIdentifier)));
    ui->listWidgetDetails->addItem(QStringLiteral("Product Identifier: %1")
                                       .arg(hexIdentifier(port.bHasProductIdentifier, port.uProductIdentifier)));
}

void DialogChooseRs232Device::takeResult(int iRow)
{
    const SerialPortEntry& port = m_lDevices.at(iRow);
    m_uVendorIdentifier = port.uVendorIdentifier;
    m_uProductIdentifier = port.uProductIdentifier;
    m_strManufacturer = port.strManufacturer;
    m_strDescription = port.strDescription;
    m_strSerialNumber = port.strSerialNumber;
    m_strSystemLocation = port.strSystemLocation;
}

// Accepted also without a current row: the page then gets an empty location and keeps its device name.
void DialogChooseRs232Device::slotButtonOk()
{
    // The current row is read again rather than relying on the last selection signal.
    const int iRow = ui->listWidgetRs232Devices->currentRow();
    if (iRow >= 0 && iRow < m_lDevices.size())
        takeResult(iRow);
    done(QDialog::Accepted);
}

void DialogChooseRs232Device::slotButtonCancel()
{
    done(QDialog::Rejected);
}
