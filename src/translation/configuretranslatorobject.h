// The translator object's configuration dialog: its name and the one catalogue or script it uses.
#pragma once

#include "viewers/viewerconfiguredialog.h"

namespace Ui {
class ConfigureTranslatorObjectClass;
}

class QLineEdit;

// The translator object's dialog: its name, and the one catalogue or script it is to use. It loads nothing;
// the object takes the files at its next start.
class ConfigureTranslatorObject : public ViewerConfigureDialog
{
    Q_OBJECT

public:
    ConfigureTranslatorObject(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pOwner);
    ~ConfigureTranslatorObject() override;

    void readSettings() override;

    Ui::ConfigureTranslatorObjectClass* ui;

public Q_SLOTS:
    void slotCanFile();
    void slotMostFile();
    void slotTelmComFile();
    void slotScriptFile();
    void slotEditScript();

protected:
    void readObjectGroup(QSettings& settings) override;
    void writeObjectGroup(QSettings& settings) override;

private:
    // A catalogue chosen in pField empties the other three fields.
    void chooseCatalogue(QLineEdit* pField, const QString& strCaption, const QString& strFilter,
                         const QString& strSuffix, const QString& strLogText);
    void updateEditButton();
};
