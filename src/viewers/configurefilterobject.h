// The filter's configuration dialog: pass or reject, AND or OR, and the list of regular expressions.
#pragma once

#include "viewers/viewerconfiguredialog.h"

namespace Ui {
class ConfigureFilterObjectClass;
}

// The configuration dialog of a filter: its name, pass-through or reject, AND- or OR-wired, and its list of
// regular expressions, stored as "Expression1", "Expression2", ... in the order of the list.
class ConfigureFilterObject : public ViewerConfigureDialog
{
    Q_OBJECT

public:
    ConfigureFilterObject(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pConfigItem);
    ~ConfigureFilterObject() override;

    Ui::ConfigureFilterObjectClass* ui;

public Q_SLOTS:
    void slotAppend(QString expression);
    void slotChooseFilter();
    // Asks for a pattern; Cancel appends nothing.
    void slotNewExpression();
    // Asks for the current item's new pattern; Cancel keeps it.
    void slotEditExpression();
    void slotDelete(int index);
    void slotDeleteAll();
    void slotDeleteExpression();

protected:
    void readObjectGroup(QSettings& settings) override;
    void writeObjectGroup(QSettings& settings) override;
};
