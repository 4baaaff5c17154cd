// The settings window of a script object: its title and the simulation script it runs.
#pragma once

#include "scene/configuredialog.h"

namespace Ui {
class ConfigureUiClass;
}

// The configuration dialog of a script object: its title, its simulation script and whether the script host
// writes its resolved source. It builds the panel dialog's form and hides what a simulation does not use.
class ConfigureScriptObject : public ConfigureDialog
{
    Q_OBJECT

public:
    ConfigureScriptObject(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pOwner);
    ~ConfigureScriptObject() override;

    void setName(const QString& strName) override;
    void readSettings() override;
    void writeSettings(const QString& strSettingsFile, const QString& strSettingsKey) override;
    void setFileName(const QString& strSettingsFile) override;

    Ui::ConfigureUiClass* ui = nullptr;

public Q_SLOTS:
    void slotOk();
    void slotCancel();
    void slotScriptFile();
    void slotEditScript();

private:
    void updateEditButton();
};
