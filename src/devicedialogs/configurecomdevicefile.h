// The page of a file device: the log file replayed or recorded, how its records are read, and how a replay
// starts, paces itself and repeats.
#pragma once

#include "devicedialogs/configurecomdevicepage.h"

#include <QDir>

namespace Ui {
class ConfigureComDeviceFileClass;
}

// The page of a file device: the log file (relative to the project directory) that is replayed or recorded,
// how its records are taken apart, when a replay starts, at what pace it sends and whether it repeats.
class ConfigureComDeviceFile : public ConfigureComDevicePage
{
    Q_OBJECT

public:
    ConfigureComDeviceFile(const QString& strSettingsFile, const QString& strSettingsKey, QWidget* pParent);
    ~ConfigureComDeviceFile() override;

    void setFileName(const QString& strSettingsFile) override;
    void readSettings();
    void writeSettings() override;

    // Matches the time stamps the program writes, "yyyy.MM.dd hh:mm:ss.zzz".
    static const QString s_strDefaultTimeStampRegExp;

    QDir m_dirProjectPath;
    Ui::ConfigureComDeviceFileClass* ui;

public Q_SLOTS:
    void slotOpenFileDialog();
    void slotEditFileDialog();
    void slotVorantisFile(int iState);
};
