// End to end: a process device runs "seq 1000000"; its output travels through the driver's read loop, the
// device thread and the device object's line framing to a receiver that counts the lines. The same program
// writing to /dev/null is the reference: the cost of the program itself.
#include "app/settings.h"
#include "devices/comobject.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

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
