// Throughput of the receive framing per mode on 64 MB of generated traffic, fed in 64 KiB chunks as a driver
// delivers them, with a receiver that counts the framed messages. memchr over the same text is the physical
// reference: no framing can cut lines faster than a scan for their ends.
#include "app/messagecollector.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstring>

namespace {

constexpr qsizetype kTraffic = 64 * 1024 * 1024;
constexpr qsizetype kChunk = 64 * 1024;

// Printable lines of 20 to 200 characters (110 on average), each ended by strEnd.
QByteArray textLines(const QByteArray& baEnd)
{
    QRandomGenerator random(1);
    QByteArray baText;
    baText.reserve(kTraffic + 256);
    while (baText.size() < kTraffic) {
        const int iLength = int(random.bounded(20, 201));
        for (int i = 0; i < iLength; ++i)
            baText += char(' ' + random.bounded(1, 95));
        baText += baEnd;
    }
    return baText;
}

// Frames of 16 to 256 random bytes, each framed the way the send side does it.
template <class Frame>
QByteArray binaryFrames(Frame frame)
{
    QRandomGenerator random(2);
    QByteArray baWire;
    baWire.reserve(kTraffic + 1024);
    while (baWire.size() < kTraffic) {
        QByteArray baPayload(int(random.bounded(16, 257)), Qt::Uninitialized);
        for (char& c : baPayload)
            c = char(random.bounded(256));
        baWire += frame(baPayload);
    }
    return baWire;
}

QByteArray stuffed(const QByteArray& baPayload)
{
    const quint8 ucEscape = 0x10, ucStart = 0x02, ucEnd = 0x03;
    QByteArray baFrame(1, char(ucStart));
    for (const char c : baPayload) {
        const auto b = quint8(c);
        if (b == ucEscape) {
            baFrame += char(ucEscape);
            baFrame += '\0';
        } else if (b >= ucStart && b <= ucEnd) {
            baFrame += char(ucEscape);
            baFrame += char(quint8(b - ucEscape));
        } else {
            baFrame += c;
        }
    }
    baFrame += char(ucEnd);
    return baFrame;
}

QByteArray lengthPrefixed(const QByteArray& baPayload)
{
    const qsizetype iLength = baPayload.size() + 2;
    return QByteArray(1, char(iLength >> 8)) + char(iLength & 0xFF) + baPayload;
}

void runCollector(benchmark::State& state, MessageCollector& collector, const QByteArray& baTraffic)
{
    qint64 iMessages = 0;
    QObject::connect(&collector, &MessageCollector::signalMessage, [&iMessages](const Message& msg) {
        benchmark::DoNotOptimize(msg.m_strPayload.constData());
        ++iMessages;
    });
    QList<Message> lChunks;
    for (qsizetype i = 0; i < baTraffic.size(); i += kChunk)
        lChunks.append(Message(QString(), QString(), QDateTime(), baTraffic.mid(i, kChunk), QString()));
    const QString strSource = QStringLiteral("ComDevice1");
    for (auto _ : state) {
        iMessages = 0;
        for (const Message& chunk : std::as_const(lChunks))
            collector.collect(strSource, chunk, QString());
        collector.clearRxBuffer();
    }
    state.SetBytesProcessed(state.iterations() * baTraffic.size());
    state.counters["messages"] = double(iMessages);
    state.counters["messages/s"] =
        benchmark::Counter(double(iMessages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MemchrLineEnds(benchmark::State& state)
{
    const QByteArray baText = textLines("\n");
    qint64 iLines = 0;
    for (auto _ : state) {
        iLines = 0;
        const char* p = baText.constData();
        const char* pEnd = p + baText.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(pEnd - p)))) != nullptr) {
            ++iLines;
            ++p;
        }
        benchmark::DoNotOptimize(iLines);
    }
    state.SetBytesProcessed(state.iterations() * baText.size());
    state.counters["messages"] = double(iLines);
}
BENCHMARK(BM_MemchrLineEnds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineOneByteDelimiter(benchmark::State& state)
{
    MessageCollector collector;
    collector.m_bLineMode = true;
    collector.m_strLineDelimiterReceive = QStringLiteral("\\n");
    runCollector(state, collector, textLines("\n"));
}
BENCHMARK(BM_LineOneByteDelimiter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineExpressionDelimiter(benchmark::State& state)
{
    MessageCollector collector;
    collector.m_bLineMode = true;
    collector.m_strLineDelimiterReceive = QStringLiteral("\\r?\\n");
    runCollector(state, collector, textLines("\r\n"));
}
BENCHMARK(BM_LineExpressionDelimiter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ByteStuffing(benchmark::State& state)
{
    MessageCollector collector;
    collector.m_bBinaryMode = true;
    collector.m_bByteStuffingMode = true;
    collector.m_strFrameStart = QStringLiteral("02");
    collector.m_strFrameEnd = QStringLiteral("03");
    collector.m_ucEscape = 0x10;
    runCollector(state, collector, binaryFrames(stuffed));
}
BENCHMARK(BM_ByteStuffing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunLength(benchmark::State& state)
{
    MessageCollector collector;
    collector.m_bBinaryMode = true;
    collector.m_bRunLengthEncodedMode = true;
    collector.m_uRleLength = 2;
    runCollector(state, collector, binaryFrames(lengthPrefixed));
}
BENCHMARK(BM_RunLength)->Unit(benchmark::kMillisecond)->UseRealTime();

// One unterminated line of nearly 16 MB (just within the bound of one message) arriving in 4 KB chunks, then its
// line end: each byte must be looked at a bounded number of times, so this takes a few times one pass over the
// line, not time in the square of its length. First argument 0: the one-character delimiter; 1: an expression delimiter. Second argument: the chunk
// size; the whole line in one chunk is the reference.
void BM_LongLineInSmallChunks(benchmark::State& state)
{
    constexpr qsizetype kLine = 16 * 1024 * 1024 - 4 * 1024;
    const qsizetype kSmallChunk = state.range(1);
    const bool bExpression = state.range(0) != 0;
    QByteArray baLine(kLine, 'x');
    QList<Message> lChunks;
    for (qsizetype i = 0; i < kLine; i += kSmallChunk)
        lChunks.append(Message(QString(), QString(), QDateTime(), baLine.mid(i, kSmallChunk), QString()));
    lChunks.append(Message(QString(), QString(), QDateTime(), QByteArray("\r\n"), QString()));
    MessageCollector collector;
    collector.m_bLineMode = true;
    collector.m_strLineDelimiterReceive = bExpression ? QStringLiteral("\\r?\\n") : QStringLiteral("\\n");
    qsizetype iLength = 0;
    QObject::connect(&collector, &MessageCollector::signalMessage,
                     [&iLength](const Message& msg) { iLength = msg.m_strPayload.size(); });
    const QString strSource = QStringLiteral("ComDevice1");
    for (auto _ : state) {
        iLength = 0;
        for (const Message& chunk : std::as_const(lChunks))
            collector.collect(strSource, chunk, QString());
        if (iLength != kLine)
            state.SkipWithError("the line did not come out whole");
    }
    state.SetBytesProcessed(state.iterations() * kLine);
    state.SetLabel(bExpression ? "\\r?\\n" : "\\n");
}
BENCHMARK(BM_LongLineInSmallChunks)
    ->ArgsProduct({{0, 1}, {4 * 1024, 16 * 1024 * 1024}})
    ->ArgNames({"expression", "chunk"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
