// Time and peak memory of the MOST and VoCom catalogue imports against the size of the file: catalogues of
// 25, 50 and 100 MB, mostly descriptions as real ones are, with one parameter per function. The figures to
// read are "seconds" and "peak_MB" (the process's peak above what it held with the text already read)
// against "file_MB": both should grow in step with the file.
#include "translation/translator.h"
#include "translation/translatorimportmostxml.h"
#include "translation/translatorimportvocomxml.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

namespace {

// VmHWM of this process in KiB.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& aLine : status.readAll().split('\n')) {
        if (aLine.startsWith("VmHWM:"))
            return aLine.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Starts the peak over from the memory held now.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

const QByteArray& description()
{
    static const QByteArray s_aText = QByteArray("Describes what the function does and when it may be used. ").repeated(50);
    return s_aText;
}

QByteArray mostCatalogue(qsizetype iBytes)
{
    QByteArray aText("<?xml version=\"1.0\"?>\n<FunctionCatalog>\n");
    for (int iBlock = 0; aText.size() < iBytes; ++iBlock) {
        aText += "<FBlock><FBlockID>" + QByteArray::number(iBlock % 256, 16) + "</FBlockID><FBlockName>Block"
                 + QByteArray::number(iBlock) + "</FBlockName>\n";
        for (int iFunction = 0; iFunction < 20; ++iFunction) {
            aText += "<Function><FunctionID>" + QByteArray::number(iFunction, 16) + "</FunctionID><FunctionName>F"
                     + QByteArray::number(iFunction) + "</FunctionName><FunctionDescription>" + description()
                     + "</FunctionDescription><FunctionClass><Property><PropertyParams><Param><ParamName>Value"
                       "</ParamName><ParamType><TNumber><BasisDataType><TUWord/></BasisDataType></TNumber></ParamType>"
                       "<ParamOPType><OPTypes><Set/><Get/><Status/></OPTypes></ParamOPType></Param>"
                       "</PropertyParams></Property></FunctionClass></Function>\n";
        }
        aText += "</FBlock>\n";
    }
    return aText + "</FunctionCatalog>\n";
}

QByteArray vocomCatalogue(qsizetype iBytes)
{
    QByteArray aText("<?xml version=\"1.0\"?>\n<FunctionCatalog>\n");
    for (int iBlock = 0; aText.size() < iBytes; ++iBlock) {
        aText += "<FBlock Id=\"" + QByteArray::number(iBlock % 256) + "\" Name=\"Block" + QByteArray::number(iBlock)
                 + "\">\n";
        for (int iFunction = 0; iFunction < 20; ++iFunction) {
            aText += "<Function Id=\"" + QByteArray::number(iFunction) + "\" Name=\"F" + QByteArray::number(iFunction)
                     + "\"><Description>" + description()
                     + "</Description><Parameters><Parameter Name=\"Value\"><DataType><TUWord/></DataType></Parameter>"
                       "</Parameters><Property><Set><ParameterReference Name=\"Value\"/></Set><Get/><Status>"
                       "<ParameterReference Name=\"Value\"/></Status></Property></Function>\n";
        }
        aText += "</FBlock>\n";
    }
    return aText + "</FunctionCatalog>\n";
}

template <typename Import>
void runImport(benchmark::State& state, QByteArray (*pfnCatalogue)(qsizetype))
{
    const QByteArray aText = pfnCatalogue(qsizetype(state.range(0)) * 1024 * 1024);
    double dSeconds = 0;
    qint64 iPeakKiB = 0;
    for (auto _ : state) {
        Translator translator;
        resetPeak();
        const qint64 iBefore = peakKiB();
        QElapsedTimer timer;
        timer.start();
        const bool bOk = Import(&translator).import(aText);
        dSeconds = double(timer.nsecsElapsed()) / 1e9;
        iPeakKiB = peakKiB() - iBefore;
        if (!bOk)
            state.SkipWithError("import refused the catalogue");
        benchmark::DoNotOptimize(translator.mode());
    }
    state.counters["file_MB"] = double(aText.size()) / (1024 * 1024);
    state.counters["seconds"] = dSeconds;
    state.counters["peak_MB"] = double(iPeakKiB) / 1024;
    state.counters["peak_per_file"] = double(iPeakKiB) * 1024 / double(aText.size());
}

void BM_MostCatalogue(benchmark::State& state)
{
    runImport<TranslatorImportMostXml>(state, &mostCatalogue);
}
BENCHMARK(BM_MostCatalogue)->Arg(25)->Arg(50)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VoComCatalogue(benchmark::State& state)
{
    runImport<TranslatorImportVoComXml>(state, &vocomCatalogue);
}
BENCHMARK(BM_VoComCatalogue)->Arg(25)->Arg(50)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
