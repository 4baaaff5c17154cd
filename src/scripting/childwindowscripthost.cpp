// Hands what reaches a window's object to its script and sends what the script sends along the object's lines.
#include "scripting/childwindowscripthost.h"

#include "scene/configitem.h"

#include <QDebug>
#include <QToolBar>

// The script is built with this window and the object; eSends decides once, for the window's whole
// life, how the script's sends reach the object's lines.
ChildWindowScriptHost::ChildWindowScriptHost(Project* pProject, ConfigItem* pConfigItem,
                                             const QString& strSettingsKey, Sends eSends)
    : ChildWindow(pProject, pConfigItem, strSettingsKey)
    , m_script(this, pConfigItem)
{
    // With Sends::AtOnce each send of the script calls the matching send slot directly, so it has
    // reached the object's lines before the script's call returns.
    if (eSends == Sends::AtOnce) {
        connect(&m_script, &Script::command, this, &ChildWindowScriptHost::sendCommand);
        connect(&m_script, &Script::message, this, &ChildWindowScriptHost::sendMessage);
        connect(&m_script, &Script::response, this, &ChildWindowScriptHost::sendResponse);
        return;
    }
    // Not a queued connection: the GUI thread's event queue has no bound, and delivering from it a message to a
    // simulation without room would make the GUI thread wait for that simulation.
    m_pOutbox = std::make_unique<ScriptOutbox>([this](ScriptOutbox::Kind eKind, const Message& mMsg) {
        // The outbox hands back each waiting send together with its kind, and this switch routes
        // it to the same send slot that the direct path uses.
        switch (eKind) {
        case ScriptOutbox::Kind::Command:
            sendCommand(mMsg);
            break;
        case ScriptOutbox::Kind::Message:
            sendMessage(mMsg);
            break;
        case ScriptOutbox::Kind::Response:
            sendResponse(mMsg);
            break;
        }
    });
    ScriptOutbox* pOutbox = m_pOutbox.get();
    // The outbox is the context object of these three connections, so Qt drops them when the
    // outbox is destroyed; each one only queues the send with its kind.
    connect(&m_script, &Script::command, pOutbox,
            [pOutbox](const Message& mMsg) { pOutbox->append(ScriptOutbox::Kind::Command, mMsg); });
    connect(&m_script, &Script::message, pOutbox,
            [pOutbox](const Message& mMsg) { pOutbox->append(ScriptOutbox::Kind::Message, mMsg); });
    connect(&m_script, &Script::response, pOutbox,
            [pOutbox](const Message& mMsg) { pOutbox->append(ScriptOutbox::Kind::Response, mMsg); });
    // The script keeps this pointer until the destructor takes it away again.
    m_script.setOutbox(pOutbox);
}

ChildWindowScriptHost::~ChildWindowScriptHost()
{
    // The script's pointer is cleared before the outbox is destroyed, so the script is never left
    // pointing at an outbox that no longer exists.
    m_script.setOutbox(nullptr);
    m_pOutbox.reset();
}

void ChildWindowScriptHost::connectSignalFromDevice()
{
    // Only the flag changes here; ChildWindowUi::isCallbackReady reports it.
    m_bConnected = true;
}

void ChildWindowScriptHost::disconnectSignalFromDevice()
{
    m_bConnected = false;
}

void ChildWindowScriptHost::stopDevice()
{
    m_script.stopDevice();
}

void ChildWindowScriptHost::startSimulation()
{
    m_script.startSimulation();
}

void ChildWindowScriptHost::stopSimulation()
{
    m_script.stopSimulation();
}

void ChildWindowScriptHost::processCommand(Message mMsg)
{
    m_script.processCommand(mMsg);
}

void ChildWindowScriptHost::processMessage(Message mMsg)
{
    m_script.processMessage(mMsg);
}

void ChildWindowScriptHost::processResponse(Message mMsg)
{
    m_script.processCommand(mMsg);
}

void ChildWindowScriptHost::showToolBar(bool bShow)
{
    if (m_pToolBar)
        m_pToolBar->setVisible(bShow);
}

void ChildWindowScriptHost::sendCommand(Message mMsg)
{
    // Without an object the send is dropped.
    if (m_pConfigItem)
        m_pConfigItem->sendCommand(mMsg);
}

void ChildWindowScriptHost::sendMessage(Message mMsg)
{
    if (m_pConfigItem)
        m_pConfigItem->sendMessage(mMsg);
}

void ChildWindowScriptHost::sendResponse(Message mMsg)
{
    if (m_pConfigItem)
        m_pConfigItem->sendResponse(mMsg);
}

void ChildWindowScriptHost::logCreateUi(const char* pszWindowClass, bool bStartDebugger, bool bStartScript)
{
    // For example, ChildWindowUi with both flags false logs "ChildWindowUi::createUi:
    // bStartDebugger=false, bStartScript=false".
    qDebug().noquote() << QStringLiteral("%1::createUi: bStartDebugger=%2, bStartScript=%3")
                              .arg(QLatin1String(pszWindowClass), bStartDebugger ? QStringLiteral("true")
                                                                                 : QStringLiteral("false"),
                                   bStartScript ? QStringLiteral("true") : QStringLiteral("false"));
}
