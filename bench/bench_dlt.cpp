// DLT messages per second through the DLT object's receive path (bytes to one text line each, sent on to a
// counting receiver): testfile.dlt's link bytes repeated 2,000 times (210,000 messages) in 64 KiB byte chunks
// and as hexadecimal text, and non-verbose messages decoded with the FIBEX fixture. The reference is
// dlt-convert -a on the same repeated recording, timed in the same run, output to /dev/null.
#include "scene/configitem.h"
#include "translation/configitemdltobject.h"
#include "translation/dltstreambuffer.h"

#include "dltfixture.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRepeats = 2000;
constexpr qsizetype kChunk = 64 * 1024;
// Messages per second of the byte chunks, for the ratio to the reference.
double g_dByteRate = 0;

struct Fixture
{
    QTemporaryDir dir;
    QList<ConfigItem*> lItems;
    std::unique_ptr<ConfigItemDltObject> pDlt;
    qint64 iReceived = 0;

    explicit Fixture(const QString& strFibex = QString())
    {
        const QString strProject = dir.filePath(QStringLiteral("bench.vop"));
        {
            QSettings settings(strProject, QSettings::IniFormat);
            settings.setValue(QStringLiteral("ConfigItem1/ItemType"), QStringLiteral("DltObject"));
            settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("Dlt1"));
            settings.setValue(QStringLiteral("Dlt1/FibexFile"), strFibex);
        }
        pDlt = std::make_unique<ConfigItemDltObject>(nullptr, &lItems, strProject, QStringLiteral("ConfigItem1"));
        QObject::connect(pDlt.get(), &ConfigItem::signalHMessage, pDlt.get(), [this](Message) { ++iReceived; });
    }
};

QByteArray repeatedLinkBytes()
{
    static const QByteArray s_ba = [] {
        const QByteArray baOnce =
            dltfixture::linkBytesOf(QStringLiteral(VORANTIS_TEST_DATA "/dlt/testfile.dlt"));
        return baOnce.repeated(kRepeats);
    }();
    return s_ba;
}

QList<Message> byteChunks(const QByteArray& baAll)
{
    QList<Message> lChunks;
    for (qsizetype i = 0; i < baAll.size(); i += kChunk)
        lChunks.append(Message(QStringLiteral("Ecu"), QString(), QDateTime(), baAll.mid(i, kChunk), QString()));
    return lChunks;
}

double run(benchmark::State& state, Fixture& fixture, const QList<Message>& lChunks)
{
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        for (const Message& msg : lChunks)
            fixture.pDlt->processMessage(msg);
    }
    state.SetItemsProcessed(fixture.iReceived);
    state.counters["msg/s"] = benchmark::Counter(double(fixture.iReceived), benchmark::Counter::kIsRate);
    return double(fixture.iReceived) / (double(timer.nsecsElapsed()) / 1e9);
}

void BM_DltByteChunks(benchmark::State& state)
{
    Fixture fixture;
    g_dByteRate = run(state, fixture, byteChunks(repeatedLinkBytes()));
}
BENCHMARK(BM_DltByteChunks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DltHexText(benchmark::State& state)
{
    Fixture fixture;
    QList<Message> lChunks;
    for (const Message& msg : byteChunks(repeatedLinkBytes()))
        lChunks.append(Message(QStringLiteral("Ecu"), QString(), QDateTime(),
                               QString::fromLatin1(msg.m_baPayload.toHex().toUpper()), QString()));
    run(state, fixture, lChunks);
}
BENCHMARK(BM_DltHexText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DltFibexDecoded(benchmark::State& state)
{
    Fixture fixture(QStringLiteral(VORANTIS_TEST_DATA "/dlt/dlt-example-non-verbose-1.xml"));
    using namespace dltfixture;
    Header h;
    h.bExtended = false;
    h.baEcu = "ECU1";
    h.iTimestamp = 1;
    const QByteArray baThree = message(h, value<quint32>(11) + value<quint16>(1234))
                               + message(h, value<quint32>(13) + value<quint8>(5) + value<float>(300.5f))
                               + message(h, value<quint32>(14) + stringBody("v1.2"));
    run(state, fixture, byteChunks(baThree.repeated(70000)));
}
BENCHMARK(BM_DltFibexDecoded)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same recording with a serial header in front of every message, as a daemon sends it when so configured.
void BM_DltSerialHeaders(benchmark::State& state)
{
    Fixture fixture;
    QByteArray baOnce;
    for (const QByteArray& baMessage :
         dltfixture::linkMessagesOf(QStringLiteral(VORANTIS_TEST_DATA "/dlt/testfile.dlt")))
        baOnce += QByteArray("DLS\x01", 4) + baMessage;
    run(state, fixture, byteChunks(baOnce.repeated(kRepeats)));
}
BENCHMARK(BM_DltSerialHeaders)->Unit(benchmark::kMillisecond)->Iterations(3);

// A daemon's stream of 40 applications taking turns, more than a list of the last few session ids holds: a
// decoder that judged by such a list would find a new application behind every message.
void BM_DltManySessions(benchmark::State& state)
{
    Fixture fixture;
    using namespace dltfixture;
    Header h;
    h.baEcu = "ECU1";
    QByteArray baRound;
    for (int i = 0; i < 40; ++i) {
        h.iSessionId = 1000 + i;
        h.iTimestamp = 500000 + i * 37;
        h.uNoar = 1;
        baRound += message(h, argument(0x200, stringBody("application " + QByteArray::number(i) + " is running")));
    }
    run(state, fixture, byteChunks(baRound.repeated(5000)));
}
BENCHMARK(BM_DltManySessions)->Unit(benchmark::kMillisecond)->Iterations(3);

// Not a speed: the complete messages lost when one message is cut short, over 84 cut places of a recording
// repeated to about 8,400 messages (testfile.dlt 80 times; a capture of a real daemon named by the environment
// variable VORANTIS_DLT_CAPTURE as often as it takes), each cut to another length; arg 0 without headers between
// the messages, 1 with serial headers, 2 with the recording's storage headers. The cut message itself is not
// counted; a message counts as lost when it does not come out in order within the next 50.
void messagesLostPerCut(benchmark::State& state, const QString& strFile)
{
    static const char* const s_apszHeaders[] = {"none", "serial", "storage"};
    const QList<QByteArray> lOnce =
        dltfixture::framedMessagesOf(strFile, QString::fromLatin1(s_apszHeaders[state.range(0)]));
    const QList<QByteArray> lBare = dltfixture::linkMessagesOf(strFile);
    if (lOnce.size() < 10 || lOnce.size() != lBare.size()) {
        state.SkipWithError("the recording is missing or too short");
        return;
    }
    const qsizetype iCopies = qMax<qsizetype>(1, 8400 / lOnce.size());
    constexpr int kCuts = 84;
    const qsizetype iMessages = lOnce.size() * iCopies;
    double dLostSum = 0;
    int iLostWorst = 0;
    for (auto _ : state) {
        for (int iCut = 0; iCut < kCuts; ++iCut) {
            const qsizetype iCutMessage = 5 + (iMessages - 10) * iCut / kCuts;
            const QByteArray& baCut = lBare.at(iCutMessage % lOnce.size());
            const qsizetype iKept = 1 + (iCut * 37 + baCut.size() / 5) % (baCut.size() - 1);
            QByteArray baStream;
            QList<QByteArray> lExpected;
            for (qsizetype i = 0; i < iMessages; ++i) {
                const QByteArray& baFramed = lOnce.at(i % lOnce.size());
                const QByteArray& baMessage = lBare.at(i % lOnce.size());
                baStream += i == iCutMessage ? baFramed.left(baFramed.size() - baMessage.size() + iKept) : baFramed;
                if (i != iCutMessage)
                    lExpected.append(baMessage);
            }
            DltStreamBuffer buffer;
            DltMessage msg;
            dlt_message_init(&msg, 0);
            QList<QByteArray> lDecoded;
            const auto take = [&] {
                while (buffer.nextMessage(&msg)) {
                    QByteArray ba(reinterpret_cast<const char*>(msg.headerbuffer) + sizeof(DltStorageHeader),
                                  msg.headersize - int(sizeof(DltStorageHeader)));
                    ba.append(reinterpret_cast<const char*>(msg.databuffer), msg.datasize);
                    lDecoded.append(ba);
                }
            };
            for (qsizetype i = 0; i < baStream.size(); i += 4096) {
                buffer.append(baStream.mid(i, 4096));
                take();
            }
            buffer.endStream();
            take();
            dlt_message_free(&msg, 0);
            int iFound = 0;
            for (qsizetype iExpected = 0, iAt = 0; iExpected < lExpected.size(); ++iExpected) {
                for (qsizetype j = iAt; j < lDecoded.size() && j < iAt + 50; ++j) {
                    if (lDecoded.at(j) == lExpected.at(iExpected)) {
                        ++iFound;
                        iAt = j + 1;
                        break;
                    }
                }
            }
            const int iLost = int(lExpected.size()) - iFound;
            dLostSum += iLost;
            iLostWorst = qMax(iLostWorst, iLost);
        }
    }
    state.counters["lost_mean"] = dLostSum / (double(kCuts) * double(state.iterations()));
    state.counters["lost_worst"] = iLostWorst;
}

void registerLostPerCut(const char* pszName, const QString& strFile)
{
    benchmark::RegisterBenchmark(pszName, [strFile](benchmark::State& state) { messagesLostPerCut(state, strFile); })
        ->Arg(0)
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

// dlt-convert -a on the repeated recording; messages per second, or a note when dlt-tools are missing.
void referenceDltConvert()
{
    const QString strConvert = QStandardPaths::findExecutable(QStringLiteral("dlt-convert"));
    if (strConvert.isEmpty()) {
        std::printf("reference: dlt-convert not installed (dlt-tools); ratio skipped\n");
        return;
    }
    QTemporaryDir dir;
    QFile input(QStringLiteral(VORANTIS_TEST_DATA "/dlt/testfile.dlt"));
    QFile output(dir.filePath(QStringLiteral("repeated.dlt")));
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly))
        return;
    output.write(input.readAll().repeated(kRepeats));
    output.close();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(strConvert, {QStringLiteral("-a"), output.fileName()});
    process.waitForFinished(-1);
    const double dSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double dRate = 105.0 * kRepeats / dSeconds;
    std::printf("reference: dlt-convert -a, %d messages in %.3f s: %.0f msg/s\n", 105 * kRepeats, dSeconds, dRate);
    if (g_dByteRate > 0)
        std::printf("byte chunks / dlt-convert: %.2f (target at least 2)\n", g_dByteRate / dRate);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    registerMessageMetaType();
    registerLostPerCut("BM_DltMessagesLostPerCut", QStringLiteral(VORANTIS_TEST_DATA "/dlt/testfile.dlt"));
    if (!qEnvironmentVariableIsEmpty("VORANTIS_DLT_CAPTURE"))
        registerLostPerCut("BM_DltCaptureLostPerCut", qEnvironmentVariable("VORANTIS_DLT_CAPTURE"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    referenceDltConvert();
    return 0;
}
