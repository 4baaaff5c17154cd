// The script simulation: a script host in the worker thread that runs a simulation script's functions.
#pragma once

#include "app/handedover.h"
#include "scene/callbackhost.h"
#include "scripting/script.h"
#include "scripting/simtype.h"

#include <atomic>

class ConfigItem;

// The script simulation: a script host in the worker thread that loads the simulation script and calls its
// global functions "connect", "disconnect", "start", "stop" and "processMessage". Scene objects reach it as a
// callback host from the GUI thread; the open and stopped flags are read there, so they are atomics.
class SimTypeScript : public SimType, public CallbackHost
{
    Q_OBJECT

public:
    SimTypeScript(SimThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~SimTypeScript() override;

    void readSettings() override;
    bool open(const QString& strKey) override;
    void close() override;
    // While the script is busy the message waits in its host, still counted against the thread's budget, so
    // that the device feeding the simulation is slowed rather than the message dropped.
    void takeHandedMessage(const Message& mMsg, const std::function<void()>& fnRelease) override;

    // GUI thread: hands pItem and a copy of its scene to the host in the worker, in call order.
    void bindConfigItem(ConfigItem* pItem);
    // Any thread: ends a running script call at once.
    void interrupt();

    bool isCallbackReady() const override;

    ConfigItem* m_pConfigItem = nullptr; // not owned; worker thread
    QString m_strTitle;
    Script m_script;
    std::atomic<bool> m_bOpenFlag{false};
    std::atomic<bool> m_bStoppedFlag{true};
    // Why the last open failed: the script file and the error report; empty after a successful open.
    QString m_strOpenError;

Q_SIGNALS:
    // Up into the GUI thread, each copy marked as handed over.
    void command(HandedOver<Message> mMsg);
    void message(HandedOver<Message> mMsg);
    void response(HandedOver<Message> mMsg);

public Q_SLOTS:
    void slotOpen(QString strKey) override;
    void slotClose() override;
    void slotStartDevice() override;
    void slotStopDevice(qint64 iAskedMs) override;
    void slotStartSimulation() override;
    void slotStopSimulation(qint64 iAskedMs) override;
    void slotStartRead(int iDelayMs) override;
    void slotStartRead() override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                      const QStringList& argNames, bool bTrace) override;
    void callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames);
    void setConfigItem(ConfigItem* pItem);

private:
    // A command of the device or the simulation comes through the host's door, as in every thread: a call of the
    // script is ended at its wait first, and fn runs once it has returned (at once when none runs).
    // What waits for the script meanwhile is kept for after fn, unless the command closes the host.
    enum class After { GoesOn, Closes };
    void runCommand(const std::function<void()>& fn, After eAfter = After::GoesOn);
    // Runs fn as a command's function: what it writes or sends is handed over at once, never held back.
    void runAsCommand(const std::function<void()>& fn);
    void release();
    // Worker: mMsg goes up into the GUI thread on pfnSignal, once the simulation may send.
    void handUp(void (SimTypeScript::*pfnSignal)(HandedOver<Message>), const Message& mMsg);
    // Worker: while a simulation this one sends to has not caught up, the sending call waits here.
    void waitWhileHeld();
    void setStopped(bool bStopped);
    // Lines a device delivered while the device ran that reached the simulation only after its stop.
    void reportDroppedWhileStopped();
    quint64 m_uDroppedWhileStopped = 0;
    bool m_bRunningCommand = false; // worker thread
    // Worker: start() has run and no stop() since; a further start disturbs no call.
    bool m_bSimulationRuns = false;
};
