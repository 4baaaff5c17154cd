// The script host among the scene's objects: inspecting connections, call requests between two hosts, the
// explorer object scripts get, and ending a daemon run.

#include "devicetestsupport.h"
#include "scripttestsupport.h"
#include "testchildwindow.h"
#include "testconfigitem.h"

#include "app/globals.h"
#include "app/programquit.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/runcontrol.h"
#include "app/threadobjecthandle.h"
#include "devices/devicetype.h"
#include "scene/callbackhost.h"
#include "scene/childwindowconfigviewer.h"
#include "scripting/scriptexplorer.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTreeWidget>

namespace {

using FilterItem = TestConfigItem<IT_FILTEROBJECT>;
using ComItem = TestConfigItem<IT_COMOBJECT>;

// A panel whose calls go to a script host, as the script-hosting windows do.
class HostWindow : public TestChildWindow, public CallbackHost
{
public:
    HostWindow(Project* pProject, Script* pScript)
        : TestChildWindow(pProject, QStringLiteral("Panel"))
        , m_pScript(pScript)
    {
    }

    // Always reports ready, so each request is passed straight on and the test never waits for a
    // panel to be set up.
    bool isCallbackReady() const override { return true; }
    void callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                      const QStringList& argNames, bool bTrace) override
    {
        // Hands the request to the Peer host's script; there onData runs, and its so.log output
        // lands in lPeerCommands in callRequestReachesSecondHost.
        m_pScript->emitSignalCallCallback(strCaller, strCallback, args, argNames, bTrace);
    }

    // Not owned; the script must outlive the window, which holds because the window is a local
    // declared after its host.
    Script* m_pScript;
};

} // namespace

// Every test starts from init's fresh temporary directory, explorer and opened project, and
// cleanup checks that no thread object handle outlives the explorer.
class TestScriptScene : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sceneInspection_data();
    void sceneInspection();
    void callRequestReachesSecondHost();
    void explorerObjectHasOnlyExplorerSlots_data();
    void explorerObjectHasOnlyExplorerSlots();
    void ownProjectRequestsRunAfterTheCall();
    void hostClosingItsOwnProjectFromACall();
    void noExplorerOutsideGuiThread();
    void closeLoggerEndsDaemonRun();
    void closeLoggerOffGuiThreadQueuesTheRest();

private:
    QString makeProject();
    ConfigItem* item(const QString& strTitle) const;
    // A host in the project's directory, bound to the scene object titled strTitle.
    std::unique_ptr<Script> makeHost(const QString& strTitle, const QByteArray& baSource, QList<Message>* plCommands);

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<ProjectExplorer> m_pExplorer;
    std::vector<std::unique_ptr<TestKindRegistration>> m_lKinds;
    QString m_strSavedCurrent;
    Project* m_pProject = nullptr;
};

void TestScriptScene::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    registerMessageMetaType();
    registerDeviceTypeMetaType();
    // Kept so cleanup can leave the temporary directory before deleting it.
    m_strSavedCurrent = QDir::currentPath();
}

void TestScriptScene::init()
{
    // A new directory per test, so files written by makeProject and makeHost never carry over
    // between tests.
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(m_pDir->path()));
    g_strProgramPath = m_pDir->path();
    // The closeLogger tests set the daemon flag; each test starts with it off.
    g_bDaemon = false;
    // User settings go to the temporary directory rather than the real configuration.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pDir->filePath(QStringLiteral("config")));
    // Fixed answers replace the dialogs so nothing modal blocks a test: restoring is declined and
    // unsaved changes are discarded.
    Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
    ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::Discard; };
    // These registrations let the loader build test items for the ComObject and FilterObject types
    // in the project file; they stay alive until cleanup, after the explorer is gone.
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_COMOBJECT, &constructConfigItem<ComItem>));
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<FilterItem>));
    m_pExplorer = std::make_unique<ProjectExplorer>(nullptr);
    // openProject yields null on failure, which fails the test here.
    m_pProject = m_pExplorer->openProject(makeProject());
    QVERIFY(m_pProject);
}

void TestScriptScene::cleanup()
{
    g_bDaemon = false;
    // Closing must succeed; the save question answers Discard, so changes never keep a project
    // open.
    if (m_pExplorer)
        QVERIFY(m_pExplorer->closeProjects());
    m_pExplorer.reset();
    // Checked only after the explorer is destroyed, since its projects may hold handles until
    // then.
    QVERIFY(g_lThreadObjectHandles.isEmpty());
    // A closing call's quit is over, as when a main window goes.
    ProgramQuit::reset();
    RunControl::reset();
    m_lKinds.clear();
    // The working directory is the temporary one, so it is restored before that directory is
    // removed.
    QVERIFY(QDir::setCurrent(m_strSavedCurrent));
    m_pDir.reset();
}

// Port (a cat process device) -> Sim -> LogA, LogB (inactive), Peer; Other stands alone.
QString TestScriptScene::makeProject()
{
    const QString strFile = m_pDir->filePath(QStringLiteral("scene.vop"));
    writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("scene")}});
    // Each item is a group ConfigItemN; TargetItem is written only when there are targets, so
    // LogA, LogB, Peer and Other have no such key. Sim's targets ConfigItem3, 4 and 5 are LogA,
    // LogB and Peer.
    auto addItem = [&strFile](int n, const QString& strTitle, const QString& strType, const QStringList& lTargets,
                              bool bActive, const QString& strItemName) {
        QVariantMap keys = {{QStringLiteral("Title"), strTitle},
                            {QStringLiteral("ItemType"), strType},
                            {QStringLiteral("Active"), bActive},
                            {QStringLiteral("ItemName"), strItemName}};
        if (!lTargets.isEmpty())
            keys.insert(QStringLiteral("TargetItem"), lTargets);
        writeGroup(strFile, QStringLiteral("ConfigItem%1").arg(n), keys);
    };
    addItem(1, QStringLiteral("Port"), QStringLiteral("ComObject"), {QStringLiteral("ConfigItem2")}, true,
            QStringLiteral("ComDevice1"));
    addItem(2, QStringLiteral("Sim"), QStringLiteral("FilterObject"),
            {QStringLiteral("ConfigItem3"), QStringLiteral("ConfigItem4"), QStringLiteral("ConfigItem5")}, true,
            QStringLiteral("Filter2"));
    addItem(3, QStringLiteral("LogA"), QStringLiteral("FilterObject"), {}, true, QStringLiteral("Filter3"));
    addItem(4, QStringLiteral("LogB"), QStringLiteral("FilterObject"), {}, false, QStringLiteral("Filter4"));
    addItem(5, QStringLiteral("Peer"), QStringLiteral("FilterObject"), {}, true, QStringLiteral("Filter5"));
    addItem(6, QStringLiteral("Other"), QStringLiteral("FilterObject"), {}, true, QStringLiteral("Filter6"));
    // The group's name matches Port's ItemName, ComDevice1; its device is a read-write /bin/cat
    // process.
    writeGroup(strFile, QStringLiteral("ComDevice1"),
               {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                {QStringLiteral("DeviceName"), QStringLiteral("/bin/cat")},
                {QStringLiteral("Title"), QStringLiteral("Port")},
                {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}});
    return strFile;
}

// Linear search by exact title over the viewer's items; the first match wins, null if none.
ConfigItem* TestScriptScene::item(const QString& strTitle) const
{
    for (ConfigItem* pItem : m_pProject->m_pConfigViewer->m_lConfigItems) {
        if (pItem->m_strTitle == strTitle)
            return pItem;
    }
    return nullptr;
}

// Writes the source as <Title>.js, adds a <Title>Script group to the project file, then builds a
// host bound to that title's scene object and loads it from that group. Returns null if the file
// can't be written or the host fails to open.
std::unique_ptr<Script> TestScriptScene::makeHost(const QString& strTitle, const QByteArray& baSource,
                                                  QList<Message>* plCommands)
{
    const QString strName = strTitle + QStringLiteral(".js");
    QFile file(m_pDir->filePath(strName));
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(baSource);
    file.close();
    writeGroup(m_pProject->m_strFileName, strTitle + QStringLiteral("Script"),
               {{QStringLiteral("FileName"), strName}, {QStringLiteral("Title"), strTitle}});
    // If no object has that title, item returns null and the host has no scene object.
    auto pScript = std::make_unique<Script>(nullptr, item(strTitle));
    // Connected before readSettings and open, so commands emitted while the source first runs are
    // recorded too.
    if (plCommands)
        connect(pScript.get(), &Script::command, pScript.get(), [plCommands](const Message& m) { plCommands->append(m); });
    pScript->readSettings(m_pProject->m_strFileName, strTitle + QStringLiteral("Script"), m_pDir->path());
    if (!pScript->open(nullptr, QString()))
        return nullptr;
    return pScript;
}

// Each row runs in Sim's host, whose receivers are LogA, LogB and Peer and whose sender is Port.
// Patterns like '^Pe' act as expressions, so Peer matches; configItem searches receivers first and
// falls back to an exact title among all objects, so 'Oth' finds nothing.
void TestScriptScene::sceneInspection_data()
{
    QTest::addColumn<QString>("strCode");
    QTest::addColumn<QString>("strExpected");
    QTest::newRow("count active receivers") << "so.countReceiver('Log')" << "1";
    QTest::newRow("count all receivers") << "so.configItemCountReceiver('')" << "2";
    QTest::newRow("count senders") << "so.countSender('Po') + so.configItemCountSender('x')" << "1";
    QTest::newRow("find inactive receiver") << "so.findReceiver('LogB').countSources('Sim')" << "1";
    QTest::newRow("find receiver by expression") << "so.findReceiver('^Pe').countSources('')" << "1";
    QTest::newRow("find sender") << "so.findSender('Port').countTargets('Sim')" << "1";
    QTest::newRow("missing receiver") << "so.findReceiver('Nobody')" << "null";
    QTest::newRow("configItem: receiver first") << "so.configItem('Log').countSources('')" << "1";
    QTest::newRow("configItem: any object, exact title") << "so.configItem('Other').countSources('')" << "0";
    QTest::newRow("configItem: none") << "so.configItem('Oth')" << "null";
}

void TestScriptScene::sceneInspection()
{
    QFETCH(QString, strCode);
    QFETCH(QString, strExpected);
    // The project is connected before the host is made.
    QCOMPARE(m_pExplorer->connectProject(m_pProject), 1);
    std::unique_ptr<Script> pScript = makeHost(QStringLiteral("Sim"), "var x;", nullptr);
    QVERIFY(pScript);
    const QJSValue result = pScript->m_pEngine->evaluate(strCode);
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    // Compared as strings, so a null result must read "null".
    QCOMPARE(result.toString(), strExpected);
    // Without a scene object everything is empty.
    pScript->setConfigItem(nullptr);
    // With no scene object, a count is 0 and a lookup is null, even for a title that exists.
    QCOMPARE(pScript->countReceiver(QString()), 0u);
    QCOMPARE(pScript->configItem(QStringLiteral("Other")), nullptr);
}

void TestScriptScene::callRequestReachesSecondHost()
{
    QList<Message> lSenderCommands;
    QList<Message> lPeerCommands;
    // Peer's host comes first so it can be made the target panel's script before Sim calls it.
    std::unique_ptr<Script> pPeer = makeHost(
        QStringLiteral("Peer"), "function onData(n, s, o) { so.log(typeof n + ':' + n + ',' + s + ',' + o); }",
        &lPeerCommands);
    QVERIFY(pPeer);
    HostWindow window(m_pProject, pPeer.get());
    // Sim's callTargetCallBack reaches Peer through this child window's callCallback.
    item(QStringLiteral("Peer"))->m_pChildWindow = &window;
    std::unique_ptr<Script> pSender = makeHost(
        QStringLiteral("Sim"),
        "function go() { so.configItem('Sim').callTargetCallBack('onData', [42, 'txt', {a: [1, 'b']}], ['n', 's', 'o'], true); }",
        &lSenderCommands);
    QVERIFY(pSender);
    QVERIFY(!pSender->m_pEngine->evaluate(QStringLiteral("go()")).isError());
    // Cleared before the local window goes out of scope, so the item never keeps a pointer to it.
    item(QStringLiteral("Peer"))->m_pChildWindow = nullptr;
    QCOMPARE(lPeerCommands.size(), 1);
    // onData's log text: the type and value of n, then s and o, with the number still a number on
    // arrival.
    QCOMPARE(lPeerCommands.constFirst().m_strPayload, QStringLiteral("number:42,txt,{\"a\":[1,\"b\"]}"));
    // Sim's host logs nothing, so the call leaves no command on the sender's side.
    QVERIFY(lSenderCommands.isEmpty());
}

// Inherited object and widget slots that must not be callable on the explorer object given to
// scripts.
void TestScriptScene::explorerObjectHasOnlyExplorerSlots_data()
{
    QTest::addColumn<QString>("strCall");
    QTest::newRow("clear") << "clear()";
    QTest::newRow("deleteLater") << "deleteLater()";
    QTest::newRow("hide") << "hide()";
    QTest::newRow("close") << "close()";
}

void TestScriptScene::explorerObjectHasOnlyExplorerSlots()
{
    QFETCH(QString, strCall);
    std::unique_ptr<Script> pScript = makeHost(QStringLiteral("Sim"), "var pe = so.projectExplorer();", nullptr);
    QVERIFY(pScript);
    const int iRows = m_pExplorer->topLevelItemCount();
    QCOMPARE(iRows, 1);
    // Each call must throw a TypeError rather than reach the explorer.
    const QJSValue result = pScript->m_pEngine->evaluate(QStringLiteral("pe.") + strCall);
    QVERIFY(result.isError());
    QCOMPARE(result.property(QStringLiteral("name")).toString(), QStringLiteral("TypeError"));
    // Pending deferred deletes are run, so a deleteLater that had got through would now show as a
    // lost row or a changed global explorer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_pExplorer->topLevelItemCount(), iRows);
    QVERIFY(g_pProjectExplorer == m_pExplorer.get());
    // The explorer's own slots are there and reach it.
    const QJSValue opened = pScript->m_pEngine->evaluate(QStringLiteral("pe.openProject('nowhere.vop')"));
    QVERIFY(opened.isNull());
    QCOMPARE(pScript->m_pEngine->evaluate(QStringLiteral("typeof pe.connectProject")).toString(),
             QStringLiteral("function"));
    QCOMPARE(pScript->m_pEngine->evaluate(QStringLiteral("so.getProjectExplorer() === null")).toBool(), false);
}

// Connecting the host's own project from inside a call is taken at once but carried out later.
void TestScriptScene::ownProjectRequestsRunAfterTheCall()
{
    std::unique_ptr<Script> pScript =
        makeHost(QStringLiteral("Sim"), "function go() { var n = so.projectExplorer().connectProject(prj); so.log('n=' + n); return n; }",
                 nullptr);
    QVERIFY(pScript);
    // The project is reachable from script as the global prj.
    pScript->m_pEngine->globalObject().setProperty(QStringLiteral("prj"), pScript->m_pEngine->newQObject(m_pProject));
    pScript->callbackCreate(QStringLiteral("go"), QStringLiteral("go"));
    // processMessage reports the message as handled.
    QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("go"))), 1);
    // Taken, not yet done: connecting reloads what the script runs in.
    QVERIFY(!m_pProject->m_bConnected);
    // QTRY_VERIFY spins the event loop until the deferred connect has happened.
    QTRY_VERIFY(m_pProject->m_bConnected);
    // Disconnecting from a plain evaluate also returns 0 at once and completes only later.
    QCOMPARE(pScript->m_pEngine->evaluate(QStringLiteral("so.projectExplorer().disconnectProject(prj)")).toInt(), 0);
    QTRY_VERIFY(!m_pProject->m_bConnected);
}

void TestScriptScene::hostClosingItsOwnProjectFromACall()
{
    QList<Message> lCommands;
    std::unique_ptr<Script> pOwned = makeHost(
        QStringLiteral("Sim"),
        "function go() { var r = so.projectExplorer().closeProject(prj); so.log('taken ' + r); so.trace('still here'); return r; }",
        &lCommands);
    QVERIFY(pOwned);
    // The host goes with its scene object, as a panel's goes with its window.
    QPointer<Script> pScript = pOwned.release();
    // The script is the connection's context, so the connection goes if the script is deleted
    // first.
    connect(item(QStringLiteral("Sim")), &QObject::destroyed, pScript.data(), [pScript]() { delete pScript.data(); });
    pScript->m_pEngine->globalObject().setProperty(QStringLiteral("prj"), pScript->m_pEngine->newQObject(m_pProject));
    pScript->callbackCreate(QStringLiteral("go"), QStringLiteral("go"));
    QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("go"))), 1);
    // Both the log and the trace arrive, so the function runs to its end after asking to close.
    QCOMPARE(lCommands.size(), 2);
    QCOMPARE(lCommands.constFirst().m_strPayload, QStringLiteral("taken true"));
    // Still alive right after the call; it goes only once the project actually closes and its
    // scene object is destroyed.
    QVERIFY(!pScript.isNull());
    QTRY_VERIFY(pScript.isNull());
    QVERIFY(m_pExplorer->m_lProjects.isEmpty());
    // The project is closed, so the member no longer points at a live project.
    m_pProject = nullptr;
}

void TestScriptScene::noExplorerOutsideGuiThread()
{
    QStringList lTraces;
    bool bNull = false;
    // A host made in a worker thread with no scene object; the captured locals are read only after
    // wait returns.
    std::unique_ptr<QThread> pThread(QThread::create([&lTraces, &bNull]() {
        Script script(nullptr, nullptr);
        QObject::connect(&script, &Script::command, &script, [&lTraces](const Message& m) { lTraces.append(m.m_strPayload); });
        bNull = script.projectExplorer() == nullptr && script.getProjectExplorer() == nullptr;
    }));
    pThread->start();
    QVERIFY(pThread->wait(10000));
    QVERIFY(bNull);
    // Each of the two getters emits one trace, the first naming the GUI thread.
    QCOMPARE(lTraces.size(), 2);
    QVERIFY(lTraces.constFirst().contains(QStringLiteral("GUI thread")));
}

void TestScriptScene::closeLoggerEndsDaemonRun()
{
    QCOMPARE(m_pExplorer->connectProject(m_pProject), 1);
    QCOMPARE(g_lThreadObjectHandles.size(), 1);
    std::unique_ptr<Script> pScript = makeHost(QStringLiteral("Sim"), "function bye(code) { so.closeLogger(Number(code)); }", nullptr);
    QVERIFY(pScript);
    g_bDaemon = true;
    // A zero-delay single-shot timer calls bye with "7", which Number turns into the exit code.
    pScript->timerStartSingle(pScript->timerCreate(QStringLiteral("bye"), QStringLiteral("7")), 0);
    QElapsedTimer clock;
    clock.start();
    // The application's own loop, as the program runs it (an exit also leaves later plain event loops at once).
    QTimer guard;
    // After 30 seconds the loop exits with -99, so a hung run fails instead of blocking.
    guard.callOnTimeout([]() { QCoreApplication::exit(-99); });
    guard.start(30000);
    QCOMPARE(QCoreApplication::exec(), 7);
    // Ending the daemon run takes at least 500 ms.
    QVERIFY(clock.elapsed() >= 500);
    QVERIFY(!m_pProject->m_bConnected);
    // The run's end also disconnected the project and released its thread object handle.
    QVERIFY(g_lThreadObjectHandles.isEmpty());
}

// A simulation's host runs in a worker thread that disconnecting deletes: it only waits there, the rest runs in
// the GUI thread once its call has returned.
void TestScriptScene::closeLoggerOffGuiThreadQueuesTheRest()
{
    QCOMPARE(m_pExplorer->connectProject(m_pProject), 1);
    g_bDaemon = true;
    bool bReturned = false;
    // closeLogger must return in the worker thread while the exit code, 4, still reaches the
    // application's loop.
    std::unique_ptr<QThread> pThread(QThread::create([&bReturned]() {
        Script script(nullptr, nullptr);
        script.closeLogger(4);
        bReturned = true;
    }));
    pThread->start();
    QTimer guard;
    guard.callOnTimeout([]() { QCoreApplication::exit(-99); });
    guard.start(30000);
    QCOMPARE(QCoreApplication::exec(), 4);
    // The worker must finish after the loop ends, and bReturned shows that closeLogger returned
    // there.
    QVERIFY(pThread->wait(10000));
    QVERIFY(bReturned);
    QVERIFY(!m_pProject->m_bConnected);
    QVERIFY(g_lThreadObjectHandles.isEmpty());
}

// Supplies main, creating the application object whose exec the daemon tests run.
QTEST_MAIN(TestScriptScene)
#include "tst_scriptscene.moc"
