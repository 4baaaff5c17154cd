// A communication object in a real project, with a child process as its device: connecting the project opens
// the device, what the child writes reaches the objects on the scene framed, "setBinMode" switches the
// framing both ways, and what the scene sends reaches the child's input.

#include "devicetestsupport.h"
#include "programfixture.h"
#include "testconfigitem.h"
#include "testfiles.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "devices/comdevice.h"
#include "devices/comdevicefactory.h"
#include "devices/configitemcomobject.h"
#include "scene/childwindowconfigviewer.h"

#include <QAction>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using Recorder = TestConfigItem<IT_LOGVIEWER>;

// Gathers only the payload of each message the recorder holds, in list order, so checks can
// compare text without the source, time or metadata.
QStringList texts(const Recorder* pRecorder)
{
    QStringList lTexts;
    for (const Message& msg : pRecorder->m_lReceivedMessages)
        lTexts.append(msg.m_strPayload);
    return lTexts;
}

// A file device that only counts the replay requests that reach it in its thread; it needs no meta-object of
// its own.
struct ReplayLog
{
    // The counters are atomic because the device's slots run in its own thread while the test
    // reads them from the main thread; being static, they are shared by every ReplayDevice and
    // must be reset before each use.
    static inline std::atomic<int> s_iPlays{0};
    static inline std::atomic<int> s_iPauses{0};
    static inline std::atomic<int> s_iStops{0};
};

// Every input and output call does nothing: open reports success, write claims the whole buffer
// was sent, and only the three replay slots leave a trace.
class ReplayDevice : public ComDevice
{
public:
    using ComDevice::ComDevice;
    // Matches the creator signature so it can be put into the driver table through
    // DriverRegistration in place of the real file driver.
    static ComDevice* create(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    {
        return new ReplayDevice(pThread, strSettingsFile, strKey);
    }
    void readSettings() override {}
    bool open(QIODevice::OpenMode) override { return true; }
    void close() override { m_bIsOpen = false; }
    void read() override {}
    qint64 write(const QByteArray& baData, const QString&) override { return baData.size(); }
    void slotStartDevice() override {}
    void slotStopDevice() override {}
    void slotStartSimulation() override {}
    void slotStopSimulation() override {}
    void slotStartRead() override { ++ReplayLog::s_iPlays; }
    void slotPause() override { ++ReplayLog::s_iPauses; }
    // Counts first, then runs the base stop so the ordinary stop behaviour still happens.
    void slotStopRead() override
    {
        ++ReplayLog::s_iStops;
        ComDevice::slotStopRead();
    }
};

// Puts a driver into the table for a type for the life of the object.
class DriverRegistration
{
public:
    // setComDeviceCreator returns the creator it replaces; it is kept so the destructor can put it
    // back when the object goes out of scope.
    DriverRegistration(device_t eType, ComDeviceCreator pfnCreate)
        : m_eType(eType)
        , m_pfnPrevious(setComDeviceCreator(eType, pfnCreate))
    {
    }
    ~DriverRegistration() { setComDeviceCreator(m_eType, m_pfnPrevious); }
    // Copying is forbidden so the previous creator is restored exactly once.
    DriverRegistration(const DriverRegistration&) = delete;
    DriverRegistration& operator=(const DriverRegistration&) = delete;

private:
    device_t m_eType;
    ComDeviceCreator m_pfnPrevious;
};

// An object that sends to the communication object along a line.
using Sender = TestConfigItem<IT_FILTEROBJECT>;

// Only the payload is set, stamped with the current time; the other text fields stay empty.
Message textMessage(const QString& strText)
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), strText, QString());
}

} // namespace

// Each test builds a project file, opens it in a fresh main window and drives it; init and cleanup
// bracket every test with the program set up and torn down.
class TestComObjectProject : public QObject, public ProgramFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void processDeviceOnTheScene();
    void helperOfTheDeviceProgramEndsWithTheProject_data();
    void helperOfTheDeviceProgramEndsWithTheProject();
    void replayActionsReachTheFileDevice();

private:
    // Linear search by settings key over the items on the current project's scene; returns null
    // when no item has the key, and needs m_pProject set.
    ConfigItem* item(const QString& strKey) const;
    void writeObject(const QString& strFile, const QVariantMap& deviceKeys);

    // The recording kinds stay registered for one test only; cleanup clears them after the main
    // window has been closed.
    std::vector<std::unique_ptr<TestKindRegistration>> m_lKinds;
    // Not owned; cleared in cleanup and right after a test closes the project.
    Project* m_pProject = nullptr;
};

void TestComObjectProject::initTestCase()
{
    initProgram();
}

void TestComObjectProject::init()
{
    QVERIFY(prepareProgram(false));
    // The communication object is the real one; the objects around it record.
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_LOGVIEWER, &constructConfigItem<Recorder>));
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<Sender>));
    openMainWindow();
}

void TestComObjectProject::cleanup()
{
    // Dropped before the window closes so no pointer into the closed project outlives the test.
    m_pProject = nullptr;
    QVERIFY(closeMainWindow());
    m_lKinds.clear();
    QVERIFY(leaveProgram());
}

ConfigItem* TestComObjectProject::item(const QString& strKey) const
{
    // std::as_const keeps the range loop from detaching the Qt container.
    for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
        if (pItem->m_strSettingsKey == strKey)
            return pItem;
    }
    return nullptr;
}

void TestComObjectProject::processDeviceOnTheScene()
{
    const QString strFile = m_pDir->filePath(QStringLiteral("bench.vop"));
    const QString strInput = m_pDir->filePath(QStringLiteral("input.bin"));
    // Greets, then copies what it is sent to the file and back out.
    const QString strChild = writeScript(m_pDir->path(), QStringLiteral("child.sh"), "printf 'hello\\n'\nexec tee \"$1\"\n");
    writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("bench")}});
    // Child feeds Log, and Keyboard feeds Child; each object's ItemName names the group that holds
    // its device settings.
    writeGroup(strFile, QStringLiteral("ConfigItem1"),
               {{QStringLiteral("Title"), QStringLiteral("Child")},
                {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem2")})}});
    writeGroup(strFile, QStringLiteral("ConfigItem2"),
               {{QStringLiteral("Title"), QStringLiteral("Log")},
                {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                {QStringLiteral("ItemName"), QStringLiteral("LogViewer1")}});
    writeGroup(strFile, QStringLiteral("ConfigItem3"),
               {{QStringLiteral("Title"), QStringLiteral("Keyboard")},
                {QStringLiteral("ItemType"), QStringLiteral("FilterObject")},
                {QStringLiteral("ItemName"), QStringLiteral("Filter1")},
                {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem1")})}});
    // The receive delimiter is written as the escaped text backslash-n and the send delimiter as
    // the raw newline; the checks below expect both to act as a newline.
    writeGroup(strFile, QStringLiteral("ComDevice1"),
               {{QStringLiteral("Title"), QStringLiteral("Child")},
                {QStringLiteral("DeviceType"), QStringLiteral("Process")},
                {QStringLiteral("DeviceName"), strChild},
                {QStringLiteral("Parameters"), strInput},
                {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                {QStringLiteral("LineMode"), true},
                {QStringLiteral("BinaryMode"), false},
                {QStringLiteral("MetaDataReceive"), QStringLiteral("child:")},
                {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")}});

    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
    QVERIFY(m_pProject);
    auto* pChild = qobject_cast<ConfigItemComObject*>(item(QStringLiteral("ConfigItem1")));
    auto* pLog = asTestItem<IT_LOGVIEWER>(item(QStringLiteral("ConfigItem2")));
    auto* pKeyboard = asTestItem<IT_FILTEROBJECT>(item(QStringLiteral("ConfigItem3")));
    QVERIFY(pChild && pLog && pKeyboard);
    QCOMPARE(pChild->m_eDeviceType, DT_PROCESS);
    QCOMPARE(pChild->m_strPicture, QStringLiteral("./images/process.png"));
    // Its tool bar lives in the main window and shows while the object is the current one.
    QCOMPARE(pChild->m_pToolBar->parentWidget(), m_pMainWindow.get());
    // Hidden because the new object is not yet the current one.
    QVERIFY(pChild->m_pToolBar->isHidden());

    QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
    // Up to 20 seconds, because the child starts and its output is read asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(texts(pLog), QStringList({QStringLiteral("hello")}), 20000);
    const Message hello = pLog->m_lReceivedMessages.constFirst();
    QCOMPARE(hello.m_strSource, QStringLiteral("Child"));
    // The metadata is the configured prefix with the stream name added.
    QCOMPARE(hello.m_strMetadata, QStringLiteral("child:stdout"));

    // Line mode: the send delimiter is appended, the echo is cut at the receive delimiter.
    pKeyboard->sendMessage(textMessage(QStringLiteral("ping")));
    // Two messages: the greeting and the echo of ping.
    QTRY_COMPARE_WITH_TIMEOUT(texts(pLog).size(), 2, 20000);
    QCOMPARE(texts(pLog).constLast(), QStringLiteral("ping"));
    // The file shows exactly what the child received: the payload with the send delimiter added.
    QCOMPARE(readAll(strInput), QByteArray("ping\n"));

    // Binary mode: hex text goes out as bytes and what comes back is hex text.
    pChild->setBinMode(true);
    // In binary mode 41420A goes out as the three bytes 0x41 0x42 0x0A, which the file shows as
    // "AB" and a newline.
    pKeyboard->sendMessage(textMessage(QStringLiteral("41420A")));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(strInput), QByteArray("ping\nAB\n"), 20000);
    // The payloads are joined so the check does not depend on how the binary echo is split into
    // messages; it must come back as the hex text 41420A.
    QTRY_COMPARE_WITH_TIMEOUT(texts(pLog).join(QString()), QStringLiteral("helloping41420A"), 20000);

    // And back to lines.
    pChild->setBinMode(false);
    pKeyboard->sendMessage(textMessage(QStringLiteral("pong")));
    QTRY_COMPARE_WITH_TIMEOUT(texts(pLog).constLast(), QStringLiteral("pong"), 20000);
    // The file keeps every write in order: ping in line mode, the two bytes plus newline in binary
    // mode, then pong.
    QCOMPARE(readAll(strInput), QByteArray("ping\nAB\npong\n"));

    // The test expects 1 from a connect and 0 from the matching disconnect.
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
}

void TestComObjectProject::helperOfTheDeviceProgramEndsWithTheProject_data()
{
    // Each row ends the device a different way: stop then disconnect, or stop then close the
    // project.
    QTest::addColumn<bool>("bCloseProject");
    QTest::newRow("stopped and disconnected") << false;
    QTest::newRow("closed") << true;
}

// What the device's program started in the background ends when the project lets the device go.
void TestComObjectProject::helperOfTheDeviceProgramEndsWithTheProject()
{
    QFETCH(bool, bCloseProject);
    const QString strFile = m_pDir->filePath(QStringLiteral("helper.vop"));
    const QString strPid = m_pDir->filePath(QStringLiteral("helper.pid"));
    // The script's background helper writes its process id to strPid, where the test reads it.
    const QString strChild = writeScript(m_pDir->path(), QStringLiteral("child.sh"),
                                         scriptWithHelper(strPid, false, "while :; do echo tick; sleep 1; done\n"));
    writeObject(strFile, {{QStringLiteral("Title"), QStringLiteral("Child")},
                          {QStringLiteral("DeviceType"), QStringLiteral("Process")},
                          {QStringLiteral("DeviceName"), strChild},
                          {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
    QVERIFY(m_pProject);
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
    m_pMainWindow->m_pProjectExplorer->startProject(m_pProject);
    // Waits until the helper has written a positive id.
    QTRY_VERIFY_WITH_TIMEOUT(pidInFile(strPid) > 0, 20000);
    const qint64 iHelper = pidInFile(strPid);
    // On any exit, including a failed check, the helper is killed so it never outlives the test;
    // if it has already ended, nothing depends on the result.
    const auto guard = qScopeGuard([iHelper] { ::kill(pid_t(iHelper), SIGKILL); });
    QVERIFY(processRuns(iHelper));
    // Both rows stop the project before letting the device go.
    m_pMainWindow->m_pProjectExplorer->stopProject(m_pProject);
    if (bCloseProject) {
        QVERIFY(m_pMainWindow->m_pProjectExplorer->closeProject(m_pProject));
        // The project no longer exists after closing, so the pointer is cleared before cleanup
        // runs.
        m_pProject = nullptr;
    } else {
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    }
    // Uses the default retry timeout for the helper to end.
    QTRY_VERIFY(!processRuns(iHelper));
}

void TestComObjectProject::writeObject(const QString& strFile, const QVariantMap& deviceKeys)
{
    // Writes a project with one communication object, titled Replay, whose device group takes the
    // given keys.
    writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("bench")}});
    writeGroup(strFile, QStringLiteral("ConfigItem1"),
               {{QStringLiteral("Title"), QStringLiteral("Replay")},
                {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")}});
    writeGroup(strFile, QStringLiteral("ComDevice1"), deviceKeys);
}

// The replay buttons of a file object and the commands of the same names reach the device of the connected
// project, in its thread; without a connected project they reach nothing.
void TestComObjectProject::replayActionsReachTheFileDevice()
{
    // The fake file driver stays in the table only until this function returns.
    const DriverRegistration replayDriver(DT_FILE, &ReplayDevice::create);
    // The counters are static and may hold values from earlier runs, so they start at zero here.
    ReplayLog::s_iPlays = 0;
    ReplayLog::s_iPauses = 0;
    ReplayLog::s_iStops = 0;
    const QString strFile = m_pDir->filePath(QStringLiteral("bench.vop"));
    writeObject(strFile, {{QStringLiteral("Title"), QStringLiteral("Replay")},
                          {QStringLiteral("DeviceType"), QStringLiteral("File")},
                          {QStringLiteral("DeviceName"), QStringLiteral("run.vof")},
                          {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")}});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
    QVERIFY(m_pProject);
    auto* pReplay = qobject_cast<ConfigItemComObject*>(item(QStringLiteral("ConfigItem1")));
    QVERIFY(pReplay);
    // The actions are keyed by their text, such as "Replay: play", so each button can be triggered
    // by name.
    QMap<QString, QAction*> actions;
    const QList<QAction*> lActions = pReplay->m_pToolBar->actions();
    for (QAction* pAction : lActions)
        actions.insert(pAction->text(), pAction);
    QVERIFY(actions.contains(QStringLiteral("Replay: play")));

    actions.value(QStringLiteral("Replay: play"))->trigger();
    // With no connected project there is no device, so the click counts nothing.
    QCOMPARE(ReplayLog::s_iPlays.load(), 0);

    QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
    // The baseline is taken after connecting so that any play counted while connecting is not
    // mistaken for the button's.
    const int iPlaysAtStart = ReplayLog::s_iPlays.load();
    actions.value(QStringLiteral("Replay: play"))->trigger();
    // A retrying check, because the slot runs in the device's thread.
    QTRY_COMPARE_WITH_TIMEOUT(ReplayLog::s_iPlays.load(), iPlaysAtStart + 1, 20000);
    actions.value(QStringLiteral("Replay: pause"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(ReplayLog::s_iPauses.load(), 1, 20000);
    actions.value(QStringLiteral("Replay: stop"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(ReplayLog::s_iStops.load(), 1, 20000);

    pReplay->processCommand(Message(QString(), QString(), QDateTime::currentDateTime(), QStringLiteral("Play"), QString()));
    pReplay->processCommand(Message(QString(), QString(), QDateTime::currentDateTime(), QStringLiteral("play"), QString()));
    // The count is expected to rise by only one across the two commands, which differ only in
    // case.
    QTRY_COMPARE_WITH_TIMEOUT(ReplayLog::s_iPlays.load(), iPlaysAtStart + 2, 20000);

    QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
}

QTEST_MAIN(TestComObjectProject)
#include "tst_comobjectproject.moc"
