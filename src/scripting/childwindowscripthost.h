// The common base of the windows that host a script for their scene object.
#pragma once

#include "scene/childwindow.h"
#include "scripting/script.h"

// Base of the windows that host a script for their scene object (test, translator and user-interface windows).
// What reaches the object is handed to the script, what the script sends leaves along the object's lines, and
// the run hooks call the script's "disconnect", "start" and "stop" functions. The connected flag follows the
// object's connection to its senders.
class ChildWindowScriptHost : public ChildWindow
{
    Q_OBJECT

public:
    // eSendConnection: how what the script sends reaches the object (queued: only after the script's call has
    // returned, in the order sent).
    ChildWindowScriptHost(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey,
                          Qt::ConnectionType eSendConnection);

    void connectSignalFromDevice() override;
    void disconnectSignalFromDevice() override;

    Script& script() { return m_script; }

    Script m_script;

public Q_SLOTS:
    void stopDevice() override;
    void startSimulation() override;
    void stopSimulation() override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    // Responses are treated like commands: one whose metadata begins with "script" is evaluated.
    void processResponse(Message mMsg) override;
    void showToolBar(bool bShow) override;
    void sendCommand(Message mMsg);
    void sendMessage(Message mMsg);
    void sendResponse(Message mMsg);

protected:
    // The debug line that opens a window kind's createUi.
    static void logCreateUi(const char* pszWindowClass, bool bStartDebugger, bool bStartScript);
};
