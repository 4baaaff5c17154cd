// The translator object's receive path against the bare translator, with motohawk.dbc: (1) Translator::translate
// on prebuilt frames, the reference; (2) the receive path from hex text into a counting receiver, for a frame
// the database decodes and one it does not (which must cost no more: one pass); and TelmCom messages of one
// and of three frames, whose cost per frame must not grow with the frames per message.
#include "app/message.h"
#include "translation/receivedecoder.h"
#include "translation/receivedecoderhost.h"
#include "translation/translator.h"

#include "../autotests/catalogues.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

class CountingHost : public ReceiveDecoderHost
{
public:
    void sendDecoded(const Message& mMsg) override
    {
        ++m_iSent;
        m_iChars += mMsg.m_strPayload.size();
    }
    void traceDecodeFailure(const QString&) override {}
    int scriptProcessMessage(const Message&) override { return 0; }
    qint64 m_iSent = 0;
    qint64 m_iChars = 0;
};

Translator& canTranslator()
{
    static Translator* s_pTranslator = [] {
        auto* pTranslator = new Translator;
        if (!pTranslator->openCanDbcFile(QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc")))
            qFatal("motohawk.dbc not loaded");
        return pTranslator;
    }();
    return *s_pTranslator;
}

Translator& vocomTranslator()
{
    static Translator* s_pTranslator = [] {
        CatalogueFunction volume{0x41, QStringLiteral("Volume"), false,
                                 {{QStringLiteral("Level"), QStringLiteral("TUWord")},
                                  {QStringLiteral("Mute"), QStringLiteral("TBool")}},
                                 {{QStringLiteral("Status"), {QStringLiteral("Level"), QStringLiteral("Mute")}}}};
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("vocom.xml"));
        QFile file(strFile);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the catalogue");
        file.write(Catalogues::vocomCatalogue({{0x12, QStringLiteral("AudioAmp"), {volume}}}).toUtf8());
        file.close();
        auto* pTranslator = new Translator;
        if (!pTranslator->openVoComXmlFile(strFile))
            qFatal("catalogue not loaded");
        return pTranslator;
    }();
    return *s_pTranslator;
}

const QString g_strDecodable = QStringLiteral("000001F008804A0F0000000000");
const QString g_strUnknown = QStringLiteral("0000012A08804A0F0000000000");

void BM_TranslateBare(benchmark::State& state)
{
    Translator& translator = canTranslator();
    const QByteArray aFrame = QByteArray::fromHex(g_strDecodable.toLatin1());
    QString strTo;
    for (auto _ : state) {
        strTo.clear();
        int iPos = 0;
        benchmark::DoNotOptimize(translator.translate(aFrame, strTo, Translator::MODE_CAN, iPos));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslateBare);

void BM_ReceiveCan(benchmark::State& state)
{
    CountingHost host;
    ReceiveDecoder decoder(canTranslator(), host);
    decoder.setPath(ReceiveDecoder::PATH_CAN);
    const Message mIn(QStringLiteral("Can0"), QString(), QDateTime::currentDateTime(),
                      state.range(0) ? g_strDecodable : g_strUnknown, QString());
    for (auto _ : state)
        decoder.decode(mIn);
    if (host.m_iSent != qint64(state.iterations()))
        state.SkipWithError("not one message out per message in");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "decodable" : "undecodable");
}
BENCHMARK(BM_ReceiveCan)->Arg(1)->Arg(0);

void BM_ReceiveTelmCom(benchmark::State& state)
{
    CountingHost host;
    ReceiveDecoder decoder(vocomTranslator(), host);
    decoder.setPath(ReceiveDecoder::PATH_TELMCOM);
    const QString strFrame = QStringLiteral("0000030101020212000100410C010201");
    const Message mIn(QStringLiteral("Bus"), QString(), QDateTime::currentDateTime(),
                      strFrame.repeated(int(state.range(0))), QString());
    for (auto _ : state)
        decoder.decode(mIn);
    if (host.m_iSent != qint64(state.iterations()) || host.m_iChars == 0)
        state.SkipWithError("frames not decoded");
    // Frames per second: the figure to compare between one and three frames per message.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("frames");
}
BENCHMARK(BM_ReceiveTelmCom)->Arg(1)->Arg(3)->Arg(30);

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
