#include "scripting/script.h"

#include "app/globals.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "app/threadsanitizer.h"
#include "devices/receivebudget.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configitem.h"
#include "scene/scriptvalues.h"
#include "scripting/errorposition.h"
#include "scripting/includeresolver.h"
#include "scripting/scriptexplorer.h"
#include "scripting/scriptincludefiles.h"
#include "scripting/scriptsignalgate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <vector>

namespace {

QMutex g_mutexTypeRegistrations;
std::vector<Script::TypeRegistration>& typeRegistrations()
{
    static std::vector<Script::TypeRegistration> s_vRegistrations;
    return s_vRegistrations;
}

bool isScriptRequest(const QString& strMetadata)
{
    return strMetadata.startsWith(QLatin1String("script"));
}

QString quoted(const QString& str)
{
    return QLatin1Char('"') + str + QLatin1Char('"');
}

// "yyyy.MM.dd hh:mm:ss.zzz", written digit by digit: the format parser of QDateTime::toString costs more than
// the whole call into the script.
QString formatTime(const QDateTime& tTimestamp)
{
    if (!tTimestamp.isValid())
        return QString();
    const QDate date = tTimestamp.date();
    const QTime time = tTimestamp.time();
    if (date.year() < 0 || date.year() > 9999)
        return tTimestamp.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
    QString strText(23, Qt::Uninitialized);
    QChar* p = strText.data();
    auto put = [&p](int iValue, int iDigits) {
        for (int i = iDigits - 1; i >= 0; --i) {
            p[i] = QLatin1Char(char('0' + iValue % 10));
            iValue /= 10;
        }
        p += iDigits;
    };
    auto sep = [&p](char c) { *p++ = QLatin1Char(c); };
    put(date.year(), 4);
    sep('.');
    put(date.month(), 2);
    sep('.');
    put(date.day(), 2);
    sep(' ');
    put(time.hour(), 2);
    sep(':');
    put(time.minute(), 2);
    sep(':');
    put(time.second(), 2);
    sep('.');
    put(time.msec(), 3);
    return strText;
}

// The time text of a message; consecutive messages of the same millisecond share one formatted text.
QString timeText(const QDateTime& tTimestamp)
{
    thread_local QDateTime t_tLast;
    thread_local QString t_strLast;
    if (tTimestamp != t_tLast || t_strLast.isEmpty()) {
        t_tLast = tTimestamp;
        t_strLast = formatTime(tTimestamp);
    }
    return t_strLast;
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
    if (m_iCallDepth > 0)
        RunningScriptCalls::leave(this);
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
    m_lWaiting.clear();
    m_iWaitingCost = 0;
    m_globalObject = QJSValue();
    delete m_pEngine;
    m_pEngine = new QJSEngine(this);
    m_globalObject = m_pEngine->globalObject();
    m_strResolvedSource.clear();
    m_fileScript.setFileName(m_strScriptFileName);
    // A FIFO or a device would block the thread in open() or read() for good.
    const QFileInfo scriptInfo(m_strScriptFileName);
    if (scriptInfo.exists() && (!scriptInfo.isFile() || scriptInfo.size() > IncludeResolver::s_iMaxFileSize)) {
        emitTrace(QStringLiteral("Script file %1 is not read: %2")
                      .arg(m_strScriptFileName, scriptInfo.isFile() ? QStringLiteral("larger than 16 MiB")
                                                                    : QStringLiteral("not a regular file")));
        return false;
    }
    if (!m_fileScript.open(QIODevice::ReadOnly))
        return false;
    m_strResolvedSource =
        scriptIncludeFiles(this, QFileInfo(m_strSettingsFile).absolutePath(), m_strScriptFileName, m_lIncludeLines);
    m_fileScript.close();
    runTypeRegistrations();
    publish(this, QStringLiteral("so"));
    if (pObject)
        publish(pObject, strObjectName);
    delete m_pSignalGate;
    m_pSignalGate = new ScriptSignalGate(this);
    runWatched([this]() { return m_pSignalGate->install(m_pEngine); }, QStringLiteral("signal handlers"), nullptr);
    bool bError = false;
    runWatched([this]() { return m_pEngine->evaluate(m_strResolvedSource, m_strScriptFileName, 1); },
               m_strScriptFileName, &bError);
    if (bError) {
        qDebug().noquote() << QStringLiteral("Script::startDevice: error on ctor");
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

void Script::stopDevice()
{
    qDebug().noquote() << QStringLiteral("Script::stopDevice");
    if (m_pEngine)
        callWatched(QStringLiteral("disconnect"), QJSValueList());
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

void Script::stopSimulation()
{
    qDebug().noquote() << QStringLiteral("Script::stopSimulation");
    if (m_pEngine)
        callWatched(QStringLiteral("stop"), QJSValueList());
    qDebug().noquote() << QStringLiteral("Script::stopSimulation: finished");
}

void Script::reset()
{
    m_timer.clear();
    m_strResolvedSource.clear();
}

// ---- watched calls ---------------------------------------------------------------------------------------------

void Script::startWatchdog()
{
    if (m_iCallDepth++ == 0)
        RunningScriptCalls::enter(this);
    m_watchdog.arm(m_pEngine);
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
        flushAfterCall();
        scheduleWaiting();
    }
}

void Script::stopCall()
{
    if (m_iCallDepth == 0)
        return;
    qDebug().noquote() << QStringLiteral("Script::stopCall:") << m_strTitle;
    m_bCallStopped = true;
    m_watchdog.interruptNow();
}

void Script::pumpEvents()
{
    // Outside a call (a test runner's wait) nothing is entered again: what arrives runs at once.
    const bool bInCall = m_iCallDepth > 0;
    m_iPumpDepth += bInCall ? 1 : 0;
    QCoreApplication::processEvents();
    m_iPumpDepth -= bInCall ? 1 : 0;
}

bool Script::waitWhilePumping(std::function<void()> fn, qint64 iCost, const QString& strKey)
{
    if (m_iPumpDepth == 0)
        return false;
    if (!strKey.isEmpty()) {
        for (const Waiting& waiting : std::as_const(m_lWaiting)) {
            if (waiting.strKey == strKey)
                return true;
        }
    }
    if (m_iWaitingCost + iCost > ReceiveBudget::s_iDefaultLimit) {
        ++m_uDroppedWhileBusy;
        return true;
    }
    m_lWaiting.append(Waiting{std::move(fn), iCost, strKey});
    m_iWaitingCost += iCost;
    return true;
}

void Script::scheduleWaiting()
{
    if (m_lWaiting.isEmpty() && m_uDroppedWhileBusy == m_uDroppedReported)
        return;
    QMetaObject::invokeMethod(this, &Script::runWaiting, Qt::QueuedConnection);
}

void Script::runWaiting()
{
    if (m_uDroppedWhileBusy != m_uDroppedReported) {
        const quint64 uDropped = m_uDroppedWhileBusy - m_uDroppedReported;
        m_uDroppedReported = m_uDroppedWhileBusy;
        const QString strText = QStringLiteral("%1 messages dropped: they arrived faster than the script took them")
                                    .arg(uDropped);
        qWarning().noquote() << QStringLiteral("Script::runWaiting:") << m_strTitle << strText;
        emitTrace(strText);
    }
    // One at a time, oldest first; a call that pumps again leaves the rest waiting behind what it adds.
    while (!m_lWaiting.isEmpty() && m_iCallDepth == 0) {
        const Waiting waiting = m_lWaiting.takeFirst();
        m_iWaitingCost -= waiting.iCost;
        waiting.fn();
    }
}

QJSValue Script::runWatched(const std::function<QJSValue()>& fnRun, const QString& strWhere, bool* pbError,
                            bool bReport)
{
    startWatchdog();
    QJSValue result = fnRun();
    const bool bInterrupted = leaveWatchdog();
    const bool bOuter = m_iCallDepth == 0;
    if (m_bCallStopped && !bOuter) {
        // An inner call returned into an outer one that is to end as well.
        m_watchdog.interruptNow();
    }
    if (bInterrupted && m_bCallStopped) {
        // Stopped on purpose (its window or project is closing): nothing to report.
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
        QMetaObject::invokeMethod(pContext, fn, Qt::QueuedConnection);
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

// ---- sending ---------------------------------------------------------------------------------------------------

Message Script::newMessage(const QString& strTarget, const QString& strPayload, const QString& strMetadata) const
{
    return Message(m_strTitle, strTarget, QDateTime::currentDateTime(), strPayload, strMetadata);
}

void Script::emitCommand(const Message& mMsg)
{
    Q_EMIT command(mMsg);
}

void Script::emitMessage(const Message& mMsg)
{
    Q_EMIT message(mMsg);
}

void Script::emitResponse(const Message& mMsg)
{
    Q_EMIT response(mMsg);
}

void Script::emitTrace(const QString& strText)
{
    emitCommand(newMessage(QString(), strText, QStringLiteral("trace")));
}

void Script::sendCommand(QString strCommand)
{
    emitCommand(newMessage(QString(), QString(), strCommand));
}

void Script::sendCommand(QString strTarget, QString strCommand)
{
    emitCommand(newMessage(strTarget, QString(), strCommand));
}

void Script::sendCommand(QString strTarget, QString strCommand, QString strMetadata)
{
    emitCommand(newMessage(strTarget, strCommand, strMetadata));
}

void Script::sendMessage(QString strPayload)
{
    sendMessage(QString(), strPayload, QString());
}

void Script::sendMessage(QString strTarget, QString strPayload)
{
    sendMessage(strTarget, strPayload, QString());
}

void Script::sendMessage(QString strTarget, QString strPayload, QString strMetadata)
{
    sendMessage(QString(), strTarget, strPayload, strMetadata);
}

void Script::sendMessage(QString strTargetProject, QString strTarget, QString strPayload, QString strMetadata)
{
    if (strPayload.isEmpty()) {
        trace(QStringLiteral("Error: strPayload is empty!"));
        return;
    }
    Message mMsg = newMessage(strTarget, strPayload, strMetadata);
    mMsg.m_strTargetProject = strTargetProject;
    emitMessage(mMsg);
}

void Script::sendResponse(QString strPayload)
{
    emitResponse(newMessage(QString(), strPayload, QString()));
}

void Script::sendResponse(QString strTarget, QString strPayload)
{
    emitResponse(newMessage(strTarget, strPayload, QString()));
}

void Script::sendResponse(QString strTarget, QString strPayload, QString strMetadata)
{
    emitResponse(newMessage(strTarget, strPayload, strMetadata));
}

void Script::log(QString strText)
{
    emitCommand(newMessage(QString(), strText, QStringLiteral("log")));
}

void Script::trace(QString strText)
{
    emitTrace(strText);
}

void Script::useMSecsSinceEpochTimeStamp(bool bMsSinceEpoch)
{
    m_bMsSinceEpoch = bMsSinceEpoch;
}

// ---- receiving -------------------------------------------------------------------------------------------------

void Script::processCommand(const Message& mMsg)
{
    if (!m_pEngine)
        return;
    if (waitWhilePumping([this, mMsg]() { processCommand(mMsg); }, ReceiveBudget::costOf(mMsg)))
        return;
    if (isScriptRequest(mMsg.m_strMetadata))
        evaluateWatched(mMsg.m_strPayload);
}

void Script::processResponse(const Message& mMsg)
{
    processCommand(mMsg);
}

QJSValueList Script::messageArguments(const Message& mMsg, bool bNumericTime) const
{
    QJSValueList args;
    args.reserve(4);
    if (bNumericTime)
        args.append(QJSValue(double(mMsg.m_tTimestamp.toMSecsSinceEpoch())));
    else
        args.append(QJSValue(timeText(mMsg.m_tTimestamp)));
    args.append(QJSValue(mMsg.m_strSource));
    args.append(QJSValue(mMsg.m_strPayload));
    args.append(QJSValue(mMsg.m_strMetadata));
    return args;
}

int Script::processMessage(const Message& mMsg)
{
    if (!m_pEngine)
        return 0;
    if (waitWhilePumping([this, mMsg]() { processMessage(mMsg); }, ReceiveBudget::costOf(mMsg)))
        return 0;
    QJSValue result;
    if (!isScriptRequest(mMsg.m_strMetadata)) {
        int i = m_lCallbacks.nextMatch(mMsg, -1);
        if (i < 0)
            return callWatched(QStringLiteral("processMessage"), messageArguments(mMsg, m_bMsSinceEpoch)).toBool() ? 1 : 0;
        const QJSValueList args = messageArguments(mMsg, false);
        while (i >= 0) {
            const QString strCallback = m_lCallbacks.callbackAt(i);
            bool bError = false;
            result = callWatched(strCallback, args, &bError);
            if (bError)
                emitTrace(QStringLiteral("callBack Exception: cannot find callback ") + quoted(strCallback));
            i = m_lCallbacks.nextMatch(mMsg, i);
        }
        return result.toBool() ? 1 : 0;
    }

    static const QRegularExpression reCode(QStringLiteral("[();]"));
    if (mMsg.m_strPayload.contains(reCode)) {
        result = evaluateWatched(mMsg.m_strPayload);
    } else if (!globalFunction(mMsg.m_strPayload).isCallable()) {
        emitTrace(QStringLiteral("callBack Exception: is not a callback: ") + quoted(mMsg.m_strPayload));
    } else {
        QJSValueList args;
        if (mMsg.m_strMetadata.contains(QLatin1String("translatorcallback"))) {
            const QJSValue value = extractVariable(mMsg.m_strMetadata, QStringLiteral(","), QStringLiteral("pMessage"));
            if (value.isString() && !value.toString().isEmpty())
                args.append(value);
        }
        bool bError = false;
        result = callWatched(mMsg.m_strPayload, args, &bError);
        if (bError)
            emitTrace(QStringLiteral("callBack Exception in callback ") + quoted(mMsg.m_strPayload));
    }
    checkError(result, m_lIncludeLines);
    return result.toBool() ? 1 : 0;
}

void Script::emitSignalCallCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames,
                                    bool bTrace)
{
    // The values may belong to another engine, or to an engine of another thread.
    Q_EMIT signalCallCallback(strCaller, strCallback, toEngineFreeList(args), argNames, bTrace);
}

void Script::callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames, bool bTrace)
{
    QStringList lTexts;
    lTexts.reserve(args.size());
    for (const QJSValue& value : std::as_const(args))
        lTexts.append(value.toString());
    const bool bSameLength = argNames.size() == args.size();
    if (!bSameLength)
        qDebug() << "Script::callCallback: Error: args and argNames does not match:" << strCaller << strCallback
                 << "(" << argNames << ")=(" << lTexts << ")";
    if (!m_pEngine)
        return;
    if (waitWhilePumping([=]() { callCallback(strCaller, strCallback, args, argNames, bTrace); },
                         ReceiveBudget::s_iMessageOverhead))
        return;
    if (!globalFunction(strCallback).toBool()) {
        m_pEngine->throwError(QStringLiteral("tried to call (but not found): ") + strCallback);
        if (m_pEngine->hasError())
            checkError(m_pEngine->catchError(), m_lIncludeLines);
        return;
    }
    // An error of the called function (a test function, a test's callback) is reported like any other.
    const QJSValue result = callWatched(strCallback, args, nullptr);
    if (!result.toString().isEmpty() || !bTrace)
        return;
    QString strText = QStringLiteral("tried to call: ") + strCallback + QLatin1Char('(');
    for (int i = 0; i < lTexts.size(); ++i) {
        strText += (!lTexts.at(i).isEmpty() && bSameLength) ? argNames.at(i) : lTexts.at(i);
        if (i + 1 < lTexts.size() && !lTexts.at(i + 1).isEmpty())
            strText += QLatin1Char('\n');
    }
    strText += QStringLiteral(") in ") + m_strTitle;
    if (!bSameLength)
        qDebug().noquote() << QStringLiteral("Script::callCallback: Error: args and argNames does not match:")
                           << strText;
    emitCommand(Message(strCaller, QString(), QDateTime::currentDateTime(), strText, QStringLiteral("trace")));
}

void Script::callCallback(QString strSource, QString strPayload, QString strMetadata, QString strCallback)
{
    if (!m_pEngine)
        return;
    const Message mMsg(strSource, QString(), QDateTime::currentDateTime(), strPayload, strMetadata);
    if (waitWhilePumping([=]() { callCallback(strSource, strPayload, strMetadata, strCallback); },
                         ReceiveBudget::costOf(mMsg)))
        return;
    for (int i = m_lCallbacks.findMetadata(strCallback, -1); i >= 0; i = m_lCallbacks.findMetadata(strCallback, i))
        callWatched(m_lCallbacks.callbackAt(i), messageArguments(mMsg, false));
}

void Script::callConnectedHandler(const QJSValue& handler, const QJSValue& receiver, const QJSValueList& args)
{
    if (!m_pEngine || !handler.isCallable())
        return;
    if (waitWhilePumping([=]() { callConnectedHandler(handler, receiver, args); }, ReceiveBudget::s_iMessageOverhead))
        return;
    QString strName = handler.property(QStringLiteral("name")).toString();
    if (strName.isEmpty())
        strName = QStringLiteral("a function connected to a signal");
    runWatched(
        [&handler, &receiver, &args]() {
            return receiver.isObject() ? handler.callWithInstance(receiver, args) : handler.call(args);
        },
        strName + QStringLiteral("()"), nullptr);
}

// ---- scene inspection ------------------------------------------------------------------------------------------

uint Script::configItemCountReceiver(QString strTarget)
{
    return countReceiver(strTarget);
}

uint Script::configItemCountSender(QString strSource)
{
    return countSender(strSource);
}

ConfigItem* Script::configItem(QString strConfigItem)
{
    if (!m_pConfigItem)
        return nullptr;
    if (ConfigItem* pItem = findReceiver(strConfigItem))
        return pItem;
    if (ConfigItem* pItem = findSender(strConfigItem))
        return pItem;
    if (m_bSceneSnapshot)
        return m_sceneSnapshot.findByTitle(strConfigItem);
    if (m_pConfigItem->m_plItems) {
        for (ConfigItem* pItem : std::as_const(*m_pConfigItem->m_plItems)) {
            if (pItem->m_strTitle == strConfigItem)
                return pItem;
        }
    }
    return nullptr;
}

uint Script::countReceiver(QString strTarget)
{
    if (m_bSceneSnapshot)
        return m_sceneSnapshot.countTargets(strTarget);
    return m_pConfigItem ? m_pConfigItem->countTargets(strTarget) : 0;
}

uint Script::countSender(QString strSource)
{
    if (m_bSceneSnapshot)
        return m_sceneSnapshot.countSources(strSource);
    return m_pConfigItem ? m_pConfigItem->countSources(strSource) : 0;
}

ConfigItem* Script::findReceiver(QString strTarget)
{
    if (m_bSceneSnapshot)
        return m_sceneSnapshot.findTarget(strTarget);
    return m_pConfigItem ? m_pConfigItem->findTarget(strTarget) : nullptr;
}

ConfigItem* Script::findSender(QString strSource)
{
    if (m_bSceneSnapshot)
        return m_sceneSnapshot.findSource(strSource);
    return m_pConfigItem ? m_pConfigItem->findSource(strSource) : nullptr;
}

void Script::setSceneSnapshot(const SceneSnapshot& snapshot)
{
    m_sceneSnapshot = snapshot;
    m_bSceneSnapshot = true;
}

void Script::setConfigItem(ConfigItem* pConfigItem)
{
    m_pConfigItem = pConfigItem;
}

// ---- timers and callbacks --------------------------------------------------------------------------------------

int Script::timerCreate(QString strCallback, QString strParam)
{
    return m_timer.create(strCallback, strParam, this);
}

void Script::timerRemove(int iTimer)
{
    m_timer.remove(iTimer);
}

void Script::timerRestart(int iTimer, int iMs)
{
    m_timer.restart(iTimer, iMs);
}

void Script::timerStartCyclic(int iTimer, int iMs)
{
    m_timer.startCyclic(iTimer, iMs);
}

void Script::timerStartSingle(int iTimer, int iMs)
{
    m_timer.startSingle(iTimer, iMs);
}

void Script::timerStop(int iTimer)
{
    m_timer.stop(iTimer);
}

void Script::triggerWatchdog()
{
    m_watchdog.restart();
    pumpEvents();
}

int Script::setTimer(QString strCallback, QString strParam)
{
    return timerCreate(strCallback, strParam);
}

void Script::removeTimer(int iTimer)
{
    timerRemove(iTimer);
}

void Script::restartTimer(int iTimer, int iMs)
{
    timerRestart(iTimer, iMs);
}

void Script::startIntervalTimer(int iTimer, int iMs)
{
    timerStartCyclic(iTimer, iMs);
}

void Script::startSingleShotTimer(int iTimer, int iMs)
{
    timerStartSingle(iTimer, iMs);
}

void Script::stopTimer(int iTimer)
{
    timerStop(iTimer);
}

void Script::timerElapsed(QString strCallback, QString strParam)
{
    if (waitWhilePumping([=]() { timerElapsed(strCallback, strParam); }, ReceiveBudget::s_iMessageOverhead,
                         QStringLiteral("timer ") + strCallback + QLatin1Char('\n') + strParam))
        return;
    callWatched(strCallback, QJSValueList{QJSValue(strParam)});
}

int Script::callbackCreate(QString strPayload, QString strCallback)
{
    return callbackCreate(strPayload, QString(), strCallback);
}

int Script::callbackCreate(QString strPayload, QString strMetadata, QString strCallback)
{
    return m_lCallbacks.create(strPayload, strMetadata, strCallback);
}

void Script::callbackRemove(int iCallback)
{
    m_lCallbacks.remove(iCallback);
}

int Script::setCallback(QString strPayload, QString strCallback)
{
    return callbackCreate(strPayload, strCallback);
}

int Script::setCallback(QString strPayload, QString strMetadata, QString strCallback)
{
    return callbackCreate(strPayload, strMetadata, strCallback);
}

void Script::removeCallback(int iCallback)
{
    callbackRemove(iCallback);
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
    if (g_pProjectExplorer) {
        g_pProjectExplorer->stopAllScriptObjects();
        g_pProjectExplorer->disconnectAllProjects();
    }
    QCoreApplication::exit(exitCode);
}

// ---- processes -------------------------------------------------------------------------------------------------

namespace {

// The last Script::s_iMaxProcessOutput bytes of a program's channel, and how many came before them.
class ProcessOutputTail
{
public:
    void append(const QByteArray& baData)
    {
        m_baTail += baData;
        // Trimmed once it has doubled: the copying stays linear in what the program writes.
        if (m_baTail.size() > 2 * Script::s_iMaxProcessOutput) {
            const qsizetype iDrop = m_baTail.size() - Script::s_iMaxProcessOutput;
            m_iDropped += iDrop;
            m_baTail.remove(0, iDrop);
        }
    }

    QString text()
    {
        if (m_baTail.size() > Script::s_iMaxProcessOutput) {
            const qsizetype iDrop = m_baTail.size() - Script::s_iMaxProcessOutput;
            m_iDropped += iDrop;
            m_baTail.remove(0, iDrop);
        }
        // The cut may fall inside a character or a line: the kept text starts at the next line.
        if (m_iDropped > 0) {
            const qsizetype iLineEnd = m_baTail.indexOf('\n');
            if (iLineEnd >= 0 && iLineEnd + 1 < m_baTail.size()) {
                m_iDropped += iLineEnd + 1;
                m_baTail.remove(0, iLineEnd + 1);
            }
            return QStringLiteral("[the first %1 bytes of the output are left out]\n").arg(m_iDropped)
                   + QString::fromUtf8(m_baTail);
        }
        return QString::fromUtf8(m_baTail);
    }

private:
    QByteArray m_baTail;
    qint64 m_iDropped = 0;
};

} // namespace

int Script::processOpen(QString strEcecutable, QString strWorkingDir)
{
    const QFileInfo program(strEcecutable);
    if (strEcecutable.isEmpty() || !program.exists()) {
        reportError(QStringLiteral("processOpen: strExecutable does not exist: %1").arg(strEcecutable));
        return -1;
    }
    if (!strWorkingDir.isEmpty() && !QFileInfo(strWorkingDir).isDir()) {
        reportError(QStringLiteral("processOpen: strWorkingDir does not exist: %1").arg(strWorkingDir));
        return -1;
    }
    ScriptProcess entry;
    entry.m_pProcess = new QProcess;
    entry.m_strExecutable = strEcecutable;
    // The program the check found, never one of the search path.
    entry.m_strProgram = program.absoluteFilePath();
    entry.m_strWorkingDir = strWorkingDir.isEmpty() ? projectDir() : QFileInfo(strWorkingDir).absoluteFilePath();
    m_lProcesses.append(entry);
    return int(m_lProcesses.size() - 1);
}

bool Script::isValidProcess(int hProcess)
{
    if (hProcess >= 0 && hProcess < m_lProcesses.size())
        return true;
    reportError(QStringLiteral("Invalid process handle: %1").arg(hProcess));
    return false;
}

QString Script::commandLine(const ScriptProcess& process) const
{
    QString strLine = process.m_strExecutable;
    for (const QString& strParameter : process.m_lParameters)
        strLine += QLatin1Char(' ') + strParameter;
    return strLine;
}

void Script::processSetParameter(int hProcess, QString strParameter)
{
    if (isValidProcess(hProcess))
        m_lProcesses[hProcess].m_lParameters.append(strParameter);
}

bool Script::processExecute(int hProcess, QString strOutputPrefix)
{
    if (!isValidProcess(hProcess))
        return false;
    const ScriptProcess entry = m_lProcesses.at(hProcess);
    QPointer<QProcess> pProcess = entry.m_pProcess;
    // An attached start before may have sent the output nowhere: this run traces it.
    pProcess->setStandardOutputFile(QString());
    pProcess->setStandardErrorFile(QString());
    pProcess->setWorkingDirectory(entry.m_strWorkingDir);
    pProcess->start(entry.m_strProgram, entry.m_lParameters, QIODevice::ReadWrite);
    bool bStarted = pProcess->waitForStarted(-1);
    // Read while the program runs, keeping only the last s_iMaxProcessOutput bytes of each channel: a program
    // that prints a lot neither fills the memory nor keeps the watchdog waiting for one huge conversion.
    ProcessOutputTail output;
    ProcessOutputTail error;
    // Events are processed while the program runs: a timer function may close the process meanwhile.
    // A thread asked to end (its simulation is being destroyed) stops waiting; the program is left to finish.
    while (bStarted && pProcess && pProcess->state() != QProcess::NotRunning && !pProcess->waitForFinished(10)
           && !QThread::currentThread()->isInterruptionRequested() && !m_bCallStopped) {
        output.append(pProcess->readAllStandardOutput());
        error.append(pProcess->readAllStandardError());
        m_watchdog.restart();
        pumpEvents();
    }
    if (!pProcess)
        return false;
    output.append(pProcess->readAllStandardOutput());
    error.append(pProcess->readAllStandardError());
    QString strOutput = output.text();
    QString strError = error.text();
    m_watchdog.restart();
    if (!strOutput.isEmpty())
        strOutput.chop(1);
    if (!strError.isEmpty())
        strError.chop(1);
    if (!strOutput.isEmpty())
        trace(strOutputPrefix + strOutput);
    if (!strError.isEmpty())
        trace(strOutputPrefix + strError);
    // A program that could not start counts as crashed; its exit code does not count.
    if (!bStarted || pProcess->exitStatus() != QProcess::NormalExit) {
        reportError(QStringLiteral("processExecute: Could not execute in: '%1': %2")
                        .arg(entry.m_strWorkingDir, commandLine(entry)));
        return false;
    }
    return true;
}

bool Script::processStart(int hProcess, bool bStartDetached)
{
    if (!isValidProcess(hProcess))
        return false;
    const ScriptProcess& entry = m_lProcesses.at(hProcess);
    if (!bStartDetached) {
        // Nobody reads an attached program's output: it would stall once a pipe is full.
        entry.m_pProcess->setStandardOutputFile(QProcess::nullDevice());
        entry.m_pProcess->setStandardErrorFile(QProcess::nullDevice());
        entry.m_pProcess->setWorkingDirectory(entry.m_strWorkingDir);
        entry.m_pProcess->start(entry.m_strProgram, entry.m_lParameters, QIODevice::ReadWrite);
        return true;
    }
    if (!QProcess::startDetached(entry.m_strProgram, entry.m_lParameters, entry.m_strWorkingDir)) {
        reportError(QStringLiteral("processStart: Could not execute in: '%1': %2")
                        .arg(entry.m_strWorkingDir, commandLine(entry)));
        return false;
    }
    return true;
}

void Script::processClose(int hProcess)
{
    if (hProcess < 0 || hProcess >= m_lProcesses.size()) {
        if (m_pEngine)
            m_pEngine->throwError(QStringLiteral("Invalid process handle: %1").arg(hProcess));
        return;
    }
    const ScriptProcess entry = m_lProcesses.takeAt(hProcess);
    entry.m_pProcess->kill();
    entry.m_pProcess->waitForFinished(1000);
    delete entry.m_pProcess;
}

void Script::processCloseAll()
{
    const QList<ScriptProcess> lProcesses = std::exchange(m_lProcesses, {});
    for (const ScriptProcess& entry : lProcesses) {
        entry.m_pProcess->kill();
        entry.m_pProcess->waitForFinished(1000);
        delete entry.m_pProcess;
    }
}

// ---- files -----------------------------------------------------------------------------------------------------

bool Script::fileExists(QString strFile)
{
    return QFileInfo::exists(strFile);
}

QJSValue Script::fileOpen(QString strFile, QString strMode)
{
    QIODevice::OpenMode mode = QIODevice::NotOpen;
    int iFlags = 0;
    if (strMode == QLatin1String("r")) {
        mode = QIODevice::ReadOnly;
        iFlags = O_RDONLY;
    } else if (strMode == QLatin1String("rw")) {
        mode = QIODevice::ReadWrite;
        iFlags = O_RDWR | O_CREAT;
    } else if (strMode == QLatin1String("w")) {
        mode = QIODevice::WriteOnly;
        iFlags = O_WRONLY | O_CREAT | O_TRUNC;
    }
    if (mode == QIODevice::NotOpen)
        return QJSValue(QJSValue::NullValue);
    // Never waits: a FIFO without a writer would block the open, one without a reader is refused, and reads
    // of a FIFO or device take what is there.
    const int fd = ::open(QFile::encodeName(strFile).constData(), iFlags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int iError = errno;
        const QFileInfo info(strFile);
        if (info.exists() && !info.isFile())
            reportError(QStringLiteral("fileOpen: %1 cannot be opened: %2")
                            .arg(strFile, iError == ENXIO ? QStringLiteral("nobody reads the other end")
                                                          : QString::fromLocal8Bit(std::strerror(iError))));
        return QJSValue(QJSValue::NullValue);
    }
    auto* pFile = new QFile(strFile);
    if (!pFile->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete pFile;
        return QJSValue(QJSValue::NullValue);
    }
    const qint64 iHandle = m_iNextFileHandle++;
    m_lFiles.append(ScriptFile{pFile, strFile, strMode, iHandle});
    return QJSValue(double(iHandle));
}

QFile* Script::file(const QJSValue& hFile) const
{
    if (!hFile.isNumber())
        return nullptr;
    const double dHandle = hFile.toNumber();
    for (const ScriptFile& entry : m_lFiles) {
        if (double(entry.m_iHandle) == dHandle)
            return entry.m_pFile;
    }
    return nullptr;
}

qulonglong Script::fileWrite(QJSValue hFile, QString strText)
{
    QFile* pFile = file(hFile);
    if (!pFile || !pFile->isWritable())
        return 0;
    pFile->seek(pFile->size());
    const qint64 iWritten = pFile->write(strText.toUtf8());
    pFile->flush();
    return iWritten < 0 ? 0 : qulonglong(iWritten);
}

namespace {

// How many bytes the UTF-8 character cut at the end of baText still lacks; 0 when none is cut.
int missingUtf8Bytes(const QByteArray& baText)
{
    const qsizetype iSize = baText.size();
    for (qsizetype i = iSize - 1; i >= 0 && i >= iSize - 4; --i) {
        const auto c = quint8(baText.at(i));
        if ((c & 0xC0) == 0x80)
            continue;
        const int iLength = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return qMax(0, iLength - int(iSize - i));
    }
    return 0;
}

} // namespace

QString Script::fileRead(QJSValue hFile, qulonglong length)
{
    QFile* pFile = file(hFile);
    if (!pFile)
        return QString();
    // One call reads at most s_iMaxReadBytes: an endless source (/dev/zero) must not fill the memory.
    QByteArray baText = pFile->read(qint64(qMin<qulonglong>(length, qulonglong(s_iMaxReadBytes))));
    // The byte limit may cut a character: read on to its end.
    for (int iMissing = missingUtf8Bytes(baText); iMissing > 0; --iMissing) {
        char c = 0;
        if (!pFile->peek(&c, 1) || (quint8(c) & 0xC0) != 0x80)
            break;
        pFile->getChar(&c);
        baText.append(c);
    }
    return QString::fromUtf8(baText);
}

QString Script::fileReadLine(QJSValue hFile)
{
    QFile* pFile = file(hFile);
    // A line longer than the bound comes in pieces.
    return pFile ? QString::fromUtf8(pFile->readLine(s_iMaxReadBytes)) : QString();
}

bool Script::fileSeek(QJSValue hFile, qulonglong pos)
{
    QFile* pFile = file(hFile);
    return pFile && pos <= qulonglong(std::numeric_limits<qint64>::max()) && pFile->seek(qint64(pos));
}

bool Script::fileAtEnd(QJSValue hFile)
{
    QFile* pFile = file(hFile);
    return pFile && pFile->atEnd();
}

qulonglong Script::fileSize(QJSValue hFile)
{
    QFile* pFile = file(hFile);
    return pFile ? qulonglong(pFile->size()) : 0;
}

void Script::fileClose(QJSValue hFile)
{
    QFile* pFile = file(hFile);
    if (!pFile)
        return;
    for (qsizetype i = 0; i < m_lFiles.size(); ++i) {
        if (m_lFiles.at(i).m_pFile == pFile) {
            m_lFiles.removeAt(i);
            break;
        }
    }
    pFile->close();
    delete pFile;
}

void Script::fileCloseAll()
{
    const QList<ScriptFile> lFiles = std::exchange(m_lFiles, {});
    for (const ScriptFile& entry : lFiles) {
        entry.m_pFile->close();
        delete entry.m_pFile;
    }
}

bool Script::fileRemove(QString strFile)
{
    return QFile::remove(strFile);
}
