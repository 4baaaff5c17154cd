// Filters the USB device list, shows the chosen device and hands back its ids and strings.
#include "devicedialogs/dialogchooseusbdevice.h"

#include "ui_dialogchooseusbdevice.h"

#include <QDebug>
#include <QIcon>

DialogChooseUsbDevice::DialogChooseUsbDevice(int vendorId, int productId, int versionNumber, QWidget* pParent)
    : QDialog(pParent)
    , m_uVendorId(quint16(vendorId))
    , m_uProductId(quint16(productId))
    , m_uVersionNumber(quint16(versionNumber))
    , ui(new Ui::DialogChooseUsbDeviceClass)
    , m_usb(QString())
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
    // Filtering happens once here, and the list rows are added in m_lDevices order, so row i is
    // m_lDevices[i].
    m_lDevices = filterDevices(m_usb.getDevices(), m_uVendorId, m_uProductId);
    // Rows show only manufacturer, product and serial number. Two devices with equal strings look
    // alike.
    for (const UsbDeviceInfo& info : std::as_const(m_lDevices))
        ui->listWidgetUsbDevices->addItem(
            QStringLiteral("%1, %2, %3").arg(info.manufacturer, info.product, info.serialNumber));
    connect(ui->listWidgetUsbDevices, &QListWidget::currentRowChanged, this,
            &DialogChooseUsbDevice::slotDeviceSelected);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &DialogChooseUsbDevice::slotButtonOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &DialogChooseUsbDevice::slotButtonCancel);
}

DialogChooseUsbDevice::~DialogChooseUsbDevice()
{
    delete ui;
}

// The product id is compared exactly, also when it is 0; the release never removes a device.
QList<UsbDeviceInfo> DialogChooseUsbDevice::filterDevices(QList<UsbDeviceInfo> lDevices, quint16 uVendorFilter,
                                                          quint16 uProductFilter)
{
    // A vendor filter of 0 turns filtering off, even when a product id is given.
    if (uVendorFilter == 0)
        return lDevices;
    // With filter 0x1234/0, only devices of vendor 0x1234 with product id 0 remain.
    lDevices.removeIf([uVendorFilter, uProductFilter](const UsbDeviceInfo& info) {
        return info.vendorId != uVendorFilter || info.productId != uProductFilter;
    });
    return lDevices;
}

// This overwrites the filter values set by the constructor. After a rejection those members still
// hold the caller's arguments.
void DialogChooseUsbDevice::takeResult(int iRow)
{
    const UsbDeviceInfo& info = m_lDevices.at(iRow);
    m_uVendorId = info.vendorId;
    m_uProductId = info.productId;
    m_uVersionNumber = info.versionNumber;
    m_strManufacturer = info.manufacturer;
    m_strProduct = info.product;
    m_strSerialNumber = info.serialNumber;
}

void DialogChooseUsbDevice::slotDeviceSelected(int iRow)
{
    // The details list is cleared but nothing is added to it; only the result members follow the
    // row.
    ui->listWidgetDetails->clear();
    qDebug().noquote() << QStringLiteral("DialogChooseUsbDevice::slotDeviceSelected: iRow=") << iRow;
    if (iRow >= 0 && iRow < m_lDevices.size())
        takeResult(iRow);
}

// Without a current row the dialog is rejected, so that the page keeps the device it had.
void DialogChooseUsbDevice::slotButtonOk()
{
    const int iRow = ui->listWidgetUsbDevices->currentRow();
    if (iRow < 0 || iRow >= m_lDevices.size()) {
        done(QDialog::Rejected);
        return;
    }
    takeResult(iRow);
    done(QDialog::Accepted);
}

void DialogChooseUsbDevice::slotButtonCancel()
{
    done(QDialog::Rejected);
}
