// Frames per second of the receive translation of a CAN database (MODE_CAN) for fixture messages, with the
// peer python3-canmatrix decoding the same frames in the same run as the reference; and TelmCom frames per
// second of a generated VoCom catalogue of 50 FBlocks with 20 functions each.
#include "translation/translator.h"
#include "translation/translatormessage.h"

#include "catalogues.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kFrames = 1000;

double threadCpuSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

QString fixture(const char* pszName)
{
    return QStringLiteral(VORANTIS_TEST_DATA "/dbc/") + QLatin1String(pszName);
}

// Random data of the message's length behind its id and length byte, as the translator object builds them.
QList<QByteArray> canFrames(quint32 uId, int iLength)
{
    QRandomGenerator random(28);
    QList<QByteArray> lFrames;
    for (int i = 0; i < kFrames; ++i) {
        QByteArray aFrame(5 + iLength, '\0');
        qToBigEndian(uId, aFrame.data());
        aFrame[4] = char(iLength);
        for (int k = 5; k < aFrame.size(); ++k)
            aFrame[k] = char(random.bounded(256));
        lFrames.append(aFrame);
    }
    return lFrames;
}

// canmatrix's frames per second of CPU time for the same data: CanMatrix decode of every frame, repeated for at
// least half a second. CPU time on both sides keeps the factor steady on a busy machine.
double canmatrixRate(const QString& strFile, quint32 uId, const QList<QByteArray>& lFrames)
{
    static QHash<QString, double> s_hRates;
    const QString strKey = strFile + QString::number(uId);
    if (s_hRates.contains(strKey))
        return s_hRates.value(strKey);
    static const char* const kPeer = R"(
import sys, time, warnings
warnings.simplefilter('ignore')
import canmatrix.formats
db = canmatrix.formats.loadp_flat(sys.argv[1])
fid = int(sys.argv[2], 16)
frame = [f for f in db.frames if (f.arbitration_id.id | (0x80000000 if f.arbitration_id.extended else 0)) == fid][0]
data = [bytes.fromhex(line) for line in sys.stdin.read().split()]
count, start = 0, time.process_time()
while time.process_time() - start < 0.5:
    for d in data:
        frame.decode(d)
    count += len(data)
print(count / (time.process_time() - start))
)";
    QProcess peer;
    peer.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QString::fromLatin1(kPeer), strFile, QString::number(uId, 16)});
    QByteArray aInput;
    for (const QByteArray& aFrame : lFrames)
        aInput += aFrame.mid(5).toHex() + '\n';
    peer.write(aInput);
    peer.closeWriteChannel();
    double dRate = 0;
    if (peer.waitForFinished(60000) && peer.exitCode() == 0)
        dRate = peer.readAllStandardOutput().trimmed().toDouble();
    s_hRates.insert(strKey, dRate);
    return dRate;
}

void BM_CanDecode(benchmark::State& state, const char* pszFile, quint32 uId, int iLength)
{
    Translator translator(Translator::MODE_CAN);
    if (!translator.openCanDbcFile(fixture(pszFile))) {
        state.SkipWithError("the database did not load");
        return;
    }
    const QList<QByteArray> lFrames = canFrames(uId, iLength);
    QString strTo;
    qint64 iTranslated = 0;
    const double dStart = threadCpuSeconds();
    for (auto _ : state) {
        for (const QByteArray& aFrame : lFrames) {
            strTo.truncate(0);
            int iPos = 0;
            iTranslated += translator.translate(aFrame, strTo, Translator::MODE_CAN, iPos) != 0;
        }
        benchmark::DoNotOptimize(strTo);
    }
    const double dSeconds = threadCpuSeconds() - dStart;
    if (iTranslated != qint64(state.iterations()) * lFrames.size())
        state.SkipWithError("a frame was not translated");
    const double dFrames = double(lFrames.size()) * double(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(dFrames, benchmark::Counter::kIsRate);
    const double dPeer = canmatrixRate(fixture(pszFile), uId, lFrames);
    state.counters["canmatrix frames/cpu-s"] = dPeer;
    if (dSeconds > 0)
        state.counters["frames/cpu-s"] = dFrames / dSeconds;
    if (dPeer > 0 && dSeconds > 0)
        state.counters["x canmatrix"] = dFrames / dSeconds / dPeer;
    else
        state.SetLabel("canmatrix not available");
}

BENCHMARK_CAPTURE(BM_CanDecode, motohawk, "motohawk.dbc", 0x1F0, 8)->UseRealTime();
BENCHMARK_CAPTURE(BM_CanDecode, multiplex, "multiplex.dbc", 0x80123456, 8)->UseRealTime();
BENCHMARK_CAPTURE(BM_CanDecode, j1939, "j1939.dbc", 0x95340201, 8)->UseRealTime();
BENCHMARK_CAPTURE(BM_CanDecode, fd_test, "fd_test.dbc", 0x80000003, 8)->UseRealTime();

void BM_VoComDecode(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("catalogue.xml"));
    QFile file(strFile);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(Catalogues::vocomCatalogue(Catalogues::generated(50, 20)).toUtf8()) < 0) {
        state.SkipWithError("cannot write the catalogue");
        return;
    }
    file.close();
    Translator translator;
    if (!translator.openVoComXmlFile(strFile)) {
        state.SkipWithError("the catalogue did not load");
        return;
    }
    // Status frames of every function: FBlock, instance, function, operation type, Level, On, 6 bytes of data.
    QList<QByteArray> lFrames;
    for (int f = 0; f < 50; ++f) {
        for (int i = 0; i < 20; ++i) {
            // Length, message type 3, source, target, FBlock, instance, function, operation type.
            QByteArray aFrame = QByteArray::fromHex("0000 03 0101 0202 00 0001 0000 0C");
            aFrame[7] = char(0x20 + f);
            aFrame[10] = char(0x01);
            aFrame[11] = char(i);
            aFrame.append(QByteArray::fromHex("1234 01 A1A2A3A4A5A6"));
            lFrames.append(aFrame);
        }
    }
    QString strTo;
    qint64 iTranslated = 0;
    for (auto _ : state) {
        for (const QByteArray& aFrame : lFrames) {
            strTo.truncate(0);
            int iPos = 0;
            iTranslated += translator.translate(aFrame, strTo, Translator::MODE_VOCOM, iPos) != 0;
        }
        benchmark::DoNotOptimize(strTo);
    }
    if (iTranslated != qint64(state.iterations()) * lFrames.size())
        state.SkipWithError("a frame was not translated");
    state.counters["frames/s"] =
        benchmark::Counter(double(lFrames.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoComDecode)->UseRealTime();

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
