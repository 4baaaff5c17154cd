// The process page of the device settings: the program whose standard streams are the link, its arguments
// and working directory.
#pragma once

#include "devicedialogs/configurecomdevicepage.h"

#include <QDir>

namespace Ui {
class ConfigureComDeviceProcessClass;
}

// The process page: the program whose standard streams are the link, its parameters and its working directory.
class ConfigureComDeviceProcess : public ConfigureComDevicePage
{
    Q_OBJECT

public:
    ConfigureComDeviceProcess(const QString& strSettingsFile, const QString& strSettingsKey, QWidget* pParent);
    ~ConfigureComDeviceProcess() override;

    void setFileName(const QString& strSettingsFile) override;
    void readSettings();
    void writeSettings() override;
    // How a chosen program is stored: relative to the project directory, or absolute while a working directory
    // is set, because the driver resolves a relative program against the working directory.
    QString storedProgramPath(const QString& strChosen) const;

    QDir m_dirProjectPath;
    Ui::ConfigureComDeviceProcessClass* ui;

public Q_SLOTS:
    void slotOpenFileDialog();
};
