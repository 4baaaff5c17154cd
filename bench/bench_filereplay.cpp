// Replay of a log file of 1,000,000 records in the program's own format. The first benchmark reads the records
// with the parser alone; the second replays the file through a file device in constant-time mode with a pace
// of 0 ms (one record per step of the device's replay loop) and counts the messages where the device object
// would take them, in the main thread.
#include "app/settings.h"
#include "devices/comthread.h"
#include "devices/logfilerecord.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

constexpr qint64 kRecords = 1000000;

QTemporaryDir* g_pDir = nullptr;

QString logFile()
{
    return g_pDir->filePath(QStringLiteral("replay.vof"));
}

// Records like a recorded CAN trace: a hexadecimal frame per message, 1 ms apart, metadata on every tenth.
bool writeLogFile()
{
    QFile file(logFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QDateTime tStart = QDateTime::currentDateTime();
    for (qint64 i = 0; i < kRecords; ++i) {
        const QString strTime = LogFileRecord::timeText(tStart.addMSecs(i));
        const QString strPayload = QStringLiteral("000001%1 08 11223344556677%2")
                                       .arg(i % 256, 2, 16, QLatin1Char('0'))
                                       .arg(i % 256, 2, 16, QLatin1Char('0'));
        file.write(LogFileRecord::format(strTime, QStringLiteral("CanBus"), strPayload,
                                         i % 10 == 0 ? QStringLiteral("rx") : QString()));
    }
    return true;
}

void BM_ParseRecords(benchmark::State& state)
{
    qint64 iRecords = 0;
    for (auto _ : state) {
        QFile file(logFile());
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the log file");
            return;
        }
        LogFileRecord record;
        iRecords = 0;
        while (record.readOwn(file))
            ++iRecords;
    }
    if (iRecords != kRecords)
        state.SkipWithError("not every record was read");
    state.counters["records/s"] =
        benchmark::Counter(double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReplayConstantTime(benchmark::State& state)
{
    const QString strProject = g_pDir->filePath(QStringLiteral("project.vop"));
    {
        Settings settings(strProject);
        settings.beginGroup(QStringLiteral("ComDevice1"));
        settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("File"));
        settings.setValue(QStringLiteral("DeviceName"), QStringLiteral("replay.vof"));
        settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadOnly"));
        settings.setValue(QStringLiteral("IsVorantisFile"), true);
        settings.setValue(QStringLiteral("SendMode"), QStringLiteral("ConstTime"));
        settings.setValue(QStringLiteral("ConstTimeValue"), 0);
    }
    qint64 iReceived = 0;
    for (auto _ : state) {
        ComThread thread(strProject, QStringLiteral("ComDevice1"), DT_FILE, QString());
        iReceived = 0;
        QEventLoop loop;
        QObject::connect(&thread, &ComThread::signalMessageReceived, &loop, [&iReceived, &loop](const Message&) {
            if (++iReceived == kRecords)
                loop.quit();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        if (!thread.open(QStringLiteral("ComDevice1"))) {
            state.SkipWithError("the file device did not open");
            return;
        }
        thread.startRead();
        loop.exec();
        thread.close();
        if (iReceived != kRecords) {
            state.SkipWithError("not every record arrived");
            return;
        }
    }
    state.counters["records/s"] =
        benchmark::Counter(double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayConstantTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    registerMessageMetaType();
    QTemporaryDir dir;
    g_pDir = &dir;
    if (!writeLogFile()) {
        fprintf(stderr, "cannot write %s\n", qPrintable(logFile()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
