// The pipe page of the device settings: the receive and send pipe names, and server or client mode.
#pragma once

#include "devicedialogs/configurecomdevicepage.h"

namespace Ui {
class ConfigureComDevicePipeClass;
}

// The pipe page: the names of the receive and the send pipe, and whether the device listens under them
// (server) or connects to them (client).
class ConfigureComDevicePipe : public ConfigureComDevicePage
{
    Q_OBJECT

public:
    ConfigureComDevicePipe(const QString& strSettingsFile, const QString& strSettingsKey, QWidget* pParent);
    ~ConfigureComDevicePipe() override;

    void readSettings();
    void writeSettings() override;

    Ui::ConfigureComDevicePipeClass* ui;

public Q_SLOTS:
    void slotModeChanged();
};
