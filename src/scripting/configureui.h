// The settings window of a control panel: its title, its Designer form and its script.
#pragma once

#include "scene/configuredialog.h"

namespace Ui {
class ConfigureUiClass;
}

// The configuration dialog of a user-interface panel: its title, its Designer form, its script and whether the
// script host writes its resolved source. A new file is copied from a template; the form opens in the
// Designer tool beside the program, the script in the user's editor.
class ConfigureUi : public ConfigureDialog
{
    Q_OBJECT

public:
    ConfigureUi(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pOwner);
    ~ConfigureUi() override;

    void setName(const QString& strName) override;
    void readSettings() override;
    void writeSettings(const QString& strSettingsFile, const QString& strSettingsKey) override;
    void setFileName(const QString& strSettingsFile) override;

    // The form's widgets; the script object's dialog builds the same form.
    Ui::ConfigureUiClass* ui = nullptr;
    ConfigItem* m_pOwner = nullptr; // not owned

public Q_SLOTS:
    void slotOk();
    void slotCancel();
    void slotUiFile();
    void slotEditUi();
    void slotScriptFile();
    void slotEditScript();

private:
    void updateEditButtons();
};
