// The common base of the windows that host a script for their scene object.
#pragma once

#include "scene/childwindow.h"
#include "scripting/script.h"
#include "scripting/scriptoutbox.h"

#include <memory>

// Base of the windows that host a script for their scene object (test, translator and user-interface windows).
// What reaches the object is handed to the script, what the script sends leaves along the object's lines, and
// the run hooks call the script's "disconnect", "start" and "stop" functions. The connected flag follows the
// object's connection to its senders.
class ChildWindowScriptHost : public ChildWindow
{
    Q_OBJECT

public:
    // When what the script sends reaches the object: at once, or only after the script's call has returned (from
    // the event loop or the call's own waits), in the order sent.
    enum class Sends { AtOnce, AfterCall };

    ChildWindowScriptHost(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey, Sends eSends);
    ~ChildWindowScriptHost() override;

    void connectSignalFromDevice() override;
    void disconnectSignalFromDevice() override;

    Script& script() { return m_script; }

    Script m_script;
    // Where what the script sends waits until it leaves, with Sends::AfterCall; it goes before the script.
    std::unique_ptr<ScriptOutbox> m_pOutbox;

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
