// A trace viewer with ten highlighting rules under a flood: a worker thread hands trace commands to a shown
// window (offscreen) as fast as it takes them, five seconds beside whatever else the machine runs and five more
// with a second process keeping the other cores busy. Printed for both: the traces per second, and the longest
// turn of the GUI thread's event loop in wall-clock time with the thread's processor time in that turn; the most
// processor time any turn took, and the load average before the run.
#include "app/message.h"
#include "app/settings.h"
#include "scene/plaintextedit.h"
#include "viewers/childwindowtraceviewer.h"

#include "benchsupport.h"
#include "coreload.h"
#include "turnwatch.h"
#include "windowfeeder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBrush>
#include <QElapsedTimer>
#include <QFont>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

const QStringList g_lPatterns = {QStringLiteral("ERROR"),        QStringLiteral("WARN(ING)?"),
                                 QStringLiteral("timeout"),      QStringLiteral("value"),
                                 QStringLiteral("Script[0-9]"),  QStringLiteral("\\b[0-9]+\\b"),
                                 QStringLiteral("^\\d{4}\\."),   QStringLiteral("xxxxxxxxxx$"),
                                 QStringLiteral("CRC"),          QStringLiteral("retry")};

// A window on its own project file with ten rules, connected as a project would, shown at a usual size.
std::unique_ptr<ChildWindowTraceViewer> window(const QTemporaryDir& dir)
{
    const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
    {
        Settings settings(strFile);
        settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("TraceViewer1"));
        for (int i = 0; i < g_lPatterns.size(); ++i) {
            const QString strN = QString::number(i + 1);
            settings.setValue(QStringLiteral("TraceViewer1/Expression") + strN, g_lPatterns.at(i));
            settings.setValue(QStringLiteral("TraceViewer1/Font") + strN, QFont(QStringLiteral("Courier New"), 9));
            settings.setValue(QStringLiteral("TraceViewer1/FGColor") + strN, QBrush(Qt::red));
            settings.setValue(QStringLiteral("TraceViewer1/BGColor") + strN, QBrush(Qt::yellow));
        }
    }
    auto pWindow = std::make_unique<ChildWindowTraceViewer>(nullptr, nullptr, QStringLiteral("TraceViewer1"));
    pWindow->m_strSettingsFile = strFile;
    pWindow->m_strConfigItemKey = QStringLiteral("ConfigItem1");
    pWindow->readSettings();
    pWindow->connectSignalToDevice();
    pWindow->resize(1000, 600);
    pWindow->m_pPlainTextEdit->setGeometry(0, 0, 1000, 600);
    pWindow->show();
    return pWindow;
}

std::vector<Message> traces(int iCount)
{
    std::vector<Message> lTraces;
    lTraces.reserve(size_t(iCount));
    const QDateTime tNow = QDateTime::currentDateTime();
    for (int i = 0; i < iCount; ++i) {
        QString strText = i % 10 == 0 ? QStringLiteral("ERROR step %1 ").arg(i) : QStringLiteral("value %1 ").arg(i);
        strText += QString(60 - strText.size(), QLatin1Char('x'));
        lTraces.emplace_back(QStringLiteral("Script1"), QString(), tNow, strText, QStringLiteral("trace"));
    }
    return lTraces;
}

void BM_TraceViewerFlood(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        auto pWindow = window(dir);
        state.counters["loadavg_before"] = loadAverage();
        WindowFeeder feeder(pWindow.get(), traces(10000));
        // The same window and flood, first beside what else runs on the machine, then with the other cores busy.
        const PhaseFigures quiet = runPhase(5000, [&feeder]() { return feeder.done(); });
        PhaseFigures loaded;
        {
            CoreLoad load;
            if (!load.running())
                return state.SkipWithError("the load process did not start");
            loaded = runPhase(5000, [&feeder]() { return feeder.done(); });
        }
        feeder.stop();
        QCoreApplication::processEvents();
        state.counters["traces/s"] = quiet.dPerSecond;
        state.counters["traces/s_load"] = loaded.dPerSecond;
        state.counters["longest_turn_ms"] = quiet.turns.dLongestMs;
        state.counters["longest_turn_load_ms"] = loaded.turns.dLongestMs;
        state.counters["longest_turn_cpu_ms"] = quiet.turns.dLongestCpuMs;
        state.counters["longest_turn_cpu_load_ms"] = loaded.turns.dLongestCpuMs;
        state.counters["most_turn_cpu_ms"] = qMax(quiet.turns.dMostCpuMs, loaded.turns.dMostCpuMs);
        state.counters["view_lines"] = pWindow->m_pPlainTextEdit->document()->blockCount();
    }
}
BENCHMARK(BM_TraceViewerFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    if (!TurnWatch::available())
        std::fprintf(stderr, "the event loop is not glib's: turns are not timed\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
