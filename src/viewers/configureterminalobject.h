// The terminal object's configuration dialog: input field, echo, and the receive and send delimiters.
#pragma once

#include "viewers/viewerconfiguredialog.h"

namespace Ui {
class ConfigureTerminalObjectClass;
}

// The configuration dialog of a terminal object: its name, the separate input field, echo, and the receive and
// send delimiters, both stored as typed (the window turns backslash-n and backslash-r into line ends).
class ConfigureTerminalObject : public ViewerConfigureDialog
{
    Q_OBJECT

public:
    ConfigureTerminalObject(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pConfigItem);
    ~ConfigureTerminalObject() override;

    Ui::ConfigureTerminalObjectClass* ui;

protected:
    void readObjectGroup(QSettings& settings) override;
    void writeObjectGroup(QSettings& settings) override;

private:
    // A line edit shows control characters but may not hand them back as they were; what was read is written
    // back unless the user changed the field.
    QString m_strReadSend;
    QString m_strShownSend;
    QString m_strReadReceive;
    QString m_strShownReceive;
};
