// Any payload text into the translator object's CAN path (motohawk.dbc) and TelmCom path (a generated VoCom
// catalogue, and the MOST catalogue of the same content): every message in gives exactly one message out.
// The first input byte picks the path and whether the rest is taken as text or hex-encoded into a frame.
#include "app/message.h"
#include "translation/receivedecoder.h"
#include "translation/receivedecoderhost.h"
#include "translation/translator.h"

#include "catalogues.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Drops every Qt message, including those logged while the catalogues load.
void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

class CountingHost : public ReceiveDecoderHost
{
public:
    // Counts the messages that come out; the check below needs exactly one per input.
    void sendDecoded(const Message& mMsg) override
    {
        ++m_iSent;
        m_lastPayloadSize = mMsg.m_strPayload.size();
    }
    void traceDecodeFailure(const QString&) override {}
    int scriptProcessMessage(const Message&) override { return 0; }
    int m_iSent = 0;
    qsizetype m_lastPayloadSize = 0;
};

// One hand-built block with fixed-width, boolean, string and stream parameters, plus generated
// blocks. Built fresh on each call, so both catalogues are written from the same content.
QList<CatalogueFBlock> sample()
{
    CatalogueFunction volume{0x41, QStringLiteral("Volume"), false,
                             {{QStringLiteral("Level"), QStringLiteral("TUWord")},
                              {QStringLiteral("Mute"), QStringLiteral("TBool")},
                              {QStringLiteral("Label"), QStringLiteral("TString")}},
                             {{QStringLiteral("Set"), {QStringLiteral("Level")}},
                              {QStringLiteral("Status"), {QStringLiteral("Level"), QStringLiteral("Mute"), QStringLiteral("Label")}}}};
    CatalogueFunction blob{0x42, QStringLiteral("Blob"), false,
                           {{QStringLiteral("Data"), QStringLiteral("TStream")},
                            {QStringLiteral("Short"), QStringLiteral("TShortStream")}},
                           {{QStringLiteral("Status"), {QStringLiteral("Short"), QStringLiteral("Data")}}}};
    return QList<CatalogueFBlock>{{0x12, QStringLiteral("AudioAmp"), {volume, blob}}} + Catalogues::generated(2, 3);
}

struct Translators
{
    Translators()
    {
        // Installed first, so messages logged while loading are dropped too.
        qInstallMessageHandler(dropMessages);
        if (!can.openCanDbcFile(QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc")))
            fail("motohawk.dbc not loaded");
        // The catalogues are loaded before the constructor ends, since the directory and its files
        // are removed when it leaves scope.
        QTemporaryDir dir;
        const QString strVoCom = dir.filePath(QStringLiteral("vocom.xml"));
        const QString strMost = dir.filePath(QStringLiteral("most.xml"));
        write(strVoCom, Catalogues::vocomCatalogue(sample()).toUtf8());
        write(strMost, Catalogues::mostCatalogue(sample()).toUtf8());
        if (!vocom.openVoComXmlFile(strVoCom) || !most.openMostXmlFile(strMost))
            fail("catalogues not loaded");
    }

    static void write(const QString& strFile, const QByteArray& aText)
    {
        QFile file(strFile);
        // A catalogue that cannot be written stops the run at once, before any input.
        if (!file.open(QIODevice::WriteOnly))
            fail("cannot write a catalogue");
        file.write(aText);
    }

    [[noreturn]] static void fail(const char* pszWhat)
    {
        std::fprintf(stderr, "%s\n", pszWhat);
        std::abort();
    }

    Translator can;
    Translator vocom;
    Translator most;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    // Built on the first input and kept for the whole run.
    static Translators s_translators;
    // At least the selector byte is needed.
    if (uSize == 0)
        return 0;
    const uint8_t uSelect = pData[0];
    const QByteArray aRest(reinterpret_cast<const char*>(pData + 1), qsizetype(uSize - 1));
    // Odd selectors send the bytes as the device would (hex text); even ones send the raw text.
    const QString strPayload = (uSelect & 1) ? QString::fromLatin1(aRest.toHex().toUpper()) : QString::fromLatin1(aRest);
    const Message mIn(QStringLiteral("Bus"), QString(), QDateTime(), strPayload, QStringLiteral("meta"));

    CountingHost host;
    // The bits above the lowest one choose the translator: 0x02 gives (1 % 3) = 1, the vocom path;
    // 0x05 gives (2 % 3) = 2, the most path; 0x06 gives (3 % 3) = 0, the can path.
    switch ((uSelect >> 1) % 3) {
    case 0: {
        // A decoder made for this input only, on the shared translator and this input's host.
        ReceiveDecoder decoder(s_translators.can, host);
        decoder.setPath(ReceiveDecoder::PATH_CAN);
        decoder.decode(mIn);
        break;
    }
    case 1: {
        ReceiveDecoder decoder(s_translators.vocom, host);
        decoder.setPath(ReceiveDecoder::PATH_TELMCOM, Translator::MODE_VOCOM);
        decoder.decode(mIn);
        break;
    }
    default: {
        ReceiveDecoder decoder(s_translators.most, host);
        decoder.setPath(ReceiveDecoder::PATH_TELMCOM, Translator::MODE_MOST);
        decoder.decode(mIn);
        break;
    }
    }
    // No output and more than one output both fail, with the count printed first.
    if (host.m_iSent != 1) {
        std::fprintf(stderr, "%d messages out for one in\n", host.m_iSent);
        std::abort();
    }
    return 0;
}
