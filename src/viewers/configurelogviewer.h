// The log viewer's configuration dialog: how lines are shown, the log file and the highlighting rules.
#pragma once

#include "viewers/viewerconfiguredialog.h"

namespace Ui {
class ConfigureLogViewerClass;
}

// The configuration dialog of a log viewer: its name, how lines are shown, the log file and the highlighting
// rules. The window takes the values at the project's next connect.
class ConfigureLogViewer : public ViewerConfigureDialog
{
    Q_OBJECT

public:
    ConfigureLogViewer(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pConfigItem);
    ~ConfigureLogViewer() override;

    Ui::ConfigureLogViewerClass* ui;

public Q_SLOTS:
    // The chosen file, relative to the project directory; a cancelled chooser leaves the field as it is.
    void slotLogFile();

protected:
    void readObjectGroup(QSettings& settings) override;
    void writeObjectGroup(QSettings& settings) override;
};
