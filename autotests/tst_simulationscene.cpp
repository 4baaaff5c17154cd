// Script objects on a real scene bound to real simulated devices: what travels between the scene and the
// simulation's worker thread.

#include "scenefixture.h"

#include "app/threadobjecthandle.h"
#include "scripting/configitemscriptobject.h"
#include "scripting/simobject.h"
#include "scripting/simtypescript.h"

#include <QJSEngine>

#include <mutex>

namespace {

// Simulation threads log as well.
std::mutex g_logMutex;
// Every message text since init() last cleared it. Simulation worker threads log too, so each read
// and write takes g_logMutex.
QStringList g_lLog;
// The handler that was installed before logCollector, as returned by qInstallMessageHandler. It is
// kept so that messages still reach the usual output.
QtMessageHandler g_pfnPrevious = nullptr;

// Appends every message, debug ones included, to g_lLog. Only messages above debug go on to the
// previous handler, so debug output is collected but not printed. The lock is released before
// forwarding, so the previous handler never runs while g_logMutex is held.
void logCollector(QtMsgType eType, const QMessageLogContext& context, const QString& strText)
{
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_lLog.append(strText);
    }
    if (g_pfnPrevious && eType != QtDebugMsg)
        g_pfnPrevious(eType, context, strText);
}

} // namespace

class TestSimulationScene : public QObject
{
    Q_OBJECT

private:
    // Holds the temporary directory, the project file, the open project and its scene items.
    // init() and cleanup() on it bracket each test.
    SceneFixture m_fixture;
    // Makes IT_SIMOBJECT items be constructed as ConfigItemScriptObject. It lives from init() to
    // cleanup(), where it is reset after the project that used it.
    std::unique_ptr<TestKindRegistration> m_pScriptKind;

    // Writes sim.js beside the project file and truncates any earlier script. The file closes, and
    // so flushes, when this returns, before the project is opened.
    void writeScript(const QByteArray& baSource) const
    {
        QFile file(m_fixture.m_pDir->filePath(QStringLiteral("sim.js")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(baSource);
    }

    // Script objects keyed ConfigItem1 and, with bSecond, ConfigItem5, both bound to SimObject1; the first sends
    // to "R1", the second to "R2" and "R3"; "Source" sends to the first.
    void openProject(const QByteArray& baSource, bool bSecond = false)
    {
        // The script must exist before the project opens, since opening the simulation reads it.
        writeScript(baSource);
        const QString strFile = m_fixture.projectFile();
        writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("Sim"), QStringLiteral("SimObject"),
                  {QStringLiteral("ConfigItem2")}, QPointF(), true, QStringLiteral("SimObject1"));
        writeItem(strFile, QStringLiteral("ConfigItem2"), QStringLiteral("R1"), QStringLiteral("FilterObject"), {},
                  QPointF(200, 0), true, QStringLiteral("FilterObject1"));
        writeItem(strFile, QStringLiteral("ConfigItem6"), QStringLiteral("Source"), QStringLiteral("FilterObject"),
                  {QStringLiteral("ConfigItem1")}, QPointF(-200, 0), true, QStringLiteral("FilterObject4"));
        if (bSecond) {
            writeItem(strFile, QStringLiteral("ConfigItem5"), QStringLiteral("Sim too"), QStringLiteral("SimObject"),
                      {QStringLiteral("ConfigItem3"), QStringLiteral("ConfigItem4")}, QPointF(0, 200), true,
                      QStringLiteral("SimObject1"));
            writeItem(strFile, QStringLiteral("ConfigItem3"), QStringLiteral("R2"), QStringLiteral("FilterObject"), {},
                      QPointF(200, 200), true, QStringLiteral("FilterObject2"));
            writeItem(strFile, QStringLiteral("ConfigItem4"), QStringLiteral("R3"), QStringLiteral("FilterObject"), {},
                      QPointF(200, 300), true, QStringLiteral("FilterObject3"));
        }
        // Both "Sim" and, with bSecond, "Sim too" name this one SimObject1 group, so two scene
        // objects share a single simulation.
        Settings settings(strFile);
        settings.beginGroup(QStringLiteral("SimObject1"));
        settings.setValue(QStringLiteral("SimObjectType"), QStringLiteral("Script"));
        settings.setValue(QStringLiteral("FileName"), QStringLiteral("sim.js"));
        settings.setValue(QStringLiteral("Title"), QStringLiteral("Sim"));
        settings.endGroup();
        // The settings reach the file before m_fixture.openProject() reads it.
        settings.sync();
        m_fixture.openProject();
    }

    // Opens the simulation objects first, so that each item's device connections find their
    // device. Every item then connects its targets and both directions of device signals.
    void connectAll() const
    {
        m_fixture.m_pProject->openSimObjects();
        for (ConfigItem* pItem : m_fixture.items()) {
            pItem->connectTargets();
            pItem->connectSignalFromDevice();
            pItem->connectSignalToDevice();
        }
    }

    // Looks the simulation up by its key among the thread object handles. The cast yields null
    // when no SimObject was registered, as after a failed script.
    SimObject* simulation() const
    {
        return qobject_cast<SimObject*>(ThreadObjectHandle::getObject(m_fixture.m_pProject.get(), QStringLiteral("SimObject1")));
    }

    // The scene item under strKey as a FilterItem; the tests read its m_lReceived lists.
    FilterItem* filter(const QString& strKey) const { return m_fixture.testItem<IT_FILTEROBJECT>(strKey); }

private Q_SLOTS:
    void initTestCase()
    {
        // The handler is installed once for the whole run. initTestCase() runs before the first
        // init(), so the log only ever grows under logCollector.
        SceneFixture::initTestCase();
        g_pfnPrevious = qInstallMessageHandler(logCollector);
    }

    void init()
    {
        m_fixture.init();
        m_pScriptKind =
            std::make_unique<TestKindRegistration>(IT_SIMOBJECT, &constructConfigItem<ConfigItemScriptObject>);
        // With this set, the project builds real SimObjects with worker threads; cleanup() sets it
        // back to null.
        Project::s_pfnCreateSimObject = &SimObject::create;
        // Clears the log collected by the previous test.
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_lLog.clear();
    }

    void cleanup()
    {
        // Scene items stop listening to devices before those devices are stopped and deleted
        // below.
        for (ConfigItem* pItem : m_fixture.items()) {
            pItem->disconnectSignalFromDevice();
            pItem->disconnectSignalToDevice();
        }
        // Each handle's device is stopped and closed before its object is deleted. The list is
        // then emptied, so the next test finds no simulation left from this one.
        for (ThreadObjectHandle& handle : g_lThreadObjectHandles) {
            handle.stopDevice();
            handle.close();
            delete handle.m_pObject;
        }
        g_lThreadObjectHandles.clear();
        Project::s_pfnCreateSimObject = nullptr;
        // failedScriptIsReportedAndLeftUnregistered sets daemon mode; it is cleared here so other
        // tests run without it.
        g_bDaemon = false;
        // The project goes before the kind registration it was built with and before the fixture
        // that owns its directory.
        m_fixture.m_pProject.reset();
        m_pScriptKind.reset();
        m_fixture.cleanup();
    }

    // A response from R1 and a message from Source both reach the script's processMessage, and
    // each reply reaches R1. The response is sent first, so it comes first. Replies carry "Sim",
    // the title set in openProject, as their source.
    void responseFromTheSceneArrivesAsAMessage()
    {
        openProject("function processMessage(t, s, p, m) { so.sendMessage('got ' + p + ' from ' + s); }\n");
        connectAll();
        QVERIFY(simulation());
        simulation()->startDevice();
        FilterItem* pReceiver = filter(QStringLiteral("ConfigItem2"));
        pReceiver->sendResponse(Message(QStringLiteral("R1"), QString(), QDateTime::currentDateTime(),
                                        QStringLiteral("ack"), QString()));
        filter(QStringLiteral("ConfigItem6"))
            ->sendMessage(Message(QStringLiteral("Source"), QString(), QDateTime::currentDateTime(),
                                  QStringLiteral("hello"), QString()));
        QTRY_COMPARE(pReceiver->m_lReceived.size(), 2);
        QCOMPARE(pReceiver->m_lReceived, (QStringList{QStringLiteral("message:got ack from R1"),
                                                      QStringLiteral("message:got hello from Source")}));
        QCOMPARE(pReceiver->m_lReceivedMessages.first().m_strSource, QStringLiteral("Sim"));
    }

    // A callback the scene calls on its target reaches the script only between startDevice() and
    // stopDevice(). The started call gives "probe 2 s v": n = 1 plus one, s as given, and k read
    // from o after JSON.parse. The calls before the start and after the stop leave R1 with that
    // one line after a 100 ms wait.
    void callbacksOnlyWhileOpenAndStarted()
    {
        openProject("function probe(n, s, o) { so.sendMessage('probe ' + (n + 1) + ' ' + s + ' ' + JSON.parse(o).k); }\n");
        connectAll();
        ConfigItem* pSource = m_fixture.item(QStringLiteral("ConfigItem6"));
        FilterItem* pReceiver = filter(QStringLiteral("ConfigItem2"));
        QJSEngine engine;
        QJSValue object = engine.newObject();
        object.setProperty(QStringLiteral("k"), QStringLiteral("v"));
        const QJSValueList args{QJSValue(1), QJSValue(QStringLiteral("s")), object};
        const QStringList names{QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("o")};
        pSource->callTargetCallBack(QStringLiteral("probe"), args, names, false);
        simulation()->startDevice();
        pSource->callTargetCallBack(QStringLiteral("probe"), args, names, false);
        QTRY_COMPARE(pReceiver->m_lReceived, QStringList{QStringLiteral("message:probe 2 s v")});
        simulation()->stopDevice();
        pSource->callTargetCallBack(QStringLiteral("probe"), args, names, false);
        QTest::qWait(100);
        QCOMPARE(pReceiver->m_lReceived.size(), 1);
    }

    // "Sim" and "Sim too" share SimObject1. countReceiver('^R') gives 2 and findReceiver('R3')
    // succeeds, so the script sees the receivers of "Sim too", R2 and R3, not R1's. R1 still
    // receives the reply.
    void lastBoundSceneObjectWins()
    {
        openProject("function processMessage(t, s, p, m) {\n"
                    "  so.sendMessage('count ' + so.countReceiver('^R') + ' ' + (so.findReceiver('R3') !== null));\n"
                    "}\n",
                    true);
        connectAll();
        simulation()->startDevice();
        filter(QStringLiteral("ConfigItem6"))
            ->sendMessage(Message(QStringLiteral("Source"), QString(), QDateTime::currentDateTime(),
                                  QStringLiteral("x"), QString()));
        // Both scene objects pass on what the simulation sends; the script sees the second one's receivers.
        QTRY_COMPARE(filter(QStringLiteral("ConfigItem3"))->m_lReceived, QStringList{QStringLiteral("message:count 2 true")});
        QCOMPARE(filter(QStringLiteral("ConfigItem2"))->m_lReceived, QStringList{QStringLiteral("message:count 2 true")});
    }

    void failedScriptIsReportedAndLeftUnregistered()
    {
        // Daemon mode, under which the failed open is expected to show up as a logged message.
        g_bDaemon = true;
        // An unterminated parameter list, so the script cannot be compiled.
        openProject("function processMessage( {\n");
        connectAll();
        // No simulation is registered under SimObject1 after the failed open.
        QVERIFY(!simulation());
        QString strLog;
        {
            // Simulation threads may still be logging, so the log is copied under the lock.
            std::lock_guard<std::mutex> lock(g_logMutex);
            strLog = g_lLog.join(QLatin1Char('\n'));
        }
        QVERIFY2(strLog.contains(QStringLiteral("Opening of device 'Sim' failed")), qPrintable(strLog.right(2000)));
        QVERIFY(strLog.contains(QStringLiteral("sim.js")));
        QVERIFY(strLog.contains(QStringLiteral("SyntaxError")));
    }
};

QTEST_MAIN(TestSimulationScene)
#include "tst_simulationscene.moc"
