#pragma once

// A second process that keeps the other cores busy, so that a benchmark can time the GUI thread under load beside
// the same run without it. The process is the benchmark program itself, started with kCoreLoadArgument: its main
// calls runCoreLoadIfAsked first, which spins one thread per core but one until the process is killed (or its
// parent goes).

#include "turnwatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtGlobal>

#include <sys/prctl.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

inline constexpr char kCoreLoadArgument[] = "--keep-cores-busy";

// In the load process (argv[1] is kCoreLoadArgument, argv[2] the thread count): spins and never returns.
inline void runCoreLoadIfAsked(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], kCoreLoadArgument) != 0)
        return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int iThreads = qMax(1, std::atoi(argv[2]));
    std::vector<std::thread> lThreads;
    static std::atomic<quint64> s_uSpins{0};
    for (int i = 0; i < iThreads; ++i) {
        lThreads.emplace_back([]() {
            for (;;)
                s_uSpins.fetch_add(1, std::memory_order_relaxed);
        });
    }
    for (std::thread& thread : lThreads)
        thread.join();
}

// The load for as long as the object lives.
class CoreLoad
{
public:
    CoreLoad()
    {
        const int iThreads = qMax(1, QThread::idealThreadCount() - 1);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kCoreLoadArgument), QString::number(iThreads)});
        m_process.waitForStarted(10000);
    }
    ~CoreLoad()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    CoreLoad(const CoreLoad&) = delete;
    CoreLoad& operator=(const CoreLoad&) = delete;

    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// The load average of the last minute, as the machine reports it: what else was running.
inline double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

// What one phase of a run gave: the event loop's turns, and how many things (messages, traces) a second went
// through, counted by the caller.
struct PhaseFigures
{
    TurnWatch::Figures turns;
    double dPerSecond = 0;
};

// Runs the event loop for iMs, timing its turns; fnCount tells how many things have gone through so far.
template <class Count>
PhaseFigures runPhase(qint64 iMs, Count fnCount)
{
    PhaseFigures figures;
    const qint64 iBefore = fnCount();
    QElapsedTimer run;
    run.start();
    TurnWatch turns;
    while (run.elapsed() < iMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    figures.turns = turns.figures();
    figures.dPerSecond = double(fnCount() - iBefore) * 1000.0 / double(run.elapsed());
    return figures;
}
