// The firmware file reader on a 1 MiB image (16-byte records, about 2.9 MB of text), in MB/s of text, beside
// python3-intelhex reading the same file; and finding the descriptors in the 1 MiB image. Targets: at least
// 100 MB/s, identification under 5 ms.

#include <QString>

#include "benchsupport.h"
#include "intelhexwriter.h"

#include "adapter/firmwareimage.h"
#include "adapter/intelhex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// One mebibyte (1048576 bytes); both checks below compare against it.
constexpr int kImageBytes = 1024 * 1024;

// The descriptors lie near the end, so the search crosses the whole image.
const QByteArray& image()
{
    // Built once on first call, so every benchmark iteration and the Python comparison reuse the
    // same bytes.
    static const QByteArray s_aImage = [] {
        QByteArray aImage(kImageBytes, '\0');
        for (int i = 0; i < aImage.size(); ++i)
            aImage[i] = char((i * 131 + 17) & 0xFF);
        const QByteArray aDescriptors = FirmwareImage::familyDescriptor() + FirmwareImage::serialPlaceholder() +
                                        FirmwareImage::productDescriptor();
        // Overwrites as many bytes as the descriptors hold, starting at 1048576 - 4096 = 1044480,
        // so the image stays exactly 1 MiB.
        aImage.replace(kImageBytes - 4096, aDescriptors.size(), aDescriptors);
        return aImage;
    }();
    return s_aImage;
}

const QByteArray& hexText()
{
    static const QByteArray s_aText = IntelHexWriter::text(image());
    return s_aText;
}

void BM_ReadHex(benchmark::State& state)
{
    const QByteArray& aText = hexText();
    for (auto _ : state) {
        IntelHex::Result result = IntelHex::read(aText);
        // A read that fails or yields an image of any size other than the source marks the
        // benchmark as failed.
        if (!result.bOk || result.aImage.size() != kImageBytes)
            state.SkipWithError("not read whole");
        benchmark::DoNotOptimize(result.aImage.data());
    }
    // Counts the HEX text, not the decoded image, so the reported rate is MB/s of text.
    state.SetBytesProcessed(state.iterations() * aText.size());
}
BENCHMARK(BM_ReadHex)->Unit(benchmark::kMillisecond);

void BM_Identify(benchmark::State& state)
{
    const QByteArray& aImage = image();
    for (auto _ : state) {
        const FirmwareImage::Identification found = FirmwareImage::identify(aImage);
        // Only iLayout 1 counts as found for this image; any other value marks the run as failed.
        if (found.iLayout != 1)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(found.iBetween);
    }
}
BENCHMARK(BM_Identify)->Unit(benchmark::kMicrosecond);

// Ours and the peer on the same file, each timing only the reading.
void compareWithPython()
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("image.hex"));
    QFile file(strFile);
    // If the temporary file cannot be written completely, the comparison returns without printing
    // anything.
    if (!file.open(QIODevice::WriteOnly) || file.write(hexText()) != hexText().size())
        return;
    file.close();
    constexpr int kRounds = 10;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kRounds; ++i) {
        QFile in(strFile);
        if (!in.open(QIODevice::ReadOnly) || !IntelHex::read(in.readAll()).bOk)
            return;
    }
    // Each round includes opening the file and reading it whole, like the Python side. Example:
    // 2.9 MB × 10 rounds in 0.29 s gives 100 MB/s.
    const double dOurs = double(hexText().size()) * kRounds / (double(clock.nsecsElapsed()) / 1e9) / 1e6;

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, time, intelhex\n"
                                 "t = time.perf_counter()\n"
                                 "for i in range(3): ih = intelhex.IntelHex(sys.argv[1]); b = ih.tobinstr()\n"
                                 "print((time.perf_counter() - t) / 3)\n"),
                  strFile});
    // Waits up to ten minutes; a timeout or non-zero exit, such as a missing intelhex module,
    // prints Python's standard error instead of a rate.
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::printf("python3-intelhex: not available (%s)\n", python.readAllStandardError().constData());
        return;
    }
    // Python prints the mean seconds of its three rounds, so this is text bytes per mean second,
    // in MB/s.
    const double dPython = double(hexText().size()) / python.readAllStandardOutput().trimmed().toDouble() / 1e6;
    std::printf("HEX text %.2f MB (1 MiB image): ours %.1f MB/s, python3-intelhex %.2f MB/s, ratio %.0fx\n",
                double(hexText().size()) / 1e6, dOurs, dPython, dOurs / dPython);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after all benchmarks, whatever benchmark filter was given.
    compareWithPython();
    return 0;
}
