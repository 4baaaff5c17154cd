// Messages per second through a script host's message path (callback lookup, time text, watchdog, error check)
// against a bare call of the same function with the same four strings, in the same run.
#include "app/message.h"
#include "benchsupport.h"
#include "scripting/script.h"
#include "scripting/scriptincludefiles.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

const char* const g_pszScript =
    "var n = 0;\n"
    "function cb(t, s, p, m) { n++; return p.length > 0; }\n"
    "function processMessage(t, s, p, m) { n++; return p.length > 0; }\n";

// A host on a temporary project whose script is g_pszScript.
class Host
{
public:
    Host()
    {
        const QString strProject = m_dir.filePath(QStringLiteral("bench.vop"));
        QFile file(m_dir.filePath(QStringLiteral("bench.js")));
        if (file.open(QIODevice::WriteOnly))
            file.write(g_pszScript);
        file.close();
        {
            QSettings settings(strProject, QSettings::IniFormat);
            settings.setValue(QStringLiteral("SimObject1/FileName"), QStringLiteral("bench.js"));
            settings.setValue(QStringLiteral("SimObject1/Title"), QStringLiteral("Bench"));
        }
        m_pScript = std::make_unique<Script>(nullptr, nullptr);
        m_pScript->readSettings(strProject, QStringLiteral("SimObject1"), m_dir.path());
        m_bOpen = m_pScript->open(nullptr, QString());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Script> m_pScript;
    bool m_bOpen = false;
};

Message benchMessage()
{
    return Message(QStringLiteral("ComDevice1"), QString(), QDateTime::currentDateTime(),
                   QStringLiteral("data 0123456789 a line of received text"), QStringLiteral("stdout"));
}

void runProcessMessage(benchmark::State& state, Host& host, bool bFreshTime)
{
    if (!host.m_bOpen) {
        state.SkipWithError("script did not open");
        return;
    }
    // Messages made beforehand, so that making their time stamps is not measured.
    QList<Message> lMessages;
    const Message msg = benchMessage();
    for (int i = 0; i < (bFreshTime ? 1024 : 1); ++i) {
        lMessages.append(msg);
        lMessages.last().m_tTimestamp = msg.m_tTimestamp.addMSecs(i);
    }
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(host.m_pScript->processMessage(lMessages.at(i)));
        if (++i == lMessages.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ScriptOneCallback(benchmark::State& state)
{
    Host host;
    host.m_pScript->callbackCreate(QStringLiteral("^data"), QStringLiteral("cb"));
    runProcessMessage(state, host, false);
}
BENCHMARK(BM_ScriptOneCallback);

// Every message in a millisecond of its own: the time text is formatted each time.
void BM_ScriptOneCallbackFreshTime(benchmark::State& state)
{
    Host host;
    host.m_pScript->callbackCreate(QStringLiteral("^data"), QStringLiteral("cb"));
    runProcessMessage(state, host, true);
}
BENCHMARK(BM_ScriptOneCallbackFreshTime);

void BM_ScriptTenCallbacksLastMatches(benchmark::State& state)
{
    Host host;
    for (int i = 0; i < 9; ++i)
        host.m_pScript->callbackCreate(QStringLiteral("^nomatch%1").arg(i), QStringLiteral("cb"));
    host.m_pScript->callbackCreate(QStringLiteral("^data"), QStringLiteral("cb"));
    runProcessMessage(state, host, false);
}
BENCHMARK(BM_ScriptTenCallbacksLastMatches);

void BM_ScriptGlobalProcessMessage(benchmark::State& state)
{
    Host host;
    runProcessMessage(state, host, false);
}
BENCHMARK(BM_ScriptGlobalProcessMessage);

// The floor: the same function called directly with the same four strings made each time.
void BM_BareCall(benchmark::State& state)
{
    Host host;
    if (!host.m_bOpen) {
        state.SkipWithError("script did not open");
        return;
    }
    QJSValue function = host.m_pScript->m_pEngine->globalObject().property(QStringLiteral("cb"));
    const Message msg = benchMessage();
    const QString strTime = msg.m_tTimestamp.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
    for (auto _ : state) {
        const QJSValue result = function.call({QJSValue(strTime), QJSValue(msg.m_strSource),
                                               QJSValue(msg.m_strPayload), QJSValue(msg.m_strMetadata)});
        benchmark::DoNotOptimize(result.toBool());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCall);

} // namespace

// Timers that create timers: each of n creates with a new parameter, then one reset removes them all (the stop
// of a simulation or the close of a panel). Both grow linearly with n: compare the time per timer across n.
void BM_TimersCreateAndReset(benchmark::State& state)
{
    Host host;
    if (!host.m_bOpen) {
        state.SkipWithError("script did not open");
        return;
    }
    const int n = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(host.m_pScript->timerCreate(QStringLiteral("cb"), QString::number(i)));
        // Finding an existing one, from the middle.
        benchmark::DoNotOptimize(host.m_pScript->timerCreate(QStringLiteral("cb"), QString::number(n / 2)));
        host.m_pScript->reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TimersCreateAndReset)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The same with every timer running (half due at once, half later), as a script's timers are when its project
// stops: the stop must stay linear in their number.
void BM_RunningTimersReset(benchmark::State& state)
{
    Host host;
    if (!host.m_bOpen) {
        state.SkipWithError("script did not open");
        return;
    }
    const int n = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            host.m_pScript->timerStartSingle(host.m_pScript->timerCreate(QStringLiteral("cb"), QString::number(i)),
                                             (i % 2) * 60000);
        host.m_pScript->reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RunningTimersReset)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Single-shot timers, one per payload, that have fired and are kept (never removed), as a script leaves them that
// sends each payload later: then its project disconnects (the reset) and closes (the host goes), as when the
// program ends. Only the teardown is timed; its time per timer must stay the same across n.
void BM_FiredTimersTeardown(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto pHost = std::make_unique<Host>();
        if (!pHost->m_bOpen) {
            state.SkipWithError("script did not open");
            return;
        }
        Script* pScript = pHost->m_pScript.get();
        for (int i = 0; i < n; ++i)
            pScript->timerStartSingle(pScript->timerCreate(QStringLiteral("cb"), QStringLiteral("msg") + QString::number(i)), 0);
        while (pScript->m_pEngine->globalObject().property(QStringLiteral("n")).toInt() < n)
            QCoreApplication::processEvents();
        state.ResumeTiming();
        pScript->reset();
        pHost.reset();
        QCoreApplication::sendPostedEvents();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FiredTimersTeardown)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A script that includes one file n times: each include after the first is only removed, so the time per
// include line must stay the same across n (it grew with n when each removal moved the rest of the text).
void BM_IncludeSameFileManyTimes(benchmark::State& state)
{
    QTemporaryDir dir;
    const int n = int(state.range(0));
    QByteArray baMain;
    for (int i = 0; i < n; ++i)
        baMain += "#include \"lib.js\"\n";
    QFile main(dir.filePath(QStringLiteral("main.js")));
    QFile lib(dir.filePath(QStringLiteral("lib.js")));
    if (!main.open(QIODevice::WriteOnly) || !lib.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the scripts");
        return;
    }
    main.write(baMain);
    lib.write("var a = 1;\n");
    main.close();
    lib.close();
    Script script(nullptr, nullptr);
    for (auto _ : state) {
        IncludeLineList lLines;
        benchmark::DoNotOptimize(scriptIncludeFiles(&script, dir.path(), main.fileName(), lLines));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_IncludeSameFileManyTimes)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
