// The socket page of the device settings: endpoints, server or client, TCP, UDP, Telnet or a local socket,
// and the Telnet login.
#pragma once

#include "devicedialogs/configurecomdevicepage.h"

namespace Ui {
class ConfigureComDeviceSocketClass;
}

// The socket page: local and remote endpoint, server or client, the protocol (TCP, UDP, Telnet or a local
// socket) and the Telnet login. The password is shown as dots; whenever one is stored, the project file and
// its backup are made readable by their owner only.
class ConfigureComDeviceSocket : public ConfigureComDevicePage
{
    Q_OBJECT

public:
    ConfigureComDeviceSocket(const QString& strSettingsFile, const QString& strSettingsKey, QWidget* pParent);
    ~ConfigureComDeviceSocket() override;

    void readSettings();
    void writeSettings() override;
    // The name under which the project shares one opened device between objects.
    QString deviceName() const;

    Ui::ConfigureComDeviceSocketClass* ui;

public Q_SLOTS:
    void slotModeChanged();
};
