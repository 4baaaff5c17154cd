// Audio: the transforms at n = 1,024 against a bare FFTW plan and a naive DFT; the block step (decode, spectrum,
// level and text per channel) as a multiple of real time at 48 kHz (46.875 blocks of 1,024 frames per second);
// and with the dialog open at 16 channels, the GUI time per second of audio and the redraws per plot and second.
#include "audiosignal.h"
#include "app/settings.h"
#include "devicedialogs/configurecomdeviceaudio.h"
#include "devices/audioblockanalyzer.h"
#include "devices/fft.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <qcustomplot.h>

#include <fftw3.h>

#include <cmath>
#include <vector>

#include "benchsupport.h"

namespace {

// One transform or audio block is 1,024 values; the FFT runs and the block runs use the same
// length so their rates compare.
constexpr int kLength = 1024;
// 48,000 / 1,024 = 46.875 blocks per second, so one block lasts about 21.33 ms; dividing a rate in
// blocks per second by this gives the multiple of real time.
constexpr double kBlocksPerSecond = 48000.0 / 1024.0;

// Gives the same samples on every call, so every transform run works on identical input; for
// example, sample 0 is sin 0 + 0.25 · cos 0 = 0.25.
std::vector<double> signal(int iCount)
{
    std::vector<double> vd(size_t(iCount), 0.0);
    for (int i = 0; i < iCount; ++i)
        vd[size_t(i)] = std::sin(0.37 * i) + 0.25 * std::cos(1.91 * i);
    return vd;
}

// The copy back from vdInput is inside the timed loop, as in the bare-plan runs, so each pass
// starts from the same samples and the two figures stay comparable.
void BM_FftReal(benchmark::State& state)
{
    const std::vector<double> vdInput = signal(kLength);
    std::vector<double> vd = vdInput;
    for (auto _ : state) {
        vd = vdInput;
        fftReal(kLength, 0, vd.data(), nullptr, nullptr);
        benchmark::DoNotOptimize(vd.data());
    }
    // kIsRate divides the iteration count by the elapsed time, giving transforms per second.
    state.counters["blocks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FftReal);

// The plan is made once, outside the timed loop, with FFTW_ESTIMATE, so only its execution is
// timed; the real-to-complex output holds n/2 + 1 = 513 bins.
void BM_BarePlanReal(benchmark::State& state)
{
    const std::vector<double> vdInput = signal(kLength);
    std::vector<double> vd = vdInput;
    std::vector<fftw_complex> vOut(kLength / 2 + 1);
    // The plan is bound to vd's and vOut's buffers, so fftw_execute reads whatever vd holds after
    // each copy.
    fftw_plan plan = fftw_plan_dft_r2c_1d(kLength, vd.data(), vOut.data(), FFTW_ESTIMATE);
    for (auto _ : state) {
        vd = vdInput;
        fftw_execute(plan);
        benchmark::DoNotOptimize(vOut.data());
    }
    fftw_destroy_plan(plan);
    state.counters["blocks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarePlanReal);

void BM_FftComplex(benchmark::State& state)
{
    const std::vector<double> vdInput = signal(kLength);
    std::vector<double> vd = vdInput;
    for (auto _ : state) {
        vd = vdInput;
        fftComplex(kLength, 0, vd.data(), nullptr, nullptr);
        benchmark::DoNotOptimize(vd.data());
    }
    state.counters["blocks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FftComplex);

void BM_BarePlanComplex(benchmark::State& state)
{
    const std::vector<double> vdInput = signal(kLength);
    std::vector<double> vd = vdInput;
    // The 1,024 doubles are read as 512 interleaved complex values, hence the 512-point in-place
    // plan.
    auto* pData = reinterpret_cast<fftw_complex*>(vd.data());
    fftw_plan plan = fftw_plan_dft_1d(kLength / 2, pData, pData, FFTW_BACKWARD, FFTW_ESTIMATE);
    for (auto _ : state) {
        vd = vdInput;
        fftw_execute(plan);
        benchmark::DoNotOptimize(vd.data());
    }
    fftw_destroy_plan(plan);
    state.counters["blocks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarePlanComplex);

// O(n²): 512 bins of 1,024 terms each, 524,288 sine and cosine pairs per block, so its unit is
// milliseconds.
void BM_NaiveDft(benchmark::State& state)
{
    const std::vector<double> vdInput = signal(kLength);
    std::vector<double> vdOut(kLength);
    for (auto _ : state) {
        for (int k = 0; k < kLength / 2; ++k) {
            double dRe = 0, dIm = 0;
            for (int j = 0; j < kLength; ++j) {
                // Reducing j·k modulo 1,024 keeps the angle below 2π; the largest product, 1,023 ·
                // 511 = 522,753, fits in an int.
                const double dAngle = 2 * M_PI * double((j * k) % kLength) / kLength;
                dRe += vdInput[size_t(j)] * std::cos(dAngle);
                dIm += vdInput[size_t(j)] * std::sin(dAngle);
            }
            // Bins 0 to 511 are stored as interleaved real and imaginary parts, filling all 1,024
            // slots.
            vdOut[size_t(2 * k)] = dRe;
            vdOut[size_t(2 * k + 1)] = dIm;
        }
        benchmark::DoNotOptimize(vdOut.data());
    }
    state.counters["blocks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NaiveDft)->Unit(benchmark::kMillisecond);

// What the object does per block without a dialog: decode, then spectrum, level and text per channel.
void BM_BlockStep(benchmark::State& state)
{
    // Runs at 1, 2 and 16 channels.
    const int iChannels = int(state.range(0));
    QList<Tone> lTones;
    for (int j = 0; j < iChannels; ++j)
        lTones.append({500.0 + 250.0 * j, 0.1, 0.3 * j});
    // The block is built once, outside the timed loop, so only decoding and analysis are measured.
    const QByteArray baBlock = pcmBlock(1024, 48000, iChannels, 16, lTones);
    AudioBlockAnalyzer analyzer;
    analyzer.setFormat(48000, iChannels, 16, 1000);
    for (auto _ : state) {
        analyzer.decode(baBlock);
        for (int j = 0; j < iChannels; ++j) {
            const QString strText = analyzer.text(j, analyzer.analyse(j));
            benchmark::DoNotOptimize(strText.constData());
        }
    }
    state.counters["blocks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // For example, 4,687.5 blocks per second gives 100: the step runs 100 times faster than the
    // audio arrives.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) / kBlocksPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlockStep)->Arg(1)->Arg(2)->Arg(16)->ArgName("channels")->Unit(benchmark::kMicrosecond);

// 16 channels arriving in real time for a few seconds with the dialog shown: the time the GUI thread is busy
// (block steps with their plot updates, and the redraws) per second of audio, and the redraws per plot.
void BM_DialogAt16Channels(benchmark::State& state)
{
    constexpr int kChannels = 16;
    constexpr double kSeconds = 3.0;
    // The temporary directory and the project file in it are removed when the benchmark returns.
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
    {
        // The inner block ends this Settings object before the dialog opens the same file.
        Settings settings(strFile);
        settings.setValue(QStringLiteral("ConfigItem1/Title"), QStringLiteral("Mic"));
        settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("AudioObject1"));
        settings.setValue(QStringLiteral("AudioObject1/Frequency"), 48000);
        settings.setValue(QStringLiteral("AudioObject1/Channels"), kChannels);
        settings.setValue(QStringLiteral("AudioObject1/SampleSize"), 16);
    }
    QList<Tone> lTones;
    for (int j = 0; j < kChannels; ++j)
        lTones.append({500.0 + 250.0 * j, 0.5, 0.3 * j});
    for (auto _ : state) {
        ConfigureComDeviceAudio dialog(strFile, QStringLiteral("ConfigItem1"), nullptr);
        dialog.resize(900, 700);
        // Watching the time signals, as a user does.
        dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        dialog.show();
        QCoreApplication::processEvents();
        int iRedraws = 0;
        // afterReplot fires once per redraw of a plot, so iRedraws counts the redraws of all time
        // plots together.
        for (QCustomPlot* pPlot : std::as_const(dialog.m_lTimePlots))
            QObject::connect(pPlot, &QCustomPlot::afterReplot, &dialog, [&iRedraws] { ++iRedraws; });
        AudioBlockAnalyzer analyzer;
        analyzer.setFormat(48000, kChannels, 16, 1000);
        QElapsedTimer clock;
        clock.start();
        qint64 iBusyNs = 0;
        qint64 iBlocks = 0;
        qint64 iFrame = 0;
        while (clock.elapsed() < qint64(kSeconds * 1000)) {
            QElapsedTimer busy;
            busy.start();
            // A block is due once the clock reaches iBlocks × 1e9 / 46.875 ns; for example, block
            // 3 is due at 64 ms. Until then the pass only processes events, so blocks arrive at
            // the audio rate rather than as fast as possible.
            if (double(clock.nsecsElapsed()) >= double(iBlocks) * 1e9 / kBlocksPerSecond) {
                // iFrame carries on from the previous block, so the tones continue across blocks.
                analyzer.decode(pcmBlock(1024, 48000, kChannels, 16, lTones, iFrame));
                iFrame += 1024;
                ++iBlocks;
                for (int j = 0; j < kChannels; ++j)
                    dialog.plotData(0, j, analyzer.data(j), 1024);
                for (int j = 0; j < kChannels; ++j) {
                    benchmark::DoNotOptimize(analyzer.text(j, analyzer.analyse(j)).constData());
                    dialog.plotData(1, j, analyzer.data(j), 1024);
                }
            }
            QCoreApplication::processEvents();
            // Busy time covers the block work and the event processing, where redraws happen, but
            // not the 500 µs sleep.
            iBusyNs += busy.nsecsElapsed();
            QThread::usleep(500);
        }
        // The figures are per second of audio delivered, about 3 s worth (roughly 140 blocks).
        const double dAudioSeconds = double(iBlocks) / kBlocksPerSecond;
        // For example, 300 ms busy over 3 s of audio gives 100 ms per audio second.
        state.counters["gui_ms_per_audio_s"] = double(iBusyNs) / 1e6 / dAudioSeconds;
        int iVisible = 0;
        for (QCustomPlot* pPlot : std::as_const(dialog.m_lTimePlots))
            iVisible += pPlot->visibleRegion().isEmpty() ? 0 : 1;
        state.counters["visible_plots"] = iVisible;
        // std::max keeps the divisor at least 1 when no plot is visible.
        state.counters["redraws_per_visible_plot_s"] = double(iRedraws) / std::max(iVisible, 1) / dAudioSeconds;
        state.counters["blocks"] = double(iBlocks);
    }
}
// One iteration on the wall clock, since the loop itself runs for a fixed real time.
BENCHMARK(BM_DialogAt16Channels)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Without a platform set, the offscreen one is used, so the dialog can run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(silenceQtMessages);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // The QApplication exists before any benchmark runs, because the dialog run creates widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
