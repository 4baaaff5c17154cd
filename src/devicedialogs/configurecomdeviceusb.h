// The USB page that the adapter's window embeds: the device picked from those connected, and its ids.
#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class ConfigureComDeviceUsbClass;
}

// The settings page of a USB device, embedded by the adapter's dialog: a label line for "DeviceName" and a
// button that opens the USB device picker. The ids and the serial number come from the picker; the owner sets
// the four transfer members before writeSettings. Works on the object group named by "ItemName" of the
// owner's item group; nothing is written before writeSettings.
class ConfigureComDeviceUsb : public QWidget
{
    Q_OBJECT

public:
    ConfigureComDeviceUsb(const QString& strSettingsFile, const QString& strSettingsKey, QWidget* pParent);
    ~ConfigureComDeviceUsb() override;

    void setFileName(const QString& strSettingsFile);
    void setDeviceFilter(quint16 uVendorId, quint16 uProductId, quint16 uVersionNumber);
    void readSettings();
    void writeSettings();

    Ui::ConfigureComDeviceUsbClass* ui;
    QString m_strSettingsFile;
    QString m_strSettingsKey;
    quint16 m_uFilterVendorId = 0;
    quint16 m_uFilterProductId = 0;
    quint16 m_uFilterVersionNumber = 0;
    quint16 m_uVendorId = 0;
    quint16 m_uProductId = 0;
    quint16 m_uVersionNumber = 0;
    QString m_strSerialNumber;
    quint8 m_uConfiguration = 1;
    quint8 m_uInterface = 0;
    quint8 m_uReadEndpoint = 0x81;
    quint8 m_uWriteEndpoint = 0x02;

public Q_SLOTS:
    void slotOpenDeviceDialog();
};
