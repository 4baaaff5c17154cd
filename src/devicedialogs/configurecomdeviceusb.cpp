// Reads and writes the USB device's keys, with the framing the adapter's link always uses, and takes what the
// USB picker returns.
#include "devicedialogs/configurecomdeviceusb.h"

#include "ui_configurecomdeviceusb.h"

#include "app/settings.h"
#include "devicedialogs/dialogchooseusbdevice.h"

#include <QDebug>

// The initial settings are read from the given file right away, before an owner can call
// setFileName or set the transfer members.
ConfigureComDeviceUsb::ConfigureComDeviceUsb(const QString& strSettingsFile, const QString& strSettingsKey,
                                             QWidget* pParent)
    : QWidget(pParent)
    , ui(new Ui::ConfigureComDeviceUsbClass)
    , m_strSettingsFile(strSettingsFile)
    , m_strSettingsKey(strSettingsKey)
{
    ui->setupUi(this);
    connect(ui->pushButtonDeviceName, &QPushButton::clicked, this, &ConfigureComDeviceUsb::slotOpenDeviceDialog);
    readSettings();
}

ConfigureComDeviceUsb::~ConfigureComDeviceUsb()
{
    delete ui;
}

// Only the path is replaced. The fields keep their values until readSettings or writeSettings is
// called.
void ConfigureComDeviceUsb::setFileName(const QString& strSettingsFile)
{
    m_strSettingsFile = strSettingsFile;
}

// The filter is passed only to the picker. It is neither read from nor written to the file.
void ConfigureComDeviceUsb::setDeviceFilter(quint16 uVendorId, quint16 uProductId, quint16 uVersionNumber)
{
    m_uFilterVendorId = uVendorId;
    m_uFilterProductId = uProductId;
    m_uFilterVersionNumber = uVersionNumber;
}

// The lookup has two levels. The item group m_strSettingsKey holds "ItemName", and that value
// names the object group that holds the device keys.
void ConfigureComDeviceUsb::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    // A missing ItemName gives an empty group name, so the device keys below are looked up at the
    // top level of the file.
    const QString strItemName = settings.value(QStringLiteral("ItemName")).toString();
    settings.endGroup();
    settings.beginGroup(strItemName);
    ui->lineEditDeviceName->setText(settings.value(QStringLiteral("DeviceName")).toString());
    // Each value is read as an int and narrowed to 16 bits. For example, 70000 becomes 4464.
    m_uVendorId = quint16(settings.value(QStringLiteral("VendorID"), 0).toInt());
    m_uProductId = quint16(settings.value(QStringLiteral("ProductID"), 0).toInt());
    m_uVersionNumber = quint16(settings.value(QStringLiteral("VersionNumber"), 0).toInt());
    m_strSerialNumber = settings.value(QStringLiteral("SerialNumber")).toString();
    // A missing Configuration reads as 1, and a missing Interface as 0.
    m_uConfiguration = quint8(settings.value(QStringLiteral("Configuration"), 1).toUInt());
    m_uInterface = quint8(settings.value(QStringLiteral("Interface"), 0).toUInt());
    // A missing endpoint key reads as 0 and replaces the member's initial value.
    m_uReadEndpoint = quint8(settings.value(QStringLiteral("ReadEndpoint")).toUInt());
    m_uWriteEndpoint = quint8(settings.value(QStringLiteral("WriteEndpoint")).toUInt());
    settings.endGroup();
}

void ConfigureComDeviceUsb::writeSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    // The title is copied from the item group into the object group, so the object group carries
    // the same title.
    const QString strTitle = settings.value(QStringLiteral("Title")).toString();
    const QString strItemName = settings.value(QStringLiteral("ItemName")).toString();
    settings.endGroup();
    // Without an object group the keys would land at the top level of the project file.
    if (strItemName.isEmpty()) {
        qWarning().noquote() << QStringLiteral("ConfigureComDeviceUsb::writeSettings: %1 has no ItemName, nothing "
                                               "written")
                                    .arg(m_strSettingsKey);
        // The return leaves the object group unchanged.
        return;
    }
    settings.beginGroup(strItemName);
    settings.setValue(QStringLiteral("Title"), strTitle);
    settings.setValue(QStringLiteral("DeviceName"), ui->lineEditDeviceName->text());
    // The type and the framing keys are fixed, and every write stores the same values whatever the
    // file held before.
    settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("USB"));
    settings.setValue(QStringLiteral("BinaryMode"), true);
    settings.setValue(QStringLiteral("RunLengthEncodedMode"), true);
    settings.setValue(QStringLiteral("LineMode"), true);
    settings.setValue(QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n"));
    settings.setValue(QStringLiteral("LineDelimiterSend"), QStringLiteral("\n"));
    settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
    settings.setValue(QStringLiteral("CreateTimeStamp"), true);
    settings.setValue(QStringLiteral("TimeStampFormat"), QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
    // The ids are widened to uint, so they are stored as unsigned numbers that the reads in
    // readSettings accept.
    settings.setValue(QStringLiteral("VendorID"), uint(m_uVendorId));
    settings.setValue(QStringLiteral("ProductID"), uint(m_uProductId));
    settings.setValue(QStringLiteral("VersionNumber"), uint(m_uVersionNumber));
    settings.setValue(QStringLiteral("SerialNumber"), m_strSerialNumber);
    settings.setValue(QStringLiteral("Configuration"), uint(m_uConfiguration));
    settings.setValue(QStringLiteral("Interface"), uint(m_uInterface));
    settings.setValue(QStringLiteral("ReadEndpoint"), uint(m_uReadEndpoint));
    settings.setValue(QStringLiteral("WriteEndpoint"), uint(m_uWriteEndpoint));
    settings.endGroup();
}

void ConfigureComDeviceUsb::slotOpenDeviceDialog()
{
    // The picker is limited by the filter set by the owner. It opens with no parent widget.
    DialogChooseUsbDevice dialog(m_uFilterVendorId, m_uFilterProductId, m_uFilterVersionNumber, nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The label is built from manufacturer, product and serial number joined by ", ". Empty parts
    // still leave their separators.
    ui->lineEditDeviceName->setText(QStringLiteral("%1, %2, %3")
                                        .arg(dialog.m_strManufacturer, dialog.m_strProduct, dialog.m_strSerialNumber));
    // Only the ids and the serial number come from the picker. Configuration, interface and
    // endpoints keep their values.
    m_uVendorId = dialog.m_uVendorId;
    m_uProductId = dialog.m_uProductId;
    m_uVersionNumber = dialog.m_uVersionNumber;
    m_strSerialNumber = dialog.m_strSerialNumber;
}
