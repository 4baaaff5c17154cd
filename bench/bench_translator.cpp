// Frames per second through the receive translation of a script-defined protocol, and encodes per second of
// the transmit walk. The message has ten integer signals, five shown in decimal and five in hexadecimal; it is
// found by the id table, or by a regular expression after the table missed.
#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignaluser.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

constexpr int kFrames = 1000;

// Id byte, then Uint8, Int16, Uint32, Int8, Uint16 in decimal and the same five again in hexadecimal.
TranslatorMessage* createStatusMessage(Translator& translator, const QString& strId)
{
    TranslatorMessage* pMessage = translator.createMessage(QStringLiteral("Status"), strId);
    for (int iHalf = 0; iHalf < 2; ++iHalf) {
        const QString strSuffix = iHalf ? QStringLiteral("Hex") : QString();
        QList<TranslatorSignal*> lSignals{
            translator.createUint8(QStringLiteral("Speed") + strSuffix, iHalf ? 0 : 1),
            translator.createInt16(QStringLiteral("Temperature") + strSuffix),
            translator.createUint32(QStringLiteral("Odometer") + strSuffix),
            translator.createInt8(QStringLiteral("Trim") + strSuffix),
            translator.createUint16(QStringLiteral("Flags") + strSuffix)};
        for (TranslatorSignal* pSignal : lSignals) {
            if (iHalf)
                static_cast<TranslatorSignalUser*>(pSignal)->setHex();
            pMessage->append(pSignal);
        }
    }
    return pMessage;
}

// Frames of 21 bytes with changing values, all starting with the id byte.
QList<QByteArray> createFrames(char cId)
{
    QList<QByteArray> lFrames;
    for (int i = 0; i < kFrames; ++i) {
        QByteArray aFrame(21, '\0');
        aFrame[0] = cId;
        for (int k = 1; k < aFrame.size(); ++k)
            aFrame[k] = char((i * 31 + k * 17) & 0xFF);
        lFrames.append(aFrame);
    }
    return lFrames;
}

void runReceive(benchmark::State& state, Translator& translator, const QList<QByteArray>& lFrames)
{
    QString strTo;
    qint64 iTranslated = 0;
    for (auto _ : state) {
        for (const QByteArray& aFrame : lFrames) {
            strTo.truncate(0);
            int iPos = 0;
            iTranslated += translator.translate(aFrame, strTo, Translator::MODE_SCRIPT, iPos) != 0;
        }
        benchmark::DoNotOptimize(strTo);
    }
    if (iTranslated != qint64(state.iterations()) * lFrames.size())
        state.SkipWithError("a frame was not translated");
    state.counters["frames/s"] =
        benchmark::Counter(double(lFrames.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReceiveByTable(benchmark::State& state)
{
    Translator translator;
    translator.openScriptFile(QString());
    translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))
        ->append(createStatusMessage(translator, QStringLiteral("01")));
    runReceive(state, translator, createFrames(0x01));
}
BENCHMARK(BM_ReceiveByTable)->UseRealTime();

void BM_ReceiveByRegExp(benchmark::State& state)
{
    Translator translator;
    translator.openScriptFile(QString());
    TranslatorProtocol* pProtocol = translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"));
    // A table entry that the frames miss, then the expression that finds them.
    pProtocol->append(translator.createMessage(QStringLiteral("Other"), QStringLiteral("02")));
    pProtocol->append(createStatusMessage(translator, QStringLiteral("x")), QStringLiteral("^8[0-9a-f]$"));
    runReceive(state, translator, createFrames(char(0x81)));
}
BENCHMARK(BM_ReceiveByRegExp)->UseRealTime();

void BM_Encode(benchmark::State& state)
{
    Translator translator;
    TranslatorMessage* pMessage = createStatusMessage(translator, QStringLiteral("01"));
    const QList<QByteArray> lFrames = createFrames(0x01);
    QString strTo;
    int iPos = 0;
    translator.openScriptFile(QString());
    translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
    translator.translate(lFrames.first(), strTo, Translator::MODE_SCRIPT, iPos);
    pMessage->copyValues();
    QByteArray aTo;
    for (auto _ : state) {
        aTo.truncate(0);
        if (pMessage->translate(aTo) == 0)
            state.SkipWithError("the message did not encode");
        benchmark::DoNotOptimize(aTo);
    }
    state.counters["encodes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Encode)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
