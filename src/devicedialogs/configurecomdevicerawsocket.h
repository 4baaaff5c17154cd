// The packet-capture page of the device settings: the network interface to capture on and the capture filter.
#pragma once

#include "devicedialogs/configurecomdevicepage.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Ui {
class ConfigureComDeviceRawSocketClass;
}

// The packet-capture page: the interface to capture on, offered by the name the system shows users, and the
// capture filter in the capture library's filter language. It offers the capture devices whose name is that of
// a network interface; pseudo-devices of the library ("any", "nflog") have none and are not offered.
class ConfigureComDeviceRawSocket : public ConfigureComDevicePage
{
    Q_OBJECT

public:
    // One network interface: the identifier that capture device names use and the name shown to users.
    struct NetworkAdapter
    {
        QString strAdapterName;
        QString strFriendlyName;
    };
    // One entry of the device box: its text and the capture device name it stands for.
    struct DeviceEntry
    {
        QString strText;
        QString strDevice;
    };

    ConfigureComDeviceRawSocket(const QString& strSettingsFile, const QString& strSettingsKey, QWidget* pParent);
    ~ConfigureComDeviceRawSocket() override;

    void readSettings();
    void writeSettings() override;

    // The system's interfaces, one record each, in the system's order.
    static QList<NetworkAdapter> getNetworkAdapters();
    // The entries of the device box: for each capture device (in the library's order) and each adapter whose
    // identifier equals the device's name, one entry.
    static QList<DeviceEntry> joinDevices(const QStringList& lDevices, const QList<NetworkAdapter>& lAdapters);

    Ui::ConfigureComDeviceRawSocketClass* ui;
    QString m_strDevice;
};
