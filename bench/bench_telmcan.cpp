// CAN frame statuses of the adapter through the adapter object's processMessage, in frames per second: bare (the
// identifier and data go on as text), decoded with a CAN database, and raising the frame callback in a script
// host. A saturated 1 Mbit/s bus carries about 9,009 frames/s.
//
// FBControl_TestPerformance_SetGet(65535) through the real device object and serial driver to the simulated
// adapter on a pseudo-terminal, against writing the same framed bytes to the pseudo-terminal directly in the
// same run: the rate until the adapter has read every telegram, and the time of the call itself.
#include "telmcanpeer.h"
#include "testchildwindow.h"
#include "testconfigitem.h"
#include "adapter/configitemtelmcan.h"
#include "app/settings.h"
#include "devices/comobject.h"
#include "scene/callbackhost.h"
#include "scripting/script.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJSEngine>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <thread>

namespace {

struct Adapter
{
    QTemporaryDir dir;
    QList<ConfigItem*> lItems;
    std::unique_ptr<ConfigItemTelmCan> pObject;
    qint64 iDelivered = 0;

    Adapter()
    {
        const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
        {
            Settings settings(strFile);
            settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("TelmCanObject1"));
            settings.setValue(QStringLiteral("ConfigItem1/Title"), QStringLiteral("Adapter"));
            settings.setValue(QStringLiteral("TelmCanObject1/DeviceType"), QStringLiteral("telmCanV1"));
        }
        pObject = std::make_unique<ConfigItemTelmCan>(nullptr, &lItems, strFile, QStringLiteral("ConfigItem1"));
        QObject::connect(pObject.get(), &ConfigItem::signalHMessage, pObject.get(), [this] { ++iDelivered; });
    }
};

// A panel window whose script counts the frame callbacks, reached as the scene reaches every script host.
class ScriptWindow : public TestChildWindow, public CallbackHost
{
public:
    explicit ScriptWindow(const QString& strDir) : TestChildWindow(nullptr, QStringLiteral("Panel"))
    {
        const QString strProject = strDir + QStringLiteral("/panel.vop");
        QFile file(strDir + QStringLiteral("/panel.js"));
        if (file.open(QIODevice::WriteOnly))
            file.write("var n = 0;\n"
                       "function FBCan_Message_Result(tx, ext, id, dlc, data) { n++; return true; }\n");
        file.close();
        {
            Settings settings(strProject);
            settings.setValue(QStringLiteral("Panel/FileName"), QStringLiteral("panel.js"));
        }
        m_script.readSettings(strProject, QStringLiteral("Panel"), strDir);
        m_bOpen = m_script.open(nullptr, QString());
    }

    bool isCallbackReady() const override { return m_bOpen; }
    void callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                      const QStringList& argNames, bool bTrace) override
    {
        m_script.emitSignalCallCallback(strCaller, strCallback, args, argNames, bTrace);
    }
    double calls() { return m_script.m_pEngine->globalObject().property(QStringLiteral("n")).toNumber(); }

    Script m_script{nullptr, nullptr};
    bool m_bOpen = false;
};

enum class Receiver { Bare, Database, ScriptHost };

void run(benchmark::State& state, Receiver eReceiver)
{
    Adapter adapter;
    const bool bDatabase = eReceiver == Receiver::Database;
    if (bDatabase && !adapter.pObject->m_translator.openCanDbcFile(QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc")))
        state.SkipWithError("no database");
    // Length digits, CAN frame status, 8 data bytes of the database's message 0x1F0.
    Message msg(QStringLiteral("device"), QString(), QDateTime::currentDateTime(),
                QStringLiteral("00110901010C80004D000001F0804A0F0000000000"), QString());
    std::unique_ptr<ScriptWindow> pWindow;
    std::unique_ptr<TestConfigItem<IT_USERINTERFACE>> pPanel;
    if (eReceiver == Receiver::ScriptHost) {
        pWindow = std::make_unique<ScriptWindow>(adapter.dir.path());
        if (!pWindow->m_bOpen)
            state.SkipWithError("script did not open");
        pPanel = std::make_unique<TestConfigItem<IT_USERINTERFACE>>(nullptr, &adapter.lItems, QString(), QStringLiteral("Panel"));
        pPanel->m_pChildWindow = pWindow.get();
        adapter.pObject->m_lTargets.append(pPanel.get());
    }
    for (auto _ : state)
        adapter.pObject->processMessage(msg);
    state.SetItemsProcessed(state.iterations());
    state.counters["delivered"] = double(adapter.iDelivered) / double(state.iterations());
    if (pWindow)
        state.counters["callbacks"] = pWindow->calls() / double(state.iterations());
    adapter.pObject->m_lTargets.clear();
}

void BM_CanFrameBare(benchmark::State& state)
{
    run(state, Receiver::Bare);
}
BENCHMARK(BM_CanFrameBare);

void BM_CanFrameDecoded(benchmark::State& state)
{
    run(state, Receiver::Database);
}
BENCHMARK(BM_CanFrameDecoded);

void BM_CanFrameScriptCallback(benchmark::State& state)
{
    run(state, Receiver::ScriptHost);
}
BENCHMARK(BM_CanFrameScriptCallback);

// The simulated adapter reading in a thread of its own, as a real adapter reads beside the program.
class PeerThread
{
public:
    PeerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        inPeerThread([this] { m_pPeer = std::make_unique<TelmCanPeer>(); });
    }
    ~PeerThread()
    {
        inPeerThread([this] {
            m_pPeer.reset();
            m_context.moveToThread(QCoreApplication::instance()->thread());
        });
        m_thread.quit();
        m_thread.wait();
    }

    bool isValid() const { return m_pPeer->isValid(); }
    QString slave() const { return m_pPeer->slave(); }
    qsizetype telegrams()
    {
        qsizetype iCount = 0;
        inPeerThread([this, &iCount] { iCount = m_pPeer->m_lTelegrams.size(); });
        return iCount;
    }
    void clear()
    {
        inPeerThread([this] { m_pPeer->m_lTelegrams.clear(); });
    }

private:
    template <class F>
    void inPeerThread(F f)
    {
        QMetaObject::invokeMethod(&m_context, f, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<TelmCanPeer> m_pPeer;
};

// The adapter object wired to a real device object whose serial driver opens the simulated adapter's port, with
// the link settings the adapter dialog writes.
struct AdapterOnPty
{
    PeerThread peer;
    Adapter adapter;
    std::unique_ptr<ComObject> pDevice;

    AdapterOnPty()
    {
        const QString strFile = adapter.dir.filePath(QStringLiteral("bench.vop"));
        {
            Settings settings(strFile);
            settings.beginGroup(QStringLiteral("TelmCanObject1"));
            QVariantMap keys = TelmCanPeer::linkKeys(peer.slave());
            keys.insert(QStringLiteral("DeviceType"), QStringLiteral("telmCanV2"));
            for (auto it = keys.cbegin(); it != keys.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        pDevice = std::make_unique<ComObject>(strFile, QStringLiteral("TelmCanObject1"));
        if (!pDevice->open(QStringLiteral("TelmCanObject1")))
            pDevice.reset();
        else
            QObject::connect(adapter.pObject.get(), &ConfigItem::signalVResponse, pDevice.get(), &ComObject::sendMessage);
    }
    ~AdapterOnPty()
    {
        if (pDevice)
            pDevice->close();
    }

    // Processes events until the adapter has read iCount telegrams; false after 60 s.
    bool waitForTelegrams(qsizetype iCount)
    {
        QElapsedTimer timer;
        timer.start();
        while (peer.telegrams() < iCount) {
            if (timer.elapsed() > 60000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::usleep(100);
        }
        return true;
    }
};

// Writes all bytes to the slave side, at most iChunk bytes a write, from a thread of its own as the driver does,
// while the adapter reads the master side in this thread.
bool writeDirect(int iFd, const QByteArray& baBytes, qsizetype iChunk, AdapterOnPty& link, qsizetype iCount)
{
    std::thread writer([iFd, &baBytes, iChunk] {
        qsizetype iDone = 0;
        while (iDone < baBytes.size()) {
            const qsizetype iSize = qMin(iChunk, baBytes.size() - iDone);
            const ssize_t iWritten = ::write(iFd, baBytes.constData() + iDone, size_t(iSize));
            if (iWritten > 0)
                iDone += iWritten;
            else if (iWritten < 0 && errno != EAGAIN && errno != EINTR)
                return;
        }
    });
    const bool bRead = link.waitForTelegrams(iCount);
    writer.join();
    return bRead;
}

void BM_TestPerformanceSetGet(benchmark::State& state)
{
    constexpr ushort uCount = 65535;
    AdapterOnPty link;
    if (!link.peer.isValid() || !link.pDevice) {
        state.SkipWithError("no pseudo-terminal or device");
        return;
    }
    const qsizetype iTelegrams = qsizetype(uCount) + 1;
    QByteArray baFramed;
    for (uint i = 0; i < uCount; ++i)
        baFramed += TelmCanPeer::frame(QByteArray::fromHex(QStringLiteral("00010502%1").arg(i, 4, 16, QLatin1Char('0')).toLatin1()));
    baFramed += TelmCanPeer::frame(QByteArray::fromHex("000105020000"));

    double dCallMs = 0;
    double dObjectSeconds = 0;
    double dDirectSeconds = 0;
    double dDirect64Seconds = 0;
    for (auto _ : state) {
        link.peer.clear();
        QElapsedTimer timer;
        timer.start();
        link.adapter.pObject->FBControl_TestPerformance_SetGet(uCount);
        const qint64 iCallNs = timer.nsecsElapsed();
        if (!link.waitForTelegrams(iTelegrams)) {
            state.SkipWithError("the adapter did not read every telegram");
            return;
        }
        const qint64 iObjectNs = timer.nsecsElapsed();

        // The same bytes written straight to the port: as fast as the port takes them, and in writes of the
        // link's limit, 64 bytes, as the device object must.
        qint64 aDirectNs[2] = {0, 0};
        const qsizetype aChunks[2] = {baFramed.size(), 64};
        for (int i = 0; i < 2; ++i) {
            link.peer.clear();
            const int iFd = ::open(link.peer.slave().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (iFd < 0) {
                state.SkipWithError("slave not opened");
                return;
            }
            timer.restart();
            const bool bDirect = writeDirect(iFd, baFramed, aChunks[i], link, iTelegrams);
            aDirectNs[i] = timer.nsecsElapsed();
            ::close(iFd);
            if (!bDirect) {
                state.SkipWithError("the adapter did not read the direct bytes");
                return;
            }
        }
        state.SetIterationTime(double(iObjectNs) / 1e9);
        dCallMs += double(iCallNs) / 1e6;
        dObjectSeconds += double(iObjectNs) / 1e9;
        dDirectSeconds += double(aDirectNs[0]) / 1e9;
        dDirect64Seconds += double(aDirectNs[1]) / 1e9;
    }
    const double dIterations = double(state.iterations());
    state.counters["call_ms"] = dCallMs / dIterations;
    state.counters["object_telegrams_per_s"] = dIterations * double(iTelegrams) / dObjectSeconds;
    state.counters["direct_telegrams_per_s"] = dIterations * double(iTelegrams) / dDirectSeconds;
    state.counters["direct64_telegrams_per_s"] = dIterations * double(iTelegrams) / dDirect64Seconds;
    state.counters["object_vs_direct"] = dDirectSeconds / dObjectSeconds;
    state.counters["object_vs_direct64"] = dDirect64Seconds / dObjectSeconds;
    state.SetItemsProcessed(state.iterations() * iTelegrams);
}
BENCHMARK(BM_TestPerformanceSetGet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
