// What a plotter takes: the extraction of the worked-example variables (a capture group, a whole match with a
// removal, a little-endian signed hexadecimal field) against the same expression operations written out in a
// plain loop and against the string form that builds its expressions per message; grep over the same lines for
// scale; a running window fed from a worker thread (values per second, the longest stall of the event loop, its
// longest turn in wall-clock time with the GUI thread's processor time in that turn, and the most processor time
// of any turn); one full-range redraw of 8 graphs at the point cap, at once and over turns (its longest step);
// and the memory after ten million messages.
#include "app/message.h"
#include "app/settings.h"
#include "devices/comobject.h"
#include "viewers/childwindowplotter.h"
#include "viewers/plottervalue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QStringTokenizer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <unistd.h>

#include "benchsupport.h"
#include "coreload.h"
#include "turnwatch.h"
#include "windowfeeder.h"

namespace {

constexpr int kMessages = 1000000;

QString line(int i)
{
    return QStringLiteral("T=%1.%2;H=%3;X=%4")
        .arg(20 + i % 5)
        .arg(i % 100, 2, 10, QLatin1Char('0'))
        .arg(40 + i % 20)
        .arg(quint16(i * 7919), 4, 16, QLatin1Char('0'))
        .toUpper();
}

std::vector<Message> messages(int n)
{
    std::vector<Message> lMessages;
    lMessages.reserve(size_t(n));
    const QDateTime tNow = QDateTime::currentDateTime();
    for (int i = 0; i < n; ++i)
        lMessages.emplace_back(QStringLiteral("Process1"), QString(), tNow, line(i), QString());
    return lMessages;
}

struct Variable
{
    const char* pszExpression;
    const char* pszRemoval;
    bool bHex;
};

const Variable kVariables[] = {
    {"T=([0-9.]+)", "", false},
    {"H=[0-9]+", "H=", false},
    {"X=([0-9A-F]+)", "", true},
};


void BM_PlotterValueExtract(benchmark::State& state)
{
    const std::vector<Message> lMessages = messages(kMessages);
    std::vector<PlotterValue> lValues;
    for (const Variable& v : kVariables)
        lValues.emplace_back(QStringLiteral("v"), QStringLiteral(";"), QLatin1String(v.pszExpression),
                             QLatin1String(v.pszRemoval), v.bHex, true, 2, true);
    double dSum = 0;
    for (auto _ : state) {
        for (const Message& msg : lMessages) {
            for (const PlotterValue& value : lValues) {
                double d = 0;
                if (value.extract(msg, &d))
                    dSum += d;
            }
        }
    }
    benchmark::DoNotOptimize(dSum);
    state.counters["msg/s"] = benchmark::Counter(double(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlotterValueExtract)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same expression operations with the same compiled expressions, written out: test the text, cut it,
// search the parts, join the groups, remove, read the number.
void BM_PlainExpressionLoop(benchmark::State& state)
{
    const std::vector<Message> lMessages = messages(kMessages);
    struct Compiled
    {
        QRegularExpression rePattern;
        QRegularExpression reKey;
        bool bHasKey;
        bool bHex;
    };
    std::vector<Compiled> lCompiled;
    for (const Variable& v : kVariables) {
        Compiled c{QRegularExpression(QLatin1String(v.pszExpression)), QRegularExpression(QLatin1String(v.pszRemoval)),
                   *v.pszRemoval != 0, v.bHex};
        c.rePattern.optimize();
        c.reKey.optimize();
        lCompiled.push_back(c);
    }
    const QString strSeparator = QStringLiteral(";");
    double dSum = 0;
    for (auto _ : state) {
        for (const Message& msg : lMessages) {
            for (const Compiled& c : lCompiled) {
                if (!c.rePattern.match(msg.m_strPayload).hasMatch())
                    continue;
                for (QStringView svPart : QStringTokenizer(msg.m_strPayload, strSeparator, Qt::SkipEmptyParts)) {
                    const QRegularExpressionMatch match = c.rePattern.match(svPart);
                    if (!match.hasMatch())
                        continue;
                    QString strValue;
                    if (match.lastCapturedIndex() == 0)
                        strValue = match.capturedView(0).toString();
                    for (int i = 1; i <= match.lastCapturedIndex(); ++i)
                        strValue += match.capturedView(i);
                    if (c.bHasKey)
                        strValue.remove(c.reKey);
                    dSum += c.bHex ? PlotterValue::hexValue(strValue, 2, true, true) : strValue.toDouble();
                    break;
                }
            }
        }
    }
    benchmark::DoNotOptimize(dSum);
    state.counters["msg/s"] = benchmark::Counter(double(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainExpressionLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The string form, which builds both expressions for every call.
void BM_StringFormPerMessage(benchmark::State& state)
{
    const std::vector<Message> lMessages = messages(kMessages / 10);
    double dSum = 0;
    for (auto _ : state) {
        for (const Message& msg : lMessages) {
            for (const Variable& v : kVariables)
                dSum += msg.findParameter(QStringLiteral(";"), QLatin1String(v.pszExpression),
                                          QLatin1String(v.pszRemoval))
                            .size();
        }
    }
    benchmark::DoNotOptimize(dSum);
    state.counters["msg/s"] =
        benchmark::Counter(double(state.iterations()) * kMessages / 10, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StringFormPerMessage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// For scale: grep over the same lines in a file, one expression.
void BM_GrepForScale(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("lines.txt"));
    {
        QFile file(strFile);
        if (!file.open(QIODevice::WriteOnly))
            return state.SkipWithError("cannot write lines");
        for (int i = 0; i < kMessages; ++i)
            file.write(line(i).toUtf8() + '\n');
    }
    for (auto _ : state) {
        QProcess grep;
        // Not the null device: grep stops at the first match when its output goes nowhere.
        grep.setStandardOutputFile(dir.filePath(QStringLiteral("values.txt")));
        grep.start(QStringLiteral("grep"), {QStringLiteral("-oP"), QStringLiteral("T=\\K[0-9.]+"), strFile});
        if (!grep.waitForFinished(-1) || grep.exitStatus() != QProcess::NormalExit || grep.exitCode() != 0)
            return state.SkipWithError(grep.readAllStandardError().append(grep.errorString().toUtf8()).constData());
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GrepForScale)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::unique_ptr<ChildWindowPlotter> plotter(const QTemporaryDir& dir, int iVariables)
{
    const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
    {
        Settings settings(strFile);
        settings.beginGroup(QStringLiteral("PlotterObject1"));
        settings.setValue(QStringLiteral("XRangeMin"), -10);
        settings.setValue(QStringLiteral("XRangeMax"), 0);
        settings.setValue(QStringLiteral("XRangeDyn"), true);
        for (int i = 0; i < iVariables; ++i) {
            const QString strN = QString::number(i);
            const Variable& v = kVariables[i % 3];
            settings.setValue(QStringLiteral("VariableName") + strN, QStringLiteral("V%1").arg(i));
            settings.setValue(QStringLiteral("VariableDelimiter") + strN, QStringLiteral(";"));
            settings.setValue(QStringLiteral("VariableExpression") + strN, QLatin1String(v.pszExpression));
            settings.setValue(QStringLiteral("VariableDelExpression") + strN, QLatin1String(v.pszRemoval));
            settings.setValue(QStringLiteral("VariableColor") + strN, QBrush(QColor::fromHsv(i * 40, 200, 200)));
            settings.setValue(QStringLiteral("VariableYRangeDyn") + strN, true);
            settings.setValue(QStringLiteral("VariableHex") + strN, v.bHex);
            settings.setValue(QStringLiteral("VariableSigned") + strN, true);
            settings.setValue(QStringLiteral("VariableBytes") + strN, 2);
            settings.setValue(QStringLiteral("VariableLittleEndian") + strN, true);
        }
        settings.endGroup();
    }
    auto pWindow = std::make_unique<ChildWindowPlotter>(nullptr, nullptr, QStringLiteral("PlotterObject1"));
    pWindow->m_strSettingsFile = strFile;
    pWindow->readSettings();
    pWindow->m_pCustomPlot->resize(1200, 600);
    return pWindow;
}

// A device thread feeding a running window at full speed for 10 s.
void BM_PlotterRunningWindow(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        auto pWindow = plotter(dir, 4);
        pWindow->startDevice();
        qint64 iLongestGapNs = 0;
        QElapsedTimer beat;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&]() {
            iLongestGapNs = qMax(iLongestGapNs, beat.nsecsElapsed());
            beat.restart();
        });
        QElapsedTimer run;
        run.start();
        beat.start();
        heartbeat.start(10);
        TurnWatch turns;
        WindowFeeder feeder(pWindow.get(), messages(10000));
        while (run.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const TurnWatch::Figures turnFigures = turns.figures();
        feeder.stop();
        heartbeat.stop();
        QCoreApplication::processEvents();
        const double dSeconds = double(run.elapsed()) / 1000.0;
        qint64 iPoints = 0;
        for (int i = 0; i < pWindow->m_pCustomPlot->graphCount(); ++i)
            iPoints += pWindow->m_pCustomPlot->graph(i)->dataCount();
        state.counters["msg/s"] = double(feeder.done()) / dSeconds;
        state.counters["values/s"] = double(iPoints) / dSeconds;
        // The heartbeat's own 10 ms are not a stall.
        state.counters["longest_stall_ms"] = double(iLongestGapNs) / 1e6 - 10.0;
        state.counters["longest_turn_ms"] = turnFigures.dLongestMs;
        state.counters["longest_turn_cpu_ms"] = turnFigures.dLongestCpuMs;
        state.counters["most_turn_cpu_ms"] = turnFigures.dMostCpuMs;
    }
}
BENCHMARK(BM_PlotterRunningWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A process device ("yes" writing one line of the three kinds of values without end) framed in line mode into a
// running window of four variables, as a project wires them: the received chunks reach the window in portions,
// each framed into many messages. Five seconds beside whatever else the machine runs, then five with a second
// process keeping the other cores busy: messages per second and the longest turn of the event loop for both,
// with the GUI thread's processor time in that turn, and the load average before the run.
void BM_PlotterFedByProcessDevice(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        auto pWindow = plotter(dir, 4);
        const QString strProject = dir.filePath(QStringLiteral("bench.vop"));
        {
            Settings settings(strProject);
            settings.beginGroup(QStringLiteral("ComDevice1"));
            settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("Process"));
            settings.setValue(QStringLiteral("DeviceName"), QStandardPaths::findExecutable(QStringLiteral("yes")));
            settings.setValue(QStringLiteral("Parameters"), line(12345));
            settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
            settings.setValue(QStringLiteral("Title"), QStringLiteral("Yes"));
            settings.setValue(QStringLiteral("LineMode"), true);
            settings.setValue(QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n"));
        }
        state.counters["loadavg_before"] = loadAverage();
        pWindow->startDevice();
        ComObject device(strProject, QStringLiteral("ComDevice1"));
        qint64 iMessages = 0;
        QObject::connect(&device, &ComObject::signalVMessage, pWindow.get(), [&iMessages, &pWindow](const Message& msg) {
            ++iMessages;
            pWindow->processMessage(msg);
        });
        if (!device.open(QStringLiteral("ComDevice1")))
            return state.SkipWithError("the process device did not open");
        device.startDevice();
        const PhaseFigures quiet = runPhase(5000, [&iMessages]() { return iMessages; });
        PhaseFigures loaded;
        {
            CoreLoad load;
            if (!load.running())
                return state.SkipWithError("the load process did not start");
            loaded = runPhase(5000, [&iMessages]() { return iMessages; });
        }
        device.stopDevice();
        device.close();
        state.counters["msg/s"] = quiet.dPerSecond;
        state.counters["msg/s_load"] = loaded.dPerSecond;
        state.counters["longest_turn_ms"] = quiet.turns.dLongestMs;
        state.counters["longest_turn_load_ms"] = loaded.turns.dLongestMs;
        state.counters["longest_turn_cpu_ms"] = quiet.turns.dLongestCpuMs;
        state.counters["longest_turn_cpu_load_ms"] = loaded.turns.dLongestCpuMs;
    }
}
BENCHMARK(BM_PlotterFedByProcessDevice)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 8 graphs holding the cap of points each, the time axis showing them all.
std::unique_ptr<ChildWindowPlotter> fullRangePlotter(const QTemporaryDir& dir)
{
    auto pWindow = plotter(dir, 8);
    const int iPoints = pWindow->m_iMaxPoints;
    for (int g = 0; g < pWindow->m_pCustomPlot->graphCount(); ++g) {
        QVector<QCPGraphData> lData(iPoints);
        for (int i = 0; i < iPoints; ++i)
            lData[i] = QCPGraphData(i * 0.001, 20 + 5 * std::sin(i * 0.0007 + g) + (i % 13) * 0.1);
        pWindow->m_pCustomPlot->graph(g)->data()->set(lData, true);
    }
    pWindow->m_pCustomPlot->xAxis->setRange(0, iPoints * 0.001);
    for (QCPAxis* pAxis : pWindow->m_lAxes)
        pAxis->setRange(10, 30);
    return pWindow;
}

// One redraw of the full-range plot.
void BM_PlotterFullRangeReplot(benchmark::State& state)
{
    QTemporaryDir dir;
    auto pWindow = fullRangePlotter(dir);
    for (auto _ : state)
        pWindow->m_pCustomPlot->replot(QCustomPlot::rpImmediateRefresh);
    state.counters["points_per_graph"] = pWindow->m_iMaxPoints;
}
BENCHMARK(BM_PlotterFullRangeReplot)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same plot redrawn as the running window does, over turns: the longest single step (the replot without the
// graphs, or one layer of graphs) beside the whole redraw.
void BM_PlotterFullRangeRedrawOverTurns(benchmark::State& state)
{
    QTemporaryDir dir;
    auto pWindow = fullRangePlotter(dir);
    double dLongestStepMs = 0;
    int iSteps = 0;
    QElapsedTimer step;
    for (auto _ : state) {
        iSteps = 1;
        step.start();
        pWindow->m_redraw.begin();
        dLongestStepMs = std::max(dLongestStepMs, double(step.nsecsElapsed()) / 1e6);
        for (bool bMore = true; bMore; ++iSteps) {
            step.start();
            bMore = pWindow->m_redraw.step();
            dLongestStepMs = std::max(dLongestStepMs, double(step.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["longest_step_ms"] = dLongestStepMs;
    state.counters["layer_steps"] = iSteps - 1;
}
BENCHMARK(BM_PlotterFullRangeRedrawOverTurns)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlotterMemory(benchmark::State& state)
{
    const std::vector<Message> lMessages = messages(10000);
    for (auto _ : state) {
        QTemporaryDir dir;
        auto pWindow = plotter(dir, 4);
        pWindow->slotPause();
        const double dBefore = residentMB();
        const qint64 iStart = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < 10 * kMessages; ++i) {
            Message msg = lMessages[size_t(i) % lMessages.size()];
            msg.m_tTimestamp = QDateTime::fromMSecsSinceEpoch(iStart + i);
            pWindow->processMessage(msg);
        }
        state.counters["rss_growth_MB"] = residentMB() - dBefore;
        state.counters["rss_MB"] = residentMB();
        state.counters["points_graph0"] = pWindow->m_pCustomPlot->graph(0)->dataCount();
    }
}
BENCHMARK(BM_PlotterMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    runCoreLoadIfAsked(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
