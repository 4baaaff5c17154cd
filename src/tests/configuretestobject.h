// The test object's configuration dialog: the test script, the report texts, the repeat count and the
// status of the last series.
#pragma once

#include "viewers/viewerconfiguredialog.h"

namespace Ui {
class ConfigureTestObjectClass;
}

class ConfigItemTestObject;
class QLineEdit;

// The test object's dialog: its name, the test script and the intermediate-files flag, which it stores in the
// project file; the nine report texts and the repeat count, which it hands to the object at OK (they are not
// stored); and the status of the last series.
class ConfigureTestObject : public ViewerConfigureDialog
{
    Q_OBJECT

public:
    ConfigureTestObject(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pOwner);
    ~ConfigureTestObject() override;

    // The file's keys, then the object's texts and status: Cancel discards typed report texts as well.
    void readSettings() override;
    // The report texts and the status of the last series, from the object.
    void updateStatus();

    Ui::ConfigureTestObjectClass* ui;

public Q_SLOTS:
    void slotOk();
    void slotCancel();
    void slotScriptFile();
    void slotEditScript();

protected:
    void readObjectGroup(QSettings& settings) override;
    void writeObjectGroup(QSettings& settings) override;

private:
    // The report-text fields in the order of TestRunHost::ReportText.
    QList<QLineEdit*> reportTextFields() const;
    // Applies the Test Count field: a count other than the shown one becomes the repeat count (0: endless).
    // A text that is no count changes nothing and is warned about.
    void applyTestCount();
    void updateEditButton();

    ConfigItemTestObject* m_pTo = nullptr; // not owned
    uint m_uShownRunCount = 1;
};
