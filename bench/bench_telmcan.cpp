// CAN frame statuses of the adapter through the adapter object's processMessage, in frames per second: bare (the
// identifier and data go on as text) and decoded with a CAN database. A saturated 1 Mbit/s bus carries about
// 9,009 frames/s.
#include "adapter/configitemtelmcan.h"
#include "app/settings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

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

void run(benchmark::State& state, bool bDatabase)
{
    Adapter adapter;
    if (bDatabase && !adapter.pObject->m_translator.openCanDbcFile(QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc")))
        state.SkipWithError("no database");
    // Length digits, CAN frame status, 8 data bytes of the database's message 0x1F0.
    Message msg(QStringLiteral("device"), QString(), QDateTime::currentDateTime(),
                QStringLiteral("00110901010C80004D000001F0804A0F0000000000"), QString());
    for (auto _ : state)
        adapter.pObject->processMessage(msg);
    state.SetItemsProcessed(state.iterations());
    state.counters["delivered"] = double(adapter.iDelivered) / double(state.iterations());
}

void BM_CanFrameBare(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_CanFrameBare);

void BM_CanFrameDecoded(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_CanFrameDecoded);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
