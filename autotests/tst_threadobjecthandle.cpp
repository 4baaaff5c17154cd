// The registry of thread objects: lookups by project and object name and by device name, and the forwarding of
// a record to whichever kind of thread object it holds.

#include "devicetestsupport.h"

#include "app/project.h"
#include "app/simobjectinterface.h"
#include "app/threadobjecthandle.h"
#include "devices/comobject.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A simulation object that only records what it is asked.
class RecordingSimObject : public QObject, public SimObjectInterface
{
public:
    // Stores the project that getProject hands back. Null is allowed, so tests that only watch
    // forwarding need no project.
    explicit RecordingSimObject(Project* pProject)
        : m_pProject(pProject)
    {
    }
    // Records the call and always reports success. A false result from a handle wrapping this
    // object therefore comes from the handle's own checks.
    bool open(const QString& strName) override
    {
        m_lCalls.append(QStringLiteral("open ") + strName);
        return true;
    }
    void close() override { m_lCalls.append(QStringLiteral("close")); }
    void startDevice() override { m_lCalls.append(QStringLiteral("startDevice")); }
    void stopDevice() override { m_lCalls.append(QStringLiteral("stopDevice")); }
    void startSimulation() override { m_lCalls.append(QStringLiteral("startSimulation")); }
    void stopSimulation() override { m_lCalls.append(QStringLiteral("stopSimulation")); }
    Project* getProject() const override { return m_pProject; }
    QString getErrorString() const override { return QString(); }
    QString getTitle() const override { return QString(); }
    CallbackHost* bindScriptHost(ConfigItem*) override { return nullptr; }

    Project* m_pProject;
    // Every forwarded call is appended in arrival order. The tests compare the whole list, so both
    // the order of forwarding and the absence of extra calls are checked.
    QStringList m_lCalls;
};

// Builds a registry entry without opening anything. It sets the project, the names through
// setNames with the settings file "bench.vop", the item name and the device name, and then the
// wrapped object. Tests that need another settings file, or none, overwrite m_strSettingsFile
// after this call.
ThreadObjectHandle record(Project* pProject, const QString& strItem, const QString& strDevice, QObject* pObject)
{
    ThreadObjectHandle handle;
    handle.m_pProject = pProject;
    handle.setNames(QStringLiteral("bench.vop"), strItem, strDevice);
    handle.m_pObject = pObject;
    return handle;
}

} // namespace

class TestThreadObjectHandle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two distinct projects are needed so that lookups can show getObject matching on project as
    // well as on item name.
    void initTestCase()
    {
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_pProjectA = std::make_unique<Project>(m_dir.filePath(QStringLiteral("a.vop")), nullptr, nullptr);
        m_pProjectB = std::make_unique<Project>(m_dir.filePath(QStringLiteral("b.vop")), nullptr, nullptr);
    }
    void cleanupTestCase()
    {
        m_pProjectA.reset();
        m_pProjectB.reset();
    }
    // The registry is global and its records point at objects local to each test. Clearing it
    // before and after every test keeps stale pointers out of later lookups.
    void init() { g_lThreadObjectHandles.clear(); }
    void cleanup() { g_lThreadObjectHandles.clear(); }

    void newHandleIsEmpty();
    void openNeedsObjectFileAndName();
    void forwardsToASimulation();
    void forwardsToADeviceObject();
    void lookups();
    void shareableDevice();

private:
    // Declared before the projects, so it is destroyed after them and their files stay valid while
    // they exist.
    QTemporaryDir m_dir;
    std::unique_ptr<Project> m_pProjectA;
    std::unique_ptr<Project> m_pProjectB;
};

// A default-constructed handle wraps nothing: null project and object, type and usage count zero,
// empty item name, and an error string that is empty rather than failing.
void TestThreadObjectHandle::newHandleIsEmpty()
{
    const ThreadObjectHandle handle;
    QCOMPARE(handle.m_pProject, nullptr);
    QCOMPARE(handle.m_pObject, nullptr);
    QCOMPARE(handle.m_eDeviceType, 0);
    QCOMPARE(handle.m_iUsageCount, 0);
    QVERIFY(handle.m_strItemName.isEmpty());
    QVERIFY(handle.getErrorString().isEmpty());
    QCOMPARE(handle.getProject(), nullptr);
}

// open fails when the object is null, when the item name is empty, or when the settings file is
// empty.
void TestThreadObjectHandle::openNeedsObjectFileAndName()
{
    RecordingSimObject sim(nullptr);
    ThreadObjectHandle noObject = record(nullptr, QStringLiteral("SimObject1"), QString(), nullptr);
    QVERIFY(!noObject.open());
    ThreadObjectHandle noName = record(nullptr, QString(), QString(), &sim);
    QVERIFY(!noName.open());
    ThreadObjectHandle noFile = record(nullptr, QStringLiteral("SimObject1"), QString(), &sim);
    noFile.m_strSettingsFile.clear();
    QVERIFY(!noFile.open());
    // None of the three failed opens reached the object, so all checks run before anything is
    // forwarded.
    QVERIFY(sim.m_lCalls.isEmpty());
    // A plain object is neither kind: nothing is forwarded.
    QObject plain;
    ThreadObjectHandle other = record(nullptr, QStringLiteral("X"), QString(), &plain);
    QVERIFY(!other.open());
    // For an object of neither kind, these calls only have to return without effect.
    other.startDevice();
    other.close();
}

void TestThreadObjectHandle::forwardsToASimulation()
{
    Project* pProject = m_pProjectA.get();
    RecordingSimObject sim(pProject);
    // The record carries no project, yet getProject below returns pProject. For a simulation, the
    // handle asks the wrapped object for its project instead of using m_pProject.
    ThreadObjectHandle handle = record(nullptr, QStringLiteral("SimObject2"), QStringLiteral("sim.js"), &sim);
    QVERIFY(handle.open());
    handle.startDevice();
    handle.startSimulation();
    handle.stopSimulation();
    handle.stopDevice();
    handle.close();
    // The expected list mirrors the call order above one to one: each handle call reaches the
    // object exactly once.
    QCOMPARE(sim.m_lCalls, QStringList({QStringLiteral("open SimObject2"), QStringLiteral("startDevice"),
                                        QStringLiteral("startSimulation"), QStringLiteral("stopSimulation"),
                                        QStringLiteral("stopDevice"), QStringLiteral("close")}));
    QCOMPARE(handle.getProject(), pProject);
    QVERIFY(handle.getErrorString().isEmpty());
    // A simulation has no communication thread, so the handle neither exposes nor owns one.
    QCOMPARE(handle.comThread(), nullptr);
    QVERIFY(!handle.ownsThread());
}

// A device object reports no project, and its error text is its open failure.
void TestThreadObjectHandle::forwardsToADeviceObject()
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
    // Points a process device at a program path inside an empty temporary directory, so that
    // opening it fails.
    writeGroup(strFile, QStringLiteral("ComDevice1"),
               {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                {QStringLiteral("DeviceName"), dir.filePath(QStringLiteral("missing-program"))}});
    ComObject object(strFile, QStringLiteral("ComDevice1"));
    ThreadObjectHandle handle = record(nullptr, QStringLiteral("ComDevice1"), QString(), &object);
    // Replaces the "bench.vop" set by record with the file that actually holds the ComDevice1
    // group.
    handle.m_strSettingsFile = strFile;
    // The handle owns the device's thread before open is called.
    QVERIFY(handle.ownsThread());
    QVERIFY(!handle.open());
    QCOMPARE(handle.getErrorString(), object.getErrorString());
    QCOMPARE(handle.getProject(), nullptr);
    QCOMPARE(handle.comThread(), nullptr); // a failed open takes the thread away
}

void TestThreadObjectHandle::lookups()
{
    Project* pA = m_pProjectA.get();
    Project* pB = m_pProjectB.get();
    QObject first;
    QObject second;
    QObject third;
    // Two records share item name ComDevice1 under different projects, and the first two share
    // device name "bus".
    g_lThreadObjectHandles.append(record(pA, QStringLiteral("ComDevice1"), QStringLiteral("bus"), &first));
    g_lThreadObjectHandles.append(record(pB, QStringLiteral("ComDevice1"), QStringLiteral("bus"), &second));
    g_lThreadObjectHandles.append(record(pB, QStringLiteral("ComDevice2"), QString(), &third));

    // The match needs both project and item name: pB with ComDevice1 yields the second object, not
    // the first.
    QCOMPARE(ThreadObjectHandle::getObject(pB, QStringLiteral("ComDevice1")), &second);
    QCOMPARE(ThreadObjectHandle::getObject(pA, QStringLiteral("ComDevice2")), nullptr);
    // Item names are compared case-sensitively.
    QCOMPARE(ThreadObjectHandle::getObject(pA, QStringLiteral("comdevice1")), nullptr);
    // A null project matches no record, even one whose item name fits.
    QCOMPARE(ThreadObjectHandle::getObject(nullptr, QStringLiteral("ComDevice1")), nullptr);
    QCOMPARE(ThreadObjectHandle::getObject(pA, QString()), nullptr);
    // By device name the first record in list order wins.
    QCOMPARE(ThreadObjectHandle::getObjectByDeviceName(QStringLiteral("bus")), &first);
    // The result points into the list itself. Appending to the list may move its records and leave
    // such a pointer dangling.
    QCOMPARE(ThreadObjectHandle::getDeviceHandle(QStringLiteral("bus")), &g_lThreadObjectHandles[0]);
    // Looks the record up by the wrapped object's address.
    QCOMPARE(ThreadObjectHandle::getObjectHandle(&second), &g_lThreadObjectHandles[1]);
    // An empty name names no device, and is not looked for.
    QCOMPARE(ThreadObjectHandle::getObjectByDeviceName(QString()), nullptr);
    QCOMPARE(ThreadObjectHandle::getDeviceHandle(QString()), nullptr);
    // A failed lookup by a non-empty name logs this debug line. "Bus" failing also shows that
    // device names are compared case-sensitively.
    QTest::ignoreMessage(QtDebugMsg, "ThreadObjectHandle::getDeviceHandle: not found strDeviceName=Bus");
    QCOMPARE(ThreadObjectHandle::getDeviceHandle(QStringLiteral("Bus")), nullptr);
}

// Only a device object with a thread and a non-empty name that is not a process device lends its thread.
void TestThreadObjectHandle::shareableDevice()
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
    writeGroup(strFile, QStringLiteral("ComDevice1"),
               {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                {QStringLiteral("DeviceName"), QStringLiteral("/bin/cat")}});
    ComObject process(strFile, QStringLiteral("ComDevice1"));
    RecordingSimObject sim(nullptr);
    ThreadObjectHandle processRecord =
        record(nullptr, QStringLiteral("ComDevice1"), QStringLiteral("/bin/cat"), &process);
    // The type is set on the record directly. Sharing is decided by the record's m_eDeviceType,
    // not by the group the ComObject was read from.
    processRecord.m_eDeviceType = DT_PROCESS;
    g_lThreadObjectHandles.append(processRecord);
    // The second record has the same device name but wraps a simulation, which never lends a
    // thread.
    g_lThreadObjectHandles.append(record(nullptr, QStringLiteral("SimObject1"), QStringLiteral("/bin/cat"), &sim));
    QCOMPARE(ThreadObjectHandle::getShareableDevice(QStringLiteral("/bin/cat")), nullptr);
    // The same object under a type that shares.
    g_lThreadObjectHandles[0].m_eDeviceType = DT_PIPE;
    // The same ComObject becomes shareable once the record's type is DT_PIPE.
    QCOMPARE(ThreadObjectHandle::getShareableDevice(QStringLiteral("/bin/cat")), &g_lThreadObjectHandles[0]);
    g_lThreadObjectHandles[0].m_strDeviceName.clear();
    // With the record's name cleared, an empty query finds nothing, so empty names never pair with
    // each other.
    QCOMPARE(ThreadObjectHandle::getShareableDevice(QString()), nullptr);
}

QTEST_MAIN(TestThreadObjectHandle)
#include "tst_threadobjecthandle.moc"
