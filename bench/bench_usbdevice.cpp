// USB reports per second, next to the 8,000 reports/s of a high-speed interrupt endpoint (one report per
// 125 us microframe); the aim is ten times that. The scripted libusb of the tests completes each resubmitted
// transfer at once with a 64-byte report, so the figures are the cost of the layer and of the driver's read
// loop, not of a bus. Also: the CPU that an idle read loop burns on this machine's real libusb.
#include "fakeusbbackend.h"
#include "app/settings.h"
#include "devices/comdevice.h"
#include "devices/comthread.h"
#include "devices/usb.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>

#include <sys/resource.h>

namespace {

constexpr double kHighSpeedReportsPerSecond = 8000;
constexpr int kReports = 200000;
const QByteArray kReport(64, '\x5a');

class FakeScope
{
public:
    FakeScope()
        : m_pFake(std::make_shared<FakeUsbBackend>())
    {
        m_pFake->setLogCalls(false);
        std::shared_ptr<FakeUsbBackend> pFake = m_pFake;
        m_fnPrevious = setUsbBackendFactory([pFake] { return std::shared_ptr<UsbBackend>(pFake); });
    }
    ~FakeScope() { setUsbBackendFactory(m_fnPrevious); }
    std::shared_ptr<FakeUsbBackend> m_pFake;

private:
    UsbBackendFactory m_fnPrevious;
};

void setCounters(benchmark::State& state, qint64 iReports)
{
    state.counters["reports/s"] = benchmark::Counter(double(iReports), benchmark::Counter::kIsRate);
    state.counters["high-speed endpoint"] = kHighSpeedReportsPerSecond;
}

// Usb::poll alone: both read transfers complete at every poll and are resubmitted.
void BM_UsbPoll(benchmark::State& state)
{
    FakeScope scope;
    const int iDevice = scope.m_pFake->addDevice(0x4711, 0x0816, 0x0100, QStringLiteral("Maker"),
                                                 QStringLiteral("Probe"), QStringLiteral("0123"));
    scope.m_pFake->setEndlessReport(iDevice, 0x81, kReport);
    scope.m_pFake->setEndlessReport(iDevice, 0x83, kReport);
    Usb usb(QStringLiteral("bench"));
    qint64 iReports = 0;
    QObject::connect(&usb, &Usb::signalDataReceived, [&iReports](const Message& msg) {
        iReports += msg.m_baPayload.size() == kReport.size() ? 1 : 0;
    });
    if (!usb.open(0x4711, 0x0816, 0, QStringLiteral("0123"), 1, 0, 0x81)) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        while (iReports < qint64(state.iterations() + 1) * kReports)
            usb.poll();
    }
    setCounters(state, iReports);
    usb.close();
}
BENCHMARK(BM_UsbPoll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The driver in its device thread: one read step after the other, each report as a message handed to the GUI
// thread, where the device object would take it.
void BM_DriverReadLoop(benchmark::State& state)
{
    FakeScope scope;
    const int iDevice = scope.m_pFake->addDevice(0x4711, 0x0816, 0x0100, QStringLiteral("Maker"),
                                                 QStringLiteral("Probe"), QStringLiteral("0123"));
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
    {
        Settings settings(strFile);
        settings.beginGroup(QStringLiteral("ComDevice1"));
        settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("USB"));
        settings.setValue(QStringLiteral("DeviceName"), QStringLiteral("Maker, Probe, 0123"));
        settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
        settings.setValue(QStringLiteral("VendorID"), 18193);
        settings.setValue(QStringLiteral("ProductID"), 2070);
        settings.setValue(QStringLiteral("SerialNumber"), QStringLiteral("0123"));
        settings.setValue(QStringLiteral("ReadEndpoint"), 129);
        settings.setValue(QStringLiteral("WriteEndpoint"), 2);
    }
    ComThread thread(strFile, QStringLiteral("ComDevice1"), DT_USB, QString());
    if (!thread.open(QStringLiteral("ComDevice1"))) {
        state.SkipWithError("open failed");
        return;
    }
    qint64 iReceived = 0;
    QObject::connect(&thread, &ComThread::signalMessageReceived, [&iReceived](const Message&) { ++iReceived; });
    thread.startDevice();
    qint64 iTotal = 0;
    for (auto _ : state) {
        iReceived = 0;
        for (int i = 0; i < kReports; ++i)
            scope.m_pFake->queueReport(iDevice, 0x81, kReport);
        QElapsedTimer timer;
        timer.start();
        while (iReceived < kReports && timer.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (iReceived < kReports) {
            state.SkipWithError("reports went missing");
            break;
        }
        iTotal += iReceived;
    }
    setCounters(state, iTotal);
    thread.close();
}
BENCHMARK(BM_DriverReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double cpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// An idle read loop on the real libusb (nothing to read on a machine without a USB bus): one poll after the
// other, each waiting up to 1 ms. Reports the CPU seconds used per wall-clock second and the polls per second.
void BM_RealPollIdle(benchmark::State& state)
{
    Usb usb(QStringLiteral("idle"));
    double dCpu = 0;
    qint64 iPolls = 0;
    for (auto _ : state) {
        const double dStart = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 1000) {
            usb.poll();
            ++iPolls;
        }
        dCpu += cpuSeconds() - dStart;
    }
    state.counters["CPU s per s"] = benchmark::Counter(dCpu, benchmark::Counter::kIsRate);
    state.counters["polls/s"] = benchmark::Counter(double(iPolls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealPollIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    registerMessageMetaType();
    registerDeviceTypeMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
