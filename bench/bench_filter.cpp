// Cost of a filter or an editor on a line: sender -> filter -> receiver against sender -> receiver (the
// untargeted path), in messages per second, with 40- and 200-character texts and metadata. Each case also runs
// the same searches or replacements with the same compiled expressions in a plain loop (the reference for the
// object's own overhead) and with the expressions built per message (what compiling once saves).
//
// Filter arguments: text length, N expressions, mode (0 pass OR, 1 pass AND, 2 reject OR, 3 reject AND),
// hit (1: every expression matches the text, 0: none matches text or metadata). Editor: length, pairs.
#include "app/message.h"
#include "app/settings.h"
#include "benchsupport.h"
#include "scene/configitem.h"
#include "viewers/configitemeditorobject.h"
#include "viewers/configitemfilterobject.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// Stands in for both ends of the line: it does nothing with commands, responses or processing, and
// only counts what reaches receiveMessage, so the measured time is the middle object's plus the
// delivery itself.
class CountingItem : public ConfigItem
{
public:
    // The base gets an empty project path and the given key; the title is set directly on the
    // member rather than read from a file.
    CountingItem(QList<ConfigItem*>* plItems, const QString& strKey, const QString& strTitle)
        : ConfigItem(nullptr, plItems, QString(), strKey)
    {
        m_strTitle = strTitle;
    }
    void receiveCommand(Message) override {}
    void receiveMessage(Message) override { ++m_iReceived; }
    void receiveResponse(Message) override {}
    void processCommand(Message) override {}
    void processMessage(Message) override {}
    void processResponse(Message) override {}
    void slotConfigure() override {}
    void slotHelp() override {}

    // Read after the timing loop as the "passed" counter, e.g. 1.0 when every sent message arrives
    // and 0.0 when the filter rejects them all.
    qint64 m_iReceived = 0;
};

// Both sides are told about each other before wire() calls connectTargets, which comes after all
// the links.
void link(ConfigItem* pSender, ConfigItem* pReceiver)
{
    pSender->addReceiver(pReceiver);
    pReceiver->addSender(pSender);
}

// Pads with "0123456789 " and then cuts, so the result is exactly iLength characters: for 40 with
// " z", four repeats give 44, the cut leaves 38, and " z" makes 40.
QString filler(int iLength, const QString& strEnd)
{
    QString str;
    while (str.size() < iLength - strEnd.size())
        str += QStringLiteral("0123456789 ");
    str.truncate(iLength - int(strEnd.size()));
    return str + strEnd;
}

// Expression i matches every text that holds "z" and none without.
QStringList filterPatterns(int iCount)
{
    QStringList lPatterns;
    // The "q<i>" branch keeps each pattern text distinct, but no sample text holds a "q", so only
    // the "z" branch can ever match.
    for (int i = 0; i < iCount; ++i)
        lPatterns.append(QStringLiteral("q%1|z").arg(i));
    return lPatterns;
}

// Pair i turns "k<i>" into "K<i>"; the text holds the first few.
QStringList editorPatterns(int iCount)
{
    QStringList lPatterns;
    // The \b keeps "k1" from matching inside "k12"; the sample holds k0 to k3, so with 16 pairs 4
    // replace something and 12 search without a hit.
    for (int i = 0; i < iCount; ++i)
        lPatterns.append(QStringLiteral("k%1\\b").arg(i));
    return lPatterns;
}

// With bHit the payload ends in " z" and every filter pattern matches; without it, it ends in the
// editor's k0 to k3, which no filter pattern matches. The metadata ends in " meta" and matches
// neither.
Message sample(int iLength, bool bHit)
{
    return Message(QStringLiteral("Port"), QString(), QDateTime::currentDateTime(),
                   filler(iLength, bHit ? QStringLiteral(" z") : QStringLiteral(" k0 k1 k2 k3")),
                   filler(iLength, QStringLiteral(" meta")));
}

// A project file with the object's groups, and the line sender -> object -> receiver (or sender -> receiver).
struct Line
{
    // Holds bench.vop for the life of the line.
    QTemporaryDir dir;
    QList<ConfigItem*> lItems; // the scene's list, through which the wiring finds the receivers
    // Declared after lItems, so the address handed to the counters already refers to a constructed
    // list.
    CountingItem sender{&lItems, QStringLiteral("ConfigItem1"), QStringLiteral("Port")};
    CountingItem receiver{&lItems, QStringLiteral("ConfigItem3"), QStringLiteral("Log")};
    // Empty for the untargeted path, and then wire() links the sender straight to the receiver.
    std::unique_ptr<ConfigItem> pMiddle;

    QString file() const { return dir.filePath(QStringLiteral("bench.vop")); }

    // The Settings object is closed at the end of this call, so the file holds the ConfigItem2
    // group and the object's keys before the middle object is built from that file and key.
    void writeGroup(const QString& strType, const QString& strItemName, const QVariantMap& keys)
    {
        Settings settings(file());
        settings.setValue(QStringLiteral("ConfigItem2/ItemType"), strType);
        settings.setValue(QStringLiteral("ConfigItem2/ItemName"), strItemName);
        settings.setValue(QStringLiteral("ConfigItem2/Title"), QStringLiteral("Middle"));
        settings.setValue(QStringLiteral("ConfigItem2/Active"), true);
        settings.beginGroup(strItemName);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }

    // The list is filled before any linking, since the wiring finds the receivers through it.
    void wire()
    {
        lItems = {&sender, &receiver};
        if (pMiddle)
            lItems.append(pMiddle.get());
        if (pMiddle) {
            link(&sender, pMiddle.get());
            link(pMiddle.get(), &receiver);
            pMiddle->connectTargets();
        } else {
            link(&sender, &receiver);
        }
        sender.connectTargets();
    }
};

// The untargeted reference: the same message reaches the receiver directly, so "passed" should
// come out at 1.0.
void BM_Bare(benchmark::State& state)
{
    Line line;
    line.wire();
    const Message msg = sample(int(state.range(0)), true);
    for (auto _ : state)
        line.sender.sendMessage(msg);
    state.SetItemsProcessed(state.iterations());
    state.counters["passed"] = double(line.receiver.m_iReceived) / double(state.iterations());
}
BENCHMARK(BM_Bare)->Arg(40)->Arg(200);

// 2 lengths × 4 counts × 4 modes × 2 hit flags give 64 cases. With count 0 no Expression key is
// written at all.
void filterArgs(benchmark::internal::Benchmark* pBench)
{
    for (int iLength : {40, 200})
        for (int iCount : {0, 1, 4, 16})
            for (int iMode = 0; iMode < 4; ++iMode)
                for (int iHit : {1, 0})
                    pBench->Args({iLength, iCount, iMode, iHit});
}

void BM_Filter(benchmark::State& state)
{
    Line line;
    const int iMode = int(state.range(2));
    // Mode 0 writes pass and OR, 1 pass and AND, 2 reject and OR, 3 reject and AND.
    QVariantMap keys{{QStringLiteral("ModePassThrough"), iMode < 2}, {QStringLiteral("ModeWireAnd"), iMode % 2 == 1}};
    const QStringList lPatterns = filterPatterns(int(state.range(1)));
    // The keys are numbered from 1: Expression1 to ExpressionN.
    for (int i = 0; i < lPatterns.size(); ++i)
        keys.insert(QStringLiteral("Expression%1").arg(i + 1), lPatterns.at(i));
    line.writeGroup(QStringLiteral("FilterObject"), QStringLiteral("Filter1"), keys);
    line.pMiddle = std::make_unique<ConfigItemFilterObject>(nullptr, &line.lItems, line.file(), QStringLiteral("ConfigItem2"));
    line.wire();
    const Message msg = sample(int(state.range(0)), state.range(3) != 0);
    for (auto _ : state)
        line.sender.sendMessage(msg);
    state.SetItemsProcessed(state.iterations());
    state.counters["passed"] = double(line.receiver.m_iReceived) / double(state.iterations());
}
BENCHMARK(BM_Filter)->Apply(filterArgs);

// The searches the filter makes for the message, in a plain loop with the same compiled expressions.
template <bool bBuildPerMessage>
void filterSearches(benchmark::State& state)
{
    const int iMode = int(state.range(2));
    const bool bWireAnd = iMode % 2 == 1;
    const QStringList lPatterns = filterPatterns(int(state.range(1)));
    // Compiled and optimized once before timing; the per-message variant ignores this list.
    QList<QRegularExpression> lExpressions;
    for (const QString& strPattern : lPatterns) {
        lExpressions.append(QRegularExpression(strPattern));
        lExpressions.last().optimize();
    }
    const Message msg = sample(int(state.range(0)), state.range(3) != 0);
    for (auto _ : state) {
        int iHits = 0;
        // This loop stops early: OR stops at the first hit and AND at the first miss. With 16
        // patterns, a hitting text under OR and a missing text under AND take one search each,
        // while the other two cases take all 16. Pass or reject does not change which searches
        // run.
        for (qsizetype i = 0; i < lPatterns.size(); ++i) {
            // Copying the prepared expression is cheap because QRegularExpression is implicitly
            // shared; the other branch builds a new one from the pattern on every message.
            const QRegularExpression re = bBuildPerMessage ? QRegularExpression(lPatterns.at(i)) : lExpressions.at(i);
            // The metadata is searched only when the payload misses, so a missing text costs two
            // searches per pattern.
            const bool bHit = msg.m_strPayload.contains(re) || msg.m_strMetadata.contains(re);
            iHits += bHit;
            if (bHit != bWireAnd)
                break;
        }
        // Keeps the compiler from dropping the searches, whose result is otherwise unused.
        benchmark::DoNotOptimize(iHits);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FilterSearchesOnly(benchmark::State& state)
{
    filterSearches<false>(state);
}
BENCHMARK(BM_FilterSearchesOnly)->Apply(filterArgs);

void BM_FilterSearchesBuiltPerMessage(benchmark::State& state)
{
    filterSearches<true>(state);
}
BENCHMARK(BM_FilterSearchesBuiltPerMessage)->Apply(filterArgs);

// 2 lengths × 3 pair counts give 6 cases; there is no mode or hit argument, because the text
// always holds k0 to k3.
void editorArgs(benchmark::internal::Benchmark* pBench)
{
    for (int iLength : {40, 200})
        for (int iCount : {1, 4, 16})
            pBench->Args({iLength, iCount});
}

void BM_Editor(benchmark::State& state)
{
    Line line;
    const QStringList lPatterns = editorPatterns(int(state.range(1)));
    // RowCount gives the editor its number of pairs, and Expression<i> and Replacement<i> are
    // numbered from 1 to match.
    QVariantMap keys{{QStringLiteral("RowCount"), int(lPatterns.size())}};
    for (int i = 0; i < lPatterns.size(); ++i) {
        keys.insert(QStringLiteral("Expression%1").arg(i + 1), lPatterns.at(i));
        keys.insert(QStringLiteral("Replacement%1").arg(i + 1), QStringLiteral("K%1").arg(i));
    }
    line.writeGroup(QStringLiteral("EditorObject"), QStringLiteral("Editor1"), keys);
    line.pMiddle = std::make_unique<ConfigItemEditorObject>(nullptr, &line.lItems, line.file(), QStringLiteral("ConfigItem2"));
    line.wire();
    // Built without the hit flag so the payload ends in " k0 k1 k2 k3" for the editor to change.
    const Message msg = sample(int(state.range(0)), false);
    for (auto _ : state)
        line.sender.sendMessage(msg);
    state.SetItemsProcessed(state.iterations());
    state.counters["passed"] = double(line.receiver.m_iReceived) / double(state.iterations());
}
BENCHMARK(BM_Editor)->Apply(editorArgs);

template <bool bBuildPerMessage>
void editorReplacements(benchmark::State& state)
{
    const QStringList lPatterns = editorPatterns(int(state.range(1)));
    QList<QRegularExpression> lExpressions;
    QStringList lReplacements;
    for (int i = 0; i < lPatterns.size(); ++i) {
        lExpressions.append(QRegularExpression(lPatterns.at(i)));
        lExpressions.last().optimize();
        lReplacements.append(QStringLiteral("K%1").arg(i));
    }
    const Message msg = sample(int(state.range(0)), false);
    for (auto _ : state) {
        // Copied afresh on each iteration; editing the same string would leave no lower-case
        // "k<i>" to find after the first pass.
        QString strText = msg.m_strPayload;
        // The pairs are applied in order, each to the text the previous one left.
        for (qsizetype i = 0; i < lPatterns.size(); ++i)
            strText.replace(bBuildPerMessage ? QRegularExpression(lPatterns.at(i)) : lExpressions.at(i),
                            lReplacements.at(i));
        benchmark::DoNotOptimize(strText);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EditorReplacementsOnly(benchmark::State& state)
{
    editorReplacements<false>(state);
}
BENCHMARK(BM_EditorReplacementsOnly)->Apply(editorArgs);

void BM_EditorReplacementsBuiltPerMessage(benchmark::State& state)
{
    editorReplacements<true>(state);
}
BENCHMARK(BM_EditorReplacementsBuiltPerMessage)->Apply(editorArgs);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen lets QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    // Registered before any benchmark sends a Message.
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
