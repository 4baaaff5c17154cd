// The test engine's message path: messages per second into a test object with 10 running tests of 5 conditions
// each that never match, against the same searches (the same compiled expressions on the same texts) in a plain
// loop, in the same run; the same with the script's "processMessage" behind it. Then state changes per second
// of 1000 short tests in one series with rows in an offscreen tree, and the memory and event count of an
// endless series after 10,000 runs.
#include "app/message.h"
#include "benchsupport.h"
#include "scene/childwindow.h"
#include "scripting/script.h"
#include "tests/configitemtestobject.h"
#include "tests/test.h"
#include "tests/testcondition.h"
#include "tests/testrunhost.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// A test window: a real tree and a real script host.
class BenchHost : public ChildWindow, public TestRunHost
{
public:
    BenchHost(const QString& strProject)
        : ChildWindow(nullptr, nullptr, QStringLiteral("TestObject1"))
        , m_script(nullptr, nullptr)
    {
        m_script.readSettings(strProject, QStringLiteral("TestObject1"), QFileInfo(strProject).absolutePath());
    }
    void startDevice() override
    {
        m_tree.clear();
        m_bOpen = m_script.open(m_pObject, QStringLiteral("to"));
    }
    void processCommand(Message) override {}
    void processMessage(Message mMsg) override { m_script.processMessage(mMsg); }
    void processResponse(Message) override {}
    bool isCallbackReady() const override { return true; }
    void callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                      const QStringList& argNames, bool bTrace) override
    {
        m_script.callCallback(strCaller, strCallback, args, argNames, bTrace);
    }
    void setStatusText(const QString& strText) override { m_strStatus = strText; }
    void setReportText(ReportText, const QString&) override {}
    void setRunTexts(const QString&, const QString&, const QString&, const QString&) override {}
    QTreeWidget* testTree() override { return &m_tree; }
    void eventAppended(int) override {}
    QObject* createPromptDialog(Test*, const QString&, const QString&) override { return nullptr; }
    void generateHtmlReport() override {}

    ConfigItemTestObject* m_pObject = nullptr;
    Script m_script;
    QTreeWidget m_tree;
    bool m_bOpen = false;
    QString m_strStatus;
};

const char* const g_pszScript =
    "var n = 0;\n"
    "function pass(i) { to.getTest(i).passed(''); }\n"
    "function processMessage(t, s, p, m) { n++; return p.length > 0; }\n";

// A connected test object on a temporary project; with bHost its window's script is g_pszScript.
class Rig
{
public:
    explicit Rig(bool bHost)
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
        if (bHost) {
            m_pHost = std::make_unique<BenchHost>(strProject);
            m_pHost->m_pObject = m_pObject.get();
            m_pObject->m_pChildWindow = m_pHost.get();
        }
        m_pObject->startDevice();
    }
    ~Rig()
    {
        m_pObject.reset(); // the tests and their rows go before the window
        m_pHost.reset();
    }

    // 10 tests side by side, 5 conditions each whose expressions never match the bench message.
    void startTenTests()
    {
        for (int i = 0; i < 10; ++i) {
            Test* pTest = m_pObject->createTest(QStringLiteral("T%1").arg(i), QString());
            pTest->setBlockingMode(false);
            for (int j = 0; j < 5; ++j)
                pTest->createCondition(0, QStringLiteral("c%1").arg(j), QStringLiteral("^PASS_%1_%2 (\\d+)").arg(i).arg(j),
                                       QStringLiteral("FAIL_%1_%2").arg(i).arg(j));
        }
        m_pObject->start();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<BenchHost> m_pHost;
    std::unique_ptr<ConfigItemTestObject> m_pObject;
};

Message benchMessage()
{
    return Message(QStringLiteral("ComDevice1"), QString(), QDateTime::currentDateTime(),
                   QStringLiteral("data 0123456789 a line of received text"), QStringLiteral("stdout"));
}

void BM_ObjectTenTestsFiftyConditions(benchmark::State& state)
{
    Rig rig(false);
    rig.startTenTests();
    const Message msg = benchMessage();
    for (auto _ : state)
        rig.m_pObject->receiveMessage(msg);
    if (rig.m_pObject->m_lActiveTests.size() != 10)
        state.SkipWithError("a condition matched");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjectTenTestsFiftyConditions);

// The floor: the same 100 searches on the same two texts in a plain loop.
void BM_PlainSearches(benchmark::State& state)
{
    Rig rig(false);
    rig.startTenTests();
    QList<QRegularExpression> lExpressions;
    for (const Test* pTest : rig.m_pObject->m_lTests) {
        for (const TestCondition* pCondition : pTest->m_lConditions)
            lExpressions << pCondition->m_reFailed << pCondition->m_rePassed;
    }
    const Message msg = benchMessage();
    for (auto _ : state) {
        bool bHit = false;
        for (const QRegularExpression& re : std::as_const(lExpressions))
            bHit = bHit || re.match(msg.m_strPayload).hasMatch() || re.match(msg.m_strMetadata).hasMatch();
        benchmark::DoNotOptimize(bHit);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSearches);

// The same object with its window's script, whose "processMessage" sees every message after the tests.
void BM_ObjectWithScriptProcessMessage(benchmark::State& state)
{
    Rig rig(true);
    if (!rig.m_pHost->m_bOpen) {
        state.SkipWithError("script did not open");
        return;
    }
    rig.startTenTests();
    const Message msg = benchMessage();
    for (auto _ : state)
        rig.m_pObject->receiveMessage(msg);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjectWithScriptProcessMessage);

// 1000 short tests, one after another, each passed by its script function; every test changes state twice
// (running, passed), and every change updates its row in the tree.
void BM_ThousandShortTests(benchmark::State& state)
{
    Rig rig(true);
    if (!rig.m_pHost->m_bOpen) {
        state.SkipWithError("script did not open");
        return;
    }
    for (int i = 0; i < 1000; ++i)
        rig.m_pObject->createTest(QStringLiteral("T%1").arg(i), QStringLiteral("pass"));
    for (auto _ : state) {
        rig.m_pObject->prepareRestart();
        rig.m_pHost->m_strStatus.clear();
        rig.m_pObject->start();
        while (rig.m_pHost->m_strStatus != QLatin1String("Tests finished"))
            QCoreApplication::processEvents();
    }
    state.counters["state changes/s"] =
        benchmark::Counter(2000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThousandShortTests)->Unit(benchmark::kMillisecond);

long residentKiB()
{
    long lPages = 0;
    long lResident = 0;
    if (FILE* pFile = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(pFile, "%ld %ld", &lPages, &lResident) != 2)
            lResident = 0;
        std::fclose(pFile);
    }
    return lResident * (sysconf(_SC_PAGESIZE) / 1024);
}

// An endless series of one passing test, 10,000 runs: the event list grows with every run (the report needs
// it); the figure shows by how much.
void BM_EndlessSeriesTenThousandRuns(benchmark::State& state)
{
    for (auto _ : state) {
        Rig rig(true);
        rig.m_pObject->createTest(QStringLiteral("T"), QStringLiteral("pass"));
        rig.m_pObject->setRepeatCount(0);
        const long lBefore = residentKiB();
        rig.m_pObject->start();
        while (rig.m_pObject->m_uRunCount < 10000)
            QCoreApplication::processEvents();
        rig.m_pObject->stop();
        state.counters["events"] = double(rig.m_pObject->m_lDetailedEvents.size());
        state.counters["run records"] = double(rig.m_pObject->m_lTestRuns.size());
        state.counters["RSS growth KiB"] = double(residentKiB() - lBefore);
    }
}
BENCHMARK(BM_EndlessSeriesTenThousandRuns)->Unit(benchmark::kMillisecond)->Iterations(1);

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
