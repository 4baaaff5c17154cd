// Capture of a UDP flood on lo (needs root or CAP_NET_RAW; build as release). A sender thread floods
// 127.0.0.1:P with 100-byte datagrams for 3 s; in the same run the flood is captured by tcpdump (the reference,
// its "packets captured"), by the capture driver's read loop in a device thread of its own, and by a device
// object whose device thread runs the driver and whose binary framing turns each frame into hex text.
// Reported: packets/s of each and the ratios to tcpdump (target for the driver: at least 0.9).
#include "app/settings.h"
#include "devices/comdevicerawsocket.h"
#include "devices/comobject.h"
#include "devices/pcap.h"
#include "devices/pcaplibrary.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kFloodSeconds = 3;
// Upper bound on datagrams, so the flood can also end before the time limit.
constexpr qint64 kMaxDatagrams = 30000000;
constexpr int kDatagramSize = 100;
const QString kKey = QStringLiteral("ComDevice1");

// Sends 100-byte datagrams to 127.0.0.1:uPort for kFloodSeconds or kMaxDatagrams, whichever ends first.
qint64 flood(quint16 uPort)
{
    const int iSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    // A failed socket returns 0 sent; the benchmark's wait loop then runs until its limit of
    // kFloodSeconds + 5 s.
    if (iSocket < 0)
        return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char buffer[kDatagramSize] = {};
    qint64 iSent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kFloodSeconds);
    // The clock and the cap are checked only once per 64 sends to keep them out of the hot path,
    // so the count can pass kMaxDatagrams by up to 63.
    while (iSent < kMaxDatagrams && std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 64; ++i) {
            // Only sends that return a positive byte count are counted; failed ones are skipped.
            if (::sendto(iSocket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) > 0)
                ++iSent;
        }
    }
    ::close(iSocket);
    return iSent;
}

// The driver alone in a thread of its own; its frames are counted in that thread.
class DriverThread : public QThread
{
public:
    DriverThread(const QString& strProject)
        : m_strProject(strProject)
    {
    }
    // Written from the driver thread with relaxed ordering and read only after wait() has joined
    // the thread.
    std::atomic<qint64> m_iFrames{0};
    std::atomic<bool> m_bOpen{false};
    QString m_strError;

protected:
    void run() override
    {
        // Created inside run(), so the driver lives and emits in this thread.
        ComDeviceRawSocket driver(nullptr, m_strProject, kKey);
        // A direct connection counts each frame in the emitting thread, with no queued event per
        // frame.
        QObject::connect(&driver, &ComDevice::signalMessageReceived, &driver,
                         [this](const Message&) { m_iFrames.fetch_add(1, std::memory_order_relaxed); },
                         Qt::DirectConnection);
        driver.slotOpen(kKey);
        m_strError = driver.getErrorString();
        m_bOpen = driver.m_bIsOpen.load();
        // If the open fails, the thread ends without an event loop, and m_strError keeps the
        // reason.
        if (!m_bOpen)
            return;
        driver.slotStartDevice();
        // Runs until quit() is called from the benchmark; only then is the driver closed.
        exec();
        driver.slotClose();
    }

private:
    QString m_strProject;
};

void writeProject(const QString& strProject, quint16 uPort)
{
    Settings settings(strProject);
    settings.beginGroup(kKey);
    settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("RawSocket"));
    settings.setValue(QStringLiteral("DeviceName"), QStringLiteral("lo"));
    // The filter limits capture to the sink's port, so only the flood is counted.
    settings.setValue(QStringLiteral("FilterExpression"), QStringLiteral("udp port %1").arg(uPort));
    settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadOnly"));
    settings.setValue(QStringLiteral("BinaryMode"), true);
}

void processEventsFor(int iMs)
{
    QElapsedTimer timer;
    timer.start();
    // Each processEvents call waits at most 10 ms, so the loop can overrun iMs by about that much.
    while (timer.elapsed() < iMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void BM_CaptureUdpFlood(benchmark::State& state)
{
    setLibPcapFileName(QStringLiteral("pcap"));
    loadOptionalLibraries();
    Pcap probe(QStringLiteral("lo"));
    // A probe open on lo checks capture permission before any project or process is set up.
    if (!probe.open(QStringLiteral("lo"), QString(), 1)) {
        state.SkipWithError(qPrintable(QStringLiteral("packet capture needs root or CAP_NET_RAW: ") + probe.m_strError));
        return;
    }
    probe.close();
    const QString strTcpdump = QStandardPaths::findExecutable(QStringLiteral("tcpdump"), {QStringLiteral("/usr/sbin"),
                                                                                           QStringLiteral("/usr/bin")});
    if (strTcpdump.isEmpty()) {
        state.SkipWithError("tcpdump is not installed (apt-get install tcpdump)");
        return;
    }

    double dSent = 0, dTcpdump = 0, dDriver = 0, dObject = 0, dSeconds = 0;
    for (auto _ : state) {
        QUdpSocket sink;  // holds the port, so nothing else sends to it; its queue simply overflows
        // Port 0 lets the system pick a free port, which the filters, tcpdump and the flood then
        // share.
        sink.bind(QHostAddress::LocalHost, 0);
        const quint16 uPort = sink.localPort();
        QTemporaryDir dir;
        const QString strProject = dir.filePath(QStringLiteral("project.vop"));
        writeProject(strProject, uPort);

        QProcess tcpdump;
        tcpdump.setProcessChannelMode(QProcess::SeparateChannels);
        // Writing to /dev/null stores nothing, but tcpdump still prints its "packets captured"
        // count on stderr when it exits.
        tcpdump.start(strTcpdump, {QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-n"), QStringLiteral("-w"),
                                   QStringLiteral("/dev/null"), QStringLiteral("udp port %1").arg(uPort)});
        QByteArray baTcpdumpErr;
        // Waits until tcpdump reports "listening on", meaning capture has begun, or until 5 s pass
        // without output.
        while (!baTcpdumpErr.contains("listening on") && tcpdump.waitForReadyRead(5000))
            baTcpdumpErr += tcpdump.readAllStandardError();

        DriverThread driver(strProject);
        driver.start();
        ComObject object(strProject, kKey);
        qint64 iObjectMessages = 0;
        // The object's messages are handled in this thread, so they are counted only while this
        // thread processes events.
        QObject::connect(&object, &ComObject::signalVMessage, &object, [&iObjectMessages](const Message&) {
            ++iObjectMessages;
        });
        // Stops and joins the driver thread before returning, so the QThread is not destroyed
        // while it is still running.
        if (!object.open(kKey)) {
            state.SkipWithError(qPrintable(QStringLiteral("the capture device did not open: ") + object.getErrorString()));
            driver.quit();
            driver.wait();
            return;
        }
        object.startDevice();
        // Gives both captures 300 ms to start before the flood begins.
        processEventsFor(300);

        std::atomic<qint64> iSent{0};
        QElapsedTimer timer;
        timer.start();
        // The flood runs in its own thread while this thread keeps processing events, so the
        // object's messages are delivered during the flood.
        std::thread sender([&] { iSent = flood(uPort); });
        // Ends when flood() has stored a nonzero count, or after 8 s if nothing was sent.
        while (iSent == 0 && timer.elapsed() < (kFloodSeconds + 5) * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        sender.join();
        dSeconds = double(timer.elapsed()) / 1000.0;
        // What waits in the capture buffers and in the event queue is taken as well.
        qint64 iLast = -1;
        // Drains until a 300 ms window adds no further message.
        while (iLast != iObjectMessages) {
            iLast = iObjectMessages;
            processEventsFor(300);
        }

        ::kill(pid_t(tcpdump.processId()), SIGINT);
        tcpdump.waitForFinished(10000);
        baTcpdumpErr += tcpdump.readAllStandardError();
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("(\\d+) packets? captured")).match(QString::fromLocal8Bit(baTcpdumpErr));
        object.close();
        driver.quit();
        driver.wait();

        dSent = double(iSent);
        // Without a match the tcpdump count is 0, and both ratios below then report 0 instead of
        // dividing by zero.
        dTcpdump = match.hasMatch() ? match.captured(1).toDouble() : 0;
        dDriver = double(driver.m_iFrames);
        dObject = double(iObjectMessages);
    }
    // Rates use the nominal 3 s rather than the measured dSeconds; for example, 9,000,000 sent
    // gives 3,000,000 per second.
    const double dFlood = double(kFloodSeconds);
    state.counters["sent_per_s"] = dSent / dFlood;
    state.counters["tcpdump_per_s"] = dTcpdump / dFlood;
    state.counters["driver_per_s"] = dDriver / dFlood;
    state.counters["comobject_per_s"] = dObject / dFlood;
    state.counters["driver_vs_tcpdump"] = dTcpdump > 0 ? dDriver / dTcpdump : 0;
    state.counters["comobject_vs_tcpdump"] = dTcpdump > 0 ? dObject / dTcpdump : 0;
    std::printf("flood %.1f s: sent %.0f, tcpdump %.0f, driver %.0f (ratio %.3f), ComObject %.0f (ratio %.3f)\n", dSeconds,
                dSent, dTcpdump, dDriver, dTcpdump > 0 ? dDriver / dTcpdump : 0, dObject,
                dTcpdump > 0 ? dObject / dTcpdump : 0);
}
// Runs one flood only; the counters come from that single iteration.
BENCHMARK(BM_CaptureUdpFlood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(silenceQtMessages);
    QCoreApplication app(argc, argv);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
