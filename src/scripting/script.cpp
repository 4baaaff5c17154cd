// The script host's life cycle: opening and running its script, watched calls and their error report, and the
// utilities scripts call through "so".
#include "scripting/script.h"

#include "app/globals.h"
#include "app/handedover.h"
#include "app/programquit.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/runcontrol.h"
#include "app/settings.h"
#include "app/threadsanitizer.h"
#include "devices/receivebudget.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configitem.h"
#include "scene/scriptvalues.h"
#include "scripting/errorposition.h"
#include "scripting/scriptexplorer.h"
#include "scripting/scriptincludefiles.h"
#include "scripting/scriptpromisegate.h"
#include "scripting/scriptsignalgate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <vector>

namespace {

QMutex g_mutexTypeRegistrations;
std::vector<Script::TypeRegistration>& typeRegistrations()
{
    static std::vector<Script::TypeRegistration> s_vRegistrations;
    return s_vRegistrations;
}

void registerOwnTypes()
{
    registerMessageMetaType();
    qRegisterMetaType<Project*>("Project*");
    qRegisterMetaType<ProjectExplorer*>("ProjectExplorer*");
    qRegisterMetaType<ConfigItem*>("ConfigItem*");
    qRegisterMetaType<QList<QJSValue>>("QList<QJSValue>");
    qRegisterMetaType<ScriptExplorer*>("ScriptExplorer*");
}

QString droppedClosingText(quint64 uDropped)
{
    return QStringLiteral("%1 messages dropped: the script was closed before it took them").arg(uDropped);
}

} // namespace

Script::Script(QObject* pOwner, ConfigItem* pConfigItem)
    : m_pOwner(pOwner)
    , m_pConfigItem(pConfigItem)
{
    registerOwnTypes();
    connect(this, &Script::signalCallCallback, this,
            qOverload<QString, QString, QJSValueList, QStringList, bool>(&Script::callCallback));
    m_watchdog.m_pScript = this;
}

Script::~Script()
{
    qDebug().noquote() << QStringLiteral("Script::~Script");
    RunningScriptCalls::forget(this);
    if (m_iCallDepth > 0)
        RunningScriptCalls::leave(this);
    // What still waits goes with the host: counted, and only logged (the owner is already half gone).
    for (const Waiting& waiting : std::as_const(m_lWaiting))
        m_uDroppedClosing += waiting.bMessage ? 1 : 0;
    if (m_uDroppedClosing > 0)
        qWarning().noquote() << QStringLiteral("Script::~Script:") << m_strTitle << droppedClosingText(m_uDroppedClosing);
    processCloseAll();
    fileCloseAll();
    m_watchdog.quit();
    m_watchdog.exit(0);
    m_watchdog.wait();
    markTakeOver(&m_watchdog);
    qDebug().noquote() << QStringLiteral("Script::~Script: finished");
    m_globalObject = QJSValue();
    delete m_pEngine;
    m_pEngine = nullptr;
}

void Script::addTypeRegistration(TypeRegistration pfnRegister)
{
    QMutexLocker locker(&g_mutexTypeRegistrations);
    std::vector<TypeRegistration>& vRegistrations = typeRegistrations();
    if (pfnRegister && std::find(vRegistrations.begin(), vRegistrations.end(), pfnRegister) == vRegistrations.end())
        vRegistrations.push_back(pfnRegister);
}

void Script::runTypeRegistrations()
{
    registerOwnTypes();
    std::vector<TypeRegistration> vRegistrations;
    {
        QMutexLocker locker(&g_mutexTypeRegistrations);
        vRegistrations = typeRegistrations();
    }
    for (TypeRegistration pfnRegister : vRegistrations)
        pfnRegister();
}

// ---- life cycle ------------------------------------------------------------------------------------------------

void Script::readSettings(const QString& strSettingsFile, const QString& strKey, const QString& strProjectPath)
{
    m_strSettingsFile = strSettingsFile;
    Settings settings(strSettingsFile);
    settings.beginGroup(strKey);
    m_strTitle = settings.value(QStringLiteral("Title"), strKey).toString();
    QString strName = settings.value(QStringLiteral("FileName")).toString();
    if (strName.isEmpty())
        strName = settings.value(QStringLiteral("ScriptFileName")).toString();
    // An absolute name stands for itself; a relative one lives in the project directory.
    m_strScriptFileName = QDir::isAbsolutePath(strName) ? strName : strProjectPath + QLatin1Char('/') + strName;
    qDebug().noquote() << QStringLiteral("Script::readSettings: m_strScriptFileName=") + m_strScriptFileName;
    m_bStartDebugger = settings.value(QStringLiteral("StartDebugger"), false).toBool();
    m_bWriteIntermediateFiles = settings.value(QStringLiteral("WriteIntermediateFiles"), false).toBool();
    settings.endGroup();
}

bool Script::open(QObject* pObject, const QString& strObjectName)
{
    // The engine runs the call on the stack: it stays until that call has returned.
    if (m_iCallDepth > 0) {
        qWarning().noquote() << QStringLiteral("Script::open: a call of %1 still runs; not reopened").arg(m_strTitle);
        return false;
    }
    dropWaiting();
    m_bOpenStopped = false;
    m_globalObject = QJSValue();
    delete m_pEngine;
    m_pEngine = new QJSEngine(this);
    m_globalObject = m_pEngine->globalObject();
    m_strResolvedSource.clear();
    m_fileScript.setFileName(m_strScriptFileName);
    // The reader takes only a regular file of bounded size and never blocks on a FIFO or a device; what it refuses
    // it has traced. Only then may m_fileScript test the file: a missing one leaves its error there for the owner.
    QString strRefused;
    m_strResolvedSource = scriptIncludeFiles(this, QFileInfo(m_strSettingsFile).absolutePath(), m_strScriptFileName,
                                             m_lIncludeLines, &strRefused);
    if (!strRefused.isEmpty()) {
        // A regular file that cannot be read (its rights) leaves the system's reason in m_fileScript too, for the
        // owner's own message; a FIFO or device is never opened here.
        if (QFileInfo(m_strScriptFileName).isFile() && m_fileScript.open(QIODevice::ReadOnly))
            m_fileScript.close();
        return false;
    }
    if (!m_fileScript.open(QIODevice::ReadOnly))
        return false;
    m_fileScript.close();
    runTypeRegistrations();
    publish(this, QStringLiteral("so"));
    if (pObject)
        publish(pObject, strObjectName);
    delete m_pSignalGate;
    m_pSignalGate = new ScriptSignalGate(this);
    delete m_pPromiseGate;
    m_pPromiseGate = new ScriptPromiseGate(this);
    // The gates are the host's own code and run before any of the user's, so the watchdog is not asked: on a
    // loaded machine it could stop them half-way, and the user's handlers and reactions would then run unwatched.
    // A host without them is not opened.
    if (checkError(m_pSignalGate->install(m_pEngine), m_lIncludeLines)
        || checkError(m_pPromiseGate->install(m_pEngine), m_lIncludeLines)) {
        qDebug().noquote() << QStringLiteral("Script::startDevice: the host's gates could not be installed");
        return false;
    }
    bool bError = false;
    runWatched([this]() { return m_pEngine->evaluate(m_strResolvedSource, m_strScriptFileName, 1); },
               m_strScriptFileName, &bError);
    if (bError) {
        m_bOpenStopped = m_bLastCallStopped;
        qDebug().noquote() << (m_bOpenStopped ? QStringLiteral("Script::open: the first run was stopped")
                                              : QStringLiteral("Script::open: error on ctor"));
        return false;
    }
    return true;
}

void Script::publish(QObject* pObject, const QString& strName)
{
    m_globalObject.setProperty(strName, toScriptValue(m_pEngine, pObject));
}

void Script::setGlobalObject(QObject* pObject, const QString& strName)
{
    if (m_pEngine && !strName.isEmpty() && pObject)
        publish(pObject, strName);
}

void Script::startDevice()
{
    qDebug().noquote() << QStringLiteral("Script::startDevice:") << m_strTitle;
    if (m_pEngine) {
        qDebug().noquote() << QStringLiteral("Script::startDevice: execute connect");
        bool bError = false;
        callWatched(QStringLiteral("connect"), QJSValueList(), &bError);
        if (bError) {
            qDebug().noquote() << QStringLiteral("Script::startDevice: error on connect");
            return;
        }
    }
    qDebug().noquote() << QStringLiteral("Script::startDevice: connected:") << m_strTitle;
}

void Script::stopDevice(qint64 iAskedMs)
{
    qDebug().noquote() << QStringLiteral("Script::stopDevice");
    if (m_pEngine)
        callStopSequence(QStringLiteral("disconnect"), iAskedMs);
    qDebug().noquote() << QStringLiteral("Script::stopDevice: finished");
    reset();
}

void Script::startSimulation()
{
    qDebug().noquote() << QStringLiteral("Script::startSimulation");
    if (m_pEngine)
        callWatched(QStringLiteral("start"), QJSValueList());
    qDebug().noquote() << QStringLiteral("Script::startSimulation: finished");
}

void Script::stopSimulation(qint64 iAskedMs)
{
    qDebug().noquote() << QStringLiteral("Script::stopSimulation");
    if (m_pEngine)
        callStopSequence(QStringLiteral("stop"), iAskedMs);
    qDebug().noquote() << QStringLiteral("Script::stopSimulation: finished");
}

void Script::callStopSequence(const QString& strFunction, qint64 iAskedMs)
{
    // Called from inside another call (a script that stops its own project) it is part of that call.
    const bool bOuter = m_iCallDepth == 0;
    if (bOuter) {
        m_bStopSequence = true;
        m_watchdog.setStopSequence(true, iAskedMs < 0 ? ProgramQuit::nowMs() : iAskedMs);
    }
    callWatched(strFunction, QJSValueList());
    if (bOuter) {
        m_watchdog.setStopSequence(false, -1);
        m_bStopSequence = false;
    }
}

void Script::reset()
{
    m_timer.clear();
    m_strResolvedSource.clear();
    reportDroppedClosing();
}

// ---- watched calls ---------------------------------------------------------------------------------------------

void Script::startWatchdog()
{
    if (m_iCallDepth++ == 0) {
        m_iEntryLoopLevel = QThread::currentThread()->loopLevel();
        RunningScriptCalls::enter(this);
    }
    m_watchdog.arm(m_pEngine);
}

void Script::answerWatchdog()
{
    if (isInsideCall())
        m_watchdog.waitingForEvents();
}

const QObject* Script::hostObject() const
{
    return m_pConfigItem;
}

bool Script::isInsideCall() const
{
    return m_iCallDepth > 0 && (m_iPumpDepth > 0 || QThread::currentThread()->loopLevel() > m_iEntryLoopLevel);
}

bool Script::leaveWatchdog()
{
    if (m_iCallDepth <= 0)
        return false;
    if (--m_iCallDepth > 0)
        return m_watchdog.rearm();
    const bool bFired = m_watchdog.disarm();
    RunningScriptCalls::leave(this);
    return bFired;
}

void Script::stopWatchdog()
{
    leaveWatchdog();
    if (m_iCallDepth == 0) {
        m_bCallStopped = false;
        m_bCancelAtWait = false;
        flushAfterCall();
        scheduleWaiting();
    }
}

void Script::cancelAtWaits()
{
    if (m_iCallDepth == 0)
        return;
    qDebug().noquote() << QStringLiteral("Script::cancelAtWaits:") << m_strTitle;
    m_bCancelAtWait = true;
    if (isInsideCall()) {
        stopCall();
        return;
    }
    // The call computes (it gave the command itself): it ends at its next wait. A dialog or menu it opens later is
    // one too; its event loop's first turn takes this.
    QTimer::singleShot(0, this, [this]() {
        if (m_bCancelAtWait && isInsideCall())
            stopCall();
    });
}

bool Script::waitsEnd()
{
    if (m_bCancelAtWait && !m_bCallStopped.load())
        stopCall();
    return m_bCallStopped.load();
}

void Script::stopCall()
{
    if (m_iCallDepth == 0)
        return;
    qDebug().noquote() << QStringLiteral("Script::stopCall:") << m_strTitle;
    m_bCallStopped = true;
    m_watchdog.interruptNow();
    closeNestedLoops();
}

// A dialog or menu opened inside the call runs an event loop of its own above the call; the call can only
// return once they are closed. Whatever is modal or a popup now was opened above the call.
void Script::closeNestedLoops()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || QThread::currentThread() != qApp->thread()
        || QThread::currentThread()->loopLevel() <= m_iEntryLoopLevel)
        return;
    QWidget* pLast = nullptr;
    while (QWidget* pPopup = QApplication::activePopupWidget()) {
        if (pPopup == std::exchange(pLast, pPopup))
            break;
        pPopup->close();
    }
    pLast = nullptr;
    while (QWidget* pModal = QApplication::activeModalWidget()) {
        if (pModal == std::exchange(pLast, pModal))
            break;
        if (auto* pDialog = qobject_cast<QDialog*>(pModal))
            pDialog->reject();
        else
            pModal->close();
    }
}

void Script::pumpEvents()
{
    // Outside a call (a test runner's wait) nothing is entered again: what arrives runs at once.
    const bool bInCall = m_iCallDepth > 0;
    m_iPumpDepth += bInCall ? 1 : 0;
    // What runs meanwhile (other hosts, menus the user holds open) is not this call's time.
    const bool bWasWaiting = m_watchdog.setWaiting(bInCall);
    QCoreApplication::processEvents();
    m_watchdog.setWaiting(bWasWaiting);
    m_iPumpDepth -= bInCall ? 1 : 0;
}

Script::Admission Script::admit(std::function<void()> fn, qint64 iCost, bool bOutsideBudget,
                                std::function<void()> fnRelease)
{
    // A timer's expiry is no message: it waits outside the budget (one per timer at most) and is never dropped
    // for it. A held message is bounded by its sender's budget, which slows the sender instead.
    const bool bMessage = !bOutsideBudget || fnRelease;
    // The program quits: every host is closing, in every thread, and what comes is dropped, counted. (The stop
    // sequence's own calls are commands, which do not come through here.)
    if (ProgramQuit::isQuitting()) {
        if (bMessage)
            ++m_uDroppedClosing;
        return Admission::Dropped;
    }
    // Being stopped: nothing enters any more. A closing host drops what comes, counted; one that goes on after
    // the command keeps it, in order, for after it.
    const bool bStopping = RunningScriptCalls::isStopping(this);
    if (bStopping && RunningScriptCalls::isClosing(this)) {
        if (bMessage)
            ++m_uDroppedClosing;
        return Admission::Dropped;
    }
    const bool bInsideCall = isInsideCall();
    // Older input that waits runs first, in the order it came.
    if (!bStopping && !bInsideCall && (m_lWaiting.isEmpty() || m_bRunningWaiting))
        return Admission::Now;
    if (!bOutsideBudget && m_iWaitingCost + iCost > ReceiveBudget::s_iDefaultLimit) {
        ++m_uDroppedWhileBusy;
        return Admission::Dropped;
    }
    m_lWaiting.append(Waiting{std::move(fn), iCost, std::move(fnRelease), bMessage});
    m_iWaitingCost += iCost;
    if (bStopping)
        RunningScriptCalls::resumeWhenNotStopping(this);
    else if (!bInsideCall)
        scheduleWaiting();
    return Admission::Waits;
}

void Script::runInTurn(const std::function<void()>& fn)
{
    if (admit(fn, 0, true) == Admission::Now)
        fn();
}

bool Script::waitWhilePumping(std::function<void()> fn, qint64 iCost)
{
    return admit(std::move(fn), iCost, false) != Admission::Now;
}

void Script::dropWaiting()
{
    const QList<Waiting> lDropped = std::exchange(m_lWaiting, {});
    for (const Waiting& waiting : lDropped) {
        if (waiting.bMessage)
            ++m_uDroppedClosing;
        if (waiting.fnRelease)
            waiting.fnRelease();
    }
    m_iWaitingCost = 0;
    for (TimerEntry* pEntry : std::as_const(m_timer.m_lEntries))
        pEntry->m_bExpiryWaiting = false;
}

void Script::scheduleWaiting()
{
    if (m_bWaitingScheduled
        || (m_lWaiting.isEmpty() && m_uDroppedWhileBusy == m_uDroppedReported && m_uDroppedClosing == 0))
        return;
    m_bWaitingScheduled = true;
    QMetaObject::invokeMethod(this, &Script::runWaiting, Qt::QueuedConnection);
}

// At most one line a second, with the count since the last: a flood into a host that sleeps again and again
// would otherwise write a line per returning call.
void Script::reportDropped()
{
    if (m_uDroppedWhileBusy == m_uDroppedReported || m_bDropReportScheduled)
        return;
    if (m_clockDropReport.isValid() && m_clockDropReport.elapsed() < s_iDropReportMs) {
        m_bDropReportScheduled = true;
        QTimer::singleShot(s_iDropReportMs - m_clockDropReport.elapsed(), this, [this]() {
            m_bDropReportScheduled = false;
            reportDropped();
        });
        return;
    }
    m_clockDropReport.start();
    const quint64 uDropped = m_uDroppedWhileBusy - m_uDroppedReported;
    m_uDroppedReported = m_uDroppedWhileBusy;
    const QString strText =
        QStringLiteral("%1 messages dropped: they arrived faster than the script took them").arg(uDropped);
    qWarning().noquote() << QStringLiteral("Script::runWaiting:") << m_strTitle << strText;
    emitTrace(strText);
}

void Script::reportDroppedClosing()
{
    if (m_uDroppedClosing == 0)
        return;
    const QString strText = droppedClosingText(std::exchange(m_uDroppedClosing, 0));
    qWarning().noquote() << QStringLiteral("Script::reportDroppedClosing:") << m_strTitle << strText;
    emitTrace(strText);
}

void Script::resumeWaiting()
{
    scheduleWaiting();
}

void Script::runWaiting()
{
    m_bWaitingScheduled = false;
    if (RunningScriptCalls::isClosing(this))
        dropWaiting();
    reportDropped();
    reportDroppedClosing();
    // One at a time, oldest first; a call that pumps again leaves the rest waiting behind what it adds. A command
    // that stops the host runs first; what still waits then runs after it (resumeWaiting), unless it closed.
    if (!m_lWaiting.isEmpty() && RunningScriptCalls::isStopping(this))
        RunningScriptCalls::resumeWhenNotStopping(this);
    while (!m_lWaiting.isEmpty() && m_iCallDepth == 0 && !RunningScriptCalls::isStopping(this)) {
        const Waiting waiting = m_lWaiting.takeFirst();
        m_iWaitingCost -= waiting.iCost;
        const bool bWasRunning = std::exchange(m_bRunningWaiting, true);
        waiting.fn();
        m_bRunningWaiting = bWasRunning;
        if (waiting.fnRelease)
            waiting.fnRelease();
    }
}

QJSValue Script::runWatched(const std::function<QJSValue()>& fnRun, const QString& strWhere, bool* pbError,
                            bool bReport)
{
    // A call entered while an outer one pumps events runs JavaScript: it is watched.
    const bool bOuterWaiting = m_watchdog.setWaiting(false);
    startWatchdog();
    QJSValue result = fnRun();
    const bool bInterrupted = leaveWatchdog();
    m_watchdog.setWaiting(bOuterWaiting && m_iCallDepth > 0);
    const bool bOuter = m_iCallDepth == 0;
    if (m_bCallStopped && !bOuter) {
        // An inner call returned into an outer one that is to end as well.
        m_watchdog.interruptNow();
    }
    m_bLastCallStopped = bInterrupted && m_bCallStopped;
    if (m_bLastCallStopped) {
        // Stopped on purpose (its window or project is closing, the program quits): nothing to report.
        qDebug().noquote() << QStringLiteral("Script: call stopped:") << strWhere;
        result = QJSValue();
        bReport = false;
    }
    // The engine's interruption gives an error without a position: name the function or file instead.
    if (bInterrupted && result.isError()) {
        result = m_pEngine->newErrorObject(QJSValue::GenericError, timeoutText());
        // The engine keeps "stack" to itself; the report reads this one where the stack is empty.
        result.setProperty(QStringLiteral("position"), positionOf(strWhere));
    }
    const bool bError = bReport ? checkError(result, m_lIncludeLines) : (result.isError() || bInterrupted);
    if (pbError)
        *pbError = bError;
    if (bOuter) {
        m_bCallStopped = false;
        m_bCancelAtWait = false;
        flushAfterCall();
        scheduleWaiting();
    }
    return result;
}

// "f()" becomes "f()@<script>:<resolved line of f's definition>", which the report maps to the file and line
// the user wrote; the interrupted engine tells no position of its own.
QString Script::positionOf(const QString& strWhere) const
{
    if (!strWhere.endsWith(QLatin1String("()")))
        return strWhere;
    const QString strName = strWhere.chopped(2);
    const QRegularExpression reDefinition(
        QStringLiteral("\\bfunction\\s+%1\\s*\\(|\\b%1\\s*=\\s*function\\b").arg(QRegularExpression::escape(strName)));
    for (qsizetype i = 0; i < m_lIncludeLines.size(); ++i) {
        if (m_lIncludeLines.at(i).text.contains(reDefinition))
            return QStringLiteral("%1@%2:%3").arg(strWhere, m_strScriptFileName).arg(i + 1);
    }
    return strWhere;
}

QJSValue Script::globalFunction(const QString& strName) const
{
    return m_globalObject.property(strName);
}

QJSValue Script::callWatched(const QString& strFunction, const QJSValueList& args, bool* pbError, bool bReport)
{
    if (pbError)
        *pbError = false;
    if (!m_pEngine)
        return QJSValue();
    QJSValue function = globalFunction(strFunction);
    if (!function.isCallable())
        return QJSValue();
    return runWatched([&function, &args]() { return function.call(args); }, strFunction + QStringLiteral("()"),
                      pbError, bReport);
}

QJSValue Script::evaluateWatched(const QString& strProgram, bool* pbError)
{
    return runWatched([this, &strProgram]() { return m_pEngine->evaluate(strProgram, m_strScriptFileName, 1); },
                      m_strScriptFileName, pbError);
}

void Script::runAfterCall(std::function<void()> fn)
{
    m_lAfterCall.append(std::move(fn));
    if (m_iCallDepth == 0)
        flushAfterCall();
}

void Script::flushAfterCall()
{
    if (m_lAfterCall.isEmpty())
        return;
    const QList<std::function<void()>> lPending = std::exchange(m_lAfterCall, {});
    QObject* pContext = g_pProjectExplorer ? static_cast<QObject*>(g_pProjectExplorer) : QCoreApplication::instance();
    for (const std::function<void()>& fn : lPending)
        invokeHandedOver(pContext, fn);
}

// ---- error report ----------------------------------------------------------------------------------------------

bool Script::checkError(const QJSValue& result, const IncludeLineList& lLines)
{
    if (!m_pEngine || !result.isError())
        return false;
    QString strReport;
    QString strStack = result.property(QStringLiteral("stack")).toString();
    if (strStack.isEmpty() && result.hasOwnProperty(QStringLiteral("position")))
        strStack = result.property(QStringLiteral("position")).toString();
    const QString lTexts[] = {result.toString(), strStack};
    for (const QString& strText : lTexts) {
        strReport += QLatin1Char('\n');
        strReport += mapErrorPosition(strText, lLines);
    }
    qDebug().noquote() << strReport;
    emitCommand(Message(m_strTitle, QString(), QDateTime::currentDateTime(), strReport,
                        QStringLiteral("trace, donotcut")));
    return true;
}

void Script::reportError(const QString& strText)
{
    if (!m_pEngine) {
        qDebug().noquote() << QStringLiteral("Script::reportError:") << strText;
        return;
    }
    m_pEngine->throwError(strText);
    if (m_pEngine->hasError())
        checkError(m_pEngine->catchError(), m_lIncludeLines);
}

// ---- utilities -------------------------------------------------------------------------------------------------

void Script::checkForRegExp(Message mMsg)
{
    Q_UNUSED(mMsg)
    qDebug().noquote() << QStringLiteral("Script::checkForRegExp");
}

QJSValue Script::extractVariable(QString strText, QString strDelimiter, QString strVariableName)
{
    if (strDelimiter != m_strDelimiter || m_strDelimiter.isNull()) {
        m_strDelimiter = strDelimiter.isNull() ? QStringLiteral("") : strDelimiter;
        m_reDelimiter.setPattern(strDelimiter);
    }
    if (!m_reDelimiter.isValid())
        return QJSValue();
    const QString strPrefix = strVariableName + QLatin1Char('=');
    const QStringList lParts = strText.split(m_reDelimiter, Qt::SkipEmptyParts);
    for (const QString& strPart : lParts) {
        if (strPart.startsWith(strPrefix))
            return QJSValue(strPart.mid(strPrefix.size()));
    }
    return QJSValue();
}

QJSValue Script::getTimestamp()
{
    return QJSValue(QString::number(QDateTime::currentMSecsSinceEpoch()));
}

void Script::sleep(qlonglong ms)
{
    if (ms > 0)
        sleepProcessingEvents(quint64(ms), this);
}

QString Script::projectDir()
{
    return QFileInfo(m_strSettingsFile).absolutePath();
}

QString Script::getProjectDir()
{
    return projectDir();
}

ScriptExplorer* Script::projectExplorer()
{
    ScriptExplorer* pExplorer = getProjectExplorer();
    qDebug().noquote() << QStringLiteral("Script::projectExplorer:") << pExplorer;
    return pExplorer;
}

ScriptExplorer* Script::getProjectExplorer()
{
    // The explorer's slots would run in the caller's thread: only a host in the GUI thread may drive it.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        trace(QStringLiteral("projectExplorer: not available to a script outside the GUI thread"));
        return nullptr;
    }
    if (!g_pProjectExplorer)
        return nullptr;
    if (!m_pExplorer) {
        m_pExplorer = new ScriptExplorer(this);
        QJSEngine::setObjectOwnership(m_pExplorer, QJSEngine::CppOwnership);
    }
    return m_pExplorer;
}

Project* Script::ownProject() const
{
    if (m_pConfigItem && m_pConfigItem->m_pProject)
        return m_pConfigItem->m_pProject;
    if (!g_pProjectExplorer || m_strSettingsFile.isEmpty())
        return nullptr;
    const QString strFile = QFileInfo(m_strSettingsFile).absoluteFilePath();
    for (Project* pProject : std::as_const(g_pProjectExplorer->m_lProjects)) {
        if (QFileInfo(pProject->m_strFileName).absoluteFilePath() == strFile)
            return pProject;
    }
    return nullptr;
}

void Script::closeLogger(int exitCode)
{
    qDebug().noquote() << QStringLiteral("Script::closeLogger");
    if (!g_bDaemon)
        return;
    sleepProcessingEvents(500, this);
    QCoreApplication* pApplication = QCoreApplication::instance();
    if (!pApplication || QThread::currentThread() == pApplication->thread()) {
        finishCloseLogger(exitCode);
        return;
    }
    // Disconnecting deletes the simulated devices with their threads, this host's thread among them.
    QMetaObject::invokeMethod(pApplication, [exitCode]() { finishCloseLogger(exitCode); }, Qt::QueuedConnection);
}

void Script::finishCloseLogger(int exitCode)
{
    // The program ends: this is its quit, not a command that waits for its turn. It goes to the head of the
    // run-control queue, and its one bound counts from here for every stop() and disconnect() it waits for, also
    // one that never returns and those that waited behind it.
    ProgramQuit::begin();
    RunControl::dropWaiting();
    if (!RunControl::quitTurn([exitCode]() { finishCloseLogger(exitCode); }))
        return;
    const RunControl::QuitRuns quitRuns;
    if (g_pProjectExplorer) {
        g_pProjectExplorer->runStopAll();
        g_pProjectExplorer->runDisconnectAll();
    }
    QCoreApplication::exit(exitCode);
}
