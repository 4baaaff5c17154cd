// Reads bytes as calls on a test object and its tests: create, child, link, addChild, conditions, run,
// verdicts, messages, pause, resume, stop, start, prepareRestart, reconnect, with time-outs of 0 to 2 ms and
// the event loop run between calls. Besides crashes, sanitizer reports and endless recursion it checks after
// every call that the run records point into the object's current lists.
#include "app/message.h"
#include "scene/childwindow.h"
#include "tests/configitemtestobject.h"
#include "tests/test.h"
#include "tests/testcondition.h"
#include "tests/testrunhost.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QThread>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// Names the broken check on stderr and aborts, so the fuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* pWhat)
{
    std::fprintf(stderr, "fuzz_testtree: %s\n", pWhat);
    std::abort();
}

// A window without a script: callbacks go nowhere, rows go into a real tree.
class Host : public ChildWindow, public TestRunHost
{
public:
    Host()
        : ChildWindow(nullptr, nullptr, QStringLiteral("TestObject1"))
    {
    }
    void processCommand(Message) override {}
    void processMessage(Message) override {}
    void processResponse(Message) override {}
    // Clears the rows the tests put into the tree.
    void startDevice() override { m_tree.clear(); }
    // Reports callbacks as never ready; callCallback ignores them as well.
    bool isCallbackReady() const override { return false; }
    void callCallback(const QString&, const QString&, const QJSValueList&, const QStringList&, bool) override {}
    void setStatusText(const QString&) override {}
    void setReportText(ReportText, const QString&) override {}
    void setRunTexts(const QString&, const QString&, const QString&, const QString&) override {}
    // A real QTreeWidget, so the tests' rows become actual tree items.
    QTreeWidget* testTree() override { return &m_tree; }
    void eventAppended(int) override {}
    // Gives the tests no dialog; the fuzzer calls slotDialogClosed itself instead.
    QObject* createPromptDialog(Test*, const QString&, const QString&) override { return nullptr; }
    void generateHtmlReport() override {}

    QTreeWidget m_tree;
};

// Neither the host nor the object is ever destroyed, so tests, runs and rows carry over from one
// input to the next.
struct World
{
    World()
    {
        m_pObject = new ConfigItemTestObject(nullptr, nullptr, QDir::temp().filePath(QStringLiteral("fuzz_testtree.vop")),
                                             QStringLiteral("ConfigItem1"));
        // The object's child window is the host, so its tree and texts go to this host.
        m_pObject->m_pChildWindow = &m_host;
    }
    Host m_host;
    ConfigItemTestObject* m_pObject = nullptr; // lives for the whole run
};

World& world()
{
    // Built on first use, after LLVMFuzzerInitialize has made the QApplication, and never freed.
    static World* s_pWorld = new World;
    return *s_pWorld;
}

// The index runs one below and one above the valid ones, so getTest also sees -1 and the count;
// with no tests that is -1 or 0.
Test* pick(FuzzedDataProvider& provider, ConfigItemTestObject* pObject)
{
    const int iCount = static_cast<int>(pObject->m_lTests.size());
    const int i = provider.ConsumeIntegralInRange<int>(-1, iCount);
    return pObject->getTest(i);
}

// A fixed list instead of random bytes, so the same texts recur between conditions, messages and
// dialog results.
const char* const g_apszTexts[] = {"", "OK", "ERR", "OK ERR", "(", "a(b)c", "alive", "busy", "v=1"};

QString text(FuzzedDataProvider& provider)
{
    return QString::fromLatin1(provider.PickValueInArray(g_apszTexts));
}

void apply(FuzzedDataProvider& provider, ConfigItemTestObject* pObject)
{
    // The object keeps its tests across inputs, so the calls that add tests or links stop once it
    // holds 150.
    const bool bRoom = pObject->m_lTests.size() < 150;
    // Consumed before every call, also when the chosen call does not use it, so each call reads
    // the same bytes in the same order.
    const uint uTimeout = provider.ConsumeIntegralInRange<uint>(0, 2);
    // Values 0 to 22 each make one call; 23 and 24 both reach the default, which lets the event
    // loop run.
    switch (provider.ConsumeIntegralInRange<int>(0, 24)) {
    case 0:
        if (bRoom)
            pObject->createTest(QStringLiteral("T"), QString(), uTimeout, provider.ConsumeIntegralInRange<uint>(0, 3));
        break;
    case 1:
        if (bRoom)
            pObject->createTest(pick(provider, pObject), QStringLiteral("C"), QString(), uTimeout);
        break;
    case 2:
        if (bRoom)
            pObject->createInvisibleTest(QStringLiteral("I"), QString(), uTimeout);
        break;
    case 3:
        if (Test* pTest = pick(provider, pObject); pTest && bRoom)
            pTest->addLink(pick(provider, pObject), QStringLiteral("L"));
        break;
    case 4:
        // Both picks are independent and may be null, the same test or one of its ancestors.
        if (Test* pTest = pick(provider, pObject))
            pTest->addChild(pick(provider, pObject));
        break;
    case 5:
        if (Test* pTest = pick(provider, pObject)) {
            switch (provider.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                pTest->createCondition(uTimeout, QStringLiteral("c"), text(provider), text(provider))
                    ->setFaultTolerance(provider.ConsumeBool());
                break;
            case 1:
                pTest->createDelay(uTimeout, QStringLiteral("d"), text(provider));
                break;
            case 2:
                pTest->createWatchDog(uTimeout, QStringLiteral("w"), text(provider));
                break;
            default:
                // Index -1 and indices past the last condition give whatever getCondition returns
                // for them, which is passed on as it is.
                pTest->addCondition(pTest->getCondition(provider.ConsumeIntegralInRange<int>(-1, 3)), QStringLiteral("a"));
                break;
            }
        }
        break;
    case 6:
        if (Test* pTest = pick(provider, pObject))
            pTest->run();
        break;
    case 7:
        if (Test* pTest = pick(provider, pObject))
            provider.ConsumeBool() ? pTest->passed(QStringLiteral("p")) : pTest->failed(QStringLiteral("f"));
        break;
    case 8:
        if (Test* pTest = pick(provider, pObject)) {
            if (TestCondition* pCondition = pTest->getCondition(provider.ConsumeIntegralInRange<int>(0, 3)))
                pCondition->setState(provider.ConsumeBool(), QStringLiteral("s"));
        }
        break;
    case 9:
        // A message with only sender and two texts set; the other fields stay empty or default.
        pObject->receiveMessage(Message(QStringLiteral("dut"), QString(), QDateTime(), text(provider), text(provider)));
        break;
    case 10:
        pObject->pause();
        break;
    case 11:
        pObject->resume();
        break;
    case 12:
        pObject->stop();
        break;
    case 13:
        pObject->start();
        break;
    case 14:
        pObject->prepareRestart();
        break;
    case 15:
        pObject->startDevice();
        break;
    case 16:
        pObject->stopDevice();
        break;
    case 17:
        if (Test* pTest = pick(provider, pObject)) {
            const uint uCount = provider.ConsumeIntegralInRange<uint>(0, 3);
            provider.ConsumeBool() ? pTest->setRepeatCount(uCount, uTimeout) : pTest->setRetryCount(uCount, uTimeout);
        }
        break;
    case 18:
        if (Test* pTest = pick(provider, pObject))
            pTest->setActive(provider.ConsumeBool());
        break;
    case 19:
        if (Test* pTest = pick(provider, pObject)) {
            pTest->setBlockingMode(provider.ConsumeBool());
            pTest->setFaultTolerance(provider.ConsumeBool());
            pTest->setChildFaultTolerance(provider.ConsumeBool());
        }
        break;
    case 20:
        if (Test* pTest = pick(provider, pObject)) {
            const int iWhat = provider.ConsumeIntegralInRange<int>(0, 2);
            // Chooses one of three calls on the same test: pause, resume or stop.
            iWhat == 0 ? pTest->pause() : iWhat == 1 ? pTest->resume() : pTest->stop();
        }
        break;
    case 21:
        pObject->setRepeatCount(provider.ConsumeIntegralInRange<uint>(0, 3));
        break;
    case 22:
        if (Test* pTest = pick(provider, pObject))
            pTest->slotDialogClosed({text(provider)});
        break;
    default:
        // A sleep of up to 2 ms lets the 0 to 2 ms time-outs expire before pending events are
        // processed.
        if (provider.ConsumeBool())
            QThread::msleep(uTimeout);
        QCoreApplication::processEvents();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pppArgv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the platform's devices cannot be taken down again among the exit handlers.
    new QApplication(*pArgc, *pppArgv);
    registerMessageMetaType();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    FuzzedDataProvider provider(pData, uSize);
    ConfigItemTestObject* pObject = world().m_pObject;
    // Each input starts by starting the device again with a repeat count of 1 on the long-lived
    // object.
    pObject->startDevice();
    pObject->setRepeatCount(1);
    // At most 300 calls per input, ending early once every byte is used.
    for (int i = 0; i < 300 && provider.remaining_bytes() > 0; ++i) {
        apply(provider, pObject);
        // Both checks run after each call, so a broken record is caught at the call that made it.
        if (!pObject->runRecordsValid())
            fail("a run record points outside the current lists");
        if (pObject->m_pRunningTest && !pObject->m_lTests.contains(pObject->m_pRunningTest))
            fail("the running test is not one of the object's tests");
    }
    // Stops whatever is running and lets its events settle before the next input.
    pObject->stop();
    QCoreApplication::processEvents();
    return 0;
}
