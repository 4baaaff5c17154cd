// Cost of passing one message from a scene object to its receivers: untargeted through the signal wiring made at
// connect, and targeted by a title pattern (receivers matched one by one, line states looked up), in messages
// per second for a sender with 8 receivers.
#include "app/message.h"
#include "scene/configitem.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <vector>

namespace {

// Builds one sender titled "Port" with kReceivers counting receivers, links them both ways and
// calls connectTargets once every receiver is added. Each benchmark then sends one prebuilt
// message over and over, and reports the receive counts summed over the scene as deliveries per
// message.
constexpr int kReceivers = 8;

// The receive overrides only count calls; the processing and slot overrides do nothing.
class CountingItem : public ConfigItem
{
public:
    CountingItem(QList<ConfigItem*>* plItems, const QString& strKey, const QString& strTitle)
        : ConfigItem(nullptr, plItems, QString(), strKey)
    {
        m_strTitle = strTitle;
    }
    void receiveCommand(Message) override { ++m_iReceived; }
    void receiveMessage(Message) override { ++m_iReceived; }
    void receiveResponse(Message) override { ++m_iReceived; }
    void processCommand(Message) override {}
    void processMessage(Message) override {}
    void processResponse(Message) override {}
    void slotConfigure() override {}
    void slotHelp() override {}

    qint64 m_iReceived = 0;
};

struct Scene
{
    QList<ConfigItem*> lItems;
    std::vector<std::unique_ptr<CountingItem>> lOwned;
    CountingItem* pSender = nullptr;

    Scene()
    {
        lOwned.push_back(std::make_unique<CountingItem>(&lItems, QStringLiteral("ConfigItem1"), QStringLiteral("Port")));
        pSender = lOwned.back().get();
        lItems.append(pSender);
        for (int i = 0; i < kReceivers; ++i) {
            // With kReceivers at 8, the titles are LogViewer0, Terminal1, LogViewer2 and so on up
            // to Terminal7: four of each, with keys ConfigItem2 to ConfigItem9.
            const QString strTitle = i % 2 ? QStringLiteral("Terminal%1").arg(i) : QStringLiteral("LogViewer%1").arg(i);
            lOwned.push_back(
                std::make_unique<CountingItem>(&lItems, QStringLiteral("ConfigItem%1").arg(i + 2), strTitle));
            CountingItem* pReceiver = lOwned.back().get();
            lItems.append(pReceiver);
            pSender->addReceiver(pReceiver);
            pReceiver->addSender(pSender);
        }
        pSender->connectTargets();
    }
    // Sums over every owned item, the sender included, so a message delivered back to the sender
    // would count too.
    qint64 received() const
    {
        qint64 n = 0;
        for (const auto& pItem : lOwned)
            n += pItem->m_iReceived;
        return n;
    }
};

Message sample(const QString& strTarget)
{
    return Message(QStringLiteral("Port"), strTarget, QDateTime::currentDateTime(),
                   QStringLiteral("0123456789 a line of received text"), QString());
}

void BM_SendUntargeted(benchmark::State& state)
{
    Scene scene;
    // An empty target makes the message untargeted.
    const Message msg = sample(QString());
    for (auto _ : state)
        scene.pSender->sendMessage(msg);
    state.SetItemsProcessed(state.iterations());
    state.counters["deliveries"] = double(scene.received()) / double(state.iterations());
}
BENCHMARK(BM_SendUntargeted);

void BM_SendTargeted(benchmark::State& state)
{
    Scene scene;
    // "^Terminal" matches the titles of the four odd-numbered receivers only.
    const Message msg = sample(QStringLiteral("^Terminal"));
    for (auto _ : state)
        scene.pSender->sendMessage(msg);
    state.SetItemsProcessed(state.iterations());
    state.counters["deliveries"] = double(scene.received()) / double(state.iterations());
}
BENCHMARK(BM_SendTargeted);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
