// Opens the simulation script, calls its connect, disconnect, start, stop and message functions, and runs
// callbacks that scene objects ask for.
#include "scripting/simtypescript.h"

#include "app/runningscriptcalls.h"
#include "app/settings.h"
#include "app/threadsanitizer.h"
#include "scripting/scriptincludefiles.h"
#include "scripting/simthread.h"

#include <QDebug>
#include <QThread>

SimTypeScript::SimTypeScript(SimThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : SimType(pThread, strSettingsFile, strKey)
    , m_script(this, nullptr)
{
    // What the script sends crosses into the GUI thread as queued signals.
    connect(&m_script, &Script::command, this, [this](const Message& mMsg) { handUp(&SimTypeScript::command, mMsg); });
    connect(&m_script, &Script::message, this, [this](const Message& mMsg) { handUp(&SimTypeScript::message, mMsg); });
    connect(&m_script, &Script::response, this,
            [this](const Message& mMsg) { handUp(&SimTypeScript::response, mMsg); });
    readSettings();
}

SimTypeScript::~SimTypeScript()
{
    reportDroppedWhileStopped();
}

void SimTypeScript::readSettings()
{
    {
        Settings settings(m_strSettingsFile);
        settings.beginGroup(m_strKey);
        m_strTitle = settings.value(QStringLiteral("Title"), m_strKey).toString();
        settings.endGroup();
    }
    m_script.readSettings(m_strSettingsFile, m_strKey, m_dirProjectPath.path());
}

bool SimTypeScript::open(const QString&)
{
    qDebug().noquote() << QStringLiteral("SimTypeScript::open");
    // The error report of a failing evaluation goes out as a trace before any scene object is wired to this
    // simulation: keep its text for the open-failure report.
    QString strReport;
    const QMetaObject::Connection connection =
        connect(&m_script, &Script::command, this, [&strReport](const Message& mMsg) {
            if (mMsg.m_strMetadata.startsWith(QLatin1String("trace")))
                strReport += mMsg.m_strPayload.trimmed() + QLatin1Char('\n');
        });
    m_bIsOpen = m_script.open(nullptr, QString());
    disconnect(connection);
    m_bOpenFlag = m_bIsOpen;
    m_strOpenError.clear();
    if (!m_bIsOpen) {
        const QString strFile = m_script.m_strScriptFileName;
        // The file is fine: the quit stopped its first run.
        m_strOpenError = m_script.openWasStopped()
                             ? QStringLiteral("Script file %1 was not opened: the program quits").arg(strFile)
                         : strReport.isEmpty()
                             ? QStringLiteral("Script file %1 cannot be opened: %2").arg(strFile, m_script.m_fileScript.errorString())
                             : QStringLiteral("Script file %1:\n%2").arg(strFile, strReport.trimmed());
    }
    qDebug().noquote() << QStringLiteral("SimTypeScript::open: finished");
    return m_bIsOpen;
}

void SimTypeScript::reportDroppedWhileStopped()
{
    if (m_uDroppedWhileStopped == 0)
        return;
    qWarning().noquote() << QStringLiteral("SimTypeScript:") << m_strTitle
                         << QStringLiteral("%1 messages dropped: the simulated device was stopped before it took them")
                                .arg(std::exchange(m_uDroppedWhileStopped, 0));
}

void SimTypeScript::close()
{
    m_bSimulationRuns = false;
    reportDroppedWhileStopped();
    m_script.reset();
    m_bIsOpen = false;
    m_bOpenFlag = false;
}

void SimTypeScript::handUp(void (SimTypeScript::*pfnSignal)(HandedOver<Message>), const Message& mMsg)
{
    waitWhileHeld();
    markHandOver(m_pThread);
    Q_EMIT(this->*pfnSignal)(HandedOver<Message>(mMsg));
}

void SimTypeScript::waitWhileHeld()
{
    // Only a call of the script can wait: it pumps as a sleep does, so that what comes for the script meanwhile
    // waits in order, and a command, a close or the end of the program ends the wait at once. What a command's
    // function (connect, disconnect, start, stop) writes is small and never waits: the GUI thread may be waiting
    // for that function to return.
    if (!m_pThread || !m_pThread->mustWaitToSend() || m_bRunningCommand || !RunningScriptCalls::any())
        return;
    // The wait is not the call's own time.
    const bool bWasWaiting = m_script.m_watchdog.setWaiting(true);
    QThread* pThread = QThread::currentThread();
    while (!m_pThread->mayGoOnSending() && !pThread->isInterruptionRequested() && !m_script.waitsEnd())
        sleepProcessingEvents(1, &m_script);
    m_script.m_watchdog.setWaiting(bWasWaiting);
}

void SimTypeScript::release()
{
    if (m_pThread)
        m_pThread->releaseCaller();
}

void SimTypeScript::setStopped(bool bStopped)
{
    m_bStopped = bStopped;
    m_bStoppedFlag = bStopped;
}

void SimTypeScript::slotOpen(QString strKey)
{
    markTakeOver(m_pThread);
    runAsCommand([this, strKey]() { open(strKey); });
    release();
}

void SimTypeScript::runAsCommand(const std::function<void()>& fn)
{
    const bool bWasRunning = std::exchange(m_bRunningCommand, true);
    fn();
    m_bRunningCommand = bWasRunning;
}

void SimTypeScript::runCommand(const std::function<void()>& fn, After eAfter)
{
    // The host's running calls in this thread: a command that arrives through the events a sleeping call pumps
    // must not run inside that call.
    const bool bGoesOn = eAfter == After::GoesOn;
    const auto fnThenWaiting = [this, fn, bGoesOn]() {
        runAsCommand(fn);
        if (bGoesOn)
            m_script.resumeWaiting();
    };
    if (RunningScriptCalls::deferUntilReturned(fnThenWaiting,
                                               RunningScriptCalls::Scope{nullptr, nullptr, &m_script, bGoesOn}))
        return;
    // An earlier command still waits for its turn (its call has returned, it has not run yet): this one comes
    // after it, so that a stop() runs before the disconnect() that follows it. It asks again then: the earlier one
    // may be a stop() that sleeps, and this one must not run inside it.
    if (RunningScriptCalls::isStopping(&m_script)) {
        QMetaObject::invokeMethod(this, [this, fn, eAfter]() { runCommand(fn, eAfter); }, Qt::QueuedConnection);
        return;
    }
    runAsCommand(fn);
}

void SimTypeScript::slotClose()
{
    markTakeOver(m_pThread);
    qDebug().noquote() << QStringLiteral("SimTypeScript::slotClose");
    runCommand(
        [this]() {
            close();
            qDebug().noquote() << QStringLiteral("SimTypeScript::slotClose: finished");
            release();
        },
        After::Closes);
}

void SimTypeScript::slotStartDevice()
{
    markTakeOver(m_pThread);
    qDebug().noquote() << QStringLiteral("SimTypeScript::slotStartDevice");
    runCommand([this]() {
        reportDroppedWhileStopped();
        setStopped(false);
        if (m_script.m_bStartDebugger) {
            qDebug().noquote() << QStringLiteral("SimTypeScript::slotStartDevice: finished");
            release();
            m_script.startDevice();
            return;
        }
        m_script.startDevice();
        qDebug().noquote() << QStringLiteral("SimTypeScript::slotStartDevice: finished");
        release();
    });
}

void SimTypeScript::slotStopDevice(qint64 iAskedMs)
{
    markTakeOver(m_pThread);
    qDebug().noquote() << QStringLiteral("SimTypeScript::slotStopDevice");
    runCommand([this, iAskedMs]() {
        setStopped(true);
        m_script.stopDevice(iAskedMs);
        qDebug().noquote() << QStringLiteral("SimTypeScript::slotStopDevice: finished");
        release();
    });
}

void SimTypeScript::slotStartSimulation()
{
    markTakeOver(m_pThread);
    qDebug().noquote() << QStringLiteral("SimTypeScript::slotStartSimulation");
    const auto fnStart = [this]() {
        m_bSimulationRuns = true;
        m_script.startSimulation();
        qDebug().noquote() << QStringLiteral("SimTypeScript::slotStartSimulation: finished");
    };
    // The simulation runs already (its project is started again): start() runs once more, after the call that
    // runs now and the input before it, which it disturbs not.
    if (m_bSimulationRuns && !RunningScriptCalls::isStopping(&m_script)) {
        m_script.runInTurn([this, fnStart]() { runAsCommand(fnStart); });
        return;
    }
    runCommand(fnStart);
}

void SimTypeScript::slotStopSimulation(qint64 iAskedMs)
{
    markTakeOver(m_pThread);
    qDebug().noquote() << QStringLiteral("SimTypeScript::slotStopSimulation");
    runCommand([this, iAskedMs]() {
        m_bSimulationRuns = false;
        m_script.stopSimulation(iAskedMs);
        qDebug().noquote() << QStringLiteral("SimTypeScript::slotStopSimulation: finished");
        if (m_pThread)
            m_pThread->stopCallDone();
    });
}

void SimTypeScript::slotStartRead(int) {}

void SimTypeScript::slotStartRead() {}

void SimTypeScript::processCommand(Message mMsg)
{
    if (!m_bStopped)
        m_script.processCommand(mMsg);
}

void SimTypeScript::processMessage(Message mMsg)
{
    markTakeOver(m_pThread);
    if (!m_bStopped)
        m_script.processMessage(mMsg);
}

void SimTypeScript::takeHandedMessage(const Message& mMsg, const std::function<void()>& fnRelease)
{
    markTakeOver(m_pThread);
    if (m_bStopped) {
        ++m_uDroppedWhileStopped;
        fnRelease();
        return;
    }
    m_script.processHeldMessage(mMsg, fnRelease);
}

void SimTypeScript::processResponse(Message mMsg)
{
    if (!m_bStopped)
        m_script.processResponse(mMsg);
}

bool SimTypeScript::isCallbackReady() const
{
    return m_bOpenFlag;
}

void SimTypeScript::callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                                 const QStringList& argNames, bool bTrace)
{
    if (m_bStoppedFlag)
        return;
    // Carries the call into the host's thread as a queued signal.
    m_script.emitSignalCallCallback(strCaller, strCallback, args, argNames, bTrace);
}

void SimTypeScript::callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames)
{
    callCallback(strCaller, strCallback, args, argNames, true);
}

void SimTypeScript::setConfigItem(ConfigItem* pItem)
{
    m_pConfigItem = pItem;
    m_script.setConfigItem(pItem);
}

void SimTypeScript::bindConfigItem(ConfigItem* pItem)
{
    const SceneSnapshot snapshot = SceneSnapshot::capture(pItem);
    // The script may already run timers from its top level: the host changes only in its own thread.
    markHandOver(m_pThread);
    invokeHandedOver(this, [this, pItem, snapshot]() {
        markTakeOver(m_pThread);
        setConfigItem(pItem);
        m_script.setSceneSnapshot(snapshot);
    });
}

void SimTypeScript::interrupt()
{
    m_script.m_watchdog.interruptNow();
}
