// What a log viewer takes: messages of 80 characters through the window (line building, batches for the view
// every 333 ms, and the log file written and flushed per message), in messages per second; the longest time
// one refresh blocks the event loop; and the memory held after ten million messages while the view is paused.
// Then multi-megabyte lines (base64 text, as `base64 -w0` writes it) in 64 KiB chunks through a line-framing
// collector into the window, with and without the log file, with line ends after 2.6 MB or just within 16 MiB, or
// none at all, with the machine's other cores idle or kept busy by a second process: the longest single step (a
// chunk framed and taken, or a refresh) and the resident memory at the end.
#include "app/message.h"
#include "app/messagecollector.h"
#include "app/settings.h"
#include "viewers/childwindowlogviewer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "benchsupport.h"
#include "coreload.h"

namespace {

constexpr int kMessages = 1000000;

Message message(int i)
{
    QString strPayload = QStringLiteral("value %1 ").arg(i);
    strPayload += QString(80 - strPayload.size(), QLatin1Char('x'));
    return Message(QStringLiteral("Process1"), QString(), QDateTime::currentDateTime(), strPayload, QString());
}


// A window on its own project file, read and connected as a project would.
std::unique_ptr<ChildWindowLogViewer> window(const QTemporaryDir& dir, bool bLogFile)
{
    const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
    Settings settings(strFile);
    settings.setValue(QStringLiteral("LogViewer1/WriteSynchronousToFile"), bLogFile);
    settings.setValue(QStringLiteral("LogViewer1/FileName"), QStringLiteral("bench.log"));
    settings.setValue(QStringLiteral("LogViewer1/ShowGraph"), true);
    settings.sync();
    auto pWindow = std::make_unique<ChildWindowLogViewer>(nullptr, nullptr, QStringLiteral("LogViewer1"));
    pWindow->m_strSettingsFile = strFile;
    pWindow->m_dirProjectPath = QDir(dir.path());
    pWindow->readSettings();
    pWindow->connectSignalToDevice();
    return pWindow;
}

void BM_LogViewerTakes(benchmark::State& state)
{
    const bool bLogFile = state.range(0) != 0;
    qint64 iLongestRefreshNs = 0;
    qint64 iRefreshes = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        auto pWindow = window(dir, bLogFile);
        QElapsedTimer since;
        since.start();
        for (int i = 0; i < kMessages; ++i) {
            pWindow->processMessage(message(i));
            // The refresh timer's turn, as the event loop would give it.
            if (since.elapsed() >= 333) {
                QElapsedTimer refresh;
                refresh.start();
                pWindow->slotActualize();
                iLongestRefreshNs = qMax(iLongestRefreshNs, refresh.nsecsElapsed());
                ++iRefreshes;
                since.restart();
            }
        }
        QElapsedTimer refresh;
        refresh.start();
        pWindow->slotActualize();
        iLongestRefreshNs = qMax(iLongestRefreshNs, refresh.nsecsElapsed());
        ++iRefreshes;
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["msg/s"] = benchmark::Counter(double(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
    state.counters["longest_refresh_ms"] = double(iLongestRefreshNs) / 1e6;
    state.counters["refreshes"] = double(iRefreshes);
}
BENCHMARK(BM_LogViewerTakes)->Arg(0)->Arg(1)->ArgName("logfile")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One refresh that brings the most lines a refresh takes into a view that already holds as many.
void BM_LogViewerFullRefresh(benchmark::State& state)
{
    QTemporaryDir dir;
    auto pWindow = window(dir, false);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 0; n < pWindow->m_iMaxWidgetSize; ++n)
            pWindow->processMessage(message(i++));
        state.ResumeTiming();
        pWindow->slotActualize();
    }
}
BENCHMARK(BM_LogViewerFullRefresh)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same refresh with highlighting rules: words, a number pattern and an anchored prefix, against none.
void BM_LogViewerFullRefreshRules(benchmark::State& state)
{
    const int iRules = int(state.range(0));
    QTemporaryDir dir;
    auto pWindow = window(dir, false);
    const QStringList lPatterns = {QStringLiteral("ERROR"),       QStringLiteral("WARN(ING)?"),
                                   QStringLiteral("timeout"),     QStringLiteral("value"),
                                   QStringLiteral("Process[0-9]"), QStringLiteral("\\b[0-9]+\\b"),
                                   QStringLiteral("^\\d{4}\\."), QStringLiteral("xxxxxxxxxx$"),
                                   QStringLiteral("CRC"),         QStringLiteral("retry")};
    {
        Settings settings(pWindow->m_strSettingsFile);
        settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("LogViewer1"));
        for (int i = 0; i < iRules; ++i) {
            const QString strN = QString::number(i + 1);
            settings.setValue(QStringLiteral("LogViewer1/Expression") + strN, lPatterns.at(i % lPatterns.size()));
            settings.setValue(QStringLiteral("LogViewer1/Font") + strN, QFont(QStringLiteral("Courier New"), 9));
            settings.setValue(QStringLiteral("LogViewer1/FGColor") + strN, QBrush(Qt::red));
            settings.setValue(QStringLiteral("LogViewer1/BGColor") + strN, QBrush(Qt::yellow));
        }
    }
    pWindow->m_strConfigItemKey = QStringLiteral("ConfigItem1");
    pWindow->connectSignalToDevice();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 0; n < pWindow->m_iMaxWidgetSize; ++n) {
            Message msg = message(i++);
            if (n % 10 == 0)
                msg.m_strPayload.prepend(QStringLiteral("ERROR "));
            pWindow->processMessage(msg);
        }
        state.ResumeTiming();
        pWindow->slotActualize();
    }
    state.counters["rules"] = iRules;
}
BENCHMARK(BM_LogViewerFullRefreshRules)->Arg(0)->Arg(10)->ArgName("rules")->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Base64 text (as `base64 -w0` writes it) in 64 KiB chunks, with a line end after every iLineBytes bytes, or none.
void BM_LogViewerLongLines(benchmark::State& state)
{
    const bool bLogFile = state.range(0) != 0;
    const qint64 iLineBytes = state.range(1);
    const bool bLoad = state.range(2) != 0;
    constexpr qsizetype kChunk = 64 * 1024;
    constexpr qint64 kBytes = qint64(96) * 1024 * 1024;
    QByteArray baRandom(3 * kChunk / 4, Qt::Uninitialized);
    quint32 uSeed = 4711;
    for (char& c : baRandom) {
        uSeed = uSeed * 1103515245u + 12345u;
        c = char(uSeed >> 24);
    }
    const QByteArray baText = baRandom.toBase64();
    qint64 iLongestNs = 0;
    qint64 iLines = 0;
    for (auto _ : state) {
        std::unique_ptr<CoreLoad> pLoad(bLoad ? new CoreLoad : nullptr);
        QTemporaryDir dir;
        auto pWindow = window(dir, bLogFile);
        MessageCollector collector;
        collector.m_bLineMode = true;
        collector.m_strLineDelimiterReceive = QStringLiteral("\\n");
        QObject::connect(&collector, &MessageCollector::signalMessage, [&](const Message& mMsg) {
            ++iLines;
            pWindow->processMessage(mMsg);
        });
        QElapsedTimer since;
        since.start();
        auto timed = [&](auto fnStep) {
            QElapsedTimer step;
            step.start();
            fnStep();
            iLongestNs = qMax(iLongestNs, step.nsecsElapsed());
        };
        qint64 iInLine = 0;
        for (qint64 iSent = 0; iSent < kBytes;) {
            QByteArray baChunk = baText;
            // The line end goes where the line is full, inside the chunk.
            if (iLineBytes > 0 && iInLine + baChunk.size() > iLineBytes) {
                baChunk[iLineBytes - iInLine] = '\n';
                iInLine = baChunk.size() - (iLineBytes - iInLine) - 1;
            } else {
                iInLine += baChunk.size();
            }
            iSent += baChunk.size();
            Message mMsg;
            mMsg.m_baPayload = baChunk;
            timed([&]() { collector.collect(QStringLiteral("Process1"), mMsg, QString()); });
            // The refresh and the insertion's turns, as the event loop would give them.
            if (since.elapsed() >= 333) {
                timed([&]() { pWindow->slotActualize(); });
                since.restart();
            }
            timed([&]() { QCoreApplication::processEvents(); });
        }
        state.counters["rss_MB"] = residentMB();
        state.counters["load"] = loadAverage();
    }
    state.counters["longest_step_ms"] = double(iLongestNs) / 1e6;
    state.counters["lines"] = double(iLines);
}
BENCHMARK(BM_LogViewerLongLines)
    ->ArgsProduct({{0, 1}, {0, 2600000, 16 * 1024 * 1024 - 1}, {0, 1}})
    ->ArgNames({"logfile", "line_bytes", "load"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LogViewerMemoryPaused(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        auto pWindow = window(dir, false);
        pWindow->slotPause();
        const double dBefore = residentMB();
        for (int i = 0; i < 10 * kMessages; ++i)
            pWindow->processMessage(message(i));
        state.counters["rss_growth_MB"] = residentMB() - dBefore;
        state.counters["rss_MB"] = residentMB();
        state.counters["pending_lines"] = double(pWindow->m_lPendingLines.size());
    }
}
BENCHMARK(BM_LogViewerMemoryPaused)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    runCoreLoadIfAsked(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
