// The editor's configuration dialog: its name and the table of expression and replacement pairs.
#pragma once

#include "viewers/viewerconfiguredialog.h"

namespace Ui {
class ConfigureEditorObjectClass;
}

// The configuration dialog of an editor: its name and its table of replacement rows (expression, replacement),
// stored as "RowCount" and the numbered pairs "Expression%1" and "Replacement%1" from 1.
class ConfigureEditorObject : public ViewerConfigureDialog
{
    Q_OBJECT

public:
    ConfigureEditorObject(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pConfigItem);
    ~ConfigureEditorObject() override;

    void newRow(const QString& strExpression, const QString& strReplacement);

    Ui::ConfigureEditorObjectClass* ui;

public Q_SLOTS:
    void slotChooseEditor();
    void slotNewExpression();
    void slotDeleteExpression();

protected:
    void readObjectGroup(QSettings& settings) override;
    void writeObjectGroup(QSettings& settings) override;
};
