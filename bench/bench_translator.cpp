// Frames per second through the receive translation of a script-defined protocol, and encodes per second of
// the transmit walk. The message has ten integer signals, five shown in decimal and five in hexadecimal; it is
// found by the id table, or by a regular expression after the table missed.
#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignaluser.h"
#include "translation/translatorsignaluserarray.h"
#include "translation/translatorsignaluserenum8.h"
#include "translation/translatorsignaluserstruct.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

// Frames per timed iteration. The frames/s counter multiplies iterations by the list's size.
constexpr int kFrames = 1000;

// Id byte, then Uint8, Int16, Uint32, Int8, Uint16 in decimal and the same five again in hexadecimal.
TranslatorMessage* createStatusMessage(Translator& translator, const QString& strId)
{
    TranslatorMessage* pMessage = translator.createMessage(QStringLiteral("Status"), strId);
    // Signals are appended in order: the decimal half comes first and the hexadecimal half second.
    // Each half takes 1 + 2 + 4 + 1 + 2 = 10 bytes.
    for (int iHalf = 0; iHalf < 2; ++iHalf) {
        const QString strSuffix = iHalf ? QStringLiteral("Hex") : QString();
        QList<TranslatorSignal*> lSignals{
            translator.createUint8(QStringLiteral("Speed") + strSuffix, iHalf ? 0 : 1),
            translator.createInt16(QStringLiteral("Temperature") + strSuffix),
            translator.createUint32(QStringLiteral("Odometer") + strSuffix),
            translator.createInt8(QStringLiteral("Trim") + strSuffix),
            translator.createUint16(QStringLiteral("Flags") + strSuffix)};
        // The cast relies on the create functions returning TranslatorSignalUser objects. Only the
        // second half is switched to hexadecimal.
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
        // 21 bytes = 1 id byte + 2 × 10 signal bytes, exactly what createStatusMessage reads.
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
            // Emptied per frame, so each result starts from nothing while the same string is
            // reused.
            strTo.truncate(0);
            // iPos is passed by reference, so it is reset to 0 for every frame.
            int iPos = 0;
            // A nonzero return counts as one translated frame.
            iTranslated += translator.translate(aFrame, strTo, Translator::MODE_SCRIPT, iPos) != 0;
        }
        benchmark::DoNotOptimize(strTo);
    }
    // Every frame of every iteration must translate. For example, 3 iterations × 1,000 frames must
    // give 3,000, otherwise the figure is skipped.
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
    // createFrames(0x01) starts every frame with the byte that the message's id "01" is looked up
    // by.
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
    // The frames start with 0x81. Written as the two hex digits 81, this misses the table entry 02
    // and matches ^8[0-9a-f]$.
    pProtocol->append(createStatusMessage(translator, QStringLiteral("x")), QStringLiteral("^8[0-9a-f]$"));
    runReceive(state, translator, createFrames(char(0x81)));
}
BENCHMARK(BM_ReceiveByRegExp)->UseRealTime();

void BM_Encode(benchmark::State& state)
{
    Translator translator;
    // The message is built before the protocol exists. It is then added and fed the first frame
    // once, so its signals hold decoded values before copyValues and the timed encodes.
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
        // A zero return counts as a failed encode. The timed loop reuses aTo after truncating it.
        if (pMessage->translate(aTo) == 0)
            state.SkipWithError("the message did not encode");
        benchmark::DoNotOptimize(aTo);
    }
    state.counters["encodes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Encode)->UseRealTime();

// Records of three signals (Uint16, Int8, Enum8 with names): 50 of them in an array behind a one-byte length,
// against the same 150 signals laid out flat in one message. Both read the same frames.
constexpr int kRecords = 50;
// 3 signals × 50 records = 150, the number behind both signals/s counters.
constexpr int kRecordSignals = 3 * kRecords;

TranslatorSignal* createMode(Translator& translator, const QString& strName)
{
    // The cast relies on createEnum8 returning TranslatorSignalUserEnum8. Only 0, 1 and 2 get
    // names, so the value 3 in the frames stays unnamed.
    auto* pMode = static_cast<TranslatorSignalUserEnum8*>(translator.createEnum8(strName));
    pMode->append(QStringLiteral("Off"), 0);
    pMode->append(QStringLiteral("On"), 1);
    pMode->append(QStringLiteral("Fault"), 2);
    return pMode;
}

TranslatorMessage* createRecordArrayMessage(Translator& translator)
{
    TranslatorMessage* pMessage = translator.createMessage(QStringLiteral("Records"), QStringLiteral("01"));
    pMessage->append(translator.createUint8(QStringLiteral("Id")));
    auto* pRecord = static_cast<TranslatorSignalUserStruct*>(translator.createStruct(QStringLiteral("R")));
    pRecord->append(translator.createUint16(QStringLiteral("Channel")));
    pRecord->append(translator.createInt8(QStringLiteral("Trim")));
    pRecord->append(createMode(translator, QStringLiteral("Mode")));
    auto* pArray = static_cast<TranslatorSignalUserArray*>(translator.createArray(QStringLiteral("List")));
    // A one-byte length field precedes the records, and each record is 2 + 1 + 1 = 4 bytes.
    pArray->setLengthFieldLength(1);
    pArray->setSignal(pRecord);
    // 50 records for transmit, giving 1 + 1 + 50 × 4 = 202 bytes together with the Id signal.
    pArray->setTxDimension(kRecords);
    pMessage->append(pArray);
    return pMessage;
}

TranslatorMessage* createFlatMessage(Translator& translator)
{
    TranslatorMessage* pMessage = translator.createMessage(QStringLiteral("Flat"), QStringLiteral("01"));
    pMessage->append(translator.createUint8(QStringLiteral("Id")));
    // The flat layout reads the array's length byte as a plain Uint8, so both messages cover the
    // same 202 bytes.
    pMessage->append(translator.createUint8(QStringLiteral("Length")));
    for (int i = 0; i < kRecords; ++i) {
        pMessage->append(translator.createUint16(QStringLiteral("Channel%1").arg(i)));
        pMessage->append(translator.createInt8(QStringLiteral("Trim%1").arg(i)));
        pMessage->append(createMode(translator, QStringLiteral("Mode%1").arg(i)));
    }
    return pMessage;
}

// Id, length 200, then 50 records with changing values; the modes run through named and unnamed values.
QList<QByteArray> createRecordFrames()
{
    QList<QByteArray> lFrames;
    for (int i = 0; i < 100; ++i) {
        QByteArray aFrame;
        // The length byte is 4 × 50 = 200. char(200) keeps the bit pattern even where char is
        // signed.
        aFrame.append(char(0x01)).append(char(4 * kRecords));
        for (int k = 0; k < kRecords; ++k) {
            // Channel is i + k, high byte first. With i < 100 and k < 50 it stays at most 148, so
            // the high byte is always 0.
            aFrame.append(char((i + k) >> 8)).append(char((i + k) & 0xFF));
            aFrame.append(char((i * 7 + k) & 0xFF));
            // (i + k) % 4 runs through 0 to 3, covering the three named modes and one unnamed one.
            aFrame.append(char((i + k) % 4));
        }
        lFrames.append(aFrame);
    }
    return lFrames;
}

// pCreate picks the layout. The frames, protocol and counting are the same for both.
void runRecordReceive(benchmark::State& state, TranslatorMessage* (*pCreate)(Translator&))
{
    Translator translator;
    translator.openScriptFile(QString());
    translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pCreate(translator));
    const QList<QByteArray> lFrames = createRecordFrames();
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
    // The rate is 150 signals × 100 frames × iterations, divided by time.
    state.counters["signals/s"] = benchmark::Counter(double(kRecordSignals) * double(lFrames.size()) *
                                                         double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_ReceiveRecordArray(benchmark::State& state)
{
    runRecordReceive(state, createRecordArrayMessage);
}
BENCHMARK(BM_ReceiveRecordArray)->UseRealTime();

void BM_ReceiveRecordsFlat(benchmark::State& state)
{
    runRecordReceive(state, createFlatMessage);
}
BENCHMARK(BM_ReceiveRecordsFlat)->UseRealTime();

void runRecordEncode(benchmark::State& state, TranslatorMessage* (*pCreate)(Translator&))
{
    Translator translator;
    translator.openScriptFile(QString());
    TranslatorMessage* pMessage = pCreate(translator);
    translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
    QString strTo;
    int iPos = 0;
    // One decode of the first record frame fills the signals before copyValues and the timed
    // encodes.
    translator.translate(createRecordFrames().first(), strTo, Translator::MODE_SCRIPT, iPos);
    pMessage->copyValues();
    QByteArray aTo;
    for (auto _ : state) {
        aTo.truncate(0);
        // The encode must give 2 + 4 × 50 = 202 bytes, the length of the frames decoded.
        if (pMessage->translate(aTo) != 2 + 4 * kRecords)
            state.SkipWithError("the message did not encode");
        benchmark::DoNotOptimize(aTo);
    }
    state.counters["signals/s"] =
        benchmark::Counter(double(kRecordSignals) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EncodeRecordArray(benchmark::State& state)
{
    runRecordEncode(state, createRecordArrayMessage);
}
BENCHMARK(BM_EncodeRecordArray)->UseRealTime();

void BM_EncodeRecordsFlat(benchmark::State& state)
{
    runRecordEncode(state, createFlatMessage);
}
BENCHMARK(BM_EncodeRecordsFlat)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // No widgets are used here, so QCoreApplication is enough.
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
