// The JavaScript host of every object that runs a user script; the slots scripts call through "so" make up
// the interface scripts are written against.
#pragma once

#include "app/message.h"
#include "app/runningscriptcalls.h"
#include "scripting/includeline.h"
#include "scripting/scenesnapshot.h"
#include "scripting/scriptcallbacklist.h"
#include "scripting/scriptfile.h"
#include "scripting/scriptprocess.h"
#include "scripting/timer.h"
#include "scripting/watchdog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class ConfigItem;
class Project;
class QJSEngine;
class ScriptExplorer;
class ScriptOutbox;
class ScriptPromiseGate;
class ScriptSignalGate;

// The JavaScript host of every object that runs a user script: a simulated device, a user-interface panel, a
// translator window, a test window. It reads its group of the project file, evaluates the script file with its
// "#include" lines resolved in a fresh engine, publishes itself as the global "so" and calls the script's global
// functions when its owner asks. Everything a script asks for through "so" (messages, timers, callbacks,
// files, processes) goes through the slots below, which scripts call by name: their names, argument types and
// order are the script interface.
//
// Every call into JavaScript is guarded by the watchdog and its result passes through the error report, which
// shows an error with the file and line the user wrote.
//
// A call is never entered again through the events it pumps (a sleep, a program it runs, a dialog or menu it
// opens): what arrives for a host meanwhile (messages, commands, timer expiries, callback requests, widget
// signals) waits in order, within the receive budget, and runs once the call has returned. A host that is being
// stopped takes nothing more (RunningScriptCalls).
class Script : public QObject, public RunningScriptCalls::Host
{
    Q_OBJECT

public:
    using TypeRegistration = void (*)();

    Script(QObject* pOwner, ConfigItem* pConfigItem);
    ~Script() override;

    // Each subsystem adds the meta-type registrations its published objects need, once at start-up; they run
    // before every evaluation.
    static void addTypeRegistration(TypeRegistration pfnRegister);

    void readSettings(const QString& strSettingsFile, const QString& strKey, const QString& strProjectPath);
    bool open(QObject* pObject, const QString& strObjectName);
    void startDevice();
    // iAskedMs: when the owner asked for the call (ProgramQuit's clock), -1 for now: a stop() or disconnect() that
    // waited in a worker behind another call has no bound of its own at a quit.
    void stopDevice(qint64 iAskedMs = -1);
    void startSimulation();
    void stopSimulation(qint64 iAskedMs = -1);
    void reset();
    void setGlobalObject(QObject* pObject, const QString& strName);
    // Host thread: from now on counts and finds read this copy of the scene, not the bound object's live
    // lists (a host in a worker thread).
    void setSceneSnapshot(const SceneSnapshot& snapshot);

    void emitCommand(const Message& mMsg);
    void emitMessage(const Message& mMsg);
    void emitResponse(const Message& mMsg);
    // The owner's outbox, where what the script sends waits to leave after the call (null: it leaves at once). A
    // call that sends waits, as in a sleep, while more than a budget waits there.
    void setOutbox(const ScriptOutbox* pOutbox) { m_pOutbox = pOutbox; }

    void processCommand(const Message& mMsg);
    void processResponse(const Message& mMsg);
    int processMessage(const Message& mMsg);
    // A message its sender keeps counted against a budget of its own until fnRelease runs: while the host is
    // busy it waits, in order with the others, and is never dropped for the host's budget (the sender is held
    // instead). fnRelease runs once, when the message has been taken or forgotten.
    void processHeldMessage(const Message& mMsg, const std::function<void()>& fnRelease);

    // The error report: an error result becomes one trace with the script position the user wrote.
    bool checkError(const QJSValue& result, const IncludeLineList& lLines);
    // Throws strText into the engine, catches it again at once and reports it.
    void reportError(const QString& strText);

    // Call guard: the watchdog runs while JavaScript runs. Nested calls count; each boundary gives a fresh
    // interval and only the outermost return stops it.
    void startWatchdog();
    void stopWatchdog();

    // The script's own project (the scene object's, else the open project of the same file); null when none.
    Project* ownProject() const;
    // Host thread: runs fn now when no call of this host runs and no input waits, else after them, in order with
    // the input (a command that disturbs no call: a simulation started again).
    void runInTurn(const std::function<void()>& fn);
    // Runs fn once the running script call has returned (at once when none runs), queued into the GUI thread.
    void runAfterCall(std::function<void()> fn);

    // Ends the running call as soon as control is back in the script; sleeps, program runs and the dialogs and
    // menus it opened end.
    void stopCall() override;
    void cancelAtWaits() override;
    void resumeInput() override { resumeWaiting(); }
    const Project* hostProject() const override { return ownProject(); }
    const QObject* hostObject() const override;
    bool isCallStopped() const { return m_bCallStopped.load(); }
    // Whether the last open() failed because its first run was stopped (the program quits), not for the script.
    bool openWasStopped() const { return m_bOpenStopped; }
    // Asked by every wait of the running call, before and while it waits: whether the wait is to return at once,
    // the call ending there (it was stopped, or a command ends it at its next wait, which this is).
    bool waitsEnd();
    // Any thread, while a call is armed (the watchdog, under its lock): the running call was ended on purpose, and
    // its sleeps and waits return.
    void noteCallStopped() { m_bCallStopped = true; }
    // Host thread: the outermost call running is the stop sequence's own (stop() or disconnect() its owner asked
    // for); a command that follows waits for it instead of stopping it.
    bool runsStopSequence() const override { return m_bStopSequence; }
    // What waits for the running call to return, in the cost of the receive budget, and what was dropped
    // because the budget was used up.
    qint64 waitingCost() const { return m_iWaitingCost; }
    quint64 droppedWhileBusy() const { return m_uDroppedWhileBusy; }
    // Host thread: a command that kept what waits (start, stop, connect, disconnect) has run; it runs now.
    void resumeWaiting();
    // A reaction of a promise the engine runs: called like every other call into the script. *pbThrew: the
    // result is the error that ended it.
    QJSValue callReaction(const QJSValue& reaction, const QJSValue& value, bool* pbThrew);
    // A script function connected to a widget's signal: called like every other call into the script.
    void callConnectedHandler(const QJSValue& handler, const QJSValue& receiver, const QJSValueList& args);

    static constexpr qint64 s_iMaxReadBytes = 16 * 1024 * 1024;
    // One fileReadLine from a pipe or device returns at most this much: an endless source must not hold the thread.
    static constexpr qint64 s_iMaxStreamLineBytes = 64 * 1024;
    // What processExecute traces of a program's output and of its errors: the last 1 MiB of each.
    static constexpr qsizetype s_iMaxProcessOutput = 1024 * 1024;

    // The error message of a call the watchdog ended.
    static QString timeoutText() { return QStringLiteral("Runtime timeout"); }
    // Asked by the watchdog once a deadline has passed: time this thread waits for events inside the call (a
    // sleep, a dialog or menu held open) is not the script's, and the call gets a fresh interval.
    void answerWatchdog();

    QObject* m_pOwner = nullptr;        // not owned
    ConfigItem* m_pConfigItem = nullptr; // not owned; may be null
    QString m_strSettingsFile;
    bool m_bMsSinceEpoch = false;
    QList<ScriptProcess> m_lProcesses;
    QList<ScriptFile> m_lFiles;
    QString m_strTitle;
    QJSEngine* m_pEngine = nullptr;     // child object
    bool m_bStartDebugger = false;
    bool m_bWriteIntermediateFiles = false;
    QString m_strScriptFileName;
    QFile m_fileScript;
    QString m_strResolvedSource;
    IncludeLineList m_lIncludeLines;
    ScriptCallbackList m_lCallbacks;
    Timer m_timer;
    Watchdog m_watchdog;

Q_SIGNALS:
    void command(Message mMsg);
    void message(Message mMsg);
    void response(Message mMsg);
    void signalCallCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames,
                            bool bTrace);

public Q_SLOTS:
    void sendCommand(QString strCommand);
    void sendCommand(QString strTarget, QString strCommand);
    void sendCommand(QString strTarget, QString strCommand, QString strMetadata);
    void sendMessage(QString strPayload);
    void sendMessage(QString strTarget, QString strPayload);
    void sendMessage(QString strTarget, QString strPayload, QString strMetadata);
    void sendMessage(QString strTargetProject, QString strTarget, QString strPayload, QString strMetadata);
    void sendResponse(QString strPayload);
    void sendResponse(QString strTarget, QString strPayload);
    void sendResponse(QString strTarget, QString strPayload, QString strMetadata);
    void useMSecsSinceEpochTimeStamp(bool bMsSinceEpoch);
    int timerCreate(QString strCallback, QString strParam);
    void timerRemove(int iTimer);
    void timerRestart(int iTimer, int iMs);
    void timerStartCyclic(int iTimer, int iMs);
    void timerStartSingle(int iTimer, int iMs);
    void timerStop(int iTimer);
    void triggerWatchdog();
    int setTimer(QString strCallback, QString strParam);
    void removeTimer(int iTimer);
    void restartTimer(int iTimer, int iMs);
    void startIntervalTimer(int iTimer, int iMs);
    void startSingleShotTimer(int iTimer, int iMs);
    void stopTimer(int iTimer);
    void timerElapsed(QString strCallback, QString strParam);
    uint configItemCountReceiver(QString strTarget);
    uint configItemCountSender(QString strSource);
    ConfigItem* configItem(QString strConfigItem);
    uint countReceiver(QString strTarget);
    uint countSender(QString strSource);
    ConfigItem* findReceiver(QString strTarget);
    ConfigItem* findSender(QString strSource);
    void setConfigItem(ConfigItem* pConfigItem);
    int callbackCreate(QString strPayload, QString strCallback);
    int callbackCreate(QString strPayload, QString strMetadata, QString strCallback);
    void callbackRemove(int iCallback);
    int setCallback(QString strPayload, QString strCallback);
    int setCallback(QString strPayload, QString strMetadata, QString strCallback);
    void removeCallback(int iCallback);
    void emitSignalCallCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames,
                                bool bTrace);
    void callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames, bool bTrace);
    void callCallback(QString strSource, QString strPayload, QString strMetadata, QString strCallback);
    void checkForRegExp(Message mMsg);
    QJSValue extractVariable(QString strText, QString strDelimiter, QString strVariableName);
    QJSValue getTimestamp();
    // Signed: a negative delay from a script waits nothing instead of for ever.
    void sleep(qlonglong ms);
    void log(QString strText);
    void trace(QString strText);
    QString projectDir();
    ScriptExplorer* projectExplorer();
    QString getProjectDir();
    ScriptExplorer* getProjectExplorer();
    void closeLogger(int exitCode);
    int processOpen(QString strEcecutable, QString strWorkingDir = QString());
    void processSetParameter(int hProcess, QString strParameter);
    bool processExecute(int hProcess, QString strOutputPrefix = QString());
    bool processStart(int hProcess, bool bStartDetached = true);
    void processClose(int hProcess);
    void processCloseAll();
    bool fileExists(QString strFile);
    // File handles are numbers that the host never hands out twice; null when the open failed. One read
    // returns at most s_iMaxReadBytes.
    QJSValue fileOpen(QString strFile, QString strMode = QStringLiteral("rw"));
    qulonglong fileWrite(QJSValue hFile, QString strText);
    QString fileRead(QJSValue hFile, qulonglong length);
    QString fileReadLine(QJSValue hFile);
    bool fileSeek(QJSValue hFile, qulonglong pos);
    bool fileAtEnd(QJSValue hFile);
    qulonglong fileSize(QJSValue hFile);
    void fileClose(QJSValue hFile);
    void fileCloseAll();
    bool fileRemove(QString strFile);

private:
    // The gate of every input: while a call of this host is on the stack, or older input still waits, fn waits
    // (true); while the host is being stopped it is dropped (true); false: the caller runs it now.
    bool waitWhilePumping(std::function<void()> fn, qint64 iCost);
    enum class Admission { Now, Waits, Dropped };
    // The gate itself; a timer's expiry and a held message (bOutsideBudget) wait outside the budget and are
    // never dropped for it. fnRelease of what waits runs once it has been run or forgotten.
    Admission admit(std::function<void()> fn, qint64 iCost, bool bOutsideBudget,
                    std::function<void()> fnRelease = {});
    // Forgets what waits, timer expiries and held messages included (their senders get them back).
    void dropWaiting();
    // Whether the running call has opened an event loop of its own (a dialog's or menu's exec) or pumps events.
    bool isInsideCall() const;
    void runWaiting();
    void scheduleWaiting();
    void reportDropped();
    void reportDroppedClosing();
    void closeNestedLoops();
    // Processes the thread's events inside a call; what they bring for this host waits.
    void pumpEvents();
    // Runs fnSend, a send of the running call; when a receiver in this thread (a simulation, the owner's outbox)
    // has no room for it, the call then waits for room, pumping events as a sleep does.
    void sendWaitingForRoom(const std::function<void()>& fnSend);
    // A watched evaluation or call; the result has passed through the error report.
    QJSValue evaluateWatched(const QString& strProgram, bool* pbError = nullptr);
    // A global function that is not callable gives undefined without a call.
    QJSValue callWatched(const QString& strFunction, const QJSValueList& args, bool* pbError = nullptr,
                         bool bReport = true);
    // strWhere names the function or file in the report of a runaway call, which has no position.
    QJSValue runWatched(const std::function<QJSValue()>& fnRun, const QString& strWhere, bool* pbError,
                        bool bReport = true);
    QJSValue globalFunction(const QString& strName) const;
    // A call of the stop sequence: runs to its end, sleeps included; at a quit within the stop sequence's bound.
    void callStopSequence(const QString& strFunction, qint64 iAskedMs);
    QString positionOf(const QString& strWhere) const;
    // Leaves one level of watched calls; true when the watchdog ended the call.
    bool leaveWatchdog();
    QJSValueList messageArguments(const Message& mMsg, bool bNumericTime) const;
    void emitTrace(const QString& strText);
    Message newMessage(const QString& strTarget, const QString& strPayload, const QString& strMetadata) const;
    void publish(QObject* pObject, const QString& strName);
    void runTypeRegistrations();
    bool isValidProcess(int hProcess);
    QString commandLine(const ScriptProcess& process) const;
    // Whether the handle's program has ended, so that a run or attached start of it may begin; else reported.
    bool mayStart(const ScriptProcess& entry, const QString& strCaller);
    QFile* file(const QJSValue& hFile) const;
    static void finishCloseLogger(int exitCode);
    void flushAfterCall();

    // Held while the engine lives: it also keeps the engine's store of script values from giving its last page
    // back to the system after every call, and taking a new one for the next (about 15 us a message).
    QJSValue m_globalObject;
    SceneSnapshot m_sceneSnapshot;
    bool m_bSceneSnapshot = false;
    int m_iCallDepth = 0;
    int m_iPumpDepth = 0;
    int m_iEntryLoopLevel = 0; // the thread's event loop level when the outermost call began
    std::atomic<bool> m_bCallStopped{false}; // also set by the watchdog's thread
    bool m_bCancelAtWait = false;             // host thread: the running call ends at its next wait
    bool m_bLastCallStopped = false;          // the last outermost call was stopped on purpose
    bool m_bOpenStopped = false;
    bool m_bStopSequence = false;
    struct Waiting
    {
        std::function<void()> fn;
        qint64 iCost = 0;
        std::function<void()> fnRelease;
        bool bMessage = true; // false: a timer's expiry, which is no message and is not counted when dropped
    };
    QList<Waiting> m_lWaiting;
    bool m_bWaitingScheduled = false;
    bool m_bRunningWaiting = false; // a waiting input runs: it does not queue behind the others
    qint64 m_iWaitingCost = 0;
    quint64 m_uDroppedWhileBusy = 0;
    quint64 m_uDroppedReported = 0;
    quint64 m_uDroppedClosing = 0; // dropped because the host closed before it took them; reported at once
    QElapsedTimer m_clockDropReport; // since the last line about dropped messages
    bool m_bDropReportScheduled = false;
    static constexpr qint64 s_iDropReportMs = 1000;
    // How long a call that waits for room in a receiver leaves the thread's events unprocessed at most.
    static constexpr int s_iRoomPollMs = 5;
    ScriptSignalGate* m_pSignalGate = nullptr; // child; lives with the engine's connections
    ScriptPromiseGate* m_pPromiseGate = nullptr; // child
    qint64 m_iNextFileHandle = 1;
    QPointer<ScriptExplorer> m_pExplorer;
    const ScriptOutbox* m_pOutbox = nullptr; // not owned
    QList<std::function<void()>> m_lAfterCall;
    QString m_strDelimiter;            // extractVariable's last delimiter, compiled
    QRegularExpression m_reDelimiter;
};
