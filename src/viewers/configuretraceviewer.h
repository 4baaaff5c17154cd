// The trace viewer's configuration dialog: the time form of its lines and its highlighting rules.
#pragma once

#include "viewers/viewerconfiguredialog.h"

namespace Ui {
class ConfigureTraceViewerClass;
}

// The configuration dialog of a trace viewer: its name, the time form of its lines and its highlighting rules.
class ConfigureTraceViewer : public ViewerConfigureDialog
{
    Q_OBJECT

public:
    ConfigureTraceViewer(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pConfigItem);
    ~ConfigureTraceViewer() override;

    Ui::ConfigureTraceViewerClass* ui;

protected:
    void readObjectGroup(QSettings& settings) override;
    void writeObjectGroup(QSettings& settings) override;
};
