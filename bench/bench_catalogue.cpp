// Time and peak memory of the MOST and VoCom catalogue imports against the size of the file: catalogues of
// 25, 50 and 100 MB, mostly descriptions as real ones are, with one parameter per function, in FBlocks of 20
// functions or all in one FBlock; and dense catalogues of 25 MB, small elements only, in both shapes. The
// figures to read are "seconds" and "peak_MB" (the process's peak above what it held with the text already
// read) against "file_MB": both should grow in step with the file, and "peak_per_file" should stay the same
// whatever the size and the shape. The shared-definition runs give the VoCom import's time against the
// number of shared functions and parameters referenced: it should double when the number does.
#include "translation/translator.h"
#include "translation/translatorimportmostxml.h"
#include "translation/translatorimportvocomxml.h"

#include "benchsupport.h"
#include "catalogues.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>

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

// Starts the peak over from the memory held now. What earlier runs freed is handed back first: memory the
// allocator kept would be reused without raising the peak.
void resetPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

const QByteArray& description()
{
    static const QByteArray s_aText = QByteArray("Describes what the function does and when it may be used. ").repeated(50);
    return s_aText;
}

// The two shapes of the same content.
enum Shape { ManyFBlocks, OneFBlock };

QByteArray mostCatalogue(qsizetype iBytes, Shape eShape)
{
    QByteArray aText("<?xml version=\"1.0\"?>\n<FunctionCatalog>\n");
    for (int iBlock = 0; aText.size() < iBytes; ++iBlock) {
        aText += "<FBlock><FBlockID>" + QByteArray::number(iBlock % 256, 16) + "</FBlockID><FBlockName>Block"
                 + QByteArray::number(iBlock) + "</FBlockName>\n";
        for (int iFunction = 0; iFunction < 20 || (eShape == OneFBlock && aText.size() < iBytes); ++iFunction) {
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

QByteArray vocomCatalogue(qsizetype iBytes, Shape eShape)
{
    QByteArray aText("<?xml version=\"1.0\"?>\n<FunctionCatalog>\n");
    for (int iBlock = 0; aText.size() < iBytes; ++iBlock) {
        aText += "<FBlock Id=\"" + QByteArray::number(iBlock % 256) + "\" Name=\"Block" + QByteArray::number(iBlock)
                 + "\">\n";
        for (int iFunction = 0; iFunction < 20 || (eShape == OneFBlock && aText.size() < iBytes); ++iFunction) {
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

// iDefinitions shared functions, each with a shared parameter of its own, referenced from FBlocks of 20
// functions.
QByteArray sharedCatalogue(int iDefinitions)
{
    QByteArray aText("<?xml version=\"1.0\"?>\n<FunctionCatalog>\n<SharedParameters>\n");
    for (int i = 0; i < iDefinitions; ++i)
        aText += "<SharedParameter Name=\"P" + QByteArray::number(i) + "\"><Parameter Name=\"Value"
                 + QByteArray::number(i) + "\"><DataType><TUWord/></DataType></Parameter></SharedParameter>\n";
    aText += "</SharedParameters>\n<SharedFunctions>\n";
    for (int i = 0; i < iDefinitions; ++i)
        aText += "<SharedFunction Name=\"F" + QByteArray::number(i) + "\"><Function Id=\""
                 + QByteArray::number(i % 4096) + "\" Name=\"Function" + QByteArray::number(i)
                 + "\"><Parameters><SharedParameterReference Name=\"P" + QByteArray::number(i)
                 + "\"/></Parameters><Property><Status><ParameterReference Name=\"Value" + QByteArray::number(i)
                 + "\"/></Status></Property></Function></SharedFunction>\n";
    aText += "</SharedFunctions>\n";
    for (int i = 0; i < iDefinitions; ++i) {
        if (i % 20 == 0)
            aText += "<FBlock Id=\"" + QByteArray::number(i / 20 % 256) + "\" Name=\"Block" + QByteArray::number(i / 20)
                     + "\">\n";
        aText += "<SharedFunctionReference Name=\"F" + QByteArray::number(i) + "\"/>\n";
        if (i % 20 == 19 || i + 1 == iDefinitions)
            aText += "</FBlock>\n";
    }
    return aText + "</FunctionCatalog>\n";
}

template <typename Import>
void runImport(benchmark::State& state, const QByteArray& aText)
{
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

qsizetype bytes(const benchmark::State& state)
{
    return qsizetype(state.range(0)) * 1024 * 1024;
}

void BM_MostCatalogue(benchmark::State& state)
{
    runImport<TranslatorImportMostXml>(state, mostCatalogue(bytes(state), ManyFBlocks));
}
BENCHMARK(BM_MostCatalogue)->Arg(25)->Arg(50)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MostCatalogueOneFBlock(benchmark::State& state)
{
    runImport<TranslatorImportMostXml>(state, mostCatalogue(bytes(state), OneFBlock));
}
BENCHMARK(BM_MostCatalogueOneFBlock)->Arg(25)->Arg(50)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VoComCatalogue(benchmark::State& state)
{
    runImport<TranslatorImportVoComXml>(state, vocomCatalogue(bytes(state), ManyFBlocks));
}
BENCHMARK(BM_VoComCatalogue)->Arg(25)->Arg(50)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VoComCatalogueOneFBlock(benchmark::State& state)
{
    runImport<TranslatorImportVoComXml>(state, vocomCatalogue(bytes(state), OneFBlock));
}
BENCHMARK(BM_VoComCatalogueOneFBlock)->Arg(25)->Arg(50)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Catalogues without descriptions, all small elements (three parameters per function), of about the given
// size: in one FBlock, or in FBlocks of 20 functions.
QByteArray denseCatalogue(qsizetype iBytes, Shape eShape, bool bVoCom)
{
    const auto text = [bVoCom](int iFBlocks, int iFunctions) {
        const QList<CatalogueFBlock> lFBlocks = Catalogues::generated(iFBlocks, iFunctions);
        return (bVoCom ? Catalogues::vocomCatalogue(lFBlocks) : Catalogues::mostCatalogue(lFBlocks)).toUtf8();
    };
    const int iFunctions = int(iBytes / (text(1, 100).size() / 100));
    return eShape == OneFBlock ? text(1, iFunctions) : text(qMax(1, iFunctions / 20), 20);
}

void BM_MostDenseCatalogue(benchmark::State& state)
{
    runImport<TranslatorImportMostXml>(state, denseCatalogue(bytes(state), Shape(state.range(1)), false));
}
BENCHMARK(BM_MostDenseCatalogue)
    ->Args({25, ManyFBlocks})->Args({25, OneFBlock})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VoComDenseCatalogue(benchmark::State& state)
{
    runImport<TranslatorImportVoComXml>(state, denseCatalogue(bytes(state), Shape(state.range(1)), true));
}
BENCHMARK(BM_VoComDenseCatalogue)
    ->Args({25, ManyFBlocks})->Args({25, OneFBlock})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VoComSharedDefinitions(benchmark::State& state)
{
    runImport<TranslatorImportVoComXml>(state, sharedCatalogue(int(state.range(0))));
    state.counters["definitions"] = double(state.range(0));
}
BENCHMARK(BM_VoComSharedDefinitions)
    ->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
