// Run control through the project explorer on real project files: connecting opens a project's devices and
// simulations and wires its objects to them, disconnecting stops and closes what no object uses any more,
// starting and stopping reach the project's own simulations, and messages pass between open projects.
// Devices are real: child processes, and a loopback bus registered in the driver table for sharing by name.

#include "devicetestsupport.h"
#include "loopbackdevice.h"
#include "modaldialogs.h"
#include "testconfigitem.h"
#include "testfiles.h"

#include "app/globals.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "app/simobjectinterface.h"
#include "app/threadobjecthandle.h"
#include "devices/comobject.h"
#include "devices/comthread.h"
#include "scene/callbackhost.h"
#include "scene/childwindowconfigviewer.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using LogItem = TestConfigItem<IT_LOGVIEWER>;
using FilterItem = TestConfigItem<IT_FILTEROBJECT>;
using ScriptItem = TestConfigItem<IT_SIMOBJECT>;

// A communication object as far as routing goes: what its device hands up it records and sends on.
class PortItem : public TestConfigItem<IT_COMOBJECT>
{
public:
    using TestConfigItem::TestConfigItem;
    // A message handed up by the device is recorded by the base class, which is what m_lProcessed
    // holds, and then sent on untargeted to Log.
    void processMessage(Message mMsg) override
    {
        TestConfigItem::processMessage(mMsg);
        sendMessage(mMsg);
    }
};

// No source and no target, so a send goes along the untargeted wiring.
Message textMessage(const QString& strText)
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), strText, QString());
}

} // namespace

// The thread object of a simulated device as the registry and the scene see it; the script host is itself.
// Everything that reaches it is written to one log, prefixed with its project's name.
class TestSimObject : public QObject, public SimObjectInterface, public CallbackHost
{
    Q_OBJECT

public:
    // Reads the simulation's file name from the "FileName" key of group strKey in the project
    // file. That name decides whether open succeeds and serves as the title in error text.
    TestSimObject(Project* pProject, const QString& strSettingsFile, const QString& strKey)
        : m_pProject(pProject)
        , m_strProjectName(pProject->m_strProjectName)
        , m_strFileName(Settings(strSettingsFile).value(strKey + QStringLiteral("/FileName")).toString())
    {
        // The live count is incremented here; cleanup requires it to be back to zero.
        ++s_iAlive;
    }
    // Logs "deleted" last. startAndStopReachOnlyTheProjectsSimulations expects the order
    // stopDevice, close, deleted on disconnect.
    ~TestSimObject() override
    {
        --s_iAlive;
        event(QStringLiteral("deleted"));
    }

    // init installs this as the project's factory for simulation objects, and cleanup removes it.
    static QObject* create(Project* pProject, const QString& strSettingsFile, const QString& strKey)
    {
        return new TestSimObject(pProject, strSettingsFile, strKey);
    }

    // Logs "open" whether or not it succeeds; only a file name of "broken.js" fails.
    bool open(const QString&) override
    {
        event(QStringLiteral("open"));
        m_bOpen = m_strFileName != QLatin1String("broken.js");
        return m_bOpen;
    }
    void close() override
    {
        event(QStringLiteral("close"));
        m_bOpen = false;
    }
    void startDevice() override { event(QStringLiteral("startDevice")); }
    void stopDevice() override { event(QStringLiteral("stopDevice")); }
    void startSimulation() override { event(QStringLiteral("startSimulation")); }
    void stopSimulation() override { event(QStringLiteral("stopSimulation")); }
    Project* getProject() const override { return m_pProject; }
    // "no script" appears as the reason in the failed-open report checked in
    // simulationThatDoesNotOpenIsReportedAndLeftOut.
    QString getErrorString() const override { return m_bOpen ? QString() : QStringLiteral("no script"); }
    QString getTitle() const override { return m_strFileName; }
    // Returns itself, so a callback from a panel wired to the script object is logged here.
    CallbackHost* bindScriptHost(ConfigItem*) override { return this; }
    // Callbacks run only while the simulation is open, so none are logged after close.
    bool isCallbackReady() const override { return m_bOpen; }
    void callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList&, const QStringList&,
                      bool) override
    {
        event(QStringLiteral("callback ") + strCallback + QStringLiteral(" from ") + strCaller);
    }

    // Shared by all instances and cleared in init; each entry reads "project:event", for example
    // "alpha:open".
    static inline QStringList s_lEvents;
    static inline int s_iAlive = 0;

Q_SIGNALS:
    void signalVCommand(Message mMsg);
    void signalVMessage(Message mMsg);
    void signalVResponse(Message mMsg);

public Q_SLOTS:
    // Messages and responses from the script object both arrive here, for example "sent m" and
    // "sent r".
    void sendMessage(Message mMsg) { event(QStringLiteral("sent ") + mMsg.m_strPayload); }

private:
    void event(const QString& strWhat) { s_lEvents.append(m_strProjectName + QLatin1Char(':') + strWhat); }

    Project* m_pProject;
    // Copied at construction and used as the prefix of every event entry, including the one
    // written by the destructor.
    QString m_strProjectName;
    QString m_strFileName;
    bool m_bOpen = false;
};

class TestRunControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void processDeviceDeliversFramedLinesAndClosesOnDisconnect();
    void processDevicesNeverShare();
    void sharedDeviceOutlivesTheOtherProject_data();
    void sharedDeviceOutlivesTheOtherProject();
    void emptyDeviceNamesNeverShare();
    void responsesAndCommandsReachTheDevice();
    void objectDeletedWhileConnectedGivesItsDeviceBack();
    void failedDeviceIsReportedAndTheProjectStaysConsistent_data();
    void failedDeviceIsReportedAndTheProjectStaysConsistent();
    void inactiveGroupsGetNoThreadObject();
    void pastedDeviceObjectOpensOnTheNextConnect();
    void startAndStopReachOnlyTheProjectsSimulations();
    void simulationThatDoesNotOpenIsReportedAndLeftOut();
    void connectAllAndDisconnectAll();
    void messagesBetweenProjects_data();
    void messagesBetweenProjects();

private:
    // Paths inside the test's temporary directory.
    QString file(const QString& strName) const { return m_pDir->filePath(strName); }
    // A project with a communication object "Port" (ComDevice1 with keys) sending to a log "Log"; more groups
    // through extra.
    QString makeProject(const QString& strName, const QVariantMap& deviceKeys);
    // Group n uses ConfigItem(2n-1) for the port, ConfigItem(2n) for its log and ComDevice n for
    // the device. For example, n = 2 gives ConfigItem3 "Port2" sending to ConfigItem4 "Log2" on
    // ComDevice2. The device group gets the same Active value as the port.
    void addPort(const QString& strFile, int n, const QVariantMap& deviceKeys, bool bActive = true);
    Project* open(const QString& strFile);
    // Finds an item by its settings key, or returns null if the project has none.
    ConfigItem* item(Project* pProject, const QString& strKey) const;
    // The dynamic_cast gives null when the item is missing or is not a PortItem.
    PortItem* port(Project* pProject, int n = 1) const;
    LogItem* log(Project* pProject, int n = 1) const;
    // The registry entry for this project and group, or null when none is registered or it is not
    // a ComObject.
    ComObject* comObject(Project* pProject, const QString& strGroup) const;
    QVariantMap busDevice(const QString& strName, const QString& strTitle = QString()) const;

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<ProjectExplorer> m_pExplorer;
    std::vector<std::unique_ptr<TestKindRegistration>> m_lKinds;
    std::unique_ptr<LoopbackRegistration> m_pLoopback;
    QString m_strSavedCurrent;
};

void TestRunControl::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
    // Together with the user-scope path set in init, this keeps every settings file inside the
    // test's temporary directory.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Registers the Message and device-type metatypes so these values can be carried in signals
    // and variants.
    registerMessageMetaType();
    registerDeviceTypeMetaType();
    // The working directory is saved here and restored in cleanup before the temporary directory
    // is removed.
    m_strSavedCurrent = QDir::currentPath();
}

void TestRunControl::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    // Relative paths and the program path both point into this test's own directory.
    QVERIFY(QDir::setCurrent(m_pDir->path()));
    g_strProgramPath = m_pDir->path();
    g_bDaemon = false;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pDir->filePath(QStringLiteral("config")));
    // Both questions are answered without a dialog: no restore, and discard on save, so closing
    // never blocks.
    Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
    ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::Discard; };
    Project::s_pfnCreateSimObject = &TestSimObject::create;
    // Each registration maps an item kind to a test class. The registrations are held until
    // cleanup, so opened projects build these classes.
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_COMOBJECT, &constructConfigItem<PortItem>));
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_LOGVIEWER, &constructConfigItem<LogItem>));
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<FilterItem>));
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_SIMOBJECT, &constructConfigItem<ScriptItem>));
    // Devices of type Pipe, as written by busDevice, open the loopback bus.
    m_pLoopback = std::make_unique<LoopbackRegistration>(DT_PIPE);
    // The loopback counters and the simulation log start empty for every test.
    LoopbackLog::reset();
    TestSimObject::s_lEvents.clear();
    // The explorer is created last, after every kind and device registration is in place.
    m_pExplorer = std::make_unique<ProjectExplorer>(nullptr);
}

// Whatever a test left connected goes with its project; nothing may stay open or registered.
void TestRunControl::cleanup()
{
    // Reset first, so a daemon row cannot carry over into the next test.
    g_bDaemon = false;
    // Closing has to succeed; it disconnects whatever a test left connected.
    if (m_pExplorer)
        QVERIFY(m_pExplorer->closeProjects());
    m_pExplorer.reset();
    // Nothing may remain: no registry entries, no live loopback devices, one close for every open,
    // and no simulation objects.
    QVERIFY(g_lThreadObjectHandles.isEmpty());
    QCOMPARE(LoopbackLog::s_iAlive.load(), 0);
    QCOMPARE(LoopbackLog::s_iOpens.load(), LoopbackLog::s_iCloses.load());
    QCOMPARE(TestSimObject::s_iAlive, 0);
    // Registrations are dropped only after the explorer and its projects are gone.
    m_pLoopback.reset();
    m_lKinds.clear();
    Project::s_pfnCreateSimObject = nullptr;
    // The old working directory is restored before the temporary directory is deleted.
    QVERIFY(QDir::setCurrent(m_strSavedCurrent));
    m_pDir.reset();
}

QVariantMap TestRunControl::busDevice(const QString& strName, const QString& strTitle) const
{
    // The title defaults to the device name. The receive delimiter is stored as the two characters
    // backslash and n, while the send delimiter is an actual newline.
    return {{QStringLiteral("DeviceType"), QStringLiteral("Pipe")},
            {QStringLiteral("DeviceName"), strName},
            {QStringLiteral("Title"), strTitle.isEmpty() ? strName : strTitle},
            {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
            {QStringLiteral("LineMode"), true},
            {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
            {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")}};
}

void TestRunControl::addPort(const QString& strFile, int n, const QVariantMap& deviceKeys, bool bActive)
{
    const QString strPort = QStringLiteral("ConfigItem%1").arg(2 * n - 1);
    const QString strLog = QStringLiteral("ConfigItem%1").arg(2 * n);
    const QString strDevice = QStringLiteral("ComDevice%1").arg(n);
    writeGroup(strFile, strPort,
               {{QStringLiteral("Title"), QStringLiteral("Port%1").arg(n)},
                {QStringLiteral("Active"), bActive},
                {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                {QStringLiteral("ItemName"), strDevice},
                {QStringLiteral("TargetItem"), QStringList({strLog})}});
    writeGroup(strFile, strLog,
               {{QStringLiteral("Title"), QStringLiteral("Log%1").arg(n)},
                {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                {QStringLiteral("ItemName"), QStringLiteral("LogViewer%1").arg(n)}});
    QVariantMap keys = deviceKeys;
    keys.insert(QStringLiteral("Active"), bActive);
    writeGroup(strFile, strDevice, keys);
}

QString TestRunControl::makeProject(const QString& strName, const QVariantMap& deviceKeys)
{
    // The file is named after the project, for example "alpha.vop" in the temporary directory.
    const QString strFile = file(strName + QStringLiteral(".vop"));
    writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), strName}});
    // An empty key map gives a bare project with only its Project group.
    if (!deviceKeys.isEmpty())
        addPort(strFile, 1, deviceKeys);
    return strFile;
}

Project* TestRunControl::open(const QString& strFile)
{
    return m_pExplorer->openProject(strFile);
}

ConfigItem* TestRunControl::item(Project* pProject, const QString& strKey) const
{
    for (ConfigItem* pItem : pProject->m_pConfigViewer->m_lConfigItems) {
        if (pItem->m_strSettingsKey == strKey)
            return pItem;
    }
    return nullptr;
}

PortItem* TestRunControl::port(Project* pProject, int n) const
{
    return dynamic_cast<PortItem*>(item(pProject, QStringLiteral("ConfigItem%1").arg(2 * n - 1)));
}

LogItem* TestRunControl::log(Project* pProject, int n) const
{
    return asTestItem<IT_LOGVIEWER>(item(pProject, QStringLiteral("ConfigItem%1").arg(2 * n)));
}

ComObject* TestRunControl::comObject(Project* pProject, const QString& strGroup) const
{
    return qobject_cast<ComObject*>(ThreadObjectHandle::getObject(pProject, strGroup));
}

// A line from the child reaches the wired object framed (also when it arrives in two portions), goes on along the
// scene's line, and what the object sends down reaches the child; disconnecting ends the child.
void TestRunControl::processDeviceDeliversFramedLinesAndClosesOnDisconnect()
{
    const QString strPidFile = file(QStringLiteral("child.pid"));
    // The script writes its PID, then prints "first" and "sec", pauses, and then prints "ond". So
    // "second" arrives in two portions, after which cat echoes what the object sends down.
    const QString strScript = writeScript(m_pDir->path(), QStringLiteral("child.sh"),
                                          "echo $$ > \"$1\"\nprintf 'first\\nsec'\nsleep 0.05\nprintf 'ond\\n'\nexec cat\n");
    Project* pProject = open(makeProject(QStringLiteral("alpha"),
                                         {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                                          {QStringLiteral("DeviceName"), strScript},
                                          {QStringLiteral("Parameters"), strPidFile},
                                          {QStringLiteral("Title"), QStringLiteral("Child")},
                                          {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                                          {QStringLiteral("LineMode"), true},
                                          {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                                          {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")}}));
    QVERIFY(pProject);

    // connectProject returns the number of connected projects, here 1.
    QCOMPARE(m_pExplorer->connectProject(pProject), 1);
    QVERIFY(pProject->m_bConnected);
    QCOMPARE(g_lThreadObjectHandles.size(), 1);
    const ThreadObjectHandle& handle = g_lThreadObjectHandles.constFirst();
    QCOMPARE(handle.m_pProject, pProject);
    QCOMPARE(handle.m_strItemName, QStringLiteral("ComDevice1"));
    QCOMPARE(handle.m_strDeviceName, strScript);
    QCOMPARE(handle.m_eDeviceType, int(DT_PROCESS));
    QCOMPARE(handle.m_iUsageCount, 1);

    // Both lines arrive whole despite the split, which shows the receive delimiter frames them.
    QTRY_COMPARE_WITH_TIMEOUT(log(pProject)->m_lReceived,
                              QStringList({QStringLiteral("message:first"), QStringLiteral("message:second")}), 20000);
    QCOMPARE(port(pProject)->m_lProcessed,
             QStringList({QStringLiteral("message:first"), QStringLiteral("message:second")}));
    // The device's title becomes the message source and "stdout" its metadata.
    QCOMPARE(log(pProject)->m_lReceivedMessages.constFirst().m_strSource, QStringLiteral("Child"));
    QCOMPARE(log(pProject)->m_lReceivedMessages.constFirst().m_strMetadata, QStringLiteral("stdout"));

    // Emitting the port's message signal sends "ping" down to the child, and cat echoes it back as
    // a third line.
    Q_EMIT port(pProject)->signalVMessage(textMessage(QStringLiteral("ping")));
    QTRY_COMPARE_WITH_TIMEOUT(log(pProject)->m_lReceived.size(), 3, 20000);
    QCOMPARE(log(pProject)->m_lReceived.constLast(), QStringLiteral("message:ping"));

    // Waits for the PID file, because the script may not have written it by the time the lines
    // arrive.
    QTRY_VERIFY_WITH_TIMEOUT(!readAll(strPidFile).trimmed().isEmpty(), 20000);
    const qint64 iPid = readAll(strPidFile).trimmed().toLongLong();
    QVERIFY(processExists(iPid));
    // Disconnecting returns 0 connected projects and removes the registry entry.
    QCOMPARE(m_pExplorer->disconnectProject(pProject), 0);
    QVERIFY(!pProject->m_bConnected);
    QVERIFY(g_lThreadObjectHandles.isEmpty());
    // The child process has to exit after the disconnect.
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(iPid), 20000);

    // Disconnected, the object is joined to nothing.
    const int iReceived = log(pProject)->m_lReceived.size();
    Q_EMIT port(pProject)->signalVMessage(textMessage(QStringLiteral("lost")));
    // An untargeted send depends on wiring that the disconnect removed.
    port(pProject)->sendMessage(textMessage(QStringLiteral("lost")));
    QCOMPARE(log(pProject)->m_lReceived.size(), iReceived);
}

// Two projects run the same program: each gets a child and a thread of its own.
void TestRunControl::processDevicesNeverShare()
{
    const QVariantMap keys = {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                              {QStringLiteral("DeviceName"), QStringLiteral("/bin/cat")},
                              {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}};
    Project* pAlpha = open(makeProject(QStringLiteral("alpha"), keys));
    Project* pBeta = open(makeProject(QStringLiteral("beta"), keys));
    m_pExplorer->connectProject(pAlpha);
    // The second connect returns 2, counting both projects.
    QCOMPARE(m_pExplorer->connectProject(pBeta), 2);
    ComObject* pFirst = comObject(pAlpha, QStringLiteral("ComDevice1"));
    ComObject* pSecond = comObject(pBeta, QStringLiteral("ComDevice1"));
    QVERIFY(pFirst && pSecond);
    QVERIFY(!pFirst->m_bSharedThread);
    QVERIFY(!pSecond->m_bSharedThread);
    // Same program, yet separate threads: process devices are not shared by name.
    QVERIFY(pFirst->m_pThread != pSecond->m_pThread);
    m_pExplorer->disconnectProject(pAlpha);
    // Disconnecting alpha removes only its own entry, leaving beta's.
    QCOMPARE(g_lThreadObjectHandles.size(), 1);
    QCOMPARE(g_lThreadObjectHandles.constFirst().m_pProject, pBeta);
}

// Two projects use the bus "bus0" through one device; whichever goes first, the other keeps a working device,
// and the device is closed once, with the last of them.
void TestRunControl::sharedDeviceOutlivesTheOtherProject_data()
{
    // bOwnerFirst chooses whether the project that opened the device leaves first. bCloseFirst and
    // bCloseSecond close the project rather than disconnect it.
    QTest::addColumn<bool>("bOwnerFirst");
    QTest::addColumn<bool>("bCloseFirst");
    QTest::addColumn<bool>("bCloseSecond");
    QTest::newRow("owner disconnects first") << true << false << false;
    QTest::newRow("sharer disconnects first") << false << false << false;
    QTest::newRow("owner's project closed first") << true << true << true;
    QTest::newRow("sharer's project closed first") << false << true << false;
}

void TestRunControl::sharedDeviceOutlivesTheOtherProject()
{
    QFETCH(bool, bOwnerFirst);
    QFETCH(bool, bCloseFirst);
    QFETCH(bool, bCloseSecond);
    Project* pOwner = open(makeProject(QStringLiteral("alpha"), busDevice(QStringLiteral("bus0"))));
    Project* pSharer = open(makeProject(QStringLiteral("beta"), busDevice(QStringLiteral("bus0"))));
    QCOMPARE(m_pExplorer->connectProject(pOwner), 1);
    QCOMPARE(m_pExplorer->connectProject(pSharer), 2);

    ComObject* pOwnerObject = comObject(pOwner, QStringLiteral("ComDevice1"));
    ComObject* pSharerObject = comObject(pSharer, QStringLiteral("ComDevice1"));
    QVERIFY(pOwnerObject && pSharerObject);
    QVERIFY(!pOwnerObject->m_bSharedThread);
    // The second project's object runs on the owner's thread rather than opening the bus again.
    QVERIFY(pSharerObject->m_bSharedThread);
    QCOMPARE(pSharerObject->m_pThread, pOwnerObject->m_pThread);
    // The shared bus is opened once and is alive once.
    QCOMPARE(LoopbackLog::s_iOpens.load(), 1);
    QCOMPARE(LoopbackLog::s_iAlive.load(), 1);
    // Each object counts its use on its own record.
    QCOMPARE(g_lThreadObjectHandles.size(), 2);
    QCOMPARE(g_lThreadObjectHandles.at(0).m_iUsageCount, 1);
    QCOMPARE(g_lThreadObjectHandles.at(1).m_iUsageCount, 1);

    // Every object on the device receives what the device receives.
    Q_EMIT port(pSharer)->signalVMessage(textMessage(QStringLiteral("x")));
    QTRY_COMPARE_WITH_TIMEOUT(log(pOwner)->m_lReceived, QStringList({QStringLiteral("message:x")}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(log(pSharer)->m_lReceived, QStringList({QStringLiteral("message:x")}), 20000);

    Project* pFirst = bOwnerFirst ? pOwner : pSharer;
    Project* pSecond = bOwnerFirst ? pSharer : pOwner;
    if (bCloseFirst) {
        // The closed project no longer exists, so its pointer is cleared and the checks on it
        // below are skipped.
        QVERIFY(m_pExplorer->closeProject(pFirst));
        pFirst = nullptr;
    } else {
        // One project remains connected, so the count is 1.
        QCOMPARE(m_pExplorer->disconnectProject(pFirst), 1);
    }
    // The device is neither stopped nor closed while the remaining project still uses it.
    QCOMPARE(LoopbackLog::s_iStops.load(), 0);
    QCOMPARE(LoopbackLog::s_iCloses.load(), 0);
    // The remaining project still finds its object, even when the project that opened the device
    // has left.
    QVERIFY(ThreadObjectHandle::getObject(pSecond, QStringLiteral("ComDevice1")));

    Q_EMIT port(pSecond)->signalVMessage(textMessage(QStringLiteral("y")));
    QTRY_COMPARE_WITH_TIMEOUT(log(pSecond)->m_lReceived,
                              QStringList({QStringLiteral("message:x"), QStringLiteral("message:y")}), 20000);
    if (pFirst) {
        // The first project only disconnected: its log keeps just "x" and it has no object for the
        // device.
        QCOMPARE(log(pFirst)->m_lReceived, QStringList({QStringLiteral("message:x")}));
        QVERIFY(!ThreadObjectHandle::getObject(pFirst, QStringLiteral("ComDevice1")));
    }

    if (bCloseSecond)
        QVERIFY(m_pExplorer->closeProject(pSecond));
    else
        QCOMPARE(m_pExplorer->disconnectProject(pSecond), 0);
    QVERIFY(g_lThreadObjectHandles.isEmpty());
    // The last user leaving closes the device exactly once.
    QCOMPARE(LoopbackLog::s_iCloses.load(), 1);
    QCOMPARE(LoopbackLog::s_iAlive.load(), 0);
}

// An empty name names no device: two such groups get two devices. Equal names share within a project too.
void TestRunControl::emptyDeviceNamesNeverShare()
{
    // Four groups: two with empty names (titled "first" and "second") and two named bus1.
    const QString strFile = makeProject(QStringLiteral("alpha"), busDevice(QString(), QStringLiteral("first")));
    addPort(strFile, 2, busDevice(QString(), QStringLiteral("second")));
    addPort(strFile, 3, busDevice(QStringLiteral("bus1")));
    addPort(strFile, 4, busDevice(QStringLiteral("bus1")));
    Project* pProject = open(strFile);
    m_pExplorer->connectProject(pProject);
    QCOMPARE(g_lThreadObjectHandles.size(), 4);
    // Three opens: one for each empty-name group and one for bus1, which ComDevice4 shares.
    QCOMPARE(LoopbackLog::s_iOpens.load(), 3);
    QVERIFY(!comObject(pProject, QStringLiteral("ComDevice1"))->m_bSharedThread);
    QVERIFY(!comObject(pProject, QStringLiteral("ComDevice2"))->m_bSharedThread);
    QVERIFY(!comObject(pProject, QStringLiteral("ComDevice3"))->m_bSharedThread);
    QVERIFY(comObject(pProject, QStringLiteral("ComDevice4"))->m_bSharedThread);
    // An empty name finds no device handle.
    QCOMPARE(ThreadObjectHandle::getDeviceHandle(QString()), nullptr);
    m_pExplorer->disconnectProject(pProject);
    // Each device that was opened is closed.
    QCOMPARE(LoopbackLog::s_iCloses.load(), 3);
}

// Responses go down as messages; commands reach the driver's command handling.
void TestRunControl::responsesAndCommandsReachTheDevice()
{
    Project* pProject = open(makeProject(QStringLiteral("alpha"), busDevice(QStringLiteral("bus0"))));
    m_pExplorer->connectProject(pProject);
    // The response goes down as a message and comes back as "message:r".
    Q_EMIT port(pProject)->signalVResponse(textMessage(QStringLiteral("r")));
    QTRY_COMPARE_WITH_TIMEOUT(log(pProject)->m_lReceived, QStringList({QStringLiteral("message:r")}), 20000);
    Q_EMIT port(pProject)->signalVCommand(textMessage(QStringLiteral("close")));
    // After the command "close" the loopback close count reaches 1 without any disconnect.
    QTRY_COMPARE_WITH_TIMEOUT(LoopbackLog::s_iCloses.load(), 1, 20000);
    m_pExplorer->disconnectProject(pProject);
    // The later disconnect does not close the device a second time.
    QCOMPARE(LoopbackLog::s_iCloses.load(), 1);
    QVERIFY(g_lThreadObjectHandles.isEmpty());
}

// The object's use goes with it, so the project's disconnect still closes the device.
void TestRunControl::objectDeletedWhileConnectedGivesItsDeviceBack()
{
    Project* pProject = open(makeProject(QStringLiteral("alpha"), busDevice(QStringLiteral("bus0"))));
    m_pExplorer->connectProject(pProject);
    QCOMPARE(g_lThreadObjectHandles.constFirst().m_iUsageCount, 1);
    PortItem* pPort = port(pProject);
    // Removed from the viewer's list before deletion, so the viewer keeps no pointer to the
    // deleted object.
    pProject->m_pConfigViewer->m_lConfigItems.removeAll(pPort);
    delete pPort;
    // Deleting the object drops its usage to zero while the project is still connected.
    QCOMPARE(g_lThreadObjectHandles.constFirst().m_iUsageCount, 0);
    m_pExplorer->disconnectProject(pProject);
    QVERIFY(g_lThreadObjectHandles.isEmpty());
    QCOMPARE(LoopbackLog::s_iCloses.load(), 1);
}

void TestRunControl::failedDeviceIsReportedAndTheProjectStaysConsistent_data()
{
    QTest::addColumn<bool>("bDaemon");
    QTest::newRow("message box") << false;
    QTest::newRow("daemon: a log line") << true;
}

// The bad device is reported with its title and reason and left out; the good one opens and works, and the
// project counts as connected.
void TestRunControl::failedDeviceIsReportedAndTheProjectStaysConsistent()
{
    QFETCH(bool, bDaemon);
    // cleanup resets the daemon flag.
    g_bDaemon = bDaemon;
    // The name "fail" makes the bus fail with "no such bus", as the expected text shows; the title
    // "Bad" appears in the report.
    const QString strFile = makeProject(QStringLiteral("alpha"), busDevice(QStringLiteral("fail"), QStringLiteral("Bad")));
    addPort(strFile, 2, busDevice(QStringLiteral("bus0"), QStringLiteral("Good")));
    Project* pProject = open(strFile);

    const QString strText = QStringLiteral("Opening of device 'Bad' failed:\nno such bus");
    QStringList lBoxes;
    if (bDaemon) {
        // In daemon mode the warning is written as an info message, and the test fails if it is
        // missing.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("MessageBox::warning: Error on opening device ") + strText));
    } else {
        // Records the box's title and text and accepts it, so connect does not wait on the dialog.
        answerNextModal<QMessageBox>([&lBoxes](QMessageBox* pBox) {
            lBoxes.append(pBox->windowTitle() + QLatin1Char('|') + pBox->text());
            pBox->accept();
        });
    }
    // Despite the failure the project counts as connected, so the result is 1.
    QCOMPARE(m_pExplorer->connectProject(pProject), 1);
    if (!bDaemon)
        QCOMPARE(lBoxes, QStringList({QStringLiteral("Error on opening device|") + strText}));

    QVERIFY(pProject->m_bConnected);
    QCOMPARE(g_lThreadObjectHandles.size(), 1);
    QCOMPARE(g_lThreadObjectHandles.constFirst().m_strItemName, QStringLiteral("ComDevice2"));
    // The failed group is left out of the registry entirely.
    QCOMPARE(ThreadObjectHandle::getObject(pProject, QStringLiteral("ComDevice1")), nullptr);
    Q_EMIT port(pProject, 2)->signalVMessage(textMessage(QStringLiteral("z")));
    QTRY_COMPARE_WITH_TIMEOUT(log(pProject, 2)->m_lReceived, QStringList({QStringLiteral("message:z")}), 20000);
    // Port1 has no device, so nothing comes back to Log1.
    Q_EMIT port(pProject, 1)->signalVMessage(textMessage(QStringLiteral("nowhere")));
    QVERIFY(log(pProject, 1)->m_lReceived.isEmpty());

    QCOMPARE(m_pExplorer->disconnectProject(pProject), 0);
    QVERIFY(g_lThreadObjectHandles.isEmpty());
    QCOMPARE(LoopbackLog::s_iAlive.load(), 0);
}

// An inactive object's device group is inactive too; a group without "Active" counts as inactive.
void TestRunControl::inactiveGroupsGetNoThreadObject()
{
    const QString strFile = makeProject(QStringLiteral("alpha"), QVariantMap());
    // The inactive port writes its device group as inactive too.
    addPort(strFile, 1, busDevice(QStringLiteral("bus0")), false);
    // busDevice writes no "Active" key, and such a group counts as inactive.
    writeGroup(strFile, QStringLiteral("ComDevice2"), busDevice(QStringLiteral("bus1")));
    // This simulation group has no "Active" key either, so no simulation object is ever created.
    writeGroup(strFile, QStringLiteral("SimObject1"), {{QStringLiteral("FileName"), QStringLiteral("sim.js")}});
    Project* pProject = open(strFile);
    // The project still connects, with nothing opened.
    QCOMPARE(m_pExplorer->connectProject(pProject), 1);
    QVERIFY(g_lThreadObjectHandles.isEmpty());
    QCOMPARE(LoopbackLog::s_iAlive.load(), 0);
    QVERIFY(TestSimObject::s_lEvents.isEmpty());
}

// Each of two connected projects has a simulation; starting or stopping one project reaches only its own.
void TestRunControl::startAndStopReachOnlyTheProjectsSimulations()
{
    QList<Project*> lProjects;
    // Each project has an active simulation SimObject1, a panel "Panel" and a script object
    // "Script" on that simulation, with the panel wired to the script object.
    for (const QString& strName : {QStringLiteral("alpha"), QStringLiteral("beta")}) {
        const QString strFile = makeProject(strName, QVariantMap());
        writeGroup(strFile, QStringLiteral("SimObject1"),
                   {{QStringLiteral("Active"), true}, {QStringLiteral("FileName"), QStringLiteral("sim.js")}});
        writeGroup(strFile, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("Title"), QStringLiteral("Panel")},
                    {QStringLiteral("ItemType"), QStringLiteral("FilterObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("Filter1")},
                    {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem2")})}});
        writeGroup(strFile, QStringLiteral("ConfigItem2"),
                   {{QStringLiteral("Title"), QStringLiteral("Script")},
                    {QStringLiteral("ItemType"), QStringLiteral("SimObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("SimObject1")}});
        lProjects.append(open(strFile));
    }
    Project* pAlpha = lProjects.at(0);
    Project* pBeta = lProjects.at(1);
    m_pExplorer->connectProject(pAlpha);
    // Connecting opens alpha's simulation and then starts its device.
    QCOMPARE(TestSimObject::s_lEvents, QStringList({QStringLiteral("alpha:open"), QStringLiteral("alpha:startDevice")}));
    m_pExplorer->connectProject(pBeta);
    // Beta's connect events are cleared so the checks below see only start and stop.
    TestSimObject::s_lEvents.clear();

    m_pExplorer->startProject(pAlpha);
    QCOMPARE(TestSimObject::s_lEvents, QStringList({QStringLiteral("alpha:startSimulation")}));
    QVERIFY(pAlpha->m_bStarted);
    QVERIFY(!pBeta->m_bStarted);
    // The script object's last recorded call shows the start reached it as well.
    QCOMPARE(asTestItem<IT_SIMOBJECT>(item(pAlpha, QStringLiteral("ConfigItem2")))->m_lCalls.constLast(),
             QStringLiteral("startSimulation:clear"));
    TestSimObject::s_lEvents.clear();
    m_pExplorer->stopProject(pAlpha);
    QCOMPARE(TestSimObject::s_lEvents, QStringList({QStringLiteral("alpha:stopSimulation")}));
    QVERIFY(!pAlpha->m_bStarted);
    TestSimObject::s_lEvents.clear();
    m_pExplorer->startAllScriptObjects();
    // Start all reaches both simulations in project order.
    QCOMPARE(TestSimObject::s_lEvents,
             QStringList({QStringLiteral("alpha:startSimulation"), QStringLiteral("beta:startSimulation")}));
    QVERIFY(pAlpha->m_bStarted && pBeta->m_bStarted);
    m_pExplorer->stopAllScriptObjects();
    QVERIFY(!pAlpha->m_bStarted && !pBeta->m_bStarted);

    // The script object reaches its simulation: messages and callbacks go there, commands do not.
    ConfigItem* pScript = item(pAlpha, QStringLiteral("ConfigItem2"));
    TestSimObject::s_lEvents.clear();
    Q_EMIT pScript->signalVMessage(textMessage(QStringLiteral("m")));
    Q_EMIT pScript->signalVResponse(textMessage(QStringLiteral("r")));
    // The command is not passed on, so only the message and the response appear as "sent" events.
    Q_EMIT pScript->signalVCommand(textMessage(QStringLiteral("c")));
    QJSValueList args;
    // The panel's callback reaches the simulation through the host bound to the script object, and
    // is logged with the panel's title.
    item(pAlpha, QStringLiteral("ConfigItem1"))->callTargetCallBack(QStringLiteral("onData"), args);
    QCOMPARE(TestSimObject::s_lEvents, QStringList({QStringLiteral("alpha:sent m"), QStringLiteral("alpha:sent r"),
                                                    QStringLiteral("alpha:callback onData from Panel")}));

    // Disconnected, the simulation is closed and deleted and the object keeps no way to it.
    TestSimObject::s_lEvents.clear();
    m_pExplorer->disconnectProject(pAlpha);
    // Disconnect stops, closes and deletes the simulation, in that order.
    QCOMPARE(TestSimObject::s_lEvents, QStringList({QStringLiteral("alpha:stopDevice"), QStringLiteral("alpha:close"),
                                                    QStringLiteral("alpha:deleted")}));
    QCOMPARE(pScript->m_pSimTypeScript, nullptr);
    // With the link to the simulation cleared, this callback adds no event, so the count stays at
    // 3.
    item(pAlpha, QStringLiteral("ConfigItem1"))->callTargetCallBack(QStringLiteral("onData"), args);
    QCOMPARE(TestSimObject::s_lEvents.size(), 3);
    // Beta's simulation is still registered, so simulations share the registry with devices.
    QCOMPARE(g_lThreadObjectHandles.size(), 1);
    QCOMPARE(g_lThreadObjectHandles.constFirst().getProject(), pBeta);
}

void TestRunControl::simulationThatDoesNotOpenIsReportedAndLeftOut()
{
    const QString strFile = makeProject(QStringLiteral("alpha"), QVariantMap());
    writeGroup(strFile, QStringLiteral("SimObject1"),
               {{QStringLiteral("Active"), true}, {QStringLiteral("FileName"), QStringLiteral("broken.js")}});
    writeGroup(strFile, QStringLiteral("SimObject2"),
               {{QStringLiteral("Active"), true}, {QStringLiteral("FileName"), QStringLiteral("sim.js")}});
    Project* pProject = open(strFile);
    // Reported like a device that does not open.
    QString strBox;
    // Captures the box text and accepts it, so connect does not block.
    answerNextModal<QMessageBox>([&strBox](QMessageBox* pBox) {
        strBox = pBox->text();
        pBox->accept();
    });
    m_pExplorer->connectProject(pProject);
    // The title is the simulation's file name, and the reason is the error string from the failed
    // open.
    QCOMPARE(strBox, QStringLiteral("Opening of device 'broken.js' failed:\nno script"));
    QCOMPARE(g_lThreadObjectHandles.size(), 1);
    QCOMPARE(g_lThreadObjectHandles.constFirst().m_strItemName, QStringLiteral("SimObject2"));
    QCOMPARE(g_lThreadObjectHandles.constFirst().m_strDeviceName, QStringLiteral("sim.js"));
    // A simulation's entry records its file name as the device name and 0 as the device type.
    QCOMPARE(g_lThreadObjectHandles.constFirst().m_eDeviceType, 0);
    // The simulation that failed to open has been deleted; only the one for sim.js is alive.
    QCOMPARE(TestSimObject::s_iAlive, 1);
}

// Connect all leaves a connected project's devices alone; disconnect all closes every device.
void TestRunControl::connectAllAndDisconnectAll()
{
    Project* pAlpha = open(makeProject(QStringLiteral("alpha"), busDevice(QStringLiteral("bus0"))));
    Project* pBeta = open(makeProject(QStringLiteral("beta"), busDevice(QStringLiteral("bus1"))));
    m_pExplorer->connectProject(pAlpha);
    // Alpha's bus is opened by the first connect.
    QCOMPARE(LoopbackLog::s_iOpens.load(), 1);
    m_pExplorer->connectAllProjects();
    QVERIFY(pAlpha->m_bConnected && pBeta->m_bConnected);
    QCOMPARE(m_pExplorer->connectedProjects(), 2);
    // Connect all opens only beta's bus, and alpha's usage stays at 1 rather than being counted
    // again.
    QCOMPARE(LoopbackLog::s_iOpens.load(), 2);
    QCOMPARE(g_lThreadObjectHandles.size(), 2);
    QCOMPARE(g_lThreadObjectHandles.at(0).m_iUsageCount, 1);
    QCOMPARE(g_lThreadObjectHandles.at(1).m_iUsageCount, 1);
    Q_EMIT port(pBeta)->signalVMessage(textMessage(QStringLiteral("b")));
    QTRY_COMPARE_WITH_TIMEOUT(log(pBeta)->m_lReceived, QStringList({QStringLiteral("message:b")}), 20000);

    m_pExplorer->disconnectAllProjects();
    QVERIFY(!pAlpha->m_bConnected && !pBeta->m_bConnected);
    QVERIFY(g_lThreadObjectHandles.isEmpty());
    // Disconnect all closes both buses.
    QCOMPARE(LoopbackLog::s_iCloses.load(), 2);
    QCOMPARE(LoopbackLog::s_iAlive.load(), 0);
}

void TestRunControl::messagesBetweenProjects_data()
{
    QTest::addColumn<QString>("strTargetProject");
    QTest::addColumn<QString>("strTarget");
    QTest::addColumn<QStringList>("lExpected");
    // Delivery goes to the object whose whole title matches in the project whose name matches
    // exactly.
    QTest::newRow("exact name") << QStringLiteral("beta") << QStringLiteral("Inbox") << QStringList({QStringLiteral("beta")});
    // BROADCAST reaches every open project, including alpha, the one that sent it.
    QTest::newRow("broadcast, the sender's project included")
        << QStringLiteral("BROADCAST") << QStringLiteral("Inbox")
        << QStringList({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    QTest::newRow("names are case-sensitive") << QStringLiteral("Beta") << QStringLiteral("Inbox") << QStringList();
    QTest::newRow("broadcast only in capitals") << QStringLiteral("broadcast") << QStringLiteral("Inbox") << QStringList();
    QTest::newRow("unknown project") << QStringLiteral("delta") << QStringLiteral("Inbox") << QStringList();
    // Naming the sender's own project delivers nothing.
    QTest::newRow("own project") << QStringLiteral("alpha") << QStringLiteral("Inbox") << QStringList();
    // Without a target title, nothing is delivered to any project.
    QTest::newRow("no target object") << QStringLiteral("beta") << QString() << QStringList();
    // Unlike patterns on the scene, the title has to match completely, so "Inbo" does not reach
    // "Inbox".
    QTest::newRow("titles compare whole") << QStringLiteral("beta") << QStringLiteral("Inbo") << QStringList();
}

// "Out" in alpha sends to a project; each project's "Inbox" records what it gets, its "Inbox2" must get nothing.
void TestRunControl::messagesBetweenProjects()
{
    QFETCH(QString, strTargetProject);
    QFETCH(QString, strTarget);
    QFETCH(QStringList, lExpected);
    QList<Project*> lProjects;
    // Each project gets three unconnected log viewers: ConfigItem1 "Out", ConfigItem2 "Inbox" and
    // ConfigItem3 "Inbox2". No project is connected.
    for (const QString& strName : {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}) {
        const QString strFile = makeProject(strName, QVariantMap());
        int n = 1;
        for (const QString& strTitle : {QStringLiteral("Out"), QStringLiteral("Inbox"), QStringLiteral("Inbox2")}) {
            writeGroup(strFile, QStringLiteral("ConfigItem%1").arg(n++),
                       {{QStringLiteral("Title"), strTitle}, {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")}});
        }
        lProjects.append(open(strFile));
    }
    Message msg(QStringLiteral("Out"), strTarget, QDateTime::currentDateTime(), QStringLiteral("hi"), QString());
    msg.m_strTargetProject = strTargetProject;
    // Sent from alpha's "Out"; where it arrives depends only on the target project and title.
    item(lProjects.at(0), QStringLiteral("ConfigItem1"))->sendMessage(msg);

    QStringList lReceived;
    for (Project* pProject : lProjects) {
        QVERIFY(asTestItem<IT_LOGVIEWER>(item(pProject, QStringLiteral("ConfigItem3")))->m_lReceived.isEmpty());
        const QList<Message> lMessages =
            asTestItem<IT_LOGVIEWER>(item(pProject, QStringLiteral("ConfigItem2")))->m_lReceivedMessages;
        for (const Message& received : lMessages) {
            // Every delivery carries alpha as its source project and the original payload.
            QCOMPARE(received.m_strSourceProject, QStringLiteral("alpha"));
            QCOMPARE(received.m_strPayload, QStringLiteral("hi"));
            // Project names are collected in project order, matching the order of lExpected.
            lReceived.append(pProject->m_strProjectName);
        }
    }
    QCOMPARE(lReceived, lExpected);
}

// A communication object pasted from the copy buffer is named like any new one of its kind, so connecting
// finds its group and opens its device.
void TestRunControl::pastedDeviceObjectOpensOnTheNextConnect()
{
    Project* pProject = open(makeProject(QStringLiteral("alpha"), busDevice(QStringLiteral("busA"))));
    ChildWindowConfigViewer* pViewer = pProject->m_pConfigViewer;
    // Copies the port item, the one on ComDevice1.
    pViewer->copyConfigItem(port(pProject));
    g_pCopiedItem = nullptr; // from the buffer, not a clone of the live object
    pViewer->slotPasteObject();
    // The pasted item is appended at the end of the viewer's list.
    ConfigItem* pPasted = pViewer->m_lConfigItems.last();
    // The pasted item takes the next free device group name.
    QCOMPARE(pPasted->m_strItemName, QStringLiteral("ComDevice2"));
    // The new group carries over the copied device name.
    QCOMPARE(Settings(pProject->m_strFileName).value(QStringLiteral("ComDevice2/DeviceName")).toString(),
             QStringLiteral("busA"));

    QCOMPARE(m_pExplorer->connectProject(pProject), 1);
    QVERIFY(comObject(pProject, QStringLiteral("ComDevice1")));
    // On connect, both the original group and the pasted one get an object.
    QVERIFY(comObject(pProject, QStringLiteral("ComDevice2")));
    QCOMPARE(m_pExplorer->disconnectProject(pProject), 0);
}

QTEST_MAIN(TestRunControl)
#include "tst_runcontrol.moc"
