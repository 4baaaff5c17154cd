// The script host: its life cycle, the messages and calls it takes and sends, its error reports, its timers and
// callbacks and the small utilities scripts call.

#include "scripttestsupport.h"

#include "scripting/scriptexplorer.h"

#include <QElapsedTimer>
#include <QJSEngine>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

const QString g_strDir = QStringLiteral("@DIR@");

QVariantMap keys(std::initializer_list<std::pair<QString, QVariant>> lKeys)
{
    QVariantMap map;
    for (const auto& key : lKeys)
        map.insert(key.first, key.second);
    return map;
}

QString describe(const Message& m)
{
    return QStringLiteral("%1|%2|%3|%4|%5").arg(m.m_strSource, m.m_strTarget, m.m_strPayload, m.m_strMetadata,
                                                m.m_strTargetProject);
}

} // namespace

class TestScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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

    void errorsOfCalledFunctionsAreReported();

    void errorReportFormat();
    void timersShareAndShift();
    void timerKinds();
    void failingCyclicTimerFiresAgain();
    void timersGoneWhileTheirFunctionRuns();
    void timerRemovedInItsPassIsDeletedOnceThePassEnds();
    void callbackRegistrations();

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
    QTest::newRow("FileName over ScriptFileName")
        << keys({{"FileName", "a.js"}, {"ScriptFileName", "b.js"}, {"Title", "T"}}) << "@DIR@/a.js" << "T";
    QTest::newRow("empty FileName falls back")
        << keys({{"FileName", ""}, {"ScriptFileName", "b.js"}, {"Title", "T"}}) << "@DIR@/b.js" << "T";
    QTest::newRow("only ScriptFileName") << keys({{"ScriptFileName", "sub/c.js"}}) << "@DIR@/sub/c.js"
                                         << "SimObject1";
    QTest::newRow("absolute name kept") << keys({{"FileName", "/opt/x/abs.js"}}) << "/opt/x/abs.js" << "SimObject1";
}

void TestScript::settingsChooseFileAndTitle()
{
    QFETCH(QVariantMap, mapKeys);
    QFETCH(QString, strExpectedFile);
    QFETCH(QString, strExpectedTitle);
    ScriptRig rig;
    rig.writeGroup(QStringLiteral("SimObject1"), mapKeys);
    Script script(nullptr, nullptr);
    script.readSettings(rig.m_strProject, QStringLiteral("SimObject1"), rig.m_dir.path());
    QCOMPARE(script.m_strScriptFileName, QString(strExpectedFile).replace(g_strDir, rig.m_dir.path()));
    QCOMPARE(script.m_strTitle, strExpectedTitle);
    QCOMPARE(script.m_strSettingsFile, rig.m_strProject);
    QVERIFY(!script.m_bWriteIntermediateFiles);
}

void TestScript::unreadableFileFailsSilently()
{
    ScriptRig rig;
    Script* pScript = rig.make("function connect() { so.log('connected'); }", keys({{"FileName", "missing.js"}}));
    QVERIFY(!pScript->open(nullptr, QString()));
    QVERIFY(pScript->m_pEngine);
    QVERIFY(rig.m_lCommands.isEmpty());
    pScript->startDevice();
    QVERIFY(rig.m_lCommands.isEmpty());
    QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("x"))), 0);
    // A directory is no script either.
    QDir(rig.m_dir.path()).mkdir(QStringLiteral("d.js"));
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
    QCOMPARE(report.m_strMetadata, QStringLiteral("trace, donotcut"));
    QCOMPARE(report.m_strSource, QStringLiteral("Sim"));
    QVERIFY2(report.m_strPayload.startsWith(QStringLiteral("\nReferenceError: noSuchFunction is not defined\n")),
             qPrintable(report.m_strPayload));
    QVERIFY2(report.m_strPayload.endsWith(rig.path(QStringLiteral("main.js")) + QStringLiteral(":2")),
             qPrintable(report.m_strPayload));
    // What ran before the error stays defined.
    QCOMPARE(rig.global(QStringLiteral("a")), QStringLiteral("1"));
    Q_UNUSED(pScript)
}

void TestScript::reopenWipesGlobalsAndKeepsRegistrations()
{
    ScriptRig rig;
    Script* pScript = rig.open("var first = 1;\nso.timerCreate('t', 'p');\nso.callbackCreate('x', 'f');\n"
                               "var h = so.fileOpen(so.projectDir() + '/data.txt', 'w');\n");
    QVERIFY(rig.m_bOpened);
    QCOMPARE(pScript->m_timer.m_lEntries.size(), 1);
    QVERIFY(pScript->open(nullptr, QString()));
    // The same script again: equal timer and callback come back with the same index.
    QCOMPARE(pScript->m_timer.m_lEntries.size(), 1);
    QCOMPARE(pScript->m_lCallbacks.size(), 1);
    QCOMPARE(pScript->m_lFiles.size(), 2);

    rig.writeFile(QStringLiteral("main.js"), "var second = 2;");
    pScript->reset();
    QVERIFY(pScript->m_timer.m_lEntries.isEmpty());
    QVERIFY(pScript->m_strResolvedSource.isEmpty());
    QVERIFY(pScript->open(nullptr, QString()));
    QVERIFY(rig.eval(QStringLiteral("typeof first")).toString() == QStringLiteral("undefined"));
    QCOMPARE(rig.global(QStringLiteral("second")), QStringLiteral("2"));
    QCOMPARE(pScript->m_lCallbacks.size(), 1);
    QCOMPARE(pScript->m_lFiles.size(), 2);
    // stopDevice resets too, after "disconnect".
    rig.writeFile(QStringLiteral("main.js"), "so.timerCreate('t', 'p'); function disconnect() { so.log('bye'); }");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->stopDevice();
    QCOMPARE(rig.logs(), QStringList({QStringLiteral("bye")}));
    QVERIFY(pScript->m_timer.m_lEntries.isEmpty());
}

void TestScript::soIsPresentAtTopLevel()
{
    ScriptRig rig;
    QObject owner;
    owner.setObjectName(QStringLiteral("theOwner"));
    Script* pScript = rig.make("so.log('top ' + ui.objectName);\n"
                               "function connect() { so.log('connect'); }\nfunction start() { so.log('start'); }\n"
                               "function stop() { so.log('stop'); }\n");
    QVERIFY(pScript->open(&owner, QStringLiteral("ui")));
    pScript->startDevice();
    pScript->startSimulation();
    pScript->stopSimulation();
    QCOMPARE(rig.logs(), QStringList({"top theOwner", "connect", "start", "stop"}));
    QCOMPARE(rig.m_lCommands.constFirst().m_strSource, QStringLiteral("Sim"));
    // The published objects stay the program's: a collection does not delete them.
    rig.m_pScript->m_pEngine->collectGarbage();
    QCOMPARE(owner.objectName(), QStringLiteral("theOwner"));
    QCOMPARE(QJSEngine::objectOwnership(pScript), QJSEngine::CppOwnership);
}

// Scripts call the host's methods by name: the meta-object holds them in this order, overloads apart.
void TestScript::hostMethodsInInterfaceOrder()
{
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
    const QMetaObject& meta = Script::staticMetaObject;
    QStringList lActual;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        lActual.append(QString::fromLatin1(meta.method(i).methodSignature()));
    QCOMPARE(lActual, lExpected);
    QCOMPARE(lActual.size(), 78);
}

namespace {
int g_iRegistrationRuns = 0;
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
    Script::addTypeRegistration(nullptr);
    ScriptRig rig;
    g_iRegistrationRuns = 0;
    rig.open("var seen = 1;");
    QCOMPARE(g_iRegistrationRuns, 1);
    QVERIFY(rig.m_pScript->open(nullptr, QString()));
    QCOMPARE(g_iRegistrationRuns, 2);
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
    QTest::newRow("command, one argument") << "so.sendCommand('close')" << "command" << "Sim|||close|";
    QTest::newRow("command, two arguments") << "so.sendCommand('T', 'go')" << "command" << "Sim|T||go|";
    QTest::newRow("command, three arguments, close")
        << "so.sendCommand('', 'close', '')" << "command" << "Sim||close||";
    QTest::newRow("command, empty payload") << "so.sendCommand('T', '', 'm')" << "command" << "Sim|T||m|";
    QTest::newRow("message, one") << "so.sendMessage('p')" << "message" << "Sim||p||";
    QTest::newRow("message, two") << "so.sendMessage('T', 'p')" << "message" << "Sim|T|p||";
    QTest::newRow("message, three") << "so.sendMessage('T', 'p', 'm')" << "message" << "Sim|T|p|m|";
    QTest::newRow("message, other project") << "so.sendMessage('Prj', 'T', 'p', 'm')" << "message" << "Sim|T|p|m|Prj";
    QTest::newRow("message, empty payload")
        << "so.sendMessage('T', '')" << "command" << "Sim||Error: strPayload is empty!|trace|";
    QTest::newRow("response, one") << "so.sendResponse('p')" << "response" << "Sim||p||";
    QTest::newRow("response, two") << "so.sendResponse('T', 'p')" << "response" << "Sim|T|p||";
    QTest::newRow("response, three") << "so.sendResponse('T', 'p', 'm')" << "response" << "Sim|T|p|m|";
    QTest::newRow("response, empty payload") << "so.sendResponse('T', '')" << "response" << "Sim|T|||";
    QTest::newRow("log") << "so.log('l')" << "command" << "Sim||l|log|";
    QTest::newRow("trace") << "so.trace('t')" << "command" << "Sim||t|trace|";
}

void TestScript::sendingSlots()
{
    QFETCH(QString, strCode);
    QFETCH(QString, strSignal);
    QFETCH(QString, strExpected);
    ScriptRig rig;
    rig.open("");
    const QDateTime tBefore = QDateTime::currentDateTime();
    QVERIFY(!rig.eval(strCode).isError());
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
    QTest::newRow("no registration: processMessage") << "" << "abc" << "" << "pm" << 1 << 0;
    QTest::newRow("empty expressions match anything") << "so.callbackCreate('', 'a');" << "abc" << "m" << "a" << 0 << 0;
    QTest::newRow("payload match") << "so.callbackCreate('^ab', 'a');" << "abc" << "" << "a" << 0 << 0;
    QTest::newRow("payload mismatch") << "so.callbackCreate('^b', 'a');" << "abc" << "" << "pm" << 1 << 0;
    QTest::newRow("metadata mismatch") << "so.callbackCreate('a', 'x', 'a');" << "abc" << "y" << "pm" << 1 << 0;
    QTest::newRow("metadata match") << "so.callbackCreate('a', 'x', 'a');" << "abc" << "yx" << "a" << 0 << 0;
    QTest::newRow("two matches in order, second's result")
        << "so.callbackCreate('b', 'b'); so.callbackCreate('a', 'a');" << "abc" << "" << "ba" << 0 << 0;
    QTest::newRow("second returns true") << "so.callbackCreate('a', 'a'); so.callbackCreate('b', 'b');" << "abc"
                                         << "" << "ab" << 1 << 0;
    QTest::newRow("invalid expression never matches") << "so.callbackCreate('(', 'a');" << "(" << "" << "pm" << 1 << 0;
    QTest::newRow("invalid metadata expression") << "so.callbackCreate('', '[', 'a');" << "x" << "[" << "pm" << 1 << 0;
    QTest::newRow("callback without function") << "so.callbackCreate('a', 'nothing');" << "abc" << "" << "" << 0 << 0;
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
    Script* pScript = rig.open("var seen = [];\n"
                               "function processMessage(t, s, p, m) { seen.push(typeof t + ':' + t + ':' + s + ':' + p + ':' + m); }\n"
                               "function cb(t, s, p, m) { seen.push(typeof t + ':' + t); }\n");
    const Message msg = scriptTestMessage(QStringLiteral("pay"), QStringLiteral("meta"));
    pScript->processMessage(msg);
    pScript->useMSecsSinceEpochTimeStamp(true);
    pScript->processMessage(msg);
    rig.eval(QStringLiteral("so.callbackCreate('pay', 'cb')"));
    pScript->processMessage(msg);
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
    QTest::newRow("code with parentheses") << "calls += ('c')" << "script" << "c" << 1 << QStringList();
    QTest::newRow("code runs") << "calls += 'e'; true" << "script" << "e" << 1 << QStringList();
    QTest::newRow("function name") << "f" << "script" << "f()" << 1 << QStringList();
    QTest::newRow("longer metadata counts") << "f" << "scriptx" << "f()" << 1 << QStringList();
    QTest::newRow("script later in metadata is no request") << "f" << "xscript" << "pm" << 0 << QStringList();
    QTest::newRow("not callable") << "notAFunction" << "script" << "" << 0
                                  << QStringList({"callBack Exception: is not a callback: \"notAFunction\""});
    QTest::newRow("translator callback") << "f" << "script,translatorcallback,pMessage=42" << "f(42:string)" << 1
                                         << QStringList();
    QTest::newRow("translator callback without value") << "f" << "script,translatorcallback,pMessage=" << "f()"
                                                       << 1 << QStringList();
    QTest::newRow("error reported twice")
        << "g" << "script" << "g" << 1
        << QStringList({"\nError: bad", "callBack Exception in callback \"g\"", "\nError: bad"});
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
    for (int i = 0; i < lTraces.size(); ++i)
        QVERIFY2(lTraces.at(i).startsWith(lTraceStarts.at(i)), qPrintable(lTraces.at(i)));
}

void TestScript::commandsEvaluateOnlyScriptRequests()
{
    ScriptRig rig;
    Script* pScript = rig.open("var n = 0;");
    pScript->processCommand(scriptTestMessage(QStringLiteral("n += 1"), QStringLiteral("script")));
    pScript->processResponse(scriptTestMessage(QStringLiteral("n += 10"), QStringLiteral("scripted")));
    pScript->processCommand(scriptTestMessage(QStringLiteral("n += 100"), QStringLiteral("log")));
    pScript->processCommand(scriptTestMessage(QStringLiteral("n += 1000"), QStringLiteral("noscript")));
    QCOMPARE(rig.global(QStringLiteral("n")), QStringLiteral("11"));
    pScript->processCommand(scriptTestMessage(QStringLiteral("nothing("), QStringLiteral("script")));
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY(rig.traces().constFirst().contains(QStringLiteral("SyntaxError")));
}

// ---- call requests ---------------------------------------------------------------------------------------------

void TestScript::callRequestFromAnotherThreadRunsInHostThread()
{
    ScriptRig rig;
    Script* pScript = rig.open("function onData(a, b, c) { so.log(a + ',' + b + ',' + typeof c + ',' + c); return 1; }");
    QThread* pHostThread = QThread::currentThread();
    QThread* pRunThread = nullptr;
    connect(pScript, &Script::command, pScript, [&pRunThread]() { pRunThread = QThread::currentThread(); });
    QJSEngine otherEngine;
    const QJSValueList args = {otherEngine.toScriptValue(7), otherEngine.toScriptValue(QStringLiteral("s")),
                               otherEngine.evaluate(QStringLiteral("({k: [1, 2]})"))};
    std::unique_ptr<QThread> pThread(QThread::create([pScript, args]() {
        pScript->emitSignalCallCallback(QStringLiteral("Caller"), QStringLiteral("onData"), args,
                                        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, true);
    }));
    pThread->start();
    QVERIFY(pThread->wait(5000));
    QTRY_COMPARE(rig.logs(), QStringList({QStringLiteral("7,s,string,{\"k\":[1,2]}")}));
    QCOMPARE(pRunThread, pHostThread);
}

void TestScript::callOfMissingFunctionIsReported()
{
    ScriptRig rig;
    Script* pScript = rig.open("var x;");
    pScript->callCallback(QStringLiteral("C"), QStringLiteral("nope"), {}, {}, true);
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY(rig.traces().constFirst().startsWith(QStringLiteral("\nError: tried to call (but not found): nope")));
    // A host without engine does nothing.
    Script bare(nullptr, nullptr);
    bare.callCallback(QStringLiteral("C"), QStringLiteral("nope"), {}, {}, true);
}

void TestScript::callTraceText_data()
{
    QTest::addColumn<QString>("strFunction");
    QTest::addColumn<QStringList>("lArgs");
    QTest::addColumn<QStringList>("lNames");
    QTest::addColumn<bool>("bTrace");
    QTest::addColumn<QString>("strTrace");
    QTest::newRow("names for non-empty texts") << "quiet" << QStringList({"1", "", "3"}) << QStringList({"a", "b", "c"})
                                               << true << "tried to call: quiet(a\nc) in Sim";
    QTest::newRow("texts when lengths differ") << "quiet" << QStringList({"1", "2"}) << QStringList({"a"}) << true
                                               << "tried to call: quiet(1\n2) in Sim";
    QTest::newRow("no arguments") << "quiet" << QStringList() << QStringList() << true << "tried to call: quiet() in Sim";
    QTest::newRow("not asked") << "quiet" << QStringList({"1"}) << QStringList({"a"}) << false << "";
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
    for (const QString& str : lArgs)
        args.append(QJSValue(str));
    pScript->callCallback(QStringLiteral("Caller"), strFunction, args, lNames, bTrace);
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
    Script* pScript = rig.open("var calls = [];\nfunction a(t, s, p, m) { calls.push('a:' + s + ':' + p + ':' + m); }\n"
                               "function b(t, s, p, m) { calls.push('b:' + s); }\n"
                               "so.callbackCreate('x', 'key', 'a'); so.callbackCreate('y', 'other', 'b');"
                               "so.callbackCreate('z', 'key', 'b');");
    pScript->callCallback(QStringLiteral("S"), QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("key"));
    QCOMPARE(rig.eval(QStringLiteral("calls.join('|')")).toString(), QStringLiteral("a:S:P:M|b:S"));
    pScript->callCallback(QStringLiteral("S"), QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("a"));
    QCOMPARE(rig.eval(QStringLiteral("calls.length")).toInt(), 2);
}

// ---- error report ----------------------------------------------------------------------------------------------

void TestScript::errorReportFormat()
{
    ScriptRig rig;
    rig.writeFile(QStringLiteral("lib.js"), "var libLine1 = 1;\nfunction fail() {\n  throw new Error('in lib');\n}\n");
    Script* pScript = rig.open("#include \"lib.js\"\nfunction processMessage() { fail(); }\n");
    QVERIFY(rig.m_bOpened);
    QVERIFY(!pScript->checkError(QJSValue(5), pScript->m_lIncludeLines));
    QVERIFY(!pScript->checkError(rig.eval(QStringLiteral("({})")), pScript->m_lIncludeLines));
    pScript->processMessage(scriptTestMessage(QStringLiteral("x")));
    QCOMPARE(rig.m_lCommands.size(), 1);
    const QStringList lLines = rig.m_lCommands.constFirst().m_strPayload.split(QLatin1Char('\n'));
    QCOMPARE(lLines.value(0), QString());
    QCOMPARE(lLines.value(1), QStringLiteral("Error: in lib"));
    // Every frame names its own file and line: the included file's frame too.
    QCOMPARE(lLines.size(), 4);
    QCOMPARE(lLines.value(2), QStringLiteral("fail@%1:3").arg(rig.path(QStringLiteral("lib.js"))));
    QCOMPARE(lLines.value(3), QStringLiteral("processMessage@%1:2").arg(rig.path(QStringLiteral("main.js"))));
}

// A test function or callback that throws is reported like any other call.
void TestScript::errorsOfCalledFunctionsAreReported()
{
    ScriptRig rig;
    Script* pScript = rig.open("function testOne(i) {\n  throw new Error('test ' + i + ' broke');\n}\n");
    pScript->callCallback(QStringLiteral("Bench"), QStringLiteral("testOne"), {QJSValue(3)}, {QStringLiteral("testIndex")},
                          true);
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY2(rig.traces().constFirst().contains(QStringLiteral("Error: test 3 broke")), qPrintable(rig.traces().constFirst()));
    QVERIFY(rig.traces().constFirst().contains(QStringLiteral("testOne@%1:2").arg(rig.path(QStringLiteral("main.js")))));
}

// ---- timers and callbacks --------------------------------------------------------------------------------------

void TestScript::timersShareAndShift()
{
    ScriptRig rig;
    Script* pScript = rig.open("var fired = [];\nfunction f(p) { fired.push(p); }\n");
    QCOMPARE(rig.eval(QStringLiteral("so.timerCreate('f', 'a')")).toInt(), 0);
    QCOMPARE(rig.eval(QStringLiteral("so.setTimer('f', 'a')")).toInt(), 0);
    QCOMPARE(rig.eval(QStringLiteral("so.timerCreate('f', 'b')")).toInt(), 1);
    QCOMPARE(rig.eval(QStringLiteral("so.timerCreate('f', 'c')")).toInt(), 2);
    rig.eval(QStringLiteral("so.timerStartCyclic(0, 5); so.timerRemove(0); so.timerStop(5); so.timerRemove(-1);"));
    QCOMPARE(pScript->m_timer.m_lEntries.size(), 2);
    rig.eval(QStringLiteral("so.startSingleShotTimer(0, 1)"));
    QTRY_COMPARE(rig.eval(QStringLiteral("fired.join(',')")).toString(), QStringLiteral("b"));
    QTest::qWait(30);
    QCOMPARE(rig.eval(QStringLiteral("fired.join(',')")).toString(), QStringLiteral("b"));
    // A single-shot timer stays and can be started again.
    rig.eval(QStringLiteral("so.timerStartSingle(0, 1)"));
    QTRY_COMPARE(rig.eval(QStringLiteral("fired.join(',')")).toString(), QStringLiteral("b,b"));
}

void TestScript::timerKinds()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    const int i = pScript->timerCreate(QStringLiteral("f"), QString());
    const TimerEntry* pTimer = pScript->m_timer.m_lEntries.at(i);
    QVERIFY(!pTimer->isActive());
    pScript->timerStartSingle(i, 1000);
    pScript->timerRestart(i, 2000);
    QVERIFY(pTimer->isSingleShot());
    QVERIFY(pTimer->isActive());
    QCOMPARE(pTimer->interval(), 2000);
    pScript->startIntervalTimer(i, 1000);
    pScript->restartTimer(i, 3000);
    QVERIFY(!pTimer->isSingleShot());
    pScript->stopTimer(i);
    QVERIFY(!pTimer->isActive());
    // An equal create leaves the state as it is.
    pScript->timerStartCyclic(i, 1000);
    QCOMPARE(pScript->timerCreate(QStringLiteral("f"), QString()), i);
    QVERIFY(pTimer->isActive());
}

void TestScript::failingCyclicTimerFiresAgain()
{
    ScriptRig rig;
    Script* pScript = rig.open("var n = 0;\nfunction bad() { n++; throw new Error('tick'); }\n");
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
    pScript->timerStartCyclic(pScript->timerCreate(QStringLiteral("once"), QString()), 1);
    QTRY_COMPARE(rig.logs(), QStringList({QStringLiteral("removed")}));
    QTest::qWait(20);
    QCOMPARE(rig.global(QStringLiteral("n")), QStringLiteral("1"));
    QVERIFY(pScript->m_timer.m_lEntries.isEmpty());
    pScript->timerStartSingle(pScript->timerCreate(QStringLiteral("sleeper"), QString()), 0);
    // The reset arrives while the timer function sleeps.
    QTimer::singleShot(20, pScript, [pScript]() { pScript->reset(); });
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
    QPointer<TimerEntry> pSecond = pScript->m_timer.m_lEntries.at(iSecond);
    bool bSlept = false;
    bool bAliveAfterSleep = false;
    connect(pScript, &Script::command, this, [&](const Message& mMsg) {
        if (mMsg.m_strPayload != QLatin1String("slept"))
            return;
        bSlept = true;
        bAliveAfterSleep = !pSecond.isNull();
    });
    pScript->timerStartSingle(iFirst, 0);
    pScript->timerStartSingle(iSecond, 0);
    // Both are due before the event loop looks: one pass fires them.
    QTest::qSleep(5);
    QTRY_VERIFY(bSlept);
    QVERIFY2(bAliveAfterSleep, "the removed timer was deleted while its pass still ran");
    QCOMPARE(rig.global(QStringLiteral("ran")), QStringLiteral("first"));
    QTRY_VERIFY2(pSecond.isNull(), "the removed timer is kept after its pass has ended");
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
    QCOMPARE(rig.eval(QStringLiteral("so.callbackCreate('p', 'f')")).toInt(), 0);
    QCOMPARE(rig.eval(QStringLiteral("so.callbackCreate('p', '', 'f')")).toInt(), 0);
    QCOMPARE(rig.eval(QStringLiteral("so.setCallback('p', 'm', 'f')")).toInt(), 1);
    QCOMPARE(rig.eval(QStringLiteral("so.setCallback('q', 'g')")).toInt(), 2);
    rig.eval(QStringLiteral("so.callbackRemove(0); so.removeCallback(7); so.callbackRemove(-1)"));
    QCOMPARE(pScript->m_lCallbacks.size(), 2);
    QCOMPARE(pScript->m_lCallbacks.at(0).m_strMetadataRegExp, QStringLiteral("m"));
    QCOMPARE(pScript->m_lCallbacks.callbackAt(1), QStringLiteral("g"));
    QCOMPARE(pScript->m_lCallbacks.callbackAt(2), QString());
    QCOMPARE(pScript->m_lCallbacks.findMetadata(QStringLiteral("m"), -1), 0);
    QCOMPARE(pScript->m_lCallbacks.findMetadata(QStringLiteral("m"), 0), -1);
}

// ---- utilities -------------------------------------------------------------------------------------------------

void TestScript::extractVariable_data()
{
    QTest::addColumn<QString>("strText");
    QTest::addColumn<QString>("strDelimiter");
    QTest::addColumn<QString>("strName");
    QTest::addColumn<QString>("strExpected"); // "<undefined>" for undefined
    QTest::newRow("second of two") << "a=1,b=2" << "," << "b" << "2";
    QTest::newRow("absent") << "a=1,b=2" << "," << "c" << "<undefined>";
    QTest::newRow("prefix of another name") << "ab=1,b=2" << "," << "a" << "<undefined>";
    QTest::newRow("empty parts dropped") << ",,a=1,," << "," << "a" << "1";
    QTest::newRow("regular expression delimiter") << "a=1; b=2" << ";\\s*" << "b" << "2";
    QTest::newRow("empty value") << "a=,b=2" << "," << "a" << "";
    QTest::newRow("value with equals") << "a=x=y" << "," << "a" << "x=y";
    QTest::newRow("translator request") << "script,translatorcallback,pMessage=42" << "," << "pMessage" << "42";
    QTest::newRow("invalid delimiter") << "a=1" << "(" << "a" << "<undefined>";
}

void TestScript::extractVariable()
{
    QFETCH(QString, strText);
    QFETCH(QString, strDelimiter);
    QFETCH(QString, strName);
    QFETCH(QString, strExpected);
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
    const QJSValue stamp = rig.eval(QStringLiteral("so.getTimestamp()"));
    QVERIFY(stamp.isString());
    QVERIFY(stamp.toString().toLongLong() >= iBefore);
    QCOMPARE(rig.eval(QStringLiteral("so.projectDir()")).toString(), rig.m_dir.path());
    QCOMPARE(pScript->getProjectDir(), rig.m_dir.path());
    QVERIFY(!rig.eval(QStringLiteral("so.checkForRegExp")).isUndefined());
    // No explorer in this program: null.
    QVERIFY(rig.eval(QStringLiteral("so.getProjectExplorer()")).isNull());
    // Outside daemon mode closeLogger writes its debug line only.
    g_bDaemon = false;
    QElapsedTimer timer;
    timer.start();
    pScript->closeLogger(3);
    QVERIFY(rig.m_lCommands.isEmpty());
}

QTEST_MAIN(TestScript)
#include "tst_script.moc"
