// Flashing a 128 KiB image through the adapter object and its device object to the simulated adapter on a
// pseudo-terminal, which echoes every chunk at once, in KiB/s. Reference: the same framed chunk telegrams
// written to the same pseudo-terminal by a bare client that waits for each echo, in the same run. Target: the
// object reaches at least 70% of the bare round trips.

#include <QString>

#include "benchsupport.h"
#include "intelhexwriter.h"
#include "telmcanpeer.h"

#include "adapter/configitemtelmcan.h"
#include "adapter/firmwareimage.h"
#include "app/settings.h"
#include "devices/comobject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// 128 KiB of image; every KiB/s figure divides this by the measured seconds.
constexpr int kImageBytes = 128 * 1024;
// Three runs, so the median is the middle one once sorted.
constexpr int kRuns = 3;

QByteArray image()
{
    QByteArray aImage(kImageBytes, '\0');
    // Byte i is (i * 31 + 7) & 0xFF: i = 0 gives 7, i = 1 gives 38, i = 9 gives 30; the varying
    // pattern means a chunk written to the wrong place changes the flashed image that main
    // compares.
    for (int i = 0; i < aImage.size(); ++i)
        aImage[i] = char((i * 31 + 7) & 0xFF);
    return aImage;
}

// A flash view that ignores every notification except the finish, which ends the event loop
// flashThroughObject runs.
class DoneView : public TelmCanFlashView
{
public:
    void slotFlashClearFile() override {}
    void slotFlashShowFileVersion(QString) override {}
    void slotFlashProgress(int) override {}
    void slotFlashFinished() override
    {
        bFinished = true;
        // pLoop may be null, when the view is used without a waiting loop.
        if (pLoop)
            pLoop->quit();
    }
    void slotFlashStopped() override {}
    void slotFlashNotAnswering(qint64) override {}
    void slotFlashAnswered() override {}
    QEventLoop* pLoop = nullptr;
    bool bFinished = false;
};

// Seconds for one run of the object, or a negative number when it did not finish.
double flashThroughObject(const QString& strProject, const QString& strHexFile)
{
    QList<ConfigItem*> lItems;
    ConfigItemTelmCan object(nullptr, &lItems, strProject, QStringLiteral("ConfigItem1"));
    ComObject device(strProject, QStringLiteral("TelmCanObject1"));
    // Both directions are wired: the object's telegrams go to the device, and the device's answers
    // come back into processMessage, so each echo can drive the next chunk.
    QObject::connect(&object, &ConfigItem::signalVMessage, &device, &ComObject::sendMessage);
    QObject::connect(&device, &ComObject::signalVMessage, &object, &ConfigItemTelmCan::processMessage);
    if (!device.open(QStringLiteral("TelmCanObject1")))
        return -1;
    device.startDevice();
    DoneView view;
    QEventLoop loop;
    view.pLoop = &loop;
    // The view is set before loading and flashing so the finish reaches it, and cleared before it
    // goes out of scope.
    object.setFlashView(&view);
    if (!object.slotLoadFile(strHexFile))
        return -1;
    // The clock starts after the hex file is loaded, so only the flashing itself is timed.
    QElapsedTimer clock;
    clock.start();
    if (!object.slotFlashFile(QString()))
        return -1;
    // After 120 s the loop ends anyway; bFinished then stays false and the run returns -1.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    const double dSeconds = double(clock.nsecsElapsed()) / 1e9;
    object.setFlashView(nullptr);
    device.close();
    return view.bFinished ? dSeconds : -1;
}

// The same chunk telegrams through the device object alone, one echo awaited per chunk: what the device layer
// costs without the adapter object.
double deviceRoundTrips(const QString& strProject, const QStringList& lTelegrams)
{
    ComObject device(strProject, QStringLiteral("TelmCanObject1"));
    if (!device.open(QStringLiteral("TelmCanObject1")))
        return -1;
    device.startDevice();
    QEventLoop loop;
    qsizetype iNext = 0;
    // Each echo sends the next telegram; the call after the last echo finds iNext at the end and
    // quits the loop.
    const auto sendNext = [&] {
        if (iNext == lTelegrams.size()) {
            loop.quit();
            return;
        }
        device.sendMessage(Message(QString(), QString(), QDateTime::currentDateTime(), lTelegrams[iNext++], QString()));
    };
    QObject::connect(&device, &ComObject::signalVMessage, &loop, [&](const Message&) { sendNext(); });
    QElapsedTimer clock;
    clock.start();
    sendNext();
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    const double dSeconds = double(clock.nsecsElapsed()) / 1e9;
    device.close();
    return iNext == lTelegrams.size() ? dSeconds : -1;
}

// The same chunk frames from a plain client on the terminal's other side, one echo awaited per chunk.
double bareRoundTrips(const QString& strSlave, const std::vector<QByteArray>& frames)
{
    double dSeconds = -1;
    QEventLoop loop;
    std::thread client([&] {
        const int iFd = ::open(strSlave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (iFd >= 0) {
            // Raw mode passes the frame bytes through the terminal unchanged.
            termios tio{};
            ::tcgetattr(iFd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(iFd, TCSANOW, &tio);
            QElapsedTimer clock;
            clock.start();
            bool bOk = true;
            for (const QByteArray& aFrame : frames) {
                if (::write(iFd, aFrame.constData(), size_t(aFrame.size())) != aFrame.size()) {
                    bOk = false;
                    break;
                }
                char c = 0;
                bool bEnd = false;
                // Bytes are read one at a time until a 0xFE byte arrives, taken as the end of the
                // echo; a failed read ends the run with bOk false.
                while (!bEnd && ::read(iFd, &c, 1) == 1)
                    bEnd = uchar(c) == 0xFE;
                if (!bEnd) {
                    bOk = false;
                    break;
                }
            }
            if (bOk)
                dSeconds = double(clock.nsecsElapsed()) / 1e9;
            ::close(iFd);
        }
        // The quit is queued to the loop in the calling thread, which keeps processing its events
        // while the client waits for echoes.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return dSeconds;
}

// The vector is taken by value and sorted; the middle element is values[size / 2], index 1 for
// three runs; it must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    registerMessageMetaType();
    // Every foreign image is confirmed automatically, so no question stops the run.
    ConfigItemTelmCan::s_pfnConfirmForeignImage = [](const QString&) { return true; };

    TelmCanPeer peer;
    if (!peer.isValid()) {
        std::printf("no pseudo-terminal\n");
        return 1;
    }
    peer.m_bBootloader = true;

    QTemporaryDir dir;
    const QString strProject = dir.filePath(QStringLiteral("flash.vop"));
    {
        Settings settings(strProject);
        settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("TelmCanObject1"));
        settings.setValue(QStringLiteral("ConfigItem1/Title"), QStringLiteral("Adapter"));
        settings.beginGroup(QStringLiteral("TelmCanObject1"));
        settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("telmCanV2"));
        const QVariantMap keys = peer.linkKeys();
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    const QByteArray aImage = image();
    const QString strHexFile = dir.filePath(QStringLiteral("fw.hex"));
    {
        QFile file(strHexFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(IntelHexWriter::text(aImage, 32)) < 0)
            return 1;
    }
    std::vector<QByteArray> frames;
    QStringList lTelegrams;
    // The chunk index is split into i / 8 and i % 8, e.g. chunk 10 gives 1 and 2; the bare frames
    // are built from the same telegram hex, so all three paths send the same bytes.
    for (qsizetype i = 0; i < FirmwareImage::chunkCount(aImage.size()); ++i) {
        lTelegrams.append(FirmwareImage::chunkTelegram(aImage, int(i / 8), int(i % 8)));
        frames.push_back(TelmCanPeer::frame(QByteArray::fromHex(lTelegrams.last().toLatin1())));
    }

    std::vector<double> objectRuns;
    std::vector<double> deviceRuns;
    std::vector<double> bareRuns;
    for (int i = 0; i < kRuns; ++i) {
        // The flashed pages are cleared each run, so the comparison below checks only this run's
        // image.
        peer.m_flashPages.clear();
        const double dObject = flashThroughObject(strProject, strHexFile);
        // A run counts only if it finished and the simulated adapter holds the exact image.
        if (dObject < 0 || peer.flashedImage() != aImage) {
            std::printf("the run through the object did not finish whole\n");
            return 1;
        }
        objectRuns.push_back(dObject);
        const double dDevice = deviceRoundTrips(strProject, lTelegrams);
        if (dDevice < 0) {
            std::printf("the round trips through the device object failed\n");
            return 1;
        }
        deviceRuns.push_back(dDevice);
        const double dBare = bareRoundTrips(peer.slave(), frames);
        if (dBare < 0) {
            std::printf("the bare round trips failed\n");
            return 1;
        }
        bareRuns.push_back(dBare);
        std::printf("run %d: object %.3f s (%.1f KiB/s), device object alone %.3f s (%.1f KiB/s), bare %.3f s "
                    "(%.1f KiB/s)\n",
                    i + 1, dObject, kImageBytes / 1024.0 / dObject, dDevice, kImageBytes / 1024.0 / dDevice, dBare,
                    kImageBytes / 1024.0 / dBare);
    }
    // Rates come from the median seconds: for example a median of 2 s gives 128 / 2 = 64 KiB/s.
    const double dObject = kImageBytes / 1024.0 / median(objectRuns);
    const double dDevice = kImageBytes / 1024.0 / median(deviceRuns);
    const double dBare = kImageBytes / 1024.0 / median(bareRuns);
    // The object's rate is given as a percentage of the bare round trips and of the device object
    // alone.
    std::printf("128 KiB image, %zu chunks, median of %d: object %.1f KiB/s, device object alone %.1f KiB/s, bare "
                "round trips %.1f KiB/s; object/bare %.0f%% (target >= 70%%), object/device object %.0f%%\n",
                frames.size(), kRuns, dObject, dDevice, dBare, 100.0 * dObject / dBare, 100.0 * dObject / dDevice);
    return 0;
}
