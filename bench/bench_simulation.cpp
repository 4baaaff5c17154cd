// Messages per second from a scene object through a simulated device whose script answers each message with
// one sendMessage, back to a receiver in the GUI thread: two queued thread hops per message. The reference is
// the same script's Script::processMessage in one thread, in the same run. Also how long connecting one
// simulation blocks the GUI thread (thread start, open and "connect" hand-shakes).
#include "app/message.h"
#include "benchsupport.h"
#include "devices/comobject.h"
#include "scripting/script.h"
#include "scripting/simobject.h"
#include "scripting/simthread.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace {

constexpr int kMessages = 1000000;
// Messages on their way at once: bounds the queues, not the rate.
constexpr int kInFlight = 20000;
// No answer for this long while some are missing: one was lost, and the run ends with an error instead of
// waiting for it for ever.
constexpr qint64 kStallMs = 20000;

const char* const g_pszScript = "function connect() {}\n"
                                "function processMessage(t, s, p, m) { so.sendMessage(p); }\n";

class BenchProject
{
public:
    explicit BenchProject(const char* pszScript = g_pszScript)
    {
        m_strFile = m_dir.filePath(QStringLiteral("bench.vop"));
        QFile file(m_dir.filePath(QStringLiteral("bench.js")));
        if (file.open(QIODevice::WriteOnly))
            file.write(pszScript);
        file.close();
        QSettings settings(m_strFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("SimObject1/SimObjectType"), QStringLiteral("Script"));
        settings.setValue(QStringLiteral("SimObject1/FileName"), QStringLiteral("bench.js"));
        settings.setValue(QStringLiteral("SimObject1/Title"), QStringLiteral("Bench"));
    }

    QTemporaryDir m_dir;
    QString m_strFile;
};

Message numbered(int i)
{
    return Message(QStringLiteral("Scene"), QString(), QDateTime::currentDateTime(), QString::number(i),
                   QStringLiteral("bench"));
}

void BM_SimulationRoundTrip(benchmark::State& state)
{
    BenchProject project;
    SimObject sim(nullptr, project.m_strFile, QStringLiteral("SimObject1"));
    if (!sim.open(QStringLiteral("SimObject1"))) {
        state.SkipWithError("open failed");
        return;
    }
    sim.startDevice();
    int iReceived = 0;
    int iFirstWrong = -1;
    QObject::connect(&sim, &SimObject::signalVMessage, &sim, [&](const Message& mMsg) {
        if (iFirstWrong < 0 && mMsg.m_strPayload.toInt() != iReceived)
            iFirstWrong = iReceived;
        ++iReceived;
    });
    // What the simulation reports (a call ended, messages dropped) says where a missing answer went.
    QString strTraces;
    QObject::connect(&sim, &SimObject::signalVCommand, &sim, [&strTraces](const Message& mMsg) {
        if (strTraces.size() < 2000)
            strTraces += mMsg.m_strPayload.trimmed() + QLatin1Char(' ');
    });
    double dSeconds = 0;
    for (auto _ : state) {
        iReceived = 0;
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        int iSent = 0;
        int iLastReceived = 0;
        while (iReceived < kMessages && sinceAnswer.elapsed() < kStallMs) {
            while (iSent < kMessages && iSent - iReceived < kInFlight)
                sim.sendMessage(numbered(iSent++));
            QCoreApplication::processEvents();
            if (iReceived != std::exchange(iLastReceived, iReceived))
                sinceAnswer.restart();
        }
        dSeconds = timer.nsecsElapsed() / 1e9;
    }
    state.counters["messages_per_s"] = kMessages / dSeconds;
    state.counters["lost_or_reordered"] = iFirstWrong < 0 && iReceived == kMessages ? 0 : 1;
    sim.stopDevice();
    if (iFirstWrong >= 0 || iReceived != kMessages) {
        const QString strError = QStringLiteral("%1 of %2 answers, the first out of order at %3; the simulation said: %4")
                                     .arg(iReceived).arg(kMessages).arg(iFirstWrong).arg(strTraces.trimmed());
        state.SkipWithError(strError.toUtf8().constData());
    }
}
BENCHMARK(BM_SimulationRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScriptProcessMessageReference(benchmark::State& state)
{
    BenchProject project;
    Script script(nullptr, nullptr);
    script.readSettings(project.m_strFile, QStringLiteral("SimObject1"), project.m_dir.path());
    if (!script.open(nullptr, QString())) {
        state.SkipWithError("open failed");
        return;
    }
    int iReceived = 0;
    QObject::connect(&script, &Script::message, &script, [&iReceived](const Message&) { ++iReceived; });
    double dSeconds = 0;
    for (auto _ : state) {
        iReceived = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kMessages; ++i)
            script.processMessage(numbered(i));
        dSeconds = timer.nsecsElapsed() / 1e9;
    }
    state.counters["messages_per_s"] = kMessages / dSeconds;
    state.counters["received"] = iReceived;
}
BENCHMARK(BM_ScriptProcessMessageReference)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory of this process in KiB.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& baLine : status.readAll().split('\n')) {
        if (baLine.startsWith("VmRSS:"))
            return baLine.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// A flood handed into a simulation that only counts, as fast as the GUI thread can hand it over (a device in
// front of it would be slowed the same way): what waits in the hand-over stays within the receive budget, the
// memory with it, and every message arrives. Reference: the resident memory before the flood, same run.
void BM_SimulationFloodStaysBounded(benchmark::State& state)
{
    BenchProject project("var n = 0;\n"
                         "function processMessage(t, s, p, m) { if (p === 'count') so.sendMessage('' + n); else n++; }\n");
    SimObject sim(nullptr, project.m_strFile, QStringLiteral("SimObject1"));
    if (!sim.open(QStringLiteral("SimObject1"))) {
        state.SkipWithError("open failed");
        return;
    }
    sim.startDevice();
    QString strCount;
    QObject::connect(&sim, &SimObject::signalVMessage, &sim, [&strCount](const Message& mMsg) { strCount = mMsg.m_strPayload; });
    const ReceiveBudget& budget = sim.m_pThread->m_budget;
    const long iBefore = residentKiB();
    long iPeak = iBefore;
    qint64 iMaxInFlight = 0;
    double dSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kMessages; ++i) {
            sim.sendMessage(numbered(i));
            iMaxInFlight = qMax(iMaxInFlight, budget.inFlight());
            if (i % 10000 == 0)
                iPeak = qMax(iPeak, residentKiB());
        }
        sim.sendMessage(Message(QStringLiteral("Scene"), QString(), QDateTime::currentDateTime(), QStringLiteral("count"),
                                QString()));
        QElapsedTimer sinceFlood;
        sinceFlood.start();
        while (strCount.isEmpty() && sinceFlood.elapsed() < kStallMs)
            QCoreApplication::processEvents();
        dSeconds = timer.nsecsElapsed() / 1e9;
    }
    if (strCount.isEmpty())
        state.SkipWithError("the simulation never answered the count");
    state.counters["messages_per_s"] = kMessages / dSeconds;
    state.counters["max_in_flight_bytes"] = double(iMaxInFlight);
    state.counters["budget_bytes"] = double(budget.limit());
    state.counters["rss_before_MiB"] = iBefore / 1024.0;
    state.counters["rss_peak_MiB"] = iPeak / 1024.0;
    state.counters["lost"] = kMessages - strCount.toInt();
    sim.stopDevice();
}
BENCHMARK(BM_SimulationFloodStaysBounded)->Iterations(1)->Unit(benchmark::kMillisecond);

// A process device ("seq") streaming a million numbered lines into a simulation that only counts, wired as a
// project wires them: the device is held while the script falls behind, never the GUI thread. Messages per
// second, the most the script had not taken yet, and what was lost. Reference: the flood above, handed over from
// the GUI thread, in the same run.
void BM_ProcessDeviceIntoSimulation(benchmark::State& state)
{
    BenchProject project("var n = 0;\n"
                         "function processMessage(t, s, p, m) { if (p === 'count') so.sendMessage('' + n); else n++; }\n");
    {
        QSettings settings(project.m_strFile, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("ComDevice1"));
        settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("Process"));
        settings.setValue(QStringLiteral("DeviceName"), QStandardPaths::findExecutable(QStringLiteral("seq")));
        settings.setValue(QStringLiteral("Parameters"), QStringLiteral("1 %1").arg(kMessages));
        settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadOnly"));
        settings.setValue(QStringLiteral("LineMode"), true);
        settings.setValue(QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n"));
        settings.setValue(QStringLiteral("Title"), QStringLiteral("Counter"));
    }
    SimObject sim(nullptr, project.m_strFile, QStringLiteral("SimObject1"));
    if (!sim.open(QStringLiteral("SimObject1"))) {
        state.SkipWithError("open failed");
        return;
    }
    sim.startDevice();
    QString strCount;
    QObject::connect(&sim, &SimObject::signalVMessage, &sim, [&strCount](const Message& mMsg) { strCount = mMsg.m_strPayload; });
    const ReceiveBudget& budget = sim.m_pThread->m_heldBudget;
    qint64 iMaxHeld = 0;
    double dSeconds = 0;
    for (auto _ : state) {
        ComObject device(project.m_strFile, QStringLiteral("ComDevice1"));
        int iDelivered = 0;
        QObject::connect(&device, &ComObject::signalVMessage, &sim, &SimObject::sendMessage);
        QObject::connect(&device, &ComObject::signalVMessage, &sim, [&](const Message&) {
            ++iDelivered;
            iMaxHeld = qMax(iMaxHeld, budget.inFlight());
        });
        QElapsedTimer timer;
        timer.start();
        if (!device.open(QStringLiteral("ComDevice1"))) {
            state.SkipWithError("the process device did not open");
            return;
        }
        device.startDevice();
        while (iDelivered < kMessages && timer.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        sim.sendMessage(Message(QStringLiteral("Scene"), QString(), QDateTime::currentDateTime(), QStringLiteral("count"),
                                QString()));
        while (strCount.isEmpty() && timer.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        dSeconds = timer.nsecsElapsed() / 1e9;
        device.close();
    }
    state.counters["messages_per_s"] = kMessages / dSeconds;
    state.counters["max_held_bytes"] = double(iMaxHeld);
    state.counters["budget_bytes"] = double(budget.limit());
    state.counters["lost"] = kMessages - strCount.toInt();
    sim.stopDevice();
}
BENCHMARK(BM_ProcessDeviceIntoSimulation)->Iterations(1)->Unit(benchmark::kMillisecond);

// The GUI thread waits for the worker to start, to load the script and to run "connect".
void BM_ConnectBlocksTheGuiThread(benchmark::State& state)
{
    BenchProject project;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        SimObject sim(nullptr, project.m_strFile, QStringLiteral("SimObject1"));
        sim.open(QStringLiteral("SimObject1"));
        sim.startDevice();
        state.counters["blocked_ms"] = timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        sim.stopDevice();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConnectBlocksTheGuiThread)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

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
