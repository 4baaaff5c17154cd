// End to end: a process device runs "seq 1000000"; its output travels through the driver's read loop, the
// device thread and the device object's line framing to a receiver that counts the lines. The same program
// writing to /dev/null is the reference: the cost of the program itself.
//
// Memory: a program that writes far faster than a slow receiver takes, against the same numbered lines from a
// TCP peer into a socket device (a stream link that has always been held up by the kernel): the peak growth of
// the resident size while the receiver works through it, and the largest message it was handed.
#include "app/settings.h"
#include "devices/comobject.h"
#include "devices/comthread.h"

#include "benchsupport.h"
#include "devicetestsupport.h"
#include "linefloodpeer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr qint64 kLines = 1000000;

QString seqProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("seq"));
}

void BM_SeqToDevNull(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(seqProgram(), {QString::number(kLines)});
        process.waitForFinished(-1);
    }
    state.counters["lines/s"] = benchmark::Counter(double(kLines) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SeqToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SeqThroughProcessDevice(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString strProject = dir.filePath(QStringLiteral("project.vop"));
    {
        Settings settings(strProject);
        settings.beginGroup(QStringLiteral("ComDevice1"));
        settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("Process"));
        settings.setValue(QStringLiteral("DeviceName"), seqProgram());
        settings.setValue(QStringLiteral("Parameters"), QString::number(kLines));
        settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
        settings.setValue(QStringLiteral("LineMode"), true);
        settings.setValue(QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n"));
    }
    qint64 iReceived = 0;
    for (auto _ : state) {
        ComObject object(strProject, QStringLiteral("ComDevice1"));
        iReceived = 0;
        QEventLoop loop;
        QObject::connect(&object, &ComObject::signalVMessage, &loop, [&iReceived, &loop](const Message&) {
            if (++iReceived == kLines)
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!object.open(QStringLiteral("ComDevice1"))) {
            state.SkipWithError("the process device did not open");
            return;
        }
        object.startDevice();
        loop.exec();
        if (iReceived != kLines) {
            state.SkipWithError("not every line arrived");
            return;
        }
    }
    state.counters["messages/s"] =
        benchmark::Counter(double(kLines) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SeqThroughProcessDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

constexpr qint64 kFloodLines = 4000000;


// state.range(0): 0 the process device behind "seq", 1 the socket device behind the TCP peer (the reference).
void BM_FloodIntoSlowReceiver(benchmark::State& state)
{
    const bool bProcess = state.range(0) == 0;
    // The digits of 1 .. kFloodLines, each line with its line feed.
    qint64 iExpected = 0;
    for (qint64 iDigits = 1, iFrom = 1; iFrom <= kFloodLines; ++iDigits, iFrom *= 10)
        iExpected += (qMin(iFrom * 10 - 1, kFloodLines) - iFrom + 1) * (iDigits + 1);
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString strProject = dir.filePath(QStringLiteral("project.vop"));
        std::unique_ptr<LineFloodPeer> pPeer;
        QVariantMap keys{{QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}};
        if (bProcess) {
            keys.insert(QStringLiteral("DeviceType"), QStringLiteral("Process"));
            keys.insert(QStringLiteral("DeviceName"), seqProgram());
            keys.insert(QStringLiteral("Parameters"), QString::number(kFloodLines));
        } else {
            pPeer = std::make_unique<LineFloodPeer>(kFloodLines);
            keys.insert(QStringLiteral("DeviceType"), QStringLiteral("Socket"));
            keys.insert(QStringLiteral("Protocol"), QStringLiteral("Tcp"));
            keys.insert(QStringLiteral("Mode"), QStringLiteral("Client"));
            keys.insert(QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1"));
            keys.insert(QStringLiteral("RemotePort"), pPeer->port());
        }
        writeGroup(strProject, QStringLiteral("ComDevice1"), keys);
        ComThread thread(strProject, QStringLiteral("ComDevice1"), bProcess ? DT_PROCESS : DT_SOCKET, QString());
        const double dBefore = residentMB();
        double dPeak = dBefore;
        qint64 iReceived = 0;
        qsizetype iLargest = 0;
        QEventLoop loop;
        QObject::connect(&thread, &ComThread::signalMessageReceived, &loop, [&](const Message& msg) {
            iReceived += msg.m_baPayload.size();
            iLargest = qMax(iLargest, msg.m_baPayload.size());
            // The slow receiver: about 16 MB/s, far below what the program writes.
            QThread::usleep(ulong(msg.m_baPayload.size() / 16));
            dPeak = qMax(dPeak, residentMB());
            if (iReceived >= iExpected)
                loop.quit();
        });
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        if (!thread.open(QStringLiteral("ComDevice1"))) {
            state.SkipWithError("the device did not open");
            return;
        }
        thread.startDevice();
        loop.exec();
        thread.close();
        if (iReceived != iExpected) {
            state.SkipWithError("not every byte arrived");
            return;
        }
        state.counters["peak growth MB"] = dPeak - dBefore;
        state.counters["largest message KiB"] = double(iLargest) / 1024.0;
    }
    state.SetBytesProcessed(iExpected * state.iterations());
}
BENCHMARK(BM_FloodIntoSlowReceiver)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
