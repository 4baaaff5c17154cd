// The test window's part of a run: state changes per second of 1000 short tests with the real window (tree,
// script host) and an open detail dialog, beside bench_testengine's figure for the engine with a bare tree;
// the same with 1000 child tests of one suite whose dialog takes every event; and opening a test's detail
// dialog over an event list of 100,000 events, 1,000 of them its own.
#include "app/message.h"
#include "benchsupport.h"
#include "tests/childwindowtestobject.h"
#include "tests/configitemtestobject.h"
#include "tests/dialogtest.h"
#include "tests/test.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>

#include <memory>

namespace {

const char* const g_pszScript = "function pass(i) { to.getTest(i).passed(''); }\n";

// A connected test object on a temporary project with its real window.
class Rig
{
public:
    Rig()
    {
        const QString strProject = m_dir.filePath(QStringLiteral("bench.vop"));
        QFile file(m_dir.filePath(QStringLiteral("bench.js")));
        if (file.open(QIODevice::WriteOnly))
            file.write(g_pszScript);
        file.close();
        {
            QSettings settings(strProject, QSettings::IniFormat);
            settings.setValue(QStringLiteral("ConfigItem1/Title"), QStringLiteral("Bench"));
            settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("TestObject1"));
            settings.setValue(QStringLiteral("TestObject1/ScriptFileName"), QStringLiteral("bench.js"));
        }
        m_pObject = std::make_unique<ConfigItemTestObject>(nullptr, nullptr, strProject, QStringLiteral("ConfigItem1"));
        m_pWindow.reset(ChildWindowTestObject::create(nullptr, m_pObject.get(), QStringLiteral("TestObject1")));
        m_pWindow->setFileName(strProject);
        m_pWindow->readSettings();
        m_pObject->m_pChildWindow = m_pWindow.get();
        m_pObject->connectSignalFromDevice();
        m_pObject->startDevice();
    }
    ~Rig()
    {
        m_pObject.reset(); // the tests and their rows go before the window
        m_pWindow.reset();
    }

    bool opened() const { return m_pWindow->script().m_pEngine != nullptr; }

    void runSeries()
    {
        m_pObject->prepareRestart();
        m_pObject->start();
        while (m_pWindow->m_iRunState != 2)
            QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ChildWindowTestObject> m_pWindow;
    std::unique_ptr<ConfigItemTestObject> m_pObject;
};

// 1000 top-level tests, each passed by its script function, with the first test's detail dialog open.
void BM_ThousandShortTestsWithWindow(benchmark::State& state)
{
    Rig rig;
    if (!rig.opened()) {
        state.SkipWithError("script did not open");
        return;
    }
    for (int i = 0; i < 1000; ++i)
        rig.m_pObject->createTest(QStringLiteral("T%1").arg(i), QStringLiteral("pass"));
    DialogTest dialog(QStringLiteral("Bench"), rig.m_pWindow.get(), rig.m_pObject->getTest(0));
    dialog.show();
    for (auto _ : state)
        rig.runSeries();
    state.counters["state changes/s"] =
        benchmark::Counter(2000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["dialog rows"] = double(dialog.shownEvents().size());
}
BENCHMARK(BM_ThousandShortTestsWithWindow)->Unit(benchmark::kMillisecond);

// 1000 child tests of one suite whose detail dialog is open: every event of the run becomes a row there.
void BM_ThousandChildTestsIntoOpenDialog(benchmark::State& state)
{
    Rig rig;
    if (!rig.opened()) {
        state.SkipWithError("script did not open");
        return;
    }
    Test* pSuite = rig.m_pObject->createTest(QStringLiteral("Suite"), QString());
    for (int i = 0; i < 1000; ++i)
        rig.m_pObject->createTest(pSuite, QStringLiteral("T%1").arg(i), QStringLiteral("pass"));
    DialogTest dialog(QStringLiteral("Bench"), rig.m_pWindow.get(), pSuite);
    dialog.show();
    for (auto _ : state)
        rig.runSeries();
    state.counters["state changes/s"] =
        benchmark::Counter(202.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["dialog rows"] = double(dialog.shownEvents().size());
}
BENCHMARK(BM_ThousandChildTestsIntoOpenDialog)->Unit(benchmark::kMillisecond);

// Opening the detail dialog of a test over 100,000 events, 1,000 of them its own.
void BM_OpenDialogOverHundredThousandEvents(benchmark::State& state)
{
    Rig rig;
    Test* pOwn = rig.m_pObject->createTest(QStringLiteral("Own"), QString());
    Test* pOther = rig.m_pObject->createTest(QStringLiteral("Other"), QString());
    rig.m_pObject->m_lDetailedEvents.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        DetailedEvent event;
        event.m_pTest = i % 100 == 0 ? pOwn : pOther;
        event.m_iTimeStamp = i;
        event.m_iState = static_cast<qint8>(i % 200 == 0 ? 5 : 4);
        event.m_strRealTime = QStringLiteral("2026.01.01 00:00:00.000");
        event.m_strTestName = event.m_pTest->m_strTestName;
        event.m_strTestEvent = QStringLiteral("Test passed");
        event.m_strEventMessage = QStringLiteral("Found: \"OK\" in \"OK 1234\"");
        rig.m_pObject->m_lDetailedEvents.append(event);
    }
    qsizetype iRows = 0;
    for (auto _ : state) {
        DialogTest dialog(QStringLiteral("Bench"), rig.m_pWindow.get(), pOwn);
        iRows = dialog.shownEvents().size();
    }
    state.counters["rows"] = double(iRows);
}
BENCHMARK(BM_OpenDialogOverHundredThousandEvents)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
