// CAN frames per second on Qt's "virtualcan" bus, next to the 9,009 frames/s of a saturated 1 Mbit/s bus
// (the shortest classic frame with 8 data bytes and worst-case stuffing takes 111 bit times). A frame sent by
// one CAN device travels through the plugin's server to a second CAN device on the same interface and is
// counted where the device object would take it. The reference sends the same frames between two bare
// plugin devices in the main thread: the plugin's own limit.
#include "app/settings.h"
#include "devices/comthread.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

constexpr int kFrames = 100000;
constexpr double kSaturatedBusFramesPerSecond = 9009;
// Identifiers of their own: the plugin's server is shared by every process on the machine.
constexpr quint32 kId = 0x5A5;
const QByteArray kProbe("\x00\x00\x05\xA6\x00", 5);

std::unique_ptr<QCanBusDevice> createConnectedDevice()
{
    QString strError;
    std::unique_ptr<QCanBusDevice> pDevice(
        QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), QStringLiteral("can1"), &strError));
    if (!pDevice || !pDevice->connectDevice())
        return nullptr;
    QElapsedTimer timer;
    timer.start();
    while (pDevice->state() != QCanBusDevice::ConnectedState && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pDevice->state() == QCanBusDevice::ConnectedState ? std::move(pDevice) : nullptr;
}

QByteArray message(int i)
{
    QByteArray baData("\x00\x00\x05\xA5\x08", 5);
    for (int k = 0; k < 8; ++k)
        baData.append(char(i >> (k % 4 * 8)));
    return baData;
}

void setCounters(benchmark::State& state)
{
    state.counters["frames/s"] =
        benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["saturated 1 Mbit/s bus"] = kSaturatedBusFramesPerSecond;
}

void BM_PluginOnly(benchmark::State& state)
{
    std::unique_ptr<QCanBusDevice> pSender = createConnectedDevice();
    std::unique_ptr<QCanBusDevice> pReceiver = createConnectedDevice();
    if (!pSender || !pReceiver) {
        state.SkipWithError("virtualcan did not connect");
        return;
    }
    for (auto _ : state) {
        int iReceived = 0;
        QEventLoop loop;
        QObject::connect(pReceiver.get(), &QCanBusDevice::framesReceived, &loop, [&] {
            iReceived += int(pReceiver->readAllFrames().size());
            if (iReceived >= kFrames)
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        for (int i = 0; i < kFrames; ++i)
            pSender->writeFrame(QCanBusFrame(kId, message(i).mid(5)));
        loop.exec();
        if (iReceived < kFrames) {
            state.SkipWithError("not every frame arrived");
            return;
        }
    }
    setCounters(state);
}
BENCHMARK(BM_PluginOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ThroughCanDevices(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString strProject = dir.filePath(QStringLiteral("project.vop"));
    for (const char* pGroup : {"ComDevice1", "ComDevice2"}) {
        Settings settings(strProject);
        settings.beginGroup(QLatin1String(pGroup));
        settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("CAN"));
        settings.setValue(QStringLiteral("DeviceName"), QStringLiteral("/virtualcan/can1"));
        settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
        settings.setValue(QStringLiteral("BaudRate"), QStringLiteral("1000000"));
    }
    QList<Message> lMessages;
    for (int i = 0; i < kFrames; ++i)
        lMessages.append(Message(QString(), QString(), QDateTime(), message(i), QString()));

    for (auto _ : state) {
        ComThread sender(strProject, QStringLiteral("ComDevice1"), DT_CAN, QString());
        ComThread receiver(strProject, QStringLiteral("ComDevice2"), DT_CAN, QString());
        int iReceived = 0;
        bool bProbeReceived = false;
        QEventLoop loop;
        QObject::connect(&receiver, &ComThread::signalMessageReceived, &loop, [&](const Message& msg) {
            if (msg.m_baPayload.startsWith(kProbe.left(4))) {
                bProbeReceived = true;
            } else if (++iReceived == kFrames) {
                loop.quit();
            }
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (!sender.open(QStringLiteral("ComDevice1")) || !receiver.open(QStringLiteral("ComDevice2"))) {
            state.SkipWithError("a CAN device did not open");
            return;
        }
        receiver.startDevice();
        // The receiver's plugin connects in the background, and frames sent before it is up do not reach it:
        // probe frames go first until one arrives.
        state.PauseTiming();
        for (int i = 0; i < 200 && !bProbeReceived; ++i) {
            sender.slotSendMessage(Message(QString(), QString(), QDateTime(), kProbe, QString()));
            QEventLoop settle;
            QTimer::singleShot(50, &settle, &QEventLoop::quit);
            settle.exec();
        }
        state.ResumeTiming();
        for (const Message& msg : std::as_const(lMessages))
            sender.slotSendMessage(msg);
        loop.exec();
        sender.close();
        receiver.close();
        if (iReceived < kFrames) {
            state.SkipWithError("not every frame arrived");
            return;
        }
    }
    setCounters(state);
}
BENCHMARK(BM_ThroughCanDevices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    registerMessageMetaType();
    // The plugin's server lives in the thread that starts it: start it here, in the thread that outlives the
    // device threads of every run.
    std::unique_ptr<QCanBusDevice> pServerHolder = createConnectedDevice();
    if (!pServerHolder) {
        fprintf(stderr, "virtualcan did not connect\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
