// A busy link into a log file, as a user sets it up: a TCP peer on loopback streams N short numbered lines into a
// socket device (client, line framing) wired to a log viewer whose log file is on; counted until the log file
// holds N lines. With the window (offscreen platform) and in daemon mode (each message also written as an
// information line to standard output, here a file). While the stream runs: the longest turn of the GUI event
// loop (wall clock, and the GUI thread's processor time in that turn), the most processor time of any turn, the
// longest gap between the shots of a 1 ms timer, and the resident memory at the end. References in the same run: socat copying the same data
// TCP -> file, and, for the log file path alone, a plain loop doing one write per line of the same length. And a
// Disconnect in the middle of such a stream: its time and the longest turn of the event loop meanwhile.
#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/messagehandler.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "devices/devicetype.h"
#include "viewers/childwindowlogviewer.h"

#include "benchsupport.h"
#include "linefloodpeer.h"
#include "turnwatch.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr qint64 kLines = 2000000;

qint64 threadCpuNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
const QString g_strTitle = QStringLiteral("Link");


// The bytes the log file holds once every line 1..iLines is in it: "yyyy.MM.dd hh:mm:ss.zzz:  Link:  N".
qint64 expectedLogBytes(qint64 iLines)
{
    qint64 iBytes = 0;
    for (qint64 i = 1; i <= iLines; ++i)
        iBytes += 23 + 3 + g_strTitle.size() + 3 + QByteArray::number(i).size() + 1;
    return iBytes;
}

void writeProject(const QString& strFile, quint16 uPort)
{
    Settings settings(strFile);
    settings.setValue(QStringLiteral("Project/ProjectName"), QStringLiteral("bench"));
    settings.beginGroup(QStringLiteral("ConfigItem1"));
    settings.setValue(QStringLiteral("Title"), g_strTitle);
    settings.setValue(QStringLiteral("ItemType"), QStringLiteral("ComObject"));
    settings.setValue(QStringLiteral("ItemName"), QStringLiteral("ComDevice1"));
    settings.setValue(QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem2")}));
    settings.endGroup();
    settings.beginGroup(QStringLiteral("ConfigItem2"));
    settings.setValue(QStringLiteral("Title"), QStringLiteral("Log"));
    settings.setValue(QStringLiteral("ItemType"), QStringLiteral("LogViewerObject"));
    settings.setValue(QStringLiteral("ItemName"), QStringLiteral("LogViewer1"));
    settings.endGroup();
    settings.beginGroup(QStringLiteral("ComDevice1"));
    settings.setValue(QStringLiteral("Title"), g_strTitle);
    settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("Socket"));
    settings.setValue(QStringLiteral("DeviceName"), QString());
    settings.setValue(QStringLiteral("Protocol"), QStringLiteral("Tcp"));
    settings.setValue(QStringLiteral("Mode"), QStringLiteral("Client"));
    settings.setValue(QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("RemotePort"), uPort);
    settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
    settings.setValue(QStringLiteral("LineMode"), true);
    settings.setValue(QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n"));
    settings.endGroup();
    settings.beginGroup(QStringLiteral("LogViewer1"));
    settings.setValue(QStringLiteral("WriteSynchronousToFile"), true);
    settings.setValue(QStringLiteral("FileName"), QStringLiteral("link.log"));
    settings.endGroup();
}

// Standard output goes to a file while a daemon run writes its information lines, so that the figures stay
// readable.
class StdoutToFile
{
public:
    explicit StdoutToFile(const QString& strFile)
    {
        std::fflush(stdout);
        m_iSaved = ::dup(STDOUT_FILENO);
        const int iFd = ::open(QFile::encodeName(strFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(iFd, STDOUT_FILENO);
        ::close(iFd);
    }
    ~StdoutToFile()
    {
        std::fflush(stdout);
        ::dup2(m_iSaved, STDOUT_FILENO);
        ::close(m_iSaved);
    }

private:
    int m_iSaved = -1;
};

struct RunFigures
{
    double dSeconds = 0;
    double dGuiCpuSeconds = 0;
    double dLongestBlockMs = 0;
    double dLongestBlockCpuMs = 0;
    TurnWatch::Figures turns;
    double dResidentMB = 0;
    bool bComplete = false;
};

RunFigures runLinkToLogFile(qint64 iLines, bool bDaemon)
{
    RunFigures figures;
    QTemporaryDir dir;
    const QString strProject = dir.filePath(QStringLiteral("bench.vop"));
    const QString strLog = dir.filePath(QStringLiteral("link.log"));
    const qint64 iExpected = expectedLogBytes(iLines);
    LineFloodPeer peer(iLines);
    writeProject(strProject, peer.port());

    g_bDaemon = bDaemon;
    std::unique_ptr<StdoutToFile> pStdout;
    if (bDaemon) {
        pStdout = std::make_unique<StdoutToFile>(dir.filePath(QStringLiteral("stdout.txt")));
        qInstallMessageHandler(messageHandler);
    }
    Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
    ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::Discard; };
    auto pMainWindow = std::make_unique<MainWindow>(QStringList());
    Project* pProject = pMainWindow->m_pProjectExplorer->openProject(strProject);
    if (!pProject)
        return figures;

    QEventLoop loop;
    QElapsedTimer clock;
    qint64 iLastTick = 0;
    qint64 iLongestGapNs = 0;
    qint64 iLastTickCpu = 0;
    qint64 iLongestGapCpuNs = 0;
    // A 1 ms timer of the GUI event loop: the largest gap between its shots is the longest a timer waited (the
    // loop gives timers a turn only now and then while other work is ready, so this spans several turns).
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&]() {
        const qint64 iNow = clock.nsecsElapsed();
        iLongestGapNs = qMax(iLongestGapNs, iNow - iLastTick);
        iLastTick = iNow;
        // The same gap in the GUI thread's processor time: what the program itself kept the loop busy with,
        // without the time a loaded machine gave to other processes.
        const qint64 iNowCpu = threadCpuNs();
        iLongestGapCpuNs = qMax(iLongestGapCpuNs, iNowCpu - iLastTickCpu);
        iLastTickCpu = iNowCpu;
        if (QFileInfo(strLog).size() >= iExpected)
            loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    // The GUI thread's own processor time: the figure that a busy machine (which takes the processor from the
    // program now and then) leaves as it is.
    timespec cpuStart{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    clock.start();
    pMainWindow->m_pProjectExplorer->connectProject(pProject);
    iLastTick = clock.nsecsElapsed();
    iLastTickCpu = threadCpuNs();
    tick.start(1);
    TurnWatch turns;
    loop.exec();
    figures.turns = turns.figures();
    figures.dSeconds = double(clock.nsecsElapsed()) / 1e9;
    timespec cpuEnd{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    figures.dGuiCpuSeconds = double(cpuEnd.tv_sec - cpuStart.tv_sec) + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9;
    figures.dLongestBlockMs = double(iLongestGapNs) / 1e6;
    figures.dLongestBlockCpuMs = double(iLongestGapCpuNs) / 1e6;
    figures.dResidentMB = residentMB();
    figures.bComplete = QFileInfo(strLog).size() == iExpected;
    pMainWindow->m_pProjectExplorer->disconnectProject(pProject);
    pMainWindow->m_pProjectExplorer->closeProjects();
    pMainWindow.reset();
    if (bDaemon)
        qInstallMessageHandler(silenceQtMessages);
    pStdout.reset();
    g_bDaemon = false;
    return figures;
}

void BM_LinkToLogFile(benchmark::State& state)
{
    const bool bDaemon = state.range(0) != 0;
    const qint64 iLines = state.range(1);
    RunFigures figures;
    for (auto _ : state) {
        figures = runLinkToLogFile(iLines, bDaemon);
        state.SetIterationTime(figures.dSeconds);
        if (!figures.bComplete) {
            state.SkipWithError("the log file did not receive every line");
            return;
        }
    }
    state.counters["lines/s"] = double(iLines) / figures.dSeconds;
    state.counters["lines/gui_cpu_s"] = double(iLines) / figures.dGuiCpuSeconds;
    state.counters["longest_timer_gap_ms"] = figures.dLongestBlockMs;
    state.counters["longest_timer_gap_cpu_ms"] = figures.dLongestBlockCpuMs;
    state.counters["longest_turn_ms"] = figures.turns.dLongestMs;
    state.counters["longest_turn_cpu_ms"] = figures.turns.dLongestCpuMs;
    state.counters["most_turn_cpu_ms"] = figures.turns.dMostCpuMs;
    state.counters["most_turn_cpu_at_s"] = figures.turns.dMostCpuAtS;
    state.counters["rss_MB"] = figures.dResidentMB;
}
BENCHMARK(BM_LinkToLogFile)
    ->Args({0, kLines})
    ->Args({1, kLines})
    ->ArgNames({"daemon", "lines"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Memory after ten million lines: bounded by the hand-over between the threads and the view's line limit.
BENCHMARK(BM_LinkToLogFile)
    ->Args({0, 5 * kLines})
    ->ArgNames({"daemon", "lines"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A Disconnect in the middle of the flood (the window on, its log file on): how long it takes, and the longest
// turn of the GUI event loop meanwhile. The device hands on what it has taken in (a few hundred KiB) before the
// disconnect returns, in turns of the event loop, so the longest turn stays near the turn budget however much
// the stop hands on; the disconnect's own steps (closing the device, its thread) come on top.
void BM_DisconnectMidFlood(benchmark::State& state)
{
    const qint64 iLinesBefore = state.range(0);
    double dDisconnectMs = 0;
    TurnWatch::Figures turns;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString strProject = dir.filePath(QStringLiteral("bench.vop"));
        const QString strLog = dir.filePath(QStringLiteral("link.log"));
        // More than the run can take: the link is still open at the disconnect.
        LineFloodPeer peer(1000 * iLinesBefore);
        writeProject(strProject, peer.port());
        Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) {
            return QMessageBox::Discard;
        };
        auto pMainWindow = std::make_unique<MainWindow>(QStringList());
        Project* pProject = pMainWindow->m_pProjectExplorer->openProject(strProject);
        if (!pProject) {
            state.SkipWithError("the project did not open");
            return;
        }
        pMainWindow->m_pProjectExplorer->connectProject(pProject);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
            if (QFileInfo(strLog).size() >= expectedLogBytes(iLinesBefore))
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        if (QFileInfo(strLog).size() < expectedLogBytes(iLinesBefore)) {
            state.SkipWithError("the flood did not reach the log file");
            return;
        }
        TurnWatch watch;
        QElapsedTimer clock;
        clock.start();
        pMainWindow->m_pProjectExplorer->disconnectProject(pProject);
        dDisconnectMs = double(clock.nsecsElapsed()) / 1e6;
        turns = watch.figures();
        state.SetIterationTime(dDisconnectMs / 1e3);
        pMainWindow->m_pProjectExplorer->closeProjects();
        pMainWindow.reset();
    }
    state.counters["disconnect_ms"] = dDisconnectMs;
    state.counters["turns"] = double(turns.iTurns);
    state.counters["longest_turn_ms"] = turns.dLongestMs;
    state.counters["longest_turn_cpu_ms"] = turns.dLongestCpuMs;
}
BENCHMARK(BM_DisconnectMidFlood)
    ->Arg(200000)
    ->ArgName("lines_before")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

QString socat()
{
    return QStandardPaths::findExecutable(QStringLiteral("socat"));
}

// The reference: socat copies the same stream from the same kind of peer into a file.
void BM_SocatTcpToFile(benchmark::State& state)
{
    if (socat().isEmpty()) {
        state.SkipWithError("socat is not installed (apt-get install socat)");
        return;
    }
    const qint64 iLines = state.range(0);
    const qint64 iBytes = numberedLines(1, iLines).size();
    double dSeconds = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString strOut = dir.filePath(QStringLiteral("socat.txt"));
        LineFloodPeer peer(iLines);
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(socat(), {QStringLiteral("-u"), QStringLiteral("TCP:127.0.0.1:%1").arg(peer.port()),
                                QStringLiteral("CREATE:") + strOut});
        process.waitForFinished(-1);
        dSeconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(dSeconds);
        if (QFileInfo(strOut).size() != iBytes) {
            state.SkipWithError("socat did not copy every line");
            return;
        }
    }
    state.counters["lines/s"] = double(iLines) / dSeconds;
}
BENCHMARK(BM_SocatTcpToFile)->Arg(kLines)->ArgName("lines")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The log file path alone (the window taking messages with its log file on) against its floor, a plain loop
// doing one write per line of the same length into a file of the same directory. With the daemon argument the
// window also logs each message as an information line to standard output (a file here), and the floor does the
// same two writes per line: the log file's line and the standard-output line with its time.
void BM_LogFilePathAgainstWriteLoop(benchmark::State& state)
{
    const int iMessages = int(state.range(0));
    const bool bDaemon = state.range(1) != 0;
    double dWindowRate = 0;
    double dFloorRate = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
        {
            Settings settings(strFile);
            settings.setValue(QStringLiteral("LogViewer1/WriteSynchronousToFile"), true);
            settings.setValue(QStringLiteral("LogViewer1/FileName"), QStringLiteral("window.log"));
        }
        ChildWindowLogViewer window(nullptr, nullptr, QStringLiteral("LogViewer1"));
        window.m_strSettingsFile = strFile;
        window.m_dirProjectPath = QDir(dir.path());
        window.readSettings();
        window.connectSignalToDevice();
        const QDateTime tNow = QDateTime::currentDateTime();
        QList<Message> lMessages;
        lMessages.reserve(iMessages);
        for (int i = 0; i < iMessages; ++i)
            lMessages.append(Message(g_strTitle, QString(), tNow, QString::number(i + 1), QString()));
        std::unique_ptr<StdoutToFile> pStdout;
        if (bDaemon) {
            pStdout = std::make_unique<StdoutToFile>(dir.filePath(QStringLiteral("stdout.txt")));
            qInstallMessageHandler(messageHandler);
            g_bDaemon = true;
        }
        QElapsedTimer clock;
        clock.start();
        for (const Message& msg : std::as_const(lMessages))
            window.processMessage(msg);
        dWindowRate = double(iMessages) * 1e9 / double(clock.nsecsElapsed());
        if (bDaemon) {
            g_bDaemon = false;
            qInstallMessageHandler(silenceQtMessages);
        }

        // The same lines, formatted beforehand, one write each (two in daemon mode).
        QList<QByteArray> lLines;
        QList<QByteArray> lStdoutLines;
        lLines.reserve(iMessages);
        for (int i = 0; i < iMessages; ++i) {
            lLines.append(QByteArray("2026.01.01 00:00:00.000:  Link:  ") + QByteArray::number(i + 1) + '\n');
            if (bDaemon)
                lStdoutLines.append(QByteArray("2026.01.01 00:00:00.000 Link:  ") + QByteArray::number(i + 1) + '\n');
        }
        const int iFd = ::open(QFile::encodeName(dir.filePath(QStringLiteral("floor.log"))).constData(),
                               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int iOutFd = bDaemon ? ::open(QFile::encodeName(dir.filePath(QStringLiteral("floor.out"))).constData(),
                                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                                   : -1;
        clock.restart();
        for (qsizetype i = 0; i < lLines.size(); ++i) {
            const QByteArray& baLine = lLines.at(i);
            if (::write(iFd, baLine.constData(), size_t(baLine.size())) != baLine.size())
                break;
            if (bDaemon) {
                const QByteArray& baOut = lStdoutLines.at(i);
                if (::write(iOutFd, baOut.constData(), size_t(baOut.size())) != baOut.size())
                    break;
            }
        }
        dFloorRate = double(iMessages) * 1e9 / double(clock.nsecsElapsed());
        ::close(iFd);
        if (iOutFd >= 0)
            ::close(iOutFd);
    }
    state.counters["logfile_lines/s"] = dWindowRate;
    state.counters["write_loop_lines/s"] = dFloorRate;
    state.counters["share_of_floor_%"] = 100.0 * dWindowRate / dFloorRate;
}
BENCHMARK(BM_LogFilePathAgainstWriteLoop)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->ArgNames({"lines", "daemon"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(silenceQtMessages);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    registerMessageMetaType();
    registerDeviceTypeMetaType();
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    g_strProgramPath = QCoreApplication::applicationDirPath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
