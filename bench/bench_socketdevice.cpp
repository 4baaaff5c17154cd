// End to end over TCP loopback: socat sends a file of lines to a socket device that serves as TCP server; the
// stream travels through the driver's read step, the device thread and the device object's line framing to a
// receiver that counts the lines. The reference in the same run: socat sends the same file to a second socat
// that copies it to /dev/null (the cost of the loopback stream itself).
#include "app/settings.h"
#include "devices/comobject.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Each run through the socket device must count exactly this many lines, and setRates multiplies
// it by the iteration count.
constexpr qint64 kLines = 1000000;

// The temporary directory lives as long as the static instance, so the file stays on disk for
// every benchmark; iBytes stays 0 when the file could not be opened.
struct LineFile
{
    QTemporaryDir dir;
    QString strPath;
    qint64 iBytes = 0;
};

// One million lines of 40 bytes each.
const LineFile& lineFile()
{
    static LineFile file;
    // The file is built only on the first call; main calls this before the benchmarks run, so
    // writing it is never timed.
    if (file.strPath.isEmpty()) {
        file.strPath = file.dir.filePath(QStringLiteral("lines.txt"));
        QFile out(file.strPath);
        if (out.open(QIODevice::WriteOnly)) {
            QByteArray baAll;
            baAll.reserve(kLines * 40);
            for (qint64 i = 0; i < kLines; ++i)
                baAll += QByteArray("line ") + QByteArray::number(i).rightJustified(10, '0')
                         + QByteArray(" of the benchmark data\n");
            out.write(baAll);
            file.iBytes = baAll.size();
        }
    }
    return file;
}

QString socat()
{
    return QStandardPaths::findExecutable(QStringLiteral("socat"));
}

quint16 freePort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port; the server closes when it goes out of scope, so the
    // port is only likely to still be free when used; 0 means listen failed.
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// socat sending the file to 127.0.0.1:uPort, retrying until the receiver listens.
void startSender(QProcess& sender, quint16 uPort)
{
    // With retry=500 and interval=0.01, socat keeps trying for about 5 s, so the sender may be
    // started before the receiving side listens.
    sender.start(socat(), {QStringLiteral("-u"), QStringLiteral("FILE:") + lineFile().strPath,
                           QStringLiteral("TCP:127.0.0.1:%1,retry=500,interval=0.01").arg(uPort)});
}

void setRates(benchmark::State& state)
{
    const double dIterations = double(state.iterations());
    // kIsRate divides by the elapsed time, which with UseRealTime is wall-clock time over all
    // iterations.
    state.counters["messages"] = benchmark::Counter(double(kLines) * dIterations, benchmark::Counter::kIsRate);
    state.counters["MB"] = benchmark::Counter(double(lineFile().iBytes) * dIterations / 1e6, benchmark::Counter::kIsRate);
}

void BM_SocatToDevNull(benchmark::State& state)
{
    if (socat().isEmpty()) {
        state.SkipWithError("socat is not installed (apt-get install socat)");
        return;
    }
    for (auto _ : state) {
        const quint16 uPort = freePort();
        QProcess receiver;
        // The reference receiver listens on the same loopback address and discards the stream, so
        // only the loopback transfer is measured.
        receiver.start(socat(), {QStringLiteral("-u"),
                                 QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(uPort),
                                 QStringLiteral("OPEN:/dev/null,wronly")});
        receiver.waitForStarted(-1);
        QProcess sender;
        startSender(sender, uPort);
        // The receiver ends when the sender closes the connection; both waits have no time limit.
        receiver.waitForFinished(-1);
        sender.waitForFinished(-1);
    }
    setRates(state);
}
BENCHMARK(BM_SocatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_LinesThroughSocketDevice(benchmark::State& state)
{
    if (socat().isEmpty()) {
        state.SkipWithError("socat is not installed (apt-get install socat)");
        return;
    }
    QTemporaryDir dir;
    const QString strProject = dir.filePath(QStringLiteral("project.vop"));
    qint64 iReceived = 0;
    for (auto _ : state) {
        const quint16 uPort = freePort();
        {
            Settings settings(strProject);
            settings.beginGroup(QStringLiteral("ComDevice1"));
            settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("Socket"));
            settings.setValue(QStringLiteral("Protocol"), QStringLiteral("Tcp"));
            settings.setValue(QStringLiteral("Mode"), QStringLiteral("Server"));
            settings.setValue(QStringLiteral("LocalAddress"), QStringLiteral("127.0.0.1"));
            // The port changes each iteration, so the device group is rewritten every time.
            settings.setValue(QStringLiteral("LocalPort"), uPort);
            settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
            settings.setValue(QStringLiteral("LineMode"), true);
            settings.setValue(QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n"));
        }
        ComObject object(strProject, QStringLiteral("ComDevice1"));
        iReceived = 0;
        QEventLoop loop;
        // Each framed line arrives as one message; the loop quits once exactly kLines have been
        // counted.
        QObject::connect(&object, &ComObject::signalVMessage, &loop, [&iReceived, &loop](const Message&) {
            if (++iReceived == kLines)
                loop.quit();
        });
        // This timeout ends the loop after 120 s if lines go missing, so the check below can
        // report it.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (!object.open(QStringLiteral("ComDevice1"))) {
            state.SkipWithError("the socket device did not open");
            return;
        }
        // The device is started before the sender, and the sender's retries cover any delay until
        // it listens.
        object.startDevice();
        QProcess sender;
        startSender(sender, uPort);
        loop.exec();
        sender.waitForFinished(-1);
        if (iReceived != kLines) {
            state.SkipWithError("not every line arrived");
            return;
        }
    }
    setRates(state);
}
BENCHMARK(BM_LinesThroughSocketDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    // Generating the file here keeps its cost out of every timed iteration.
    lineFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
