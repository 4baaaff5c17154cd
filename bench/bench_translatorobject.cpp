// The translator object's receive path against the bare translator, with motohawk.dbc: (1) Translator::translate
// on prebuilt frames, the reference; (2) the receive path from hex text into a counting receiver, for a frame
// the database decodes and one it does not (which must cost no more: one pass); and TelmCom messages of one
// and of three frames, whose cost per frame must not grow with the frames per message. (3) The project chain a
// user builds: a CAN driver emitting frames as fast as the receiver takes them -> translator object -> log
// viewer, against the same log viewer fed directly by the same driver, alternating in the same run.
#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/message.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "devices/comdevice.h"
#include "devices/comdevicefactory.h"
#include "devices/configitemcomobject.h"
#include "devices/devicetype.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configitemfactory.h"
#include "translation/receivedecoder.h"
#include "translation/receivedecoderhost.h"
#include "translation/translator.h"
#include "viewers/configitemlogviewer.h"

#include "catalogues.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

class CountingHost : public ReceiveDecoderHost
{
public:
    void sendDecoded(const Message& mMsg) override
    {
        ++m_iSent;
        m_iChars += mMsg.m_strPayload.size();
    }
    void traceDecodeFailure(const QString&) override {}
    int scriptProcessMessage(const Message&) override { return 0; }
    qint64 m_iSent = 0;
    qint64 m_iChars = 0;
};

Translator& canTranslator()
{
    static Translator* s_pTranslator = [] {
        auto* pTranslator = new Translator;
        if (!pTranslator->openCanDbcFile(QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc")))
            qFatal("motohawk.dbc not loaded");
        return pTranslator;
    }();
    return *s_pTranslator;
}

Translator& vocomTranslator()
{
    static Translator* s_pTranslator = [] {
        CatalogueFunction volume{0x41, QStringLiteral("Volume"), false,
                                 {{QStringLiteral("Level"), QStringLiteral("TUWord")},
                                  {QStringLiteral("Mute"), QStringLiteral("TBool")}},
                                 {{QStringLiteral("Status"), {QStringLiteral("Level"), QStringLiteral("Mute")}}}};
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("vocom.xml"));
        QFile file(strFile);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the catalogue");
        file.write(Catalogues::vocomCatalogue({{0x12, QStringLiteral("AudioAmp"), {volume}}}).toUtf8());
        file.close();
        auto* pTranslator = new Translator;
        if (!pTranslator->openVoComXmlFile(strFile))
            qFatal("catalogue not loaded");
        return pTranslator;
    }();
    return *s_pTranslator;
}

const QString g_strDecodable = QStringLiteral("000001F008804A0F0000000000");
const QString g_strUnknown = QStringLiteral("0000012A08804A0F0000000000");

void BM_TranslateBare(benchmark::State& state)
{
    Translator& translator = canTranslator();
    const QByteArray aFrame = QByteArray::fromHex(g_strDecodable.toLatin1());
    QString strTo;
    for (auto _ : state) {
        strTo.clear();
        int iPos = 0;
        benchmark::DoNotOptimize(translator.translate(aFrame, strTo, Translator::MODE_CAN, iPos));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslateBare);

void BM_ReceiveCan(benchmark::State& state)
{
    CountingHost host;
    ReceiveDecoder decoder(canTranslator(), host);
    decoder.setPath(ReceiveDecoder::PATH_CAN);
    const Message mIn(QStringLiteral("Can0"), QString(), QDateTime::currentDateTime(),
                      state.range(0) ? g_strDecodable : g_strUnknown, QString());
    for (auto _ : state)
        decoder.decode(mIn);
    if (host.m_iSent != qint64(state.iterations()))
        state.SkipWithError("not one message out per message in");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "decodable" : "undecodable");
}
BENCHMARK(BM_ReceiveCan)->Arg(1)->Arg(0);

void BM_ReceiveTelmCom(benchmark::State& state)
{
    CountingHost host;
    ReceiveDecoder decoder(vocomTranslator(), host);
    decoder.setPath(ReceiveDecoder::PATH_TELMCOM);
    const QString strFrame = QStringLiteral("0000030101020212000100410C010201");
    const Message mIn(QStringLiteral("Bus"), QString(), QDateTime::currentDateTime(),
                      strFrame.repeated(int(state.range(0))), QString());
    for (auto _ : state)
        decoder.decode(mIn);
    if (host.m_iSent != qint64(state.iterations()) || host.m_iChars == 0)
        state.SkipWithError("frames not decoded");
    // Frames per second: the figure to compare between one and three frames per message.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("frames");
}
BENCHMARK(BM_ReceiveTelmCom)->Arg(1)->Arg(3)->Arg(30);

// ---- (3) the project chain ----------------------------------------------------------------------------------

// A CAN driver that, once told to play, hands over s_iFrames copies of one frame, built as the bus driver builds
// them (id, length, payload), as fast as the receiver takes them: it holds back while the receive budget is used
// up, so that every frame arrives and the figure is the rate of the receiving chain, not of dropping.
class FloodCanDriver : public ComDevice
{
public:
    static inline std::atomic<qint64> s_iFrames{0};

    FloodCanDriver(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
        : ComDevice(pThread, strSettingsFile, strKey)
    {
        m_iReadInterval = -1;
    }
    static ComDevice* create(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    {
        return new FloodCanDriver(pThread, strSettingsFile, strKey);
    }

    void readSettings() override {}
    bool open(QIODevice::OpenMode) override { return true; }
    void close() override
    {
        m_iLeft = 0;
        m_bIsOpen = false;
    }
    void read() override
    {
        static const QByteArray s_baFrame = QByteArray::fromHex(g_strDecodable.toLatin1());
        while (m_iLeft > 0 && mayReadStream()) {
            deliverReceived(Message(QString(), QString(), QDateTime::currentDateTime(), s_baFrame, QString()));
            --m_iLeft;
        }
    }
    qint64 write(const QByteArray& baData, const QString&) override { return baData.size(); }
    void slotStartDevice() override {}
    void slotStopDevice() override { m_iLeft = 0; }
    void slotStartSimulation() override {}
    void slotStopSimulation() override {}
    // Play: starts the flood once the whole project has started, so that no frame meets an object not yet active.
    void slotStartRead() override
    {
        m_iLeft = s_iFrames.load();
        ComDevice::slotStartRead(0);
    }

private:
    qint64 m_iLeft = 0; // driver thread only
};

// The real log viewer, counting what reaches it and when the first and the last expected message came.
class CountingLogViewer : public ConfigItemLogViewer
{
public:
    static inline qint64 s_iExpected = 0;
    static inline qint64 s_iReceived = 0;
    static inline QElapsedTimer s_clock;
    static inline qint64 s_iFirstNs = 0;
    static inline qint64 s_iLastNs = 0;
    // The text of the last expected message, to tell decoded lines from frames passed on unchanged.
    static inline QString s_strLastPayload;

    using ConfigItemLogViewer::ConfigItemLogViewer;

    static void reset(qint64 iExpected)
    {
        s_iExpected = iExpected;
        s_iReceived = 0;
        s_iFirstNs = 0;
        s_iLastNs = 0;
        s_strLastPayload.clear();
        s_clock.start();
    }

    void receiveMessage(Message mMsg) override
    {
        if (s_iReceived == 0)
            s_iFirstNs = s_clock.nsecsElapsed();
        if (++s_iReceived == s_iExpected)
            s_strLastPayload = mMsg.m_strPayload;
        ConfigItemLogViewer::receiveMessage(std::move(mMsg));
        if (s_iReceived == s_iExpected)
            s_iLastNs = s_clock.nsecsElapsed();
    }
};

void writeGroup(Settings& settings, const QString& strGroup, const QVariantMap& keys)
{
    settings.beginGroup(strGroup);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

// The CAN device wired to the log viewer through a translator with motohawk.dbc, or, bThroughTranslator false,
// straight to the same log viewer.
void writeChainProject(const QString& strFile, bool bThroughTranslator)
{
    Settings settings(strFile);
    writeGroup(settings, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("bench")}});
    const QString strFirstTarget = bThroughTranslator ? QStringLiteral("ConfigItem2") : QStringLiteral("ConfigItem3");
    writeGroup(settings, QStringLiteral("ConfigItem1"),
               {{QStringLiteral("Title"), QStringLiteral("Can")},
                {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                {QStringLiteral("TargetItem"), QStringList{strFirstTarget}}});
    writeGroup(settings, QStringLiteral("ComDevice1"),
               {{QStringLiteral("Title"), QStringLiteral("Can")},
                {QStringLiteral("DeviceType"), QStringLiteral("Can")},
                {QStringLiteral("DeviceName"), QStringLiteral("/flood/can0")},
                {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                {QStringLiteral("BinaryMode"), true}});
    if (bThroughTranslator) {
        writeGroup(settings, QStringLiteral("ConfigItem2"),
                   {{QStringLiteral("Title"), QStringLiteral("Motohawk")},
                    {QStringLiteral("ItemType"), QStringLiteral("TranslatorObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("TranslatorObject1")},
                    {QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem3")}}});
        writeGroup(settings, QStringLiteral("TranslatorObject1"),
                   {{QStringLiteral("CanFileName"), QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc")}});
    }
    writeGroup(settings, QStringLiteral("ConfigItem3"),
               {{QStringLiteral("Title"), QStringLiteral("Log")},
                {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                {QStringLiteral("ItemName"), QStringLiteral("LogViewer1")}});
}

// Messages per second at the log viewer, from its first message to the last of iFrames; 0 when not all came or
// the translator did not decode them.
double runChain(MainWindow& mainWindow, qint64 iFrames, bool bThroughTranslator)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
    writeChainProject(strFile, bThroughTranslator);
    ProjectExplorer* pExplorer = mainWindow.m_pProjectExplorer;
    Project* pProject = pExplorer->openProject(strFile);
    if (!pProject)
        return 0;
    ConfigItemComObject* pDevice = nullptr;
    for (ConfigItem* pItem : std::as_const(pProject->m_pConfigViewer->m_lConfigItems)) {
        if (!pDevice)
            pDevice = dynamic_cast<ConfigItemComObject*>(pItem);
    }
    double dRate = 0;
    if (pDevice && pExplorer->connectProject(pProject) == 1) {
        FloodCanDriver::s_iFrames = iFrames;
        CountingLogViewer::reset(iFrames);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
            if (CountingLogViewer::s_iReceived >= iFrames)
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        pDevice->slotFilePlay();
        loop.exec();
        const QString strExpected = bThroughTranslator
                                        ? QStringLiteral("ExampleMessage,Temperature=0250,AverageRadius=00,Enable=01")
                                        : g_strDecodable;
        if (CountingLogViewer::s_iReceived == iFrames && CountingLogViewer::s_strLastPayload == strExpected
            && CountingLogViewer::s_iLastNs > CountingLogViewer::s_iFirstNs)
            dRate = double(iFrames - 1) * 1e9 / double(CountingLogViewer::s_iLastNs - CountingLogViewer::s_iFirstNs);
        pExplorer->disconnectProject(pProject);
    }
    pExplorer->closeProjects();
    return dRate;
}

const char* buildType()
{
#if defined(__SANITIZE_ADDRESS__)
    return "sanitizer build";
#elif defined(NDEBUG)
    return "release build";
#else
    return "debug build";
#endif
}

// Direct and through the translator, alternating, so that both meet the same load of the machine; the best run of
// each counts.
void BM_ProjectChain(benchmark::State& state)
{
    const qint64 iFrames = state.range(0);
    constexpr int kRounds = 3;
    const ComDeviceCreator pfnPrevious = setComDeviceCreator(DT_CAN, &FloodCanDriver::create);
    const ConfigItemConstructor pfnLogViewer =
        ConfigItemFactory::setConstructor(IT_LOGVIEWER, &constructConfigItem<CountingLogViewer>);
    Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
    ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::Discard; };
    double dDirect = 0;
    double dChain = 0;
    bool bComplete = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto pMainWindow = std::make_unique<MainWindow>(QStringList());
        for (int i = 0; i < kRounds && bComplete; ++i) {
            const double dDirectRun = runChain(*pMainWindow, iFrames, false);
            const double dChainRun = runChain(*pMainWindow, iFrames, true);
            bComplete = dDirectRun > 0 && dChainRun > 0;
            dDirect = std::max(dDirect, dDirectRun);
            dChain = std::max(dChain, dChainRun);
        }
        pMainWindow.reset();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    ConfigItemFactory::setConstructor(IT_LOGVIEWER, pfnLogViewer);
    setComDeviceCreator(DT_CAN, pfnPrevious);
    if (!bComplete) {
        state.SkipWithError("the log viewer did not receive every message, decoded where it should be");
        return;
    }
    state.counters["direct_msg/s"] = dDirect;
    state.counters["chain_msg/s"] = dChain;
    state.counters["chain_share_%"] = 100.0 * dChain / dDirect;
    state.SetLabel(buildType());
}
BENCHMARK(BM_ProjectChain)->Arg(200000)->ArgName("frames")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(silenceQtMessages);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    registerMessageMetaType();
    registerDeviceTypeMetaType();
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    g_strProgramPath = QCoreApplication::applicationDirPath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
