// The DLT object's configuration dialog: FIBEX file or directory, and the requests and values sent when
// the project connects.
#pragma once

#include "scene/configuredialog.h"

namespace Ui {
class ConfigureDltObject;
}

// The DLT object's dialog: title, FIBEX file or directory, the values sent when the project connects and the
// switches that choose which start requests go out.
class ConfigureDltObject : public ConfigureDialog
{
    Q_OBJECT

public:
    ConfigureDltObject(QString strSettingsFile, QString strSettingsKey, ConfigItem* owner);
    ~ConfigureDltObject() override;

    void setName(const QString& strName) override;
    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings(const QString& strSettingsFile, const QString& strSettingsKey) override;

    Ui::ConfigureDltObject* ui;

public Q_SLOTS:
    void slotOk();
    void slotCancel();
    void slotFibex();
    void slotFibexDir();
    void slotFibexFile();
};
