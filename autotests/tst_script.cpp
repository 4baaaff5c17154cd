/*
 * Qt Test cases for the Script host, which runs a project's JavaScript file in a QJSEngine and
 * exchanges Message values with the rest of the program. Each case builds a ScriptRig around a
 * temporary project directory, writes main.js and sometimes include files, and opens the host. It
 * then drives the host through processMessage, processCommand, callCallback, timers, files and
 * processes. The rig keeps what the host emits in m_lCommands, m_lMessages and m_lResponses, and
 * its traces(), logs(), eval() and global() read results and script globals back. Watchdog cases
 * shorten m_watchdog's interval, mostly after open(), so the engine's set-up is not timed. Many
 * cases queue single-shot QTimers to feed input while a call sleeps, then check that waiting input
 * stays in order, within ReceiveBudget, and out of a host that RunningScriptCalls has stopped.
 */
#include "scripttestsupport.h"

#include "scripting/scriptexplorer.h"
#include "scripting/scriptincludefiles.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QJSEngine>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QTimer>

#include "app/runningscriptcalls.h"
#include "devices/receivebudget.h"

namespace {

// Placeholder for the rig's temporary directory in the expected file names of
// settingsChooseFileAndTitle_data. The data rows are built before any rig exists, so the test
// swaps this text for rig.m_dir.path() just before comparing.
const QString g_strDir = QStringLiteral("@DIR@");

// Builds a QVariantMap from a brace list of name/value pairs, for writing a settings group.
// Because QVariantMap::insert replaces, a name given twice keeps its last value.
QVariantMap keys(std::initializer_list<std::pair<QString, QVariant>> lKeys)
{
    QVariantMap map;
    for (const auto& key : lKeys)
        map.insert(key.first, key.second);
    return map;
}

// Joins a message's source, target, payload, metadata and target project with '|', so a data row
// can state the whole expected message as one string. For example, sendMessage('T', 'p', 'm')
// gives "Sim|T|p|m|", and the empty last field is the target project.
QString describe(const Message& m)
{
    return QStringLiteral("%1|%2|%3|%4|%5").arg(m.m_strSource, m.m_strTarget, m.m_strPayload, m.m_strMetadata,
                                                m.m_strTargetProject);
}

} // namespace

// Each private slot is one Qt Test case, run in declaration order. A slot ending in _data supplies
// the rows for the slot of the same name. Several cases are defined after QTEST_MAIN, which is
// enough because moc needs only these declarations.
class TestScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every other case and registers the Message meta type, so Message values can
    // be carried through queued signal connections and QVariant.
    void initTestCase() { registerMessageMetaType(); }

    void settingsChooseFileAndTitle_data();
    void settingsChooseFileAndTitle();
    void unreadableFileFailsSilently();
    void topLevelErrorIsReportedWithFileAndLine();
    void reopenWipesGlobalsAndKeepsRegistrations();
    void soIsPresentAtTopLevel();
    void hostMethodsInInterfaceOrder();
    void typeRegistrationsRunBeforeEvaluation();

    void sendingSlots_data();
    void sendingSlots();
    void callbackMatching_data();
    void callbackMatching();
    void numericTimeOnlyForProcessMessage();
    void scriptRequests_data();
    void scriptRequests();
    void commandsEvaluateOnlyScriptRequests();

    void callRequestFromAnotherThreadRunsInHostThread();
    void callOfMissingFunctionIsReported();
    void callTraceText_data();
    void callTraceText();
    void callByMetadataExpression();

    void runawayEndsWithTimeout_data();
    void runawayEndsWithTimeout();
    void triggerAndSleepKeepWatchdogQuiet_data();
    void triggerAndSleepKeepWatchdogQuiet();
    void loopAfterNestedCallStillEnds();
    void messagesWaitWhileTheCallSleeps();
    void floodWhileTheCallSleepsKeepsTheBudget();
    void signalHandlersAreWatchedAndReported();
    void watchdogFiringDuringOpenLeavesNoHandlerUnwatched();
    void failingSignalHandlerIsReportedWithItsOwnNameAndLine_data();
    void failingSignalHandlerIsReportedWithItsOwnNameAndLine();
    void stoppedCallEndsItsSleepAndDeferredWorkRunsAfter();
    void stoppedHostTakesNoInputUntilTheCommandRan();
    void promiseReactionsAreWatchedAndReported_data();
    void promiseReactionsAreWatchedAndReported();
    void dialogOpenedByTheCallIsASleep();
    void timersThatMakeTimersStopAtOnce();
    void waitingInputRunsBeforeNewerInput();
    void timerExpiryWhileTheCallSleeps_data();
    void timerExpiryWhileTheCallSleeps();
    void singleShotFallingDueWhileTheBudgetIsFullStillRuns();
    void inputPostedFromAnotherThreadDuringAStopIsKeptOut();
    void menuHeldOpenDuringASleepIsNotTheScripts();
    void dropsAreTracedAtMostOncePerSecond();
    void blockingOrEndlessIncludesAreRefused_data();
    void blockingOrEndlessIncludesAreRefused();
    void scriptFileThatIsAFifoIsRefused();
    void scriptFileThatIsNotReadSaysWhy_data();
    void scriptFileThatIsNotReadSaysWhy();
    void fileReadsNeverBlockAndAreBounded();
    void fileReadLineFromAStreamComesInSmallPortions_data();
    void fileReadLineFromAStreamComesInSmallPortions();
    void readingAnEndlessDeviceLineByLineIsStoppedByTheWatchdog();
    void programThatPrintsALotKeepsTheWatchdogAndTheTraceBounded();
    void watchdogStopNamesTheFileAndLineOfTheFunction();
    void errorsOfCalledFunctionsAreReported();
    void callsEndingAtTheIntervalNeverLeaveNextCallInterrupted();
    void negativeSleepWaitsNothing();
    void sleepEndsWhenItsThreadIsAskedToStop();

    void errorReportFormat();
    void timersShareAndShift();
    void timerKinds();
    void failingCyclicTimerFiresAgain();
    void timersGoneWhileTheirFunctionRuns();
    void timerRemovedInItsPassIsDeletedOnceThePassEnds();
    void callbackRegistrations();

    void fileModes_data();
    void fileModes();
    void fileWriteAppendsAfterSeek();
    void fileReadLineAndUtf8RoundTrip();
    void fileReadCompletesCutCharacter();
    void fileFailures();
    void staleFileHandle();

    void processOutputIsTraced_data();
    void processOutputIsTraced();
    void processRunsInItsDirectoryWithoutMovingOurs();
    void processHandlesShift();
    void processInvalidHandles();
    void processStartDetachedAndAttached();
    void processOpenFailures();

    void extractVariable_data();
    void extractVariable();
    void utilities();
};

// ---- life cycle ------------------------------------------------------------------------------------------------

void TestScript::settingsChooseFileAndTitle_data()
{
    QTest::addColumn<QVariantMap>("mapKeys");
    QTest::addColumn<QString>("strExpectedFile");
    QTest::addColumn<QString>("strExpectedTitle");
    // FileName takes precedence over ScriptFileName. A relative name is joined to the directory
    // that readSettings receives, which the test passes as the rig directory.
    QTest::newRow("FileName over ScriptFileName")
        << keys({{"FileName", "a.js"}, {"ScriptFileName", "b.js"}, {"Title", "T"}}) << "@DIR@/a.js" << "T";
    // An empty FileName counts as absent, so ScriptFileName is used instead.
    QTest::newRow("empty FileName falls back")
        << keys({{"FileName", ""}, {"ScriptFileName", "b.js"}, {"Title", "T"}}) << "@DIR@/b.js" << "T";
    // Without a Title key, the title falls back to the settings group name, SimObject1. A relative
    // path with a subdirectory is joined in the same way.
    QTest::newRow("only ScriptFileName") << keys({{"ScriptFileName", "sub/c.js"}}) << "@DIR@/sub/c.js"
                                         << "SimObject1";
    // An absolute FileName is kept as it is and not joined to the project directory.
    QTest::newRow("absolute name kept") << keys({{"FileName", "/opt/x/abs.js"}}) << "/opt/x/abs.js" << "SimObject1";
}

void TestScript::settingsChooseFileAndTitle()
{
    QFETCH(QVariantMap, mapKeys);
    QFETCH(QString, strExpectedFile);
    QFETCH(QString, strExpectedTitle);
    // A fresh rig has its own temporary directory and project settings file. writeGroup stores the
    // row's keys under the SimObject1 group there.
    ScriptRig rig;
    rig.writeGroup(QStringLiteral("SimObject1"), mapKeys);
    // The host is built with both constructor arguments null and is never opened. readSettings
    // alone must fill the four fields compared below.
    Script script(nullptr, nullptr);
    script.readSettings(rig.m_strProject, QStringLiteral("SimObject1"), rig.m_dir.path());
    // The expected path still holds the @DIR@ placeholder. It is replaced by the rig path only
    // here, because the temporary directory exists only once the rig has been built.
    QCOMPARE(script.m_strScriptFileName, QString(strExpectedFile).replace(g_strDir, rig.m_dir.path()));
    QCOMPARE(script.m_strTitle, strExpectedTitle);
    QCOMPARE(script.m_strSettingsFile, rig.m_strProject);
    // No row sets a key for intermediate files, so the flag is expected to stay off.
    QVERIFY(!script.m_bWriteIntermediateFiles);
}

void TestScript::unreadableFileFailsSilently()
{
    ScriptRig rig;
    // make writes the source to main.js, but FileName points at missing.js, which was never
    // written, so open() has no file to read.
    Script* pScript = rig.make("function connect() { so.log('connected'); }", keys({{"FileName", "missing.js"}}));
    QVERIFY(!pScript->open(nullptr, QString()));
    // The engine exists even after a failed open, so later calls such as processMessage run
    // against a real engine rather than a null pointer.
    QVERIFY(pScript->m_pEngine);
    // A missing file emits no trace or command at open time. The same holds for startDevice just
    // below, because there is no connect function to run.
    QVERIFY(rig.m_lCommands.isEmpty());
    pScript->startDevice();
    QVERIFY(rig.m_lCommands.isEmpty());
    // With no script function and no callbacks, processMessage returns 0. A message that a script
    // function handles with a true result gives 1.
    QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("x"))), 0);
    // A directory is no script either.
    QDir(rig.m_dir.path()).mkdir(QStringLiteral("d.js"));
    // The settings are rewritten and read again into the same host, so it now points at the
    // directory named d.js without being rebuilt.
    rig.writeGroup(QStringLiteral("SimObject1"), keys({{"FileName", "d.js"}}));
    pScript->readSettings(rig.m_strProject, QStringLiteral("SimObject1"), rig.m_dir.path());
    QVERIFY(!pScript->open(nullptr, QString()));
}

void TestScript::topLevelErrorIsReportedWithFileAndLine()
{
    ScriptRig rig;
    Script* pScript = rig.open("var a = 1;\nnoSuchFunction();\n");
    QVERIFY(!rig.m_bOpened);
    QCOMPARE(rig.m_lCommands.size(), 1);
    const Message& report = rig.m_lCommands.constFirst();
    // The error report is a single command with source Sim and metadata 'trace, donotcut'. Its
    // payload begins with a line break, then the error text, and ends with the script's path and
    // line, here main.js:2.
    QCOMPARE(report.m_strMetadata, QStringLiteral("trace, donotcut"));
    QCOMPARE(report.m_strSource, QStringLiteral("Sim"));
    QVERIFY2(report.m_strPayload.startsWith(QStringLiteral("\nReferenceError: noSuchFunction is not defined\n")),
             qPrintable(report.m_strPayload));
    QVERIFY2(report.m_strPayload.endsWith(rig.path(QStringLiteral("main.js")) + QStringLiteral(":2")),
             qPrintable(report.m_strPayload));
    // What ran before the error stays defined.
    QCOMPARE(rig.global(QStringLiteral("a")), QStringLiteral("1"));
    // The returned host is not otherwise used in this case. Q_UNUSED keeps the compiler quiet
    // about it.
    Q_UNUSED(pScript)
}

void TestScript::reopenWipesGlobalsAndKeepsRegistrations()
{
    ScriptRig rig;
    // The first source creates one timer, one callback and a file opened for writing. Opening
    // data.txt with 'w' also creates it in the project directory.
    Script* pScript = rig.open("var first = 1;\nso.timerCreate('t', 'p');\nso.callbackCreate('x', 'f');\n"
                               "var h = so.fileOpen(so.projectDir() + '/data.txt', 'w');\n");
    // A single timer entry after the first open confirms that the top level ran to its end.
    QVERIFY(rig.m_bOpened);
    QCOMPARE(pScript->m_timer.m_lEntries.size(), 1);
    // Opening again evaluates the same file a second time while the registrations from the first
    // run are still present.
    QVERIFY(pScript->open(nullptr, QString()));
    // The same script again: equal timer and callback come back with the same index.
    QCOMPARE(pScript->m_timer.m_lEntries.size(), 1);
    // The re-created timer and callback are equal to the existing ones, so both counts stay at 1.
    // The file count rises to 2: the file opened by the first run stays, and the second run's
    // fileOpen adds a new entry.
    QCOMPARE(pScript->m_lCallbacks.size(), 1);
    QCOMPARE(pScript->m_lFiles.size(), 2);

    rig.writeFile(QStringLiteral("main.js"), "var second = 2;");
    // reset() empties the timer list and the resolved source. The counts after the next open show
    // that callbacks and open files survive a reset.
    pScript->reset();
    QVERIFY(pScript->m_timer.m_lEntries.isEmpty());
    QVERIFY(pScript->m_strResolvedSource.isEmpty());
    QVERIFY(pScript->open(nullptr, QString()));
    // typeof of an undeclared name gives 'undefined' without throwing. This shows that the global
    // from the first source is gone after reset and open.
    QVERIFY(rig.eval(QStringLiteral("typeof first")).toString() == QStringLiteral("undefined"));
    QCOMPARE(rig.global(QStringLiteral("second")), QStringLiteral("2"));
    QCOMPARE(pScript->m_lCallbacks.size(), 1);
    QCOMPARE(pScript->m_lFiles.size(), 2);
    // stopDevice resets too, after "disconnect".
    rig.writeFile(QStringLiteral("main.js"), "so.timerCreate('t', 'p'); function disconnect() { so.log('bye'); }");
    // The new source creates a timer and defines disconnect, so stopDevice has something to clear
    // and something to call.
    QVERIFY(pScript->open(nullptr, QString()));
    // stopDevice first runs disconnect, which logs 'bye', and then empties the timer list as
    // reset() does.
    pScript->stopDevice();
    QCOMPARE(rig.logs(), QStringList({QStringLiteral("bye")}));
    QVERIFY(pScript->m_timer.m_lEntries.isEmpty());
}

void TestScript::soIsPresentAtTopLevel()
{
    ScriptRig rig;
    QObject owner;
    owner.setObjectName(QStringLiteral("theOwner"));
    // The top-level line reads ui.objectName, so the owner must already be published under the
    // name given to open() when main.js is evaluated, not only later.
    Script* pScript = rig.make("so.log('top ' + ui.objectName);\n"
                               "function connect() { so.log('connect'); }\nfunction start() { so.log('start'); }\n"
                               "function stop() { so.log('stop'); }\n");
    // open() publishes the owner object to the script under the name 'ui'.
    QVERIFY(pScript->open(&owner, QStringLiteral("ui")));
    // startDevice, startSimulation and stopSimulation each run the script function connect, start
    // and stop respectively. The logs must show them after the top-level line, in call order.
    pScript->startDevice();
    pScript->startSimulation();
    pScript->stopSimulation();
    QCOMPARE(rig.logs(), QStringList({"top theOwner", "connect", "start", "stop"}));
    // The first command is the top-level log line, and it carries the source Sim.
    QCOMPARE(rig.m_lCommands.constFirst().m_strSource, QStringLiteral("Sim"));
    // The published objects stay the program's: a collection does not delete them.
    rig.m_pScript->m_pEngine->collectGarbage();
    QCOMPARE(owner.objectName(), QStringLiteral("theOwner"));
    QCOMPARE(QJSEngine::objectOwnership(pScript), QJSEngine::CppOwnership);
}

// Scripts call the host's methods by name: the meta-object holds them in this order, overloads apart.
void TestScript::hostMethodsInInterfaceOrder()
{
    // methodSignature lists each overload separately, so an overload counts as its own entry.
    // Adding, removing or reordering a signal or invokable of Script changes this list and the
    // count below.
    const QStringList lExpected = {
        "command(Message)", "message(Message)", "response(Message)",
        "signalCallCallback(QString,QString,QJSValueList,QStringList,bool)", "sendCommand(QString)",
        "sendCommand(QString,QString)", "sendCommand(QString,QString,QString)", "sendMessage(QString)",
        "sendMessage(QString,QString)", "sendMessage(QString,QString,QString)",
        "sendMessage(QString,QString,QString,QString)", "sendResponse(QString)", "sendResponse(QString,QString)",
        "sendResponse(QString,QString,QString)", "useMSecsSinceEpochTimeStamp(bool)", "timerCreate(QString,QString)",
        "timerRemove(int)", "timerRestart(int,int)", "timerStartCyclic(int,int)", "timerStartSingle(int,int)",
        "timerStop(int)", "triggerWatchdog()", "setTimer(QString,QString)", "removeTimer(int)",
        "restartTimer(int,int)", "startIntervalTimer(int,int)", "startSingleShotTimer(int,int)", "stopTimer(int)",
        "timerElapsed(QString,QString)", "configItemCountReceiver(QString)", "configItemCountSender(QString)",
        "configItem(QString)", "countReceiver(QString)", "countSender(QString)", "findReceiver(QString)",
        "findSender(QString)", "setConfigItem(ConfigItem*)", "callbackCreate(QString,QString)",
        "callbackCreate(QString,QString,QString)", "callbackRemove(int)", "setCallback(QString,QString)",
        "setCallback(QString,QString,QString)", "removeCallback(int)",
        "emitSignalCallCallback(QString,QString,QJSValueList,QStringList,bool)",
        "callCallback(QString,QString,QJSValueList,QStringList,bool)", "callCallback(QString,QString,QString,QString)",
        "checkForRegExp(Message)", "extractVariable(QString,QString,QString)", "getTimestamp()", "sleep(qlonglong)",
        "log(QString)", "trace(QString)", "projectDir()", "projectExplorer()", "getProjectDir()",
        "getProjectExplorer()", "closeLogger(int)", "processOpen(QString,QString)", "processOpen(QString)",
        "processSetParameter(int,QString)", "processExecute(int,QString)", "processExecute(int)",
        "processStart(int,bool)", "processStart(int)", "processClose(int)", "processCloseAll()",
        "fileExists(QString)", "fileOpen(QString,QString)", "fileOpen(QString)", "fileWrite(QJSValue,QString)",
        "fileRead(QJSValue,qulonglong)", "fileReadLine(QJSValue)", "fileSeek(QJSValue,qulonglong)",
        "fileAtEnd(QJSValue)", "fileSize(QJSValue)", "fileClose(QJSValue)", "fileCloseAll()", "fileRemove(QString)"};
    // Counting from methodOffset skips QObject's own methods, so only those declared by Script
    // itself are compared.
    const QMetaObject& meta = Script::staticMetaObject;
    QStringList lActual;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        lActual.append(QString::fromLatin1(meta.method(i).methodSignature()));
    QCOMPARE(lActual, lExpected);
    // The explicit count catches a list edited on both sides in a way that still compares equal.
    QCOMPARE(lActual.size(), 78);
}

namespace {
// Counts runs of countRegistration. It is set to zero right before the first open under test, so
// registrations run by opens in earlier cases do not count.
int g_iRegistrationRuns = 0;
// Registration function passed to Script::addTypeRegistration. Each run increments the counter
// once.
void countRegistration()
{
    ++g_iRegistrationRuns;
}
} // namespace

// Subsystems add their meta types at start-up; every open runs them (twice added, run once).
void TestScript::typeRegistrationsRunBeforeEvaluation()
{
    Script::addTypeRegistration(&countRegistration);
    Script::addTypeRegistration(&countRegistration);
    // A null registration is added too. The opens below must skip it rather than call it.
    Script::addTypeRegistration(nullptr);
    ScriptRig rig;
    g_iRegistrationRuns = 0;
    rig.open("var seen = 1;");
    // One open runs the registration once, although it was added twice. The second open runs it
    // again, which brings the count to 2.
    QCOMPARE(g_iRegistrationRuns, 1);
    QVERIFY(rig.m_pScript->open(nullptr, QString()));
    QCOMPARE(g_iRegistrationRuns, 2);
    // These meta types must be known after an open, so scripts can pass lists of values and the
    // listed pointer types through host methods.
    QVERIFY(QMetaType::fromName("QList<QJSValue>").isValid());
    QVERIFY(QMetaType::fromName("ConfigItem*").isValid());
    QVERIFY(QMetaType::fromName("ProjectExplorer*").isValid());
    QVERIFY(QMetaType::fromName("Project*").isValid());
}

// ---- messages --------------------------------------------------------------------------------------------------

void TestScript::sendingSlots_data()
{
    QTest::addColumn<QString>("strCode");
    QTest::addColumn<QString>("strSignal");
    QTest::addColumn<QString>("strExpected"); // source|target|payload|metadata|target project
    // A one-argument sendCommand puts its text in the metadata and leaves the payload empty. With
    // two arguments, the first becomes the target and the second the metadata.
    QTest::newRow("command, one argument") << "so.sendCommand('close')" << "command" << "Sim|||close|";
    QTest::newRow("command, two arguments") << "so.sendCommand('T', 'go')" << "command" << "Sim|T||go|";
    // With three arguments the order is target, payload, metadata, so an empty target leaves
    // 'close' as the payload.
    QTest::newRow("command, three arguments, close")
        << "so.sendCommand('', 'close', '')" << "command" << "Sim||close||";
    // An empty payload is accepted for commands, unlike for messages.
    QTest::newRow("command, empty payload") << "so.sendCommand('T', '', 'm')" << "command" << "Sim|T||m|";
    QTest::newRow("message, one") << "so.sendMessage('p')" << "message" << "Sim||p||";
    QTest::newRow("message, two") << "so.sendMessage('T', 'p')" << "message" << "Sim|T|p||";
    QTest::newRow("message, three") << "so.sendMessage('T', 'p', 'm')" << "message" << "Sim|T|p|m|";
    // The four-argument sendMessage takes the target project first; it appears as the last field
    // of the description.
    QTest::newRow("message, other project") << "so.sendMessage('Prj', 'T', 'p', 'm')" << "message" << "Sim|T|p|m|Prj";
    // sendMessage refuses an empty payload. Instead of a message, it emits a trace command naming
    // the error, which is why this row expects the command signal.
    QTest::newRow("message, empty payload")
        << "so.sendMessage('T', '')" << "command" << "Sim||Error: strPayload is empty!|trace|";
    QTest::newRow("response, one") << "so.sendResponse('p')" << "response" << "Sim||p||";
    QTest::newRow("response, two") << "so.sendResponse('T', 'p')" << "response" << "Sim|T|p||";
    QTest::newRow("response, three") << "so.sendResponse('T', 'p', 'm')" << "response" << "Sim|T|p|m|";
    // A response with an empty payload is still sent as a response, with both payload and metadata
    // empty.
    QTest::newRow("response, empty payload") << "so.sendResponse('T', '')" << "response" << "Sim|T|||";
    // log and trace emit commands whose payload is the text and whose metadata is 'log' or
    // 'trace'.
    QTest::newRow("log") << "so.log('l')" << "command" << "Sim||l|log|";
    QTest::newRow("trace") << "so.trace('t')" << "command" << "Sim||t|trace|";
}

void TestScript::sendingSlots()
{
    QFETCH(QString, strCode);
    QFETCH(QString, strSignal);
    QFETCH(QString, strExpected);
    ScriptRig rig;
    // An empty source opens a host with only its own methods available, so nothing but the
    // evaluated line emits anything.
    rig.open("");
    // The time before the call is taken for the timestamp check. One millisecond of slack allows
    // for the stamp and the clock read rounding differently.
    const QDateTime tBefore = QDateTime::currentDateTime();
    QVERIFY(!rig.eval(strCode).isError());
    // The three lists are joined so the test proves exactly one emission across all signals, not
    // just one on the expected signal.
    QList<Message> lAll = rig.m_lCommands + rig.m_lMessages + rig.m_lResponses;
    QCOMPARE(lAll.size(), 1);
    const QList<Message>& lExpectedList = strSignal == QLatin1String("command") ? rig.m_lCommands
                                          : strSignal == QLatin1String("message") ? rig.m_lMessages
                                                                                  : rig.m_lResponses;
    QCOMPARE(lExpectedList.size(), 1);
    QCOMPARE(describe(lExpectedList.constFirst()), strExpected);
    QVERIFY(lExpectedList.constFirst().m_tTimestamp >= tBefore.addMSecs(-1));
}

void TestScript::callbackMatching_data()
{
    QTest::addColumn<QString>("strRegistrations");
    QTest::addColumn<QString>("strPayload");
    QTest::addColumn<QString>("strMetadata");
    QTest::addColumn<QString>("strCalls");
    QTest::addColumn<int>("iResult");
    QTest::addColumn<int>("iTraces");
    // With no registration, the script's processMessage handles the message. Its true return gives
    // the result 1.
    QTest::newRow("no registration: processMessage") << "" << "abc" << "" << "pm" << 1 << 0;
    // Empty payload and metadata expressions match any message. The callback's false return gives
    // 0, and processMessage is not called once a callback has matched.
    QTest::newRow("empty expressions match anything") << "so.callbackCreate('', 'a');" << "abc" << "m" << "a" << 0 << 0;
    QTest::newRow("payload match") << "so.callbackCreate('^ab', 'a');" << "abc" << "" << "a" << 0 << 0;
    QTest::newRow("payload mismatch") << "so.callbackCreate('^b', 'a');" << "abc" << "" << "pm" << 1 << 0;
    // The three-argument callbackCreate takes the payload expression, the metadata expression and
    // the function. Here 'x' does not match the metadata 'y', so processMessage takes over.
    QTest::newRow("metadata mismatch") << "so.callbackCreate('a', 'x', 'a');" << "abc" << "y" << "pm" << 1 << 0;
    QTest::newRow("metadata match") << "so.callbackCreate('a', 'x', 'a');" << "abc" << "yx" << "a" << 0 << 0;
    // Every matching callback runs, in registration order, and the result is that of the last one.
    // b returns true and a returns false, so the order 'ba' gives 0.
    QTest::newRow("two matches in order, second's result")
        << "so.callbackCreate('b', 'b'); so.callbackCreate('a', 'a');" << "abc" << "" << "ba" << 0 << 0;
    // In the reversed order, b runs last and returns true, so the result is 1.
    QTest::newRow("second returns true") << "so.callbackCreate('a', 'a'); so.callbackCreate('b', 'b');" << "abc"
                                         << "" << "ab" << 1 << 0;
    // An expression that does not compile never matches, not even a payload that equals its text.
    // processMessage then handles the message.
    QTest::newRow("invalid expression never matches") << "so.callbackCreate('(', 'a');" << "(" << "" << "pm" << 1 << 0;
    QTest::newRow("invalid metadata expression") << "so.callbackCreate('', '[', 'a');" << "x" << "[" << "pm" << 1 << 0;
    // A match whose function does not exist is skipped without a trace, and processMessage is not
    // called either. The match alone makes the result 0.
    QTest::newRow("callback without function") << "so.callbackCreate('a', 'nothing');" << "abc" << "" << "" << 0 << 0;
    // A throwing callback gives two traces and the result 1. The case checks the exact text of the
    // last trace.
    QTest::newRow("throwing callback") << "so.callbackCreate('a', 'thrower');" << "abc" << "" << "t" << 1 << 2;
}

void TestScript::callbackMatching()
{
    QFETCH(QString, strRegistrations);
    QFETCH(QString, strPayload);
    QFETCH(QString, strMetadata);
    QFETCH(QString, strCalls);
    QFETCH(int, iResult);
    QFETCH(int, iTraces);
    ScriptRig rig;
    // Each function appends its own letter to calls, so both which functions ran and their order
    // can be read back. The row's registrations are evaluated last, after the functions exist.
    const QByteArray baSource = "var calls = '';\n"
                                "function a(t, s, p, m) { calls += 'a'; return false; }\n"
                                "function b(t, s, p, m) { calls += 'b'; return true; }\n"
                                "function thrower() { calls += 't'; throw new Error('boom'); }\n"
                                "function processMessage(t, s, p, m) { calls += 'pm'; return true; }\n" +
                                strRegistrations.toUtf8();
    Script* pScript = rig.open(baSource);
    QVERIFY(rig.m_bOpened);
    QCOMPARE(pScript->processMessage(scriptTestMessage(strPayload, strMetadata)), iResult);
    QCOMPARE(rig.global(QStringLiteral("calls")), strCalls);
    QCOMPARE(rig.traces().size(), iTraces);
    if (iTraces)
        QCOMPARE(rig.traces().constLast(), QStringLiteral("callBack Exception: cannot find callback \"thrower\""));
}

void TestScript::numericTimeOnlyForProcessMessage()
{
    ScriptRig rig;
    // processMessage records the type and value of its time argument together with source, payload
    // and metadata. cb records only the time's type and value.
    Script* pScript = rig.open("var seen = [];\n"
                               "function processMessage(t, s, p, m) { seen.push(typeof t + ':' + t + ':' + s + ':' + p + ':' + m); }\n"
                               "function cb(t, s, p, m) { seen.push(typeof t + ':' + t); }\n");
    const Message msg = scriptTestMessage(QStringLiteral("pay"), QStringLiteral("meta"));
    pScript->processMessage(msg);
    // After this switch, processMessage receives the time as a number of milliseconds since the
    // epoch instead of text.
    pScript->useMSecsSinceEpochTimeStamp(true);
    pScript->processMessage(msg);
    // A callback registered after the switch still gets the time as text. The switch changes only
    // what processMessage receives.
    rig.eval(QStringLiteral("so.callbackCreate('pay', 'cb')"));
    pScript->processMessage(msg);
    // The expected number comes from the test message's own timestamp, so the comparison holds in
    // whatever time zone the test runs.
    const QString strMs = QString::number(msg.m_tTimestamp.toMSecsSinceEpoch());
    QCOMPARE(rig.eval(QStringLiteral("seen.join('|')")).toString(),
             QStringLiteral("string:2026.03.04 05:06:07.089:Src:pay:meta|number:%1:Src:pay:meta|"
                            "string:2026.03.04 05:06:07.089")
                 .arg(strMs));
}

void TestScript::scriptRequests_data()
{
    QTest::addColumn<QString>("strPayload");
    QTest::addColumn<QString>("strMetadata");
    QTest::addColumn<QString>("strCalls");
    QTest::addColumn<int>("iResult");
    QTest::addColumn<QStringList>("lTraceStarts");
    // Metadata beginning with 'script' turns the payload into a request. Code is evaluated, and
    // handling it gives 1.
    QTest::newRow("code with parentheses") << "calls += ('c')" << "script" << "c" << 1 << QStringList();
    QTest::newRow("code runs") << "calls += 'e'; true" << "script" << "e" << 1 << QStringList();
    // A payload that names a function is called with no arguments rather than evaluated as a bare
    // name; f records 'f()'.
    QTest::newRow("function name") << "f" << "script" << "f()" << 1 << QStringList();
    // Only the start of the metadata is compared, so 'scriptx' still counts as a request.
    QTest::newRow("longer metadata counts") << "f" << "scriptx" << "f()" << 1 << QStringList();
    // 'script' anywhere but the start makes an ordinary message. processMessage runs, returns
    // nothing, and the result is 0.
    QTest::newRow("script later in metadata is no request") << "f" << "xscript" << "pm" << 0 << QStringList();
    // A name bound to something that is not a function is traced as not callable, and the result
    // is 0.
    QTest::newRow("not callable") << "notAFunction" << "script" << "" << 0
                                  << QStringList({"callBack Exception: is not a callback: \"notAFunction\""});
    // With translatorcallback in the metadata, the pMessage value is passed as the function's one
    // argument, as the string '42'.
    QTest::newRow("translator callback") << "f" << "script,translatorcallback,pMessage=42" << "f(42:string)" << 1
                                         << QStringList();
    // An empty pMessage passes no argument, so f sees undefined and records 'f()'.
    QTest::newRow("translator callback without value") << "f" << "script,translatorcallback,pMessage=" << "f()"
                                                       << 1 << QStringList();
    // A throwing function gives three traces: its error, the line naming the callback, and the
    // error again.
    QTest::newRow("error reported twice")
        << "g" << "script" << "g" << 1
        << QStringList({"\nError: bad", "callBack Exception in callback \"g\"", "\nError: bad"});
    // Code that throws is not a function name; its error is traced twice and the result is still
    // 1.
    QTest::newRow("error in code reported") << "throw new Error('x');" << "script" << "" << 1
                                            << QStringList({"\nError: x", "\nError: x"});
}

void TestScript::scriptRequests()
{
    QFETCH(QString, strPayload);
    QFETCH(QString, strMetadata);
    QFETCH(QString, strCalls);
    QFETCH(int, iResult);
    QFETCH(QStringList, lTraceStarts);
    ScriptRig rig;
    Script* pScript = rig.open("var calls = ''; var notAFunction = 5;\n"
                               "function f(a) { calls += 'f(' + (a === undefined ? '' : a + ':' + typeof a) + ')'; return true; }\n"
                               "function g() { calls += 'g'; throw new Error('bad'); }\n"
                               "function processMessage() { calls += 'pm'; }\n");
    QCOMPARE(pScript->processMessage(scriptTestMessage(strPayload, strMetadata)), iResult);
    QCOMPARE(rig.global(QStringLiteral("calls")), strCalls);
    const QStringList lTraces = rig.traces();
    QCOMPARE(lTraces.size(), lTraceStarts.size());
    // Only the start of each trace is compared, because the rest holds file paths and stack frames
    // that depend on the rig directory.
    for (int i = 0; i < lTraces.size(); ++i)
        QVERIFY2(lTraces.at(i).startsWith(lTraceStarts.at(i)), qPrintable(lTraces.at(i)));
}

void TestScript::commandsEvaluateOnlyScriptRequests()
{
    ScriptRig rig;
    Script* pScript = rig.open("var n = 0;");
    // Only metadata beginning with 'script' is evaluated, for commands and responses alike.
    // 'scripted' counts, while 'log' and 'noscript' do not, so n ends at 1 + 10 = 11.
    pScript->processCommand(scriptTestMessage(QStringLiteral("n += 1"), QStringLiteral("script")));
    pScript->processResponse(scriptTestMessage(QStringLiteral("n += 10"), QStringLiteral("scripted")));
    pScript->processCommand(scriptTestMessage(QStringLiteral("n += 100"), QStringLiteral("log")));
    pScript->processCommand(scriptTestMessage(QStringLiteral("n += 1000"), QStringLiteral("noscript")));
    QCOMPARE(rig.global(QStringLiteral("n")), QStringLiteral("11"));
    // A command request that does not parse gives exactly one trace, carrying the engine's
    // SyntaxError.
    pScript->processCommand(scriptTestMessage(QStringLiteral("nothing("), QStringLiteral("script")));
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY(rig.traces().constFirst().contains(QStringLiteral("SyntaxError")));
}

// ---- call requests ---------------------------------------------------------------------------------------------

void TestScript::callRequestFromAnotherThreadRunsInHostThread()
{
    ScriptRig rig;
    // onData logs its three arguments. The object argument arrives with type string and JSON text,
    // so a value made in another engine is converted instead of being used as that engine's
    // object.
    Script* pScript = rig.open("function onData(a, b, c) { so.log(a + ',' + b + ',' + typeof c + ',' + c); return 1; }");
    QThread* pHostThread = QThread::currentThread();
    QThread* pRunThread = nullptr;
    // Records the thread in which the log command is emitted. With the host as context in its own
    // thread, the lambda runs directly in the emitting thread.
    connect(pScript, &Script::command, pScript, [&pRunThread]() { pRunThread = QThread::currentThread(); });
    // The arguments are built in a separate engine, as a caller on another thread would build
    // them.
    QJSEngine otherEngine;
    const QJSValueList args = {otherEngine.toScriptValue(7), otherEngine.toScriptValue(QStringLiteral("s")),
                               otherEngine.evaluate(QStringLiteral("({k: [1, 2]})"))};
    // emitSignalCallCallback is called from a new thread. The call must be carried over to the
    // host's thread, not run where it was asked for.
    std::unique_ptr<QThread> pThread(QThread::create([pScript, args]() {
        pScript->emitSignalCallCallback(QStringLiteral("Caller"), QStringLiteral("onData"), args,
                                        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, true);
    }));
    pThread->start();
    // The worker thread ends right after emitting. QTRY_COMPARE then runs the event loop until the
    // queued call has logged.
    QVERIFY(pThread->wait(5000));
    QTRY_COMPARE(rig.logs(), QStringList({QStringLiteral("7,s,string,{\"k\":[1,2]}")}));
    QCOMPARE(pRunThread, pHostThread);
}

void TestScript::callOfMissingFunctionIsReported()
{
    ScriptRig rig;
    Script* pScript = rig.open("var x;");
    // The last argument asks for a trace. A function that does not exist is reported as an error
    // that names it.
    pScript->callCallback(QStringLiteral("C"), QStringLiteral("nope"), {}, {}, true);
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY(rig.traces().constFirst().startsWith(QStringLiteral("\nError: tried to call (but not found): nope")));
    // A host without engine does nothing.
    Script bare(nullptr, nullptr);
    // There is no assertion: the call on a host without an engine must simply return.
    bare.callCallback(QStringLiteral("C"), QStringLiteral("nope"), {}, {}, true);
}

void TestScript::callTraceText_data()
{
    QTest::addColumn<QString>("strFunction");
    QTest::addColumn<QStringList>("lArgs");
    QTest::addColumn<QStringList>("lNames");
    QTest::addColumn<bool>("bTrace");
    QTest::addColumn<QString>("strTrace");
    // Argument names are traced only for non-empty argument texts, one name per line; here that is
    // a and c. The command's source is the caller that was passed in.
    QTest::newRow("names for non-empty texts") << "quiet" << QStringList({"1", "", "3"}) << QStringList({"a", "b", "c"})
                                               << true << "tried to call: quiet(a\nc) in Sim";
    // When names and arguments differ in count, the argument texts themselves are traced.
    QTest::newRow("texts when lengths differ") << "quiet" << QStringList({"1", "2"}) << QStringList({"a"}) << true
                                               << "tried to call: quiet(1\n2) in Sim";
    QTest::newRow("no arguments") << "quiet" << QStringList() << QStringList() << true << "tried to call: quiet() in Sim";
    // Without the trace flag, no command is emitted even though quiet returns an empty string.
    QTest::newRow("not asked") << "quiet" << QStringList({"1"}) << QStringList({"a"}) << false << "";
    // A trace is written only when the function returns an empty string. undef's undefined result
    // and loud's 'x' produce none.
    QTest::newRow("undefined result is a text") << "undef" << QStringList({"1"}) << QStringList({"a"}) << true << "";
    QTest::newRow("value result") << "loud" << QStringList({"1"}) << QStringList({"a"}) << true << "";
}

void TestScript::callTraceText()
{
    QFETCH(QString, strFunction);
    QFETCH(QStringList, lArgs);
    QFETCH(QStringList, lNames);
    QFETCH(bool, bTrace);
    QFETCH(QString, strTrace);
    ScriptRig rig;
    Script* pScript = rig.open("function quiet() { return ''; }\nfunction undef() { }\nfunction loud() { return 'x'; }\n");
    QJSValueList args;
    // Each argument is a string value, so an empty entry is an empty text, not undefined.
    for (const QString& str : lArgs)
        args.append(QJSValue(str));
    pScript->callCallback(QStringLiteral("Caller"), strFunction, args, lNames, bTrace);
    // An empty expected trace means that no command of any kind may be emitted.
    if (strTrace.isEmpty()) {
        QVERIFY(rig.m_lCommands.isEmpty());
        return;
    }
    QCOMPARE(rig.m_lCommands.size(), 1);
    QCOMPARE(rig.m_lCommands.constFirst().m_strSource, QStringLiteral("Caller"));
    QCOMPARE(rig.m_lCommands.constFirst().m_strMetadata, QStringLiteral("trace"));
    QCOMPARE(rig.m_lCommands.constFirst().m_strPayload, strTrace);
}

void TestScript::callByMetadataExpression()
{
    ScriptRig rig;
    // Three registrations: a and b carry the metadata expression 'key', and the middle one carries
    // 'other'. Their payload expressions x, y and z play no part in the calls below.
    Script* pScript = rig.open("var calls = [];\nfunction a(t, s, p, m) { calls.push('a:' + s + ':' + p + ':' + m); }\n"
                               "function b(t, s, p, m) { calls.push('b:' + s); }\n"
                               "so.callbackCreate('x', 'key', 'a'); so.callbackCreate('y', 'other', 'b');"
                               "so.callbackCreate('z', 'key', 'b');");
    // This overload runs every callback whose metadata expression matches 'key', in registration
    // order, passing source, payload and metadata. The 'other' registration is skipped and the
    // payload expressions are not checked.
    pScript->callCallback(QStringLiteral("S"), QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("key"));
    QCOMPARE(rig.eval(QStringLiteral("calls.join('|')")).toString(), QStringLiteral("a:S:P:M|b:S"));
    // 'a' matches neither 'key' nor 'other', so no callback runs and calls keeps its two entries.
    pScript->callCallback(QStringLiteral("S"), QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("a"));
    QCOMPARE(rig.eval(QStringLiteral("calls.length")).toInt(), 2);
}

// ---- watchdog --------------------------------------------------------------------------------------------------

void TestScript::runawayEndsWithTimeout_data()
{
    QTest::addColumn<QString>("strWhere");
    QTest::newRow("top level") << "top";
    QTest::newRow("callback") << "callback";
    QTest::newRow("timer") << "timer";
    QTest::newRow("processMessage") << "processMessage";
}

void TestScript::runawayEndsWithTimeout()
{
    QFETCH(QString, strWhere);
    ScriptRig rig;
    // spin and processMessage never return. Only the 'top' row also calls spin at top level, which
    // makes open() itself run into the watchdog.
    Script* pScript = rig.make(QByteArray("function spin() { while (true) {} }\n"
                                          "function processMessage() { while (true) {} }\n"
                                          "function ok() { return 42; }\n") +
                               (strWhere == QLatin1String("top") ? "spin();\n" : "\n"));
    // The interval is set before open here, unlike in the other watchdog cases, because the 'top'
    // row must time out during the open.
    pScript->m_watchdog.setInterval(200);
    const bool bOpened = pScript->open(nullptr, QString());
    if (strWhere == QLatin1String("top")) {
        QVERIFY(!bOpened);
    } else if (strWhere == QLatin1String("callback")) {
        // The callback is registered from C++ on the open host, as the script itself would do.
        pScript->callbackCreate(QStringLiteral("go"), QStringLiteral("spin"));
        pScript->processMessage(scriptTestMessage(QStringLiteral("go")));
    } else if (strWhere == QLatin1String("timer")) {
        pScript->timerStartSingle(pScript->timerCreate(QStringLiteral("spin"), QString()), 0);
        // The timer fires from the event loop, so the case waits until its trace has arrived.
        QTRY_VERIFY(!rig.traces().isEmpty());
    } else {
        // No callback matches, so the script's processMessage runs and loops.
        pScript->processMessage(scriptTestMessage(QStringLiteral("any")));
    }
    const QStringList lTraces = rig.traces();
    QVERIFY(!lTraces.isEmpty());
    QVERIFY2(lTraces.constFirst().startsWith(QStringLiteral("\nError: Runtime timeout\n")), qPrintable(lTraces.constFirst()));
    // After the timeout the engine's interrupt must be cleared again, or the next call would stop
    // at once.
    QVERIFY(!pScript->m_pEngine->isInterrupted());
    // The next call runs normally.
    rig.clear();
    // Traces are cleared first, so the following checks see only the next call.
    pScript->callbackCreate(QStringLiteral("next"), QStringLiteral("ok"));
    // ok returns 42, and a truthy return gives the result 1.
    QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("next"))), 1);
    QCOMPARE(rig.eval(QStringLiteral("ok()")).toInt(), 42);
    QVERIFY(rig.traces().isEmpty());
}

void TestScript::triggerAndSleepKeepWatchdogQuiet_data()
{
    QTest::addColumn<QString>("strBody");
    // Calls triggerWatchdog in a loop for 700 ms, well past the 300 ms interval set below.
    QTest::newRow("trigger") << "var end = Date.now() + 700; while (Date.now() < end) { so.triggerWatchdog(); }";
    // A single 700 ms sleep, also more than twice the interval.
    QTest::newRow("sleep") << "so.sleep(700);";
}

void TestScript::triggerAndSleepKeepWatchdogQuiet()
{
    QFETCH(QString, strBody);
    ScriptRig rig;
    Script* pScript = rig.make("var ticks = 0; function tick() { ticks++; }\nfunction run() { " + strBody.toUtf8() +
                               " return 'done'; }\n");
    // Set after open(): the engine's set-up on a loaded machine is not what this measures.
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(300);
    // A 20 ms cyclic timer falls due many times during the call, but its function must not run
    // inside that call.
    pScript->timerStartCyclic(pScript->timerCreate(QStringLiteral("tick"), QString()), 20);
    pScript->callbackCreate(QStringLiteral("go"), QStringLiteral("run"));
    QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("go"))), 1);
    QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
    // The call is not entered again through the events it pumps: the timer function runs after it.
    QCOMPARE(rig.eval(QStringLiteral("ticks")).toInt(), 0);
    // Once the call has returned, the queued expiry runs and ticks grows.
    QTRY_VERIFY(rig.eval(QStringLiteral("ticks")).toInt() > 0);
}

void TestScript::loopAfterNestedCallStillEnds()
{
    ScriptRig rig;
    Script* pScript = rig.make("function inner(p) { return p; }\n"
                               "function outer() { so.timerElapsed('inner', 'x'); while (true) {} }\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    pScript->callbackCreate(QStringLiteral("go"), QStringLiteral("outer"));
    QElapsedTimer timer;
    timer.start();
    pScript->processMessage(scriptTestMessage(QStringLiteral("go")));
    // Two traces are expected, and the first must be the timeout.
    QCOMPARE(rig.traces().size(), 2);
    QVERIFY(rig.traces().constFirst().startsWith(QStringLiteral("\nError: Runtime timeout")));
    // The engine's interrupt is cleared after the outer call ends.
    QVERIFY(!pScript->m_pEngine->isInterrupted());
}

void TestScript::callsEndingAtTheIntervalNeverLeaveNextCallInterrupted()
{
    ScriptRig rig;
    // busy spins for the number of milliseconds given in its payload.
    Script* pScript = rig.make("function busy(t, s, p) { var end = Date.now() + Number(p); while (Date.now() < end) {} }\n"
                               "function quick() { return 7; }\n");
    QVERIFY(pScript->open(nullptr, QString()));
    // With a 20 ms interval and busy lengths of 18 to 23 ms (18 + i % 6), calls end just before,
    // at, or just after the interval.
    pScript->m_watchdog.setInterval(20);
    pScript->callbackCreate(QStringLiteral("^\\d+$"), QStringLiteral("busy"));
    pScript->callbackCreate(QStringLiteral("quick"), QStringLiteral("quick"));
    // Sixty rounds run each of the six lengths ten times.
    for (int i = 0; i < 60; ++i) {
        pScript->processMessage(scriptTestMessage(QString::number(18 + i % 6)));
        // The busy call's traces are cleared, because it may itself time out. Only the quick call
        // that follows must leave no trace.
        rig.clear();
        QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("quick"))), 1);
        // Also when a loaded machine holds the quick call itself past the interval: that is not its own time.
        QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
    }
}

void TestScript::negativeSleepWaitsNothing()
{
    ScriptRig rig;
    rig.open("");
    QElapsedTimer timer;
    timer.start();
    // Negative and zero sleeps must return. The 5 s bound leaves room for a loaded machine and is
    // not a measured wait.
    QVERIFY(!rig.eval(QStringLiteral("so.sleep(-1); so.sleep(0);")).isError());
    QVERIFY(timer.elapsed() < 5000);
}

// A simulation's thread that is asked to stop must not stay in a script's long sleep.
void TestScript::sleepEndsWhenItsThreadIsAskedToStop()
{
    QElapsedTimer clock;
    // sleepProcessingEvents is asked for 60 s in a plain thread started by QThread::create.
    std::unique_ptr<QThread> pThread(QThread::create([]() { sleepProcessingEvents(60000); }));
    clock.start();
    pThread->start();
    // A short wait lets the thread enter the sleep before the interruption request arrives.
    QTest::qWait(50);
    pThread->requestInterruption();
    QVERIFY(pThread->wait(10000));
    // The elapsed time stays far under the 60 s asked for, so the sleep ended on the request
    // rather than on its duration.
    QVERIFY(clock.elapsed() < 30000);
}

// ---- error report ----------------------------------------------------------------------------------------------

void TestScript::errorReportFormat()
{
    ScriptRig rig;
    rig.writeFile(QStringLiteral("lib.js"), "var libLine1 = 1;\nfunction fail() {\n  throw new Error('in lib');\n}\n");
    Script* pScript = rig.open("#include \"lib.js\"\nfunction processMessage() { fail(); }\n");
    QVERIFY(rig.m_bOpened);
    // checkError returns false for values that are not errors, such as a number and a plain
    // object, with or without the include lines.
    QVERIFY(!pScript->checkError(QJSValue(5), pScript->m_lIncludeLines));
    QVERIFY(!pScript->checkError(rig.eval(QStringLiteral("({})")), pScript->m_lIncludeLines));
    pScript->processMessage(scriptTestMessage(QStringLiteral("x")));
    // Exactly one command results: the error report.
    QCOMPARE(rig.m_lCommands.size(), 1);
    const QStringList lLines = rig.m_lCommands.constFirst().m_strPayload.split(QLatin1Char('\n'));
    // The payload starts with an empty line, then the error's name and message.
    QCOMPARE(lLines.value(0), QString());
    QCOMPARE(lLines.value(1), QStringLiteral("Error: in lib"));
    // Every frame names its own file and line: the included file's frame too.
    QCOMPARE(lLines.size(), 4);
    QCOMPARE(lLines.value(2), QStringLiteral("fail@%1:3").arg(rig.path(QStringLiteral("lib.js"))));
    QCOMPARE(lLines.value(3), QStringLiteral("processMessage@%1:2").arg(rig.path(QStringLiteral("main.js"))));
}

// ---- timers and callbacks --------------------------------------------------------------------------------------

void TestScript::timersShareAndShift()
{
    ScriptRig rig;
    Script* pScript = rig.open("var fired = [];\nfunction f(p) { fired.push(p); }\n");
    // timerCreate returns the new entry's index. setTimer with the same function and parameter
    // returns the existing index 0 instead of adding an entry.
    QCOMPARE(rig.eval(QStringLiteral("so.timerCreate('f', 'a')")).toInt(), 0);
    QCOMPARE(rig.eval(QStringLiteral("so.setTimer('f', 'a')")).toInt(), 0);
    QCOMPARE(rig.eval(QStringLiteral("so.timerCreate('f', 'b')")).toInt(), 1);
    QCOMPARE(rig.eval(QStringLiteral("so.timerCreate('f', 'c')")).toInt(), 2);
    // Removing index 0 shifts the others down by one. Stopping index 5 and removing -1 are out of
    // range and have no effect, which leaves two entries.
    rig.eval(QStringLiteral("so.timerStartCyclic(0, 5); so.timerRemove(0); so.timerStop(5); so.timerRemove(-1);"));
    QCOMPARE(pScript->m_timer.m_lEntries.size(), 2);
    // After the shift, index 0 is the 'b' timer, started here as a single shot of 1 ms.
    rig.eval(QStringLiteral("so.startSingleShotTimer(0, 1)"));
    QTRY_COMPARE(rig.eval(QStringLiteral("fired.join(',')")).toString(), QStringLiteral("b"));
    // Waiting well past the expiry shows that a single shot fires once.
    QTest::qWait(30);
    QCOMPARE(rig.eval(QStringLiteral("fired.join(',')")).toString(), QStringLiteral("b"));
    // A single-shot timer stays and can be started again.
    rig.eval(QStringLiteral("so.timerStartSingle(0, 1)"));
    // Starting the same entry again fires it a second time.
    QTRY_COMPARE(rig.eval(QStringLiteral("fired.join(',')")).toString(), QStringLiteral("b,b"));
}

void TestScript::timerKinds()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    const int i = pScript->timerCreate(QStringLiteral("f"), QString());
    // A pointer to the entry itself is kept, to check its state after each call through the host.
    const TimerEntry* pTimer = pScript->m_timer.m_lEntries.at(i);
    QVERIFY(!pTimer->isActive());
    pScript->timerStartSingle(i, 1000);
    // timerRestart keeps the single-shot kind and takes the new interval of 2000 ms.
    pScript->timerRestart(i, 2000);
    QVERIFY(pTimer->isSingleShot());
    QVERIFY(pTimer->isActive());
    QCOMPARE(pTimer->interval(), 2000);
    // startIntervalTimer makes the entry cyclic, and restartTimer keeps it cyclic.
    pScript->startIntervalTimer(i, 1000);
    pScript->restartTimer(i, 3000);
    QVERIFY(!pTimer->isSingleShot());
    pScript->stopTimer(i);
    QVERIFY(!pTimer->isActive());
    // An equal create leaves the state as it is.
    pScript->timerStartCyclic(i, 1000);
    // An equal timerCreate returns the same index and leaves the running cyclic timer active.
    QCOMPARE(pScript->timerCreate(QStringLiteral("f"), QString()), i);
    QVERIFY(pTimer->isActive());
}

void TestScript::failingCyclicTimerFiresAgain()
{
    ScriptRig rig;
    Script* pScript = rig.open("var n = 0;\nfunction bad() { n++; throw new Error('tick'); }\n");
    // A throwing function does not stop its 5 ms cyclic timer. It fires at least three times, and
    // each error is traced.
    pScript->timerStartCyclic(pScript->timerCreate(QStringLiteral("bad"), QString()), 5);
    QTRY_VERIFY(rig.eval(QStringLiteral("n")).toInt() >= 3);
    QVERIFY(rig.traces().size() >= 3);
    QVERIFY(rig.traces().constFirst().startsWith(QStringLiteral("\nError: tick")));
}

// A timer function that removes its own timer, or runs while the owner resets the host, ends normally.
void TestScript::timersGoneWhileTheirFunctionRuns()
{
    ScriptRig rig;
    Script* pScript = rig.open("var n = 0;\nfunction once() { n++; so.timerRemove(0); so.log('removed'); }\n"
                               "function sleeper() { n += 10; so.sleep(50); so.log('woke'); }\n");
    // once removes its own timer, index 0, on its first run and then logs. The code after the
    // removal still runs.
    pScript->timerStartCyclic(pScript->timerCreate(QStringLiteral("once"), QString()), 1);
    QTRY_COMPARE(rig.logs(), QStringList({QStringLiteral("removed")}));
    // Waiting past many more 1 ms periods leaves n at 1, so the removed timer never fires again.
    QTest::qWait(20);
    QCOMPARE(rig.global(QStringLiteral("n")), QStringLiteral("1"));
    QVERIFY(pScript->m_timer.m_lEntries.isEmpty());
    // sleeper runs from a 0 ms single-shot timer, adds 10 to n and sleeps 50 ms.
    pScript->timerStartSingle(pScript->timerCreate(QStringLiteral("sleeper"), QString()), 0);
    // The reset arrives while the timer function sleeps.
    QTimer::singleShot(20, pScript, [pScript]() { pScript->reset(); });
    // Two logs: 'removed' from earlier and 'woke' after the sleep. The function finished after the
    // reset had emptied the timers.
    QTRY_COMPARE(rig.logs().size(), 2);
    QCOMPARE(rig.logs().constLast(), QStringLiteral("woke"));
    QVERIFY(pScript->m_timer.m_lEntries.isEmpty());
}

// Two single-shot timers fall due in one pass; the first one's function removes the second and sleeps. The pass
// still looks at the second entry after the function has returned, so the entry must outlive the sleep (which
// runs the queued purge); it is deleted once the pass has ended, and a purge that met the sleeping function keeps
// no later removal from being deleted either.
void TestScript::timerRemovedInItsPassIsDeletedOnceThePassEnds()
{
    ScriptRig rig;
    Script* pScript = rig.open("var ran = [];\n"
                               "function first() { ran.push('first'); so.timerRemove(1); so.sleep(50); so.log('slept'); }\n"
                               "function second() { ran.push('second'); }\n");
    const int iFirst = pScript->timerCreate(QStringLiteral("first"), QString());
    const int iSecond = pScript->timerCreate(QStringLiteral("second"), QString());
    // QPointer turns null when the entry is deleted, which shows exactly when the removal took
    // effect.
    QPointer<TimerEntry> pSecond = pScript->m_timer.m_lEntries.at(iSecond);
    bool bSlept = false;
    bool bAliveAfterSleep = false;
    // When 'slept' is logged, the handler notes whether the second entry still exists at that
    // moment.
    connect(pScript, &Script::command, this, [&](const Message& mMsg) {
        if (mMsg.m_strPayload != QLatin1String("slept"))
            return;
        bSlept = true;
        bAliveAfterSleep = !pSecond.isNull();
    });
    // Both entries are started as 0 ms single shots, one right after the other.
    pScript->timerStartSingle(iFirst, 0);
    pScript->timerStartSingle(iSecond, 0);
    // Both are due before the event loop looks: one pass fires them.
    QTest::qSleep(5);
    QTRY_VERIFY(bSlept);
    QVERIFY2(bAliveAfterSleep, "the removed timer was deleted while its pass still ran");
    // second never ran: the removal in first cancelled its pending expiry.
    QCOMPARE(rig.global(QStringLiteral("ran")), QStringLiteral("first"));
    QTRY_VERIFY2(pSecond.isNull(), "the removed timer is kept after its pass has ended");
    // A new timer made after the pass is removed at once. Its deletion must not be held back by
    // the earlier pass.
    const int iLater = pScript->timerCreate(QStringLiteral("second"), QString());
    QPointer<TimerEntry> pLater = pScript->m_timer.m_lEntries.at(iLater);
    pScript->timerRemove(iLater);
    QTRY_VERIFY2(pLater.isNull(), "a timer removed after the pass is kept");
    QCOMPARE(rig.global(QStringLiteral("ran")), QStringLiteral("first"));
}

void TestScript::callbackRegistrations()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    // A registration is the pair of expressions plus the function, and the two-argument form has
    // an empty metadata expression. So callbackCreate('p', 'f') and callbackCreate('p', '', 'f')
    // both give index 0.
    QCOMPARE(rig.eval(QStringLiteral("so.callbackCreate('p', 'f')")).toInt(), 0);
    QCOMPARE(rig.eval(QStringLiteral("so.callbackCreate('p', '', 'f')")).toInt(), 0);
    // A different metadata expression makes a new entry at index 1.
    QCOMPARE(rig.eval(QStringLiteral("so.setCallback('p', 'm', 'f')")).toInt(), 1);
    QCOMPARE(rig.eval(QStringLiteral("so.setCallback('q', 'g')")).toInt(), 2);
    // Removing 0 shifts the rest down. The indices 7 and -1 are out of range and have no effect,
    // which leaves two entries.
    rig.eval(QStringLiteral("so.callbackRemove(0); so.removeCallback(7); so.callbackRemove(-1)"));
    QCOMPARE(pScript->m_lCallbacks.size(), 2);
    QCOMPARE(pScript->m_lCallbacks.at(0).m_strMetadataRegExp, QStringLiteral("m"));
    // callbackAt returns the function name at an index, and an empty string past the end.
    QCOMPARE(pScript->m_lCallbacks.callbackAt(1), QStringLiteral("g"));
    QCOMPARE(pScript->m_lCallbacks.callbackAt(2), QString());
    // findMetadata starts after the given index: from -1 it finds entry 0, and from 0 it finds
    // nothing and returns -1.
    QCOMPARE(pScript->m_lCallbacks.findMetadata(QStringLiteral("m"), -1), 0);
    QCOMPARE(pScript->m_lCallbacks.findMetadata(QStringLiteral("m"), 0), -1);
}

// ---- files -----------------------------------------------------------------------------------------------------

void TestScript::fileModes_data()
{
    QTest::addColumn<QString>("strMode");
    QTest::addColumn<bool>("bExisting");
    QTest::addColumn<bool>("bOpens");
    QTest::addColumn<bool>("bReads");
    QTest::addColumn<bool>("bWrites");
    // The columns are the mode, whether the file exists beforehand, and whether open, read and
    // write succeed.
    QTest::newRow("r") << "r" << true << true << true << false;
    QTest::newRow("r, missing") << "r" << false << false << false << false;
    QTest::newRow("w") << "w" << false << true << false << true;
    QTest::newRow("rw") << "rw" << true << true << true << true;
    // Without a mode, the file is opened for reading and writing and created if it does not exist.
    QTest::newRow("default rw, missing file is created") << "" << false << true << true << true;
    // Upper-case 'R' and 'a' are not accepted, and the open fails even though the file exists.
    QTest::newRow("R") << "R" << true << false << false << false;
    QTest::newRow("a") << "a" << true << false << false << false;
}

void TestScript::fileModes()
{
    QFETCH(QString, strMode);
    QFETCH(bool, bExisting);
    QFETCH(bool, bOpens);
    QFETCH(bool, bReads);
    QFETCH(bool, bWrites);
    ScriptRig rig;
    Script* pScript = rig.open("");
    const QString strFile = rig.path(QStringLiteral("f.txt"));
    if (bExisting)
        rig.writeFile(QStringLiteral("f.txt"), "abc");
    // An empty mode selects the one-argument overload.
    const QJSValue h = strMode.isEmpty() ? pScript->fileOpen(strFile) : pScript->fileOpen(strFile, strMode);
    // A failed open returns null; a successful one returns a numeric handle.
    QCOMPARE(!h.isNull(), bOpens);
    if (!bOpens)
        return;
    QVERIFY(h.isNumber());
    // A read yields text only when the mode allows reading and the file had content.
    QCOMPARE(!pScript->fileRead(h, 10).isEmpty(), bReads && bExisting);
    // fileWrite returns the count written, 2 for 'xy', when the mode allows writing, and 0
    // otherwise.
    QCOMPARE(pScript->fileWrite(h, QStringLiteral("xy")) == 2, bWrites);
    pScript->fileClose(h);
    // Closing the handle removes its entry from m_lFiles.
    QCOMPARE(pScript->m_lFiles.size(), 0);
}

void TestScript::fileWriteAppendsAfterSeek()
{
    ScriptRig rig;
    rig.open("");
    rig.writeFile(QStringLiteral("f.txt"), "12345");
    // Even after a seek to 0, the write lands at the end of the file, so the content becomes
    // '12345ab' with size 7.
    QCOMPARE(rig.eval(QStringLiteral("var h = so.fileOpen(so.projectDir() + '/f.txt', 'rw');"
                                     "so.fileSeek(h, 0); so.fileWrite(h, 'ab')"))
                 .toInt(),
             2);
    QCOMPARE(rig.eval(QStringLiteral("so.fileSize(h)")).toInt(), 7);
    QCOMPARE(rig.eval(QStringLiteral("so.fileSeek(h, 0); so.fileRead(h, 100)")).toString(), QStringLiteral("12345ab"));
    // A count far beyond the file reads what is left from position 1.
    QCOMPARE(rig.eval(QStringLiteral("so.fileSeek(h, 1); so.fileRead(h, 1e15)")).toString(), QStringLiteral("2345ab"));
    // A negative position is refused. The position stays at the end reached by the previous read,
    // as fileAtEnd shows.
    QVERIFY(!rig.eval(QStringLiteral("so.fileSeek(h, -1)")).toBool());
    QVERIFY(rig.eval(QStringLiteral("so.fileAtEnd(h)")).toBool());
    QVERIFY(rig.eval(QStringLiteral("so.fileSeek(h, 2)")).toBool());
    QVERIFY(!rig.eval(QStringLiteral("so.fileAtEnd(h)")).toBool());
}

void TestScript::fileReadLineAndUtf8RoundTrip()
{
    ScriptRig rig;
    rig.open("");
    const QString strText = QStringLiteral("Grüße €\n第二行\nend");
    // The non-ASCII text reaches the script through a global set from C++.
    rig.m_pScript->m_pEngine->globalObject().setProperty(QStringLiteral("text"), strText);
    rig.eval(QStringLiteral("var h = so.fileOpen(so.projectDir() + '/u.txt', 'w'); so.fileWrite(h, text); so.fileClose(h);"
                            "h = so.fileOpen(so.projectDir() + '/u.txt', 'r');"));
    QFile file(rig.path(QStringLiteral("u.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file written by the script holds exactly the UTF-8 bytes of the text.
    QCOMPARE(file.readAll(), strText.toUtf8());
    // Each line keeps its line break, the last line has none, and a read past the end gives an
    // empty string.
    QCOMPARE(rig.eval(QStringLiteral("so.fileReadLine(h)")).toString(), QStringLiteral("Grüße €\n"));
    QCOMPARE(rig.eval(QStringLiteral("so.fileReadLine(h)")).toString(), QStringLiteral("第二行\n"));
    QCOMPARE(rig.eval(QStringLiteral("so.fileReadLine(h)")).toString(), QStringLiteral("end"));
    QCOMPARE(rig.eval(QStringLiteral("so.fileReadLine(h)")).toString(), QString());
    // Seeking back and reading by a large count returns the whole text unchanged.
    QCOMPARE(rig.eval(QStringLiteral("so.fileSeek(h, 0); so.fileRead(h, 1000)")).toString(), strText);
}

void TestScript::fileReadCompletesCutCharacter()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    rig.writeFile(QStringLiteral("c.txt"), QStringLiteral("a€b😀c").toUtf8());
    const QJSValue h = pScript->fileOpen(rig.path(QStringLiteral("c.txt")), QStringLiteral("r"));
    // The count is in bytes, but a multi-byte character that the count cuts is completed: 2 bytes
    // reach into the euro sign, and the whole sign is read.
    QCOMPARE(pScript->fileRead(h, 2), QStringLiteral("a€"));
    // In the same way, 2 bytes from 'b' reach into the four-byte emoji, and both are returned.
    QCOMPARE(pScript->fileRead(h, 2), QStringLiteral("b😀"));
    QCOMPARE(pScript->fileRead(h, 1), QStringLiteral("c"));
    QCOMPARE(pScript->fileRead(h, 1), QString());
    // A broken sequence in the file is not read past.
    rig.writeFile(QStringLiteral("bad.txt"), QByteArray("x\xE2" "y"));
    const QJSValue hBad = pScript->fileOpen(rig.path(QStringLiteral("bad.txt")), QStringLiteral("r"));
    // A broken sequence is not completed with the byte after it: two bytes give two characters,
    // and 'y' is left for the next read.
    QCOMPARE(pScript->fileRead(hBad, 2).size(), 2);
    QCOMPARE(pScript->fileRead(hBad, 5), QStringLiteral("y"));
}

void TestScript::fileFailures()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    // Running as root, permissions do not stop an open: a directory and a missing parent do.
    QVERIFY(pScript->fileOpen(rig.m_dir.path()).isNull());
    // A file whose parent directory does not exist is not created.
    QVERIFY(pScript->fileOpen(rig.path(QStringLiteral("no/such/file.txt")), QStringLiteral("w")).isNull());
    // Failed opens leave no entry behind.
    QVERIFY(pScript->m_lFiles.isEmpty());
    rig.writeFile(QStringLiteral("ro.txt"), "data");
    const QJSValue h = pScript->fileOpen(rig.path(QStringLiteral("ro.txt")), QStringLiteral("r"));
    // Writing through a read-only handle returns 0 and leaves the size at 4.
    QCOMPARE(pScript->fileWrite(h, QStringLiteral("more")), qulonglong(0));
    QCOMPARE(pScript->fileSize(h), qulonglong(4));
    QVERIFY(pScript->fileExists(rig.path(QStringLiteral("ro.txt"))));
    // fileExists is also true for a directory.
    QVERIFY(pScript->fileExists(rig.m_dir.path()));
    pScript->fileCloseAll();
    // The file can be removed once every handle is closed, and removing it again returns false.
    QVERIFY(pScript->fileRemove(rig.path(QStringLiteral("ro.txt"))));
    QVERIFY(!pScript->fileExists(rig.path(QStringLiteral("ro.txt"))));
    QVERIFY(!pScript->fileRemove(rig.path(QStringLiteral("ro.txt"))));
}

void TestScript::staleFileHandle()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    rig.writeFile(QStringLiteral("a.txt"), "A");
    rig.writeFile(QStringLiteral("b.txt"), "B");
    const QJSValue hA = pScript->fileOpen(rig.path(QStringLiteral("a.txt")), QStringLiteral("r"));
    pScript->fileClose(hA);
    const QJSValue hB = pScript->fileOpen(rig.path(QStringLiteral("b.txt")), QStringLiteral("r"));
    // Handles are not reused: a new open after a close gets another number, so a stale handle
    // never reaches the newer file.
    QVERIFY(hA.toNumber() != hB.toNumber());
    // The closed handle reaches nothing, not the file opened after it.
    QCOMPARE(pScript->fileRead(hA, 10), QString());
    QCOMPARE(pScript->fileReadLine(hA), QString());
    QCOMPARE(pScript->fileSize(hA), qulonglong(0));
    QVERIFY(!pScript->fileSeek(hA, 0));
    // fileAtEnd on a stale handle gives false rather than true.
    QVERIFY(!pScript->fileAtEnd(hA));
    QCOMPARE(pScript->fileWrite(hA, QStringLiteral("x")), qulonglong(0));
    // Closing a stale handle has no effect and leaves the other file open.
    pScript->fileClose(hA);
    QCOMPARE(pScript->m_lFiles.size(), 1);
    QCOMPARE(pScript->fileRead(hB, 10), QStringLiteral("B"));
    // Values that are no handle at all.
    for (const char* psz : {"null", "undefined", "'1'", "({})", "-1"})
        QVERIFY(!rig.eval(QStringLiteral("so.fileRead(%1, 5)").arg(QLatin1String(psz))).isError());
}

// ---- processes -------------------------------------------------------------------------------------------------

void TestScript::processOutputIsTraced_data()
{
    QTest::addColumn<QString>("strShell");
    QTest::addColumn<bool>("bResult");
    QTest::addColumn<QStringList>("lTraceStarts");
    // Standard output and standard error are traced separately, each with the prefix given to
    // processExecute.
    QTest::newRow("output and error") << "echo out; echo err >&2" << true << QStringList({"P:out", "P:err"});
    // Several lines come as one trace, with the final line break dropped.
    QTest::newRow("several lines") << "printf 'a\\nb\\n'" << true << QStringList({"P:a\nb"});
    // Output consisting of a lone line break gives no trace.
    QTest::newRow("lone line break") << "echo" << true << QStringList();
    // A non-zero exit status still counts as success.
    QTest::newRow("exit code does not count") << "exit 3" << true << QStringList();
    // A program killed by a signal fails, and the error trace names the command line.
    QTest::newRow("crash") << "kill -SEGV $$" << false
                           << QStringList({"\nError: processExecute: Could not execute in: '"});
}

void TestScript::processOutputIsTraced()
{
    QFETCH(QString, strShell);
    QFETCH(bool, bResult);
    QFETCH(QStringList, lTraceStarts);
    ScriptRig rig;
    Script* pScript = rig.open("");
    // The first process opened on a fresh host gets handle 0.
    const int h = pScript->processOpen(QStringLiteral("/bin/sh"));
    QCOMPARE(h, 0);
    // Parameters are appended in order, so the program runs as /bin/sh -c followed by the row's
    // text.
    pScript->processSetParameter(h, QStringLiteral("-c"));
    pScript->processSetParameter(h, strShell);
    QCOMPARE(pScript->processExecute(h, QStringLiteral("P:")), bResult);
    const QStringList lTraces = rig.traces();
    QCOMPARE(lTraces.size(), lTraceStarts.size());
    for (int i = 0; i < lTraces.size(); ++i)
        QVERIFY2(lTraces.at(i).startsWith(lTraceStarts.at(i)), qPrintable(lTraces.at(i)));
    if (!bResult)
        QVERIFY(lTraces.constFirst().contains(QStringLiteral("/bin/sh -c ") + strShell));
}

void TestScript::processRunsInItsDirectoryWithoutMovingOurs()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    const QString strOurs = QDir::currentPath();
    QStringList lSeen;
    QTimer timer;
    // A 5 ms timer samples the test's own working directory while the child runs. Samples exist
    // only if processExecute runs the event loop while it waits.
    connect(&timer, &QTimer::timeout, &timer, [&lSeen]() { lSeen.append(QDir::currentPath()); });
    timer.start(5);
    const int h = pScript->processOpen(QStringLiteral("/bin/sh"));
    pScript->processSetParameter(h, QStringLiteral("-c"));
    pScript->processSetParameter(h, QStringLiteral("pwd; sleep 0.3"));
    QVERIFY(pScript->processExecute(h));
    timer.stop();
    // Without a directory, the child runs in the project directory. The comparison is canonical
    // because pwd prints the resolved path.
    QCOMPARE(rig.traces(), QStringList({QFileInfo(rig.m_dir.path()).canonicalFilePath()}));
    QVERIFY(!lSeen.isEmpty());
    // Every sample equals the directory the test started in, so the host never changed the
    // process-wide directory to start the child.
    QCOMPARE(lSeen.count(strOurs), lSeen.size());
    // A given directory is used as it is.
    rig.clear();
    QDir(rig.m_dir.path()).mkdir(QStringLiteral("work"));
    // The second argument of processOpen sets the child's working directory.
    const int h2 = pScript->processOpen(QStringLiteral("/bin/pwd"), rig.path(QStringLiteral("work")));
    QVERIFY(pScript->processExecute(h2));
    QCOMPARE(rig.traces(), QStringList({QFileInfo(rig.path(QStringLiteral("work"))).canonicalFilePath()}));
}

void TestScript::processHandlesShift()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    QCOMPARE(pScript->processOpen(QStringLiteral("/bin/echo")), 0);
    QCOMPARE(pScript->processOpen(QStringLiteral("/bin/sh")), 1);
    // Closing handle 0 shifts the sh process down to handle 0, and parameters set on 0 then apply
    // to it.
    pScript->processClose(0);
    QCOMPARE(pScript->m_lProcesses.size(), 1);
    pScript->processSetParameter(0, QStringLiteral("-c"));
    pScript->processSetParameter(0, QStringLiteral("echo moved"));
    QVERIFY(pScript->processExecute(0));
    QCOMPARE(rig.traces(), QStringList({QStringLiteral("moved")}));
    // processCloseAll empties the process list.
    pScript->processCloseAll();
    QVERIFY(pScript->m_lProcesses.isEmpty());
}

void TestScript::processInvalidHandles()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    // The three calls each meet an invalid handle and trace an error, and none of them throws.
    QVERIFY(!pScript->processExecute(0));
    QVERIFY(!pScript->processStart(-1));
    pScript->processSetParameter(3, QStringLiteral("x"));
    const QStringList lTraces = rig.traces();
    QCOMPARE(lTraces.size(), 3);
    QVERIFY(lTraces.at(0).startsWith(QStringLiteral("\nError: Invalid process handle: 0")));
    QVERIFY(lTraces.at(1).startsWith(QStringLiteral("\nError: Invalid process handle: -1")));
    // Closing an invalid handle ends the script's statement.
    const QJSValue result = rig.eval(QStringLiteral("var after = false; so.processClose(4); after = true;"));
    // processClose with an invalid handle throws into the script instead. eval returns an error
    // whose message names the handle, and the assignment after it never runs.
    QVERIFY(result.isError());
    QCOMPARE(result.property(QStringLiteral("message")).toString(), QStringLiteral("Invalid process handle: 4"));
    QCOMPARE(rig.global(QStringLiteral("after")), QStringLiteral("false"));
}

void TestScript::processStartDetachedAndAttached()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    const int hDetached = pScript->processOpen(QStringLiteral("/bin/sh"));
    pScript->processSetParameter(hDetached, QStringLiteral("-c"));
    // The detached program writes its working directory to a file, because its output is not read.
    pScript->processSetParameter(hDetached, QStringLiteral("pwd > detached.txt"));
    // The one-argument processStart starts the program detached, as the file written from the
    // project directory shows.
    QVERIFY(pScript->processStart(hDetached));
    QTRY_VERIFY(QFileInfo(rig.path(QStringLiteral("detached.txt"))).size() > 0);
    QFile detached(rig.path(QStringLiteral("detached.txt")));
    QVERIFY(detached.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(detached.readAll()).trimmed(), QFileInfo(rig.m_dir.path()).canonicalFilePath());

    // Attached: far more output than a pipe holds, and nobody reads it; the program still ends.
    const int hAttached = pScript->processOpen(QStringLiteral("/bin/sh"));
    pScript->processSetParameter(hAttached, QStringLiteral("-c"));
    // A megabyte on standard output is more than a pipe holds. The program can end only if its
    // output is drained or discarded.
    pScript->processSetParameter(hAttached, QStringLiteral("head -c 1000000 /dev/zero; echo done > attached.txt"));
    // The false argument starts the program attached.
    QVERIFY(pScript->processStart(hAttached, false));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(rig.path(QStringLiteral("attached.txt"))), 10000);
    // Run to its end afterwards, the same program's output is traced again.
    rig.clear();
    // The case waits until the attached program has ended before reusing its entry.
    QTRY_VERIFY(pScript->m_lProcesses.at(hAttached).m_pProcess->state() == QProcess::NotRunning);
    // Parameters are set on the entry directly, and the same entry is then run synchronously.
    pScript->m_lProcesses[hAttached].m_lParameters = {QStringLiteral("-c"), QStringLiteral("echo again")};
    QVERIFY(pScript->processExecute(hAttached));
    QCOMPARE(rig.traces(), QStringList({QStringLiteral("again")}));

    // A file that cannot be executed.
    rig.writeFile(QStringLiteral("plain.txt"), "not a program");
    // processOpen accepts the existing plain file; only starting and running it fail.
    const int hPlain = pScript->processOpen(rig.path(QStringLiteral("plain.txt")));
    QVERIFY(!pScript->processStart(hPlain));
    QVERIFY(!pScript->processExecute(hPlain));
    QVERIFY(rig.traces().constLast().contains(QStringLiteral("processExecute: Could not execute in:")));
}

void TestScript::processOpenFailures()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    // A missing executable and a missing working directory each return -1 and give an error trace.
    QCOMPARE(pScript->processOpen(rig.path(QStringLiteral("missing"))), -1);
    QCOMPARE(pScript->processOpen(QStringLiteral("/bin/sh"), rig.path(QStringLiteral("nodir"))), -1);
    QCOMPARE(rig.traces().size(), 2);
    QVERIFY(rig.traces().at(0).startsWith(QStringLiteral("\nError: processOpen: strExecutable does not exist: ")));
    QVERIFY(rig.traces().at(1).startsWith(QStringLiteral("\nError: processOpen: strWorkingDir does not exist: ")));
    // A bare name is not looked up on the search path.
    rig.clear();
    // A bare name such as 'sh' counts as missing, giving -1 just like a missing path.
    QCOMPARE(pScript->processOpen(QStringLiteral("sh")), -1);
}

// ---- utilities -------------------------------------------------------------------------------------------------

void TestScript::extractVariable_data()
{
    QTest::addColumn<QString>("strText");
    QTest::addColumn<QString>("strDelimiter");
    QTest::addColumn<QString>("strName");
    QTest::addColumn<QString>("strExpected"); // "<undefined>" for undefined
    // The text is split at the delimiter, which is a regular expression, and the part that begins
    // with name= yields the value.
    QTest::newRow("second of two") << "a=1,b=2" << "," << "b" << "2";
    QTest::newRow("absent") << "a=1,b=2" << "," << "c" << "<undefined>";
    // Names must match whole: 'a' does not match the part 'ab=1'.
    QTest::newRow("prefix of another name") << "ab=1,b=2" << "," << "a" << "<undefined>";
    // Empty parts between delimiters are skipped.
    QTest::newRow("empty parts dropped") << ",,a=1,," << "," << "a" << "1";
    QTest::newRow("regular expression delimiter") << "a=1; b=2" << ";\\s*" << "b" << "2";
    QTest::newRow("empty value") << "a=,b=2" << "," << "a" << "";
    // Only the first '=' separates name and value, so the value keeps 'x=y'.
    QTest::newRow("value with equals") << "a=x=y" << "," << "a" << "x=y";
    QTest::newRow("translator request") << "script,translatorcallback,pMessage=42" << "," << "pMessage" << "42";
    // A delimiter that does not compile gives undefined.
    QTest::newRow("invalid delimiter") << "a=1" << "(" << "a" << "<undefined>";
}

void TestScript::extractVariable()
{
    QFETCH(QString, strText);
    QFETCH(QString, strDelimiter);
    QFETCH(QString, strName);
    QFETCH(QString, strExpected);
    // extractVariable is used on a host that was never opened.
    Script script(nullptr, nullptr);
    const QJSValue value = script.extractVariable(strText, strDelimiter, strName);
    if (strExpected == QLatin1String("<undefined>"))
        QVERIFY(value.isUndefined());
    else
        QCOMPARE(value.toString(), strExpected);
}

void TestScript::utilities()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    const qint64 iBefore = QDateTime::currentMSecsSinceEpoch();
    // getTimestamp returns the milliseconds since the epoch as a string, not as a number.
    const QJSValue stamp = rig.eval(QStringLiteral("so.getTimestamp()"));
    QVERIFY(stamp.isString());
    QVERIFY(stamp.toString().toLongLong() >= iBefore);
    // projectDir and getProjectDir both return the rig directory, from the script and from C++
    // alike.
    QCOMPARE(rig.eval(QStringLiteral("so.projectDir()")).toString(), rig.m_dir.path());
    QCOMPARE(pScript->getProjectDir(), rig.m_dir.path());
    // checkForRegExp can be reached from the script.
    QVERIFY(!rig.eval(QStringLiteral("so.checkForRegExp")).isUndefined());
    // No explorer in this program: null.
    QVERIFY(rig.eval(QStringLiteral("so.getProjectExplorer()")).isNull());
    // Outside daemon mode closeLogger writes its debug line only.
    g_bDaemon = false;
    QElapsedTimer timer;
    timer.start();
    // Outside daemon mode, closeLogger emits no command.
    pScript->closeLogger(3);
    QVERIFY(rig.m_lCommands.isEmpty());
}

// Generates main(), which creates the application object and runs the TestScript cases. The cases
// defined below are still part of the class.
QTEST_MAIN(TestScript)
// A message that arrives while processMessage sleeps waits for it: no nesting, nothing lost or reordered.
void TestScript::messagesWaitWhileTheCallSleeps()
{
    ScriptRig rig;
    // depth counts how deeply processMessage is entered, and deepest keeps the maximum, so a
    // nested call would show as 2.
    Script* pScript = rig.open("var depth = 0, deepest = 0, got = [];\n"
                               "function processMessage(t, s, p, m) {\n"
                               "  depth++; deepest = Math.max(deepest, depth);\n"
                               "  if (p === '0') so.sleep(150);\n"
                               "  got.push(p); depth--;\n"
                               "}\n");
    // Twenty messages fall due every 5 ms while message '0' sleeps for 150 ms.
    for (int i = 1; i <= 20; ++i) {
        QTimer::singleShot(5 * i, pScript, [pScript, i]() {
            pScript->processMessage(scriptTestMessage(QString::number(i)));
        });
    }
    pScript->processMessage(scriptTestMessage(QStringLiteral("0")));
    // When the sleeping call returns, only '0' has been handled; the other twenty waited.
    QCOMPARE(rig.global(QStringLiteral("got")), QStringLiteral("0"));
    QTRY_COMPARE(rig.eval(QStringLiteral("got.length")).toInt(), 21);
    QStringList lExpected;
    for (int i = 0; i <= 20; ++i)
        lExpected.append(QString::number(i));
    // All 21 payloads arrive in the order they were sent.
    QCOMPARE(rig.global(QStringLiteral("got")), lExpected.join(QLatin1Char(',')));
    QCOMPARE(rig.eval(QStringLiteral("deepest")).toInt(), 1);
    QVERIFY(rig.traces().isEmpty());
}

// More than the receive budget arriving while the call sleeps: what waits stays within it, the rest is
// counted and said once.
void TestScript::floodWhileTheCallSleepsKeepsTheBudget()
{
    ScriptRig rig;
    Script* pScript = rig.open("var n = 0;\n"
                               "function processMessage(t, s, p, m) { if (p === 'first') so.sleep(50); else n++; }\n");
    qint64 iMaxWaiting = 0;
    // 5000 messages arrive in one event while 'first' sleeps. waitingCost after each one shows the
    // queued cost, and its maximum must stay within the default limit.
    QTimer::singleShot(0, pScript, [pScript, &iMaxWaiting]() {
        for (int i = 0; i < 5000; ++i) {
            pScript->processMessage(scriptTestMessage(QStringLiteral("x")));
            iMaxWaiting = qMax(iMaxWaiting, pScript->waitingCost());
        }
    });
    pScript->processMessage(scriptTestMessage(QStringLiteral("first")));
    QVERIFY(iMaxWaiting > 0);
    QVERIFY(iMaxWaiting <= ReceiveBudget::s_iDefaultLimit);
    // Part of the flood did not fit and was counted as dropped.
    QVERIFY(pScript->droppedWhileBusy() > 0);
    // Each message is either handled afterwards or counted as dropped, so n plus the drops equals
    // 5000.
    QTRY_COMPARE(qulonglong(rig.eval(QStringLiteral("n")).toInt() + pScript->droppedWhileBusy()), 5000ULL);
    // The drop count reaches the trace as a line about dropped messages.
    QTRY_VERIFY(rig.traces().join(QString()).contains(QStringLiteral("messages dropped")));
}

// Functions connected to a signal run under the watchdog and their errors are reported; disconnect finds them.
void TestScript::signalHandlersAreWatchedAndReported()
{
    ScriptRig rig;
    Script* pScript = rig.make("var n = 0;\n"
                               "function boom() { n++; throw new Error('boom in handler'); }\n"
                               "function endless() { while (true) {} }\n"
                               "function counter() { n += 100; }\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    QTimer timer;
    timer.setSingleShot(true);
    // setGlobalObject publishes the timer to the script as t.
    pScript->setGlobalObject(&timer, QStringLiteral("t"));
    // counter is disconnected again, so only boom and endless run; n ends at 1, from boom alone.
    rig.eval(QStringLiteral("t.timeout.connect(boom); t.timeout.connect(endless);"
                            "t.timeout.connect(counter); t.timeout.disconnect(counter);"));
    timer.start(0);
    // Two traces: boom's error, then the timeout that ends endless. The failure of the first
    // handler does not keep the second from running.
    QTRY_COMPARE(rig.traces().size(), 2);
    QVERIFY2(rig.traces().at(0).contains(QStringLiteral("boom in handler")), qPrintable(rig.traces().at(0)));
    QVERIFY2(rig.traces().at(1).contains(Script::timeoutText()), qPrintable(rig.traces().at(1)));
    QCOMPARE(rig.eval(QStringLiteral("n")).toInt(), 1);
}

// A loaded machine may hold the host's thread past the interval while it opens. The watchdog then must not leave
// a host open whose handlers would run unwatched: here it fires in the first watched call of the open.
void TestScript::watchdogFiringDuringOpenLeavesNoHandlerUnwatched()
{
    // Twenty rounds, because the interrupt lands at a different point of the open each time.
    for (int i = 0; i < 20; ++i) {
        ScriptRig rig;
        Script* pScript = rig.make("function boom() { throw new Error('boom in handler'); }\n");
        std::atomic<bool> bOpening{true};
        // Busy-waits until the watchdog is armed, which marks the first watched call of the open,
        // then interrupts at once. The loop also ends if the open finishes first.
        std::thread interrupter([pScript, &bOpening]() {
            while (bOpening.load() && !pScript->m_watchdog.isArmed()) {
            }
            pScript->m_watchdog.interruptNow();
        });
        const bool bOpen = pScript->open(nullptr, QString());
        bOpening = false;
        interrupter.join();
        // An open cut short by the interrupt may fail; only a host that did open is checked
        // further.
        if (!bOpen)
            continue;
        // Through the gate, a failing handler is reported by the host; without it the engine would only warn.
        rig.clear();
        // A fresh single-shot timer is published as t, and boom is connected to its timeout.
        QTimer timer;
        timer.setSingleShot(true);
        pScript->setGlobalObject(&timer, QStringLiteral("t"));
        rig.eval(QStringLiteral("t.timeout.connect(boom);"));
        timer.start(0);
        QTRY_COMPARE(rig.traces().size(), 1);
        QVERIFY2(rig.traces().constFirst().contains(QStringLiteral("boom in handler")),
                 qPrintable(rig.traces().constFirst()));
    }
}

void TestScript::failingSignalHandlerIsReportedWithItsOwnNameAndLine_data()
{
    QTest::addColumn<QString>("strConnect");
    QTest::addColumn<QString>("strError");
    QTest::addColumn<QStringList>("lFrames"); // file relative to the project directory
    QTest::newRow("named function") << "t.timeout.connect(boom);"
                                    << "Error: boom in handler" << QStringList{"boomer@lib.js:5", "boom@lib.js:3"};
    // Connecting with a receiver object first gives the same frames.
    QTest::newRow("with a receiver") << "t.timeout.connect(t, boom);"
                                     << "Error: boom in handler" << QStringList{"boomer@lib.js:5", "boom@lib.js:3"};
    QTest::newRow("anonymous function") << "t.timeout.connect(function () {\n  undefinedCall();\n});"
                                        << "ReferenceError: undefinedCall is not defined" << QStringList{"@main.js:4"};
}

// A function connected to a widget's signal that fails is reported with its own name and line, and the frames
// of the user's functions that led there; never with the gate between the engine and the function.
void TestScript::failingSignalHandlerIsReportedWithItsOwnNameAndLine()
{
    QFETCH(QString, strConnect);
    QFETCH(QString, strError);
    QFETCH(QStringList, lFrames);
    ScriptRig rig;
    rig.writeFile(QStringLiteral("lib.js"), "// a library\n"
                                            "function boom() {\n"
                                            "  boomer();\n"
                                            "}\nfunction boomer() { throw new Error('boom in handler'); }\n");
    Script* pScript = rig.make("#include \"lib.js\"\nfunction connect() {\n" + strConnect.toUtf8() + "\n}\n");
    QTimer timer;
    timer.setSingleShot(true);
    // The timer is the owner, published as t, so connect() can reach it when startDevice runs.
    QVERIFY(pScript->open(&timer, QStringLiteral("t")));
    pScript->startDevice();
    timer.start(0);
    QTRY_COMPARE(rig.traces().size(), 1);
    // Frames are given relative to the project directory, so the directory and a slash are
    // inserted right after '@'.
    for (QString& strFrame : lFrames)
        strFrame.insert(strFrame.indexOf(QLatin1Char('@')) + 1, rig.m_dir.path() + QLatin1Char('/'));
    // The whole trace must equal a line break, the error line and the frames, with no extra frame
    // of any kind.
    QCOMPARE(rig.traces().constFirst(), QLatin1Char('\n') + strError + QLatin1Char('\n') + lFrames.join(QLatin1Char('\n')));
}

// Stopping the running calls ends a long sleep at once; what waited for the calls runs after they returned.
void TestScript::stoppedCallEndsItsSleepAndDeferredWorkRunsAfter()
{
    ScriptRig rig;
    Script* pScript = rig.open("var after = 'no';\n"
                               "function sleeper() { so.sleep(20000); after = 'yes'; }\n");
    bool bRan = false;
    bool bDeferred = false;
    // 50 ms into the 20 s sleep, a task is deferred. deferUntilReturned returns true while a call
    // runs, and the task waits for that call.
    QTimer::singleShot(50, pScript, [&]() {
        // When the task runs, it records whether no script call is running any more.
        bDeferred = RunningScriptCalls::deferUntilReturned([&]() { bRan = !RunningScriptCalls::any(); });
    });
    // callCallback returns long before 20 s. after is still 'no', so the function ended at its
    // sleep, and no trace was written.
    pScript->callCallback(QStringLiteral("Caller"), QStringLiteral("sleeper"), {}, {}, false);
    QVERIFY(bDeferred);
    QCOMPARE(rig.global(QStringLiteral("after")), QStringLiteral("no"));
    QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
    QTRY_VERIFY(bRan);
    // With no call running, deferUntilReturned returns false.
    QVERIFY(!RunningScriptCalls::deferUntilReturned([]() {}));
    // The host works as before.
    pScript->processCommand(scriptTestMessage(QStringLiteral("after = 'again'"), QStringLiteral("script")));
    // A script request afterwards runs normally on the same host.
    QCOMPARE(rig.global(QStringLiteral("after")), QStringLiteral("again"));
}

// A command that waits for a host's call (a quit, a project's stop) comes however fast messages arrive: from
// the stop on, the host takes no message until the command has run, also when the command asks again each
// time it finds a call running (as the close of the main window does).
void TestScript::stoppedHostTakesNoInputUntilTheCommandRan()
{
    ScriptRig rig;
    // Each call spins for 20 ms and then sleeps for 10 ms. A feeder every 2 ms therefore always
    // finds a call running and messages waiting.
    Script* pScript = rig.open("var entered = 0;\n"
                               "function processMessage(t, s, p, m) {\n"
                               "  entered++; var end = Date.now() + 20; while (Date.now() < end) {}\n"
                               "  so.sleep(10);\n"
                               "}\n");
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, pScript,
                     [pScript]() { pScript->processMessage(scriptTestMessage(QStringLiteral("x"))); });
    feeder.start(2);
    int iEnteredAtStop = -1;
    int iEnteredWhenRun = -1;
    // fnCommand defers itself again every time it finds a call running, and keeps the count it saw
    // at its first deferral.
    std::function<void()> fnCommand = [&]() {
        // Read before the stop: a stopped engine evaluates nothing until its call has returned.
        const int iEntered = rig.eval(QStringLiteral("entered")).toInt();
        // A true result means a call was still running and fnCommand was queued to run again after
        // it returned.
        if (RunningScriptCalls::deferUntilReturned(fnCommand)) {
            if (iEnteredAtStop < 0)
                iEnteredAtStop = iEntered;
            return;
        }
        // Reached once no call runs. The count must equal the one seen at the first stop, so no
        // message entered in between.
        iEnteredWhenRun = iEntered;
        feeder.stop();
    };
    // Asked while a call sleeps, as a quit from the tool bar or a signal is.
    QTimer asker;
    QObject::connect(&asker, &QTimer::timeout, pScript, [&]() {
        // The stop is asked only while a call runs and after more than three messages have been
        // handled.
        if (RunningScriptCalls::any() && rig.eval(QStringLiteral("entered")).toInt() > 3) {
            asker.stop();
            fnCommand();
        }
    });
    asker.start(1);
    QTRY_VERIFY(iEnteredWhenRun >= 0);
    QVERIFY(iEnteredAtStop > 0);
    QCOMPARE(iEnteredWhenRun, iEnteredAtStop);
    // Afterwards the host takes messages again.
    pScript->processMessage(scriptTestMessage(QStringLiteral("x")));
    // After the command, the host accepts input again: one more message adds one entry.
    QCOMPARE(rig.eval(QStringLiteral("entered")).toInt(), iEnteredAtStop + 1);
}

// Reactions of promises run under the watchdog, their errors are reported, and the chain goes on as the
// language says (an error thrown in a reaction rejects the next promise).
void TestScript::promiseReactionsAreWatchedAndReported_data()
{
    QTest::addColumn<QByteArray>("chain");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("caught");
    // The last frame of the report: the user's reaction, never the host's own wrapper around it.
    QTest::addColumn<QString>("lastFrame");
    // Each chain is followed in the script by then(onValue, onError). The columns give the report
    // text, what the error handler receives, and the report's last frame.
    QTest::newRow("endless reaction") << QByteArray("Promise.resolve(1).then(function spin() { while (true) {} })")
                                      << Script::timeoutText() << Script::timeoutText() << QString();
    QTest::newRow("throwing reaction")
        << QByteArray("Promise.resolve(1).then(function thrower() { throw new Error('in then'); })")
        << QStringLiteral("in then") << QStringLiteral("in then") << QStringLiteral("thrower@main.js:3");
    // A catch that throws again rejects the next promise with the new error.
    QTest::newRow("throwing catch")
        << QByteArray("Promise.reject(new Error('first')).catch(function rethrow() { throw new Error('in catch'); })")
        << QStringLiteral("in catch") << QStringLiteral("in catch") << QStringLiteral("rethrow@main.js:3");
    // Without an error, 41 + 1 reaches the value handler and no trace appears.
    QTest::newRow("value passes on") << QByteArray("Promise.resolve(41).then(function (v) { return v + 1; })")
                                     << QString() << QString() << QString();
}

void TestScript::promiseReactionsAreWatchedAndReported()
{
    QFETCH(QByteArray, chain);
    QFETCH(QString, reported);
    QFETCH(QString, caught);
    QFETCH(QString, lastFrame);
    ScriptRig rig;
    Script* pScript = rig.make("var caught = '', last = '';\n"
                               "function connect() {\n  " + chain + "\n"
                               "    .then(function (v) { last = String(v); }, function (e) { caught = String(e); });\n"
                               "}\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    // startDevice runs connect, which starts the chain. The reactions run after connect has
    // returned, which is why the checks wait with QTRY.
    pScript->startDevice();
    if (reported.isEmpty()) {
        QTRY_COMPARE(rig.global(QStringLiteral("last")), QStringLiteral("42"));
        QVERIFY(rig.traces().isEmpty());
        return;
    }
    QTRY_VERIFY(rig.global(QStringLiteral("caught")).contains(caught));
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY2(rig.traces().constFirst().contains(reported), qPrintable(rig.traces().constFirst()));
    if (!lastFrame.isEmpty()) {
        // The last line of the trace is compared by its function name and by QFileInfo's file
        // name, which keeps 'main.js:3' and drops the directory.
        const QString strLast = rig.traces().constFirst().section(QLatin1Char('\n'), -1);
        QCOMPARE(strLast.section(QLatin1Char('@'), 0, 0) + QLatin1Char('@') + QFileInfo(strLast).fileName(), lastFrame);
    }
    // The engine works on.
    QCOMPARE(rig.eval(QStringLiteral("1 + 1")).toInt(), 2);
}

// A dialog the call opens is a sleep: what arrives for the host waits, in order, until the call has returned,
// and the time the user holds the dialog open does not count against the watchdog.
void TestScript::dialogOpenedByTheCallIsASleep()
{
    ScriptRig rig;
    Script* pScript = rig.make("var got = [], depth = 0, deepest = 0;\n"
                               "function processMessage(t, s, p, m) {\n"
                               "  depth++; deepest = Math.max(deepest, depth);\n"
                               "  if (p === 'open') dlg.exec();\n"
                               "  got.push(p); depth--;\n"
                               "}\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    QDialog dialog;
    // The dialog is published as dlg, so processMessage can call exec, which blocks in its own
    // event loop.
    pScript->setGlobalObject(&dialog, QStringLiteral("dlg"));
    for (int i = 1; i <= 5; ++i) {
        // Five messages follow at 20 ms steps, all while the dialog is open.
        QTimer::singleShot(20 * i, pScript, [pScript, i]() {
            pScript->processMessage(scriptTestMessage(QString::number(i)));
        });
    }
    // Held open for several intervals.
    QTimer::singleShot(1000, &dialog, &QDialog::accept);
    // The call returns only after the dialog is accepted at 1000 ms, five times the 200 ms
    // interval.
    pScript->processMessage(scriptTestMessage(QStringLiteral("open")));
    QCOMPARE(rig.global(QStringLiteral("got")), QStringLiteral("open"));
    QTRY_COMPARE(rig.global(QStringLiteral("got")), QStringLiteral("open,1,2,3,4,5"));
    QCOMPARE(rig.eval(QStringLiteral("deepest")).toInt(), 1);
    QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
}

// Timers that each make two timers of 0 ms: a reset (the project stops) leaves none running, and none of their
// functions runs afterwards, however many there are.
void TestScript::timersThatMakeTimersStopAtOnce()
{
    ScriptRig rig;
    Script* pScript = rig.open("var made = 0, ran = 0;\n"
                               "function grow(p) {\n"
                               "  ran++;\n"
                               "  for (var i = 0; i < 2; ++i)\n"
                               "    so.timerStartSingle(so.timerCreate('grow', String(made++)), 0);\n"
                               "}\n");
    // A direct call starts the growth. Each run of grow creates and starts two new 0 ms
    // single-shot timers with distinct parameters, so equal creates cannot merge them.
    pScript->timerElapsed(QStringLiteral("grow"), QString());
    // The case waits until more than 4000 timers have been made.
    QTRY_VERIFY(rig.eval(QStringLiteral("made")).toInt() > 4000);
    pScript->reset();
    // ran is read right after the reset and must not change during 20 ms of event processing.
    const int iRan = rig.eval(QStringLiteral("ran")).toInt();
    QVERIFY(pScript->m_timer.m_lEntries.isEmpty());
    QTest::qWait(20);
    QCOMPARE(rig.eval(QStringLiteral("ran")).toInt(), iRan);
}

// What waited for a call runs before what comes after the call has returned, in the order it came.
void TestScript::waitingInputRunsBeforeNewerInput()
{
    ScriptRig rig;
    Script* pScript = rig.open("var got = [];\n"
                               "function processMessage(t, s, p, m) { if (p === '0') so.sleep(100); got.push(p); }\n");
    for (int i = 1; i <= 5; ++i) {
        QTimer::singleShot(10 * i, pScript, [pScript, i]() {
            pScript->processMessage(scriptTestMessage(QString::number(i)));
        });
    }
    // Messages 6 and 7 are passed after the call for '0' has returned, while 1 to 5 may still
    // wait; they must still come after those.
    pScript->processMessage(scriptTestMessage(QStringLiteral("0")));
    pScript->processMessage(scriptTestMessage(QStringLiteral("6")));
    pScript->processMessage(scriptTestMessage(QStringLiteral("7")));
    QTRY_COMPARE(rig.global(QStringLiteral("got")), QStringLiteral("0,1,2,3,4,5,6,7"));
}

// A timer that runs out while the call sleeps: its expiry waits once, outside the receive budget (a flood that
// fills the budget drops messages, never the timer), and a stop or removal in the same call cancels it.
void TestScript::timerExpiryWhileTheCallSleeps_data()
{
    QTest::addColumn<QByteArray>("afterSleep");
    QTest::addColumn<bool>("flood");
    QTest::addColumn<int>("ticks");
    // The columns are the code run after the sleep, whether messages flood in during it, and how
    // often tick runs afterwards.
    QTest::newRow("cyclic, runs once after the call") << QByteArray("") << false << 1;
    QTest::newRow("budget full") << QByteArray("") << true << 1;
    QTest::newRow("stopped in the same call") << QByteArray("so.timerStop(0);") << false << 0;
    QTest::newRow("removed in the same call") << QByteArray("so.timerRemove(0);") << true << 0;
    // A restart with a long interval also cancels the expiry that waited.
    QTest::newRow("restarted in the same call") << QByteArray("so.timerRestart(0, 60000);") << false << 0;
}

void TestScript::timerExpiryWhileTheCallSleeps()
{
    QFETCH(QByteArray, afterSleep);
    QFETCH(bool, flood);
    QFETCH(int, ticks);
    ScriptRig rig;
    // processMessage starts a 1 ms cyclic timer, sleeps 60 ms while the timer falls due again and
    // again, and then runs the row's code. tick stops the timer on its first run.
    Script* pScript = rig.open("var ticks = 0;\n"
                               "function tick() { ticks++; so.timerStop(0); }\n"
                               "function processMessage(t, s, p, m) {\n"
                               "  if (p !== 'first') return;\n"
                               "  so.timerStartCyclic(so.timerCreate('tick', ''), 1);\n"
                               "  so.sleep(60);\n  " + afterSleep + "\n"
                               "}\n");
    if (flood) {
        // 5000 messages, 5 ms into the sleep, fill the budget so that messages are dropped.
        QTimer::singleShot(5, pScript, [pScript]() {
            for (int i = 0; i < 5000; ++i)
                pScript->processMessage(scriptTestMessage(QStringLiteral("x")));
        });
    }
    pScript->processMessage(scriptTestMessage(QStringLiteral("first")));
    // tick has not run by the time the call returns.
    QCOMPARE(rig.eval(QStringLiteral("ticks")).toInt(), 0);
    if (flood)
        QVERIFY(pScript->droppedWhileBusy() > 0);
    QTest::qWait(30);
    // After 30 ms, tick has run as often as the row says: once, or not at all when the call
    // cancelled the timer.
    QCOMPARE(rig.eval(QStringLiteral("ticks")).toInt(), ticks);
}

// Messages that wait for the sleeping call fill the budget to the last byte before a single-shot timer falls due:
// an expiry is no message, so it still waits and runs once after the call. Timers of the one thread fire in the
// order they fall due, so the order below holds however slow the machine.
void TestScript::singleShotFallingDueWhileTheBudgetIsFullStillRuns()
{
    ScriptRig rig;
    Script* pScript = rig.open("var ticks = 0, release = false;\n"
                               "function tick() { ticks++; }\n"
                               "function processMessage(t, s, p, m) {\n"
                               "  if (p !== 'first') return;\n"
                               "  so.timerStartSingle(so.timerCreate('tick', ''), 20);\n"
                               "  while (!release) so.sleep(5);\n"
                               "}\n");
    quint64 uDroppedFilling = 0;
    qint64 iFilled = 0;
    // 1 ms into the call, the budget is filled to exactly its limit: iCount small messages, plus a
    // top-up message sized to the rest.
    QTimer::singleShot(1, pScript, [&rig, pScript, &uDroppedFilling, &iFilled]() {
        const Message mSmall = scriptTestMessage(QStringLiteral("x"));
        const qint64 iSmall = ReceiveBudget::costOf(mSmall);
        // One fewer than would fit, so the rest is at least one small message's cost and a top-up
        // can take it all.
        const qint64 iCount = ReceiveBudget::s_iDefaultLimit / iSmall - 1;
        const qint64 iRest = ReceiveBudget::s_iDefaultLimit - iCount * iSmall;
        for (qint64 i = 0; i < iCount; ++i)
            pScript->processMessage(mSmall);
        const Message mTopUp =
            scriptTestMessage(QString(int((iRest - ReceiveBudget::s_iMessageOverhead) / 2), QLatin1Char('y')));
        iFilled = iCount * iSmall + ReceiveBudget::costOf(mTopUp);
        pScript->processMessage(mTopUp);
        uDroppedFilling = pScript->droppedWhileBusy();
        // Due after the script's timer: the call returns only once that has fallen due.
        QTimer::singleShot(40, pScript, [&rig]() { rig.eval(QStringLiteral("release = true")); });
    });
    // The call runs until release is set at 41 ms, after the 20 ms timer has fallen due.
    pScript->processMessage(scriptTestMessage(QStringLiteral("first")));
    QCOMPARE(iFilled, ReceiveBudget::s_iDefaultLimit);
    // Filling to exactly the limit drops nothing.
    QCOMPARE(uDroppedFilling, quint64(0));
    QCOMPARE(rig.eval(QStringLiteral("ticks")).toInt(), 0);
    QTRY_COMPARE(rig.eval(QStringLiteral("ticks")).toInt(), 1);
    // There are still no drops afterwards: the expiry needed no room in the budget.
    QCOMPARE(pScript->droppedWhileBusy(), quint64(0));
}

// A simulation or device thread posts its messages: one posted after a stop, before the sleeping call has
// returned, stands in the queue ahead of the command that waits for that return. Were it let in, it would begin a
// new call before the command, and a steady flood would hold the command off for good.
void TestScript::inputPostedFromAnotherThreadDuringAStopIsKeptOut()
{
    ScriptRig rig;
    Script* pScript = rig.open("var calls = 0;\n"
                               "function processMessage(t, s, p, m) { calls++; if (p === 'first') so.sleep(60000); }\n");
    bool bDeferred = false;
    int iCallsWhenTheCommandRan = -1;
    QTimer::singleShot(1, pScript, [&rig, pScript, &bDeferred, &iCallsWhenTheCommandRan]() {
        // A plain thread posts the 'late' message as a queued call, so it stands in the event
        // queue before the deferral is made.
        std::thread sender([pScript]() {
            QMetaObject::invokeMethod(
                pScript, [pScript]() { pScript->processMessage(scriptTestMessage(QStringLiteral("late"))); },
                Qt::QueuedConnection);
        });
        sender.join();
        // The Scope names this host in its third field and leaves the first two null.
        bDeferred = RunningScriptCalls::deferUntilReturned(
            [&rig, &iCallsWhenTheCommandRan]() {
                // When the command runs, it records how many calls had been handled.
                iCallsWhenTheCommandRan = rig.eval(QStringLiteral("calls")).toInt();
            },
            RunningScriptCalls::Scope{nullptr, nullptr, pScript});
    });
    pScript->processMessage(scriptTestMessage(QStringLiteral("first")));
    QVERIFY(bDeferred);
    QTRY_VERIFY(iCallsWhenTheCommandRan >= 0);
    // Only 'first' had been handled when the command ran.
    QCOMPARE(iCallsWhenTheCommandRan, 1);
    // Kept out, not kept for later.
    QCoreApplication::processEvents();
    // After further event processing, 'late' is still not handled: it was dropped, not kept.
    QCOMPARE(rig.eval(QStringLiteral("calls")).toInt(), 1);
}

// A menu the user holds open while a script sleeps: the time is neither the sleep's nor the script's.
void TestScript::menuHeldOpenDuringASleepIsNotTheScripts()
{
    ScriptRig rig;
    Script* pScript = rig.open("var done = 'no';\nfunction sleeper() { so.sleep(30); done = 'yes'; }\n");
    pScript->m_watchdog.setInterval(150);
    QMenu menu;
    menu.addAction(QStringLiteral("Delete"));
    // The menu opens 5 ms into the 30 ms sleep and closes after 400 ms, well past both the sleep
    // and the 150 ms interval.
    QTimer::singleShot(5, &menu, [&menu]() {
        QTimer::singleShot(400, &menu, &QMenu::close);
        menu.exec(QPoint(10, 10));
    });
    pScript->callCallback(QStringLiteral("Caller"), QStringLiteral("sleeper"), {}, {}, false);
    // The function finished its sleep and the assignment after it, and wrote no timeout trace.
    QCOMPARE(rig.global(QStringLiteral("done")), QStringLiteral("yes"));
    QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
}

// A flood into a host that sleeps in call after call: one line about dropped messages a second at most, and
// the lines together count every drop.
void TestScript::dropsAreTracedAtMostOncePerSecond()
{
    ScriptRig rig;
    Script* pScript = rig.open("function processMessage(t, s, p, m) { if (p === 'sleep') so.sleep(20); }\n");
    QElapsedTimer elapsed;
    elapsed.start();
    // Five rounds, each a 20 ms sleeping call flooded with 5000 messages.
    for (int iRound = 0; iRound < 5; ++iRound) {
        QTimer::singleShot(2, pScript, [pScript]() {
            for (int i = 0; i < 5000; ++i)
                pScript->processMessage(scriptTestMessage(QStringLiteral("x")));
        });
        pScript->processMessage(scriptTestMessage(QStringLiteral("sleep")));
        QCoreApplication::processEvents();
    }
    QVERIFY(pScript->droppedWhileBusy() > 0);
    // Each drop line begins with its count, and the counts summed must equal droppedWhileBusy.
    static const QRegularExpression reCount(QStringLiteral("^(\\d+) messages dropped"));
    auto counted = [&rig]() {
        quint64 uSum = 0;
        for (const QString& strTrace : rig.traces())
            uSum += reCount.match(strTrace).captured(1).toULongLong();
        return uSum;
    };
    QTRY_COMPARE(counted(), pScript->droppedWhileBusy());
    // Five rounds of drops within a few seconds: one line per second begun, not one per round (a loaded machine
    // may stretch the rounds over more seconds).
    const qint64 iLines = elapsed.elapsed() / 1000 + 2;
    // The allowed number of lines is one per whole second elapsed plus two for the seconds begun
    // at each end; 2500 ms allows 2 + 2 = 4.
    QVERIFY2(rig.traces().size() <= iLines, qPrintable(rig.traces().join(QLatin1Char('|'))));
}

void TestScript::blockingOrEndlessIncludesAreRefused_data()
{
    QTest::addColumn<QString>("strInclude");
    QTest::addColumn<QString>("strWhy");
    // Each row names what the include points at and the reason the trace must give.
    QTest::newRow("fifo") << "fifo" << "not a regular file";
    QTest::newRow("/dev/zero") << "/dev/zero" << "not a regular file";
    QTest::newRow("directory") << "dir" << "a directory";
    // 17 MiB is over the 16 MiB limit for a file that is read.
    QTest::newRow("too large") << "large.js" << "larger than 16 MiB";
}

// An include that would block (a FIFO without a writer) or never end (/dev/zero) is not read; the trace says why
// and the rest of the script runs.
void TestScript::blockingOrEndlessIncludesAreRefused()
{
    QFETCH(QString, strInclude);
    QFETCH(QString, strWhy);
    ScriptRig rig;
    QVERIFY(::mkfifo(QFile::encodeName(rig.path(QStringLiteral("fifo"))).constData(), 0600) == 0);
    QVERIFY(QDir().mkpath(rig.path(QStringLiteral("dir"))));
    {
        // The file is resized to 17 MiB without writing its content.
        QFile large(rig.path(QStringLiteral("large.js")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(17 * 1024 * 1024));
    }
    // The include names the row's target, relative or absolute, and the line after it must still
    // run.
    rig.open("#include \"" + strInclude.toUtf8() + "\"\nvar after = 'ran';\n");
    QVERIFY(rig.m_bOpened);
    QCOMPARE(rig.global(QStringLiteral("after")), QStringLiteral("ran"));
    // Exactly one trace is written: the refusal itself.
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY2(rig.traces().constFirst().contains(strWhy), qPrintable(rig.traces().constFirst()));
}

void TestScript::scriptFileThatIsAFifoIsRefused()
{
    ScriptRig rig;
    Script* pScript = rig.make("");
    // main.js is replaced by a FIFO of the same name.
    QFile::remove(rig.path(QStringLiteral("main.js")));
    QVERIFY(::mkfifo(QFile::encodeName(rig.path(QStringLiteral("main.js"))).constData(), 0600) == 0);
    // The open fails and gives a single trace naming the reason.
    QVERIFY(!pScript->open(nullptr, QString()));
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY(rig.traces().constFirst().contains(QStringLiteral("not a regular file")));
}

void TestScript::scriptFileThatIsNotReadSaysWhy_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QString>("strTrace");
    QTest::newRow("directory") << "directory" << "is not read: a directory";
    QTest::newRow("too large") << "large" << "is not read: larger than 16 MiB";
    // A missing file gives no trace.
    QTest::newRow("missing") << "missing" << "";
}

// The script file is read as includes are: a file that is there but is not read is traced with the reason; a
// missing one is not traced, and the file's error is left for the owner to report. Once the file is back, a
// script that fails is no longer taken for a file that cannot be opened.
void TestScript::scriptFileThatIsNotReadSaysWhy()
{
    QFETCH(QString, strKind);
    QFETCH(QString, strTrace);
    ScriptRig rig;
    Script* pScript = rig.make("var opened = 'yes';\n");
    const QString strMain = rig.path(QStringLiteral("main.js"));
    // The main.js written by make is removed, so each row starts from nothing.
    QVERIFY(QFile::remove(strMain));
    if (strKind == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(strMain));
    } else if (strKind == QLatin1String("large")) {
        QFile large(strMain);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(17 * 1024 * 1024));
    }
    QVERIFY(!pScript->open(nullptr, QString()));
    if (strTrace.isEmpty()) {
        QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
        QCOMPARE(pScript->m_fileScript.error(), QFileDevice::OpenError);
    } else {
        QCOMPARE(rig.traces().size(), 1);
        // The trace names the path and the reason after 'Script file'.
        QCOMPARE(rig.traces().constFirst(), QStringLiteral("Script file %1 %2").arg(strMain, strTrace));
    }

    if (strKind == QLatin1String("directory"))
        QVERIFY(QDir(strMain).removeRecursively());
    // A syntax error makes the open fail, but the file's error is NoError, so the failure counts
    // as the script's and not the file's.
    rig.writeFile(QStringLiteral("main.js"), "var opened = ;\n");
    QVERIFY(!pScript->open(nullptr, QString()));
    QCOMPARE(pScript->m_fileScript.error(), QFileDevice::NoError);
    rig.writeFile(QStringLiteral("main.js"), "var opened = 'yes';\n");
    // With valid content, the same host opens and runs the top level.
    QVERIFY(pScript->open(nullptr, QString()));
    QCOMPARE(rig.global(QStringLiteral("opened")), QStringLiteral("yes"));
}

// A FIFO opens without a writer and reads what is there; one without a reader is refused with the reason; an
// endless device gives at most the bound per read.
void TestScript::fileReadsNeverBlockAndAreBounded()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    const QString strFifo = rig.path(QStringLiteral("fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(strFifo).constData(), 0600) == 0);
    // A FIFO without a writer opens for reading, and reads return empty text at once.
    const QJSValue hRead = pScript->fileOpen(strFifo, QStringLiteral("r"));
    QVERIFY(!hRead.isNull());
    QCOMPARE(pScript->fileReadLine(hRead), QString());
    QCOMPARE(pScript->fileRead(hRead, 100), QString());
    pScript->fileClose(hRead);
    QVERIFY(rig.traces().isEmpty());
    // Opening for writing with no reader fails, and the single trace says that nobody reads.
    QVERIFY(pScript->fileOpen(strFifo, QStringLiteral("w")).isNull());
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY2(rig.traces().constFirst().contains(QStringLiteral("nobody reads")), qPrintable(rig.traces().constFirst()));

    const QJSValue hZero = pScript->fileOpen(QStringLiteral("/dev/zero"), QStringLiteral("r"));
    QVERIFY(!hZero.isNull());
    // /dev/zero has no line break, so one line is bounded by s_iMaxReadBytes.
    QVERIFY(pScript->fileReadLine(hZero).size() <= Script::s_iMaxReadBytes);
    // Asking for 2^40 bytes returns exactly the bound.
    QCOMPARE(pScript->fileRead(hZero, qulonglong(1) << 40).size(), qsizetype(Script::s_iMaxReadBytes));
}

void TestScript::fileReadLineFromAStreamComesInSmallPortions_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<QByteArray>("baFirstLine");
    QTest::newRow("endless device") << QStringLiteral("/dev/zero")
                                    << QByteArray(qsizetype(Script::s_iMaxStreamLineBytes), '\0');
    // The FIFO gets 'first' and 'second' written after it has been opened.
    QTest::newRow("pipe") << QStringLiteral("fifo") << QByteArray("first\n");
    // The small portions are for pipes and devices only: a regular file gives its whole long line.
    QTest::newRow("long line of a regular file")
        << QStringLiteral("long.txt") << QByteArray(3 * Script::s_iMaxStreamLineBytes, 'x').append('\n');
}

// One line from a pipe or device is at most a small portion, so that a call never holds the thread long; lines
// still end at their line break.
void TestScript::fileReadLineFromAStreamComesInSmallPortions()
{
    QFETCH(QString, strSource);
    QFETCH(QByteArray, baFirstLine);
    ScriptRig rig;
    Script* pScript = rig.open("");
    QString strPath = strSource;
    int iWriter = -1;
    if (strSource == QLatin1String("fifo")) {
        strPath = rig.path(strSource);
        QVERIFY(::mkfifo(QFile::encodeName(strPath).constData(), 0600) == 0);
    } else if (!strSource.startsWith(QLatin1Char('/'))) {
        // A relative name becomes a file in the project directory, holding the row's first line
        // and then 'second'.
        strPath = rig.path(strSource);
        rig.writeFile(strSource, baFirstLine + "second\n");
    }
    const QJSValue h = pScript->fileOpen(strPath, QStringLiteral("r"));
    QVERIFY(!h.isNull());
    if (strSource == QLatin1String("fifo")) {
        // The writer is opened without blocking. The read side is already open, so this succeeds,
        // and both lines are written at once.
        iWriter = ::open(QFile::encodeName(strPath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(iWriter >= 0);
        const QByteArray baData = baFirstLine + "second\n";
        QCOMPARE(::write(iWriter, baData.constData(), size_t(baData.size())), ssize_t(baData.size()));
    }
    QCOMPARE(pScript->fileReadLine(h).toUtf8(), baFirstLine);
    // /dev/zero has no second line to compare.
    if (strSource != QLatin1String("/dev/zero"))
        QCOMPARE(pScript->fileReadLine(h), QStringLiteral("second\n"));
    // The writer is closed only if it was opened, in the FIFO row.
    if (iWriter >= 0)
        ::close(iWriter);
}

// A script that reads an endless device line by line is ended by the watchdog like any other runaway, and the
// host goes on.
void TestScript::readingAnEndlessDeviceLineByLineIsStoppedByTheWatchdog()
{
    ScriptRig rig;
    Script* pScript = rig.make("var lines = 0;\n"
                               "function readForever() {\n"
                               "  var h = so.fileOpen('/dev/zero', 'r');\n"
                               "  while (true) { so.fileReadLine(h); lines++; }\n"
                               "}\n"
                               "function ok() { return 42; }\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    pScript->callbackCreate(QStringLiteral("go"), QStringLiteral("readForever"));
    pScript->processMessage(scriptTestMessage(QStringLiteral("go")));
    QVERIFY(!rig.traces().isEmpty());
    QVERIFY2(rig.traces().constFirst().startsWith(QStringLiteral("\nError: Runtime timeout")),
             qPrintable(rig.traces().constFirst()));
    // More than one line was read before the stop. Each read returned, so it was the loop itself
    // that the watchdog ended.
    QVERIFY(rig.eval(QStringLiteral("lines")).toInt() > 1);
    // The host still runs calls afterwards.
    QCOMPARE(rig.eval(QStringLiteral("ok()")).toInt(), 42);
}

// A program that prints a lot: the call is not ended by the watchdog, and the trace keeps the last 1 MiB.
void TestScript::programThatPrintsALotKeepsTheWatchdogAndTheTraceBounded()
{
    ScriptRig rig;
    Script* pScript = rig.make("");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(300);
    const int h = pScript->processOpen(QStringLiteral("/bin/sh"));
    pScript->processSetParameter(h, QStringLiteral("-c"));
    // Twenty lines of a million characters each, then 'last line', printed by one program.
    pScript->processSetParameter(h, QStringLiteral("i=0; while [ $i -lt 20 ]; do head -c 1000000 /dev/zero | tr '\\\\0' x;"
                                                   " echo; i=$((i+1)); done; echo last line"));
    QVERIFY(pScript->processExecute(h, QStringLiteral("P:")));
    // All the output arrives as a single trace.
    QCOMPARE(rig.traces().size(), 1);
    const QString strTrace = rig.traces().constFirst();
    // The trace is cut at its start: it begins with the prefix and a note about what was left out,
    // and it keeps the end.
    QVERIFY2(strTrace.startsWith(QStringLiteral("P:[the first ")), qPrintable(strTrace.left(100)));
    QVERIFY(strTrace.endsWith(QStringLiteral("\nlast line")));
    // The trace holds at most s_iMaxProcessOutput characters plus a short note.
    QVERIFY(strTrace.size() <= Script::s_iMaxProcessOutput + 100);
}

// A loop in a function of an included file, ended by the watchdog: the report names that file and the line.
void TestScript::watchdogStopNamesTheFileAndLineOfTheFunction()
{
    ScriptRig rig;
    rig.writeFile(QStringLiteral("lib.js"), "var a = 1;\n\nfunction spin() {\n  while (true) {}\n}\n");
    Script* pScript = rig.make("#include \"lib.js\"\nvar b = 2;\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    pScript->timerStartSingle(pScript->timerCreate(QStringLiteral("spin"), QString()), 0);
    QTRY_COMPARE(rig.traces().size(), 1);
    const QString strTrace = rig.traces().constFirst();
    QVERIFY2(strTrace.contains(Script::timeoutText()), qPrintable(strTrace));
    QVERIFY2(strTrace.contains(QStringLiteral("spin()@%1:3").arg(rig.path(QStringLiteral("lib.js")))), qPrintable(strTrace));
}

// A test function or callback that throws is reported like any other call.
void TestScript::errorsOfCalledFunctionsAreReported()
{
    ScriptRig rig;
    Script* pScript = rig.open("function testOne(i) {\n  throw new Error('test ' + i + ' broke');\n}\n");
    // One argument, 3, is passed under the name testIndex; the error text must carry that value.
    pScript->callCallback(QStringLiteral("Bench"), QStringLiteral("testOne"), {QJSValue(3)}, {QStringLiteral("testIndex")},
                          true);
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY2(rig.traces().constFirst().contains(QStringLiteral("Error: test 3 broke")), qPrintable(rig.traces().constFirst()));
    QVERIFY(rig.traces().constFirst().contains(QStringLiteral("testOne@%1:2").arg(rig.path(QStringLiteral("main.js")))));
}

#include "tst_script.moc"
