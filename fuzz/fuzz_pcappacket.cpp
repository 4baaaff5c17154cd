// Feeds the capture's packet handler a header (a captured length up to the bytes given, any wire length) and
// the bytes, and takes the message through binary framing as the communication object does: the payload must
// be exactly the captured bytes (at most the snapshot length), and its hex text must decode back to them.
#include "app/messagecollector.h"
#include "devices/pcap.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* pszWhat)
{
    std::fprintf(stderr, "fuzz_pcappacket: %s\n", pszWhat);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    qInstallMessageHandler(silence);
    static QCoreApplication app(*pArgc, *pArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    FuzzedDataProvider data(pData, iSize);
    const bpf_u_int32 uWireLength = data.ConsumeIntegral<bpf_u_int32>();
    const size_t iCapturedWanted = data.ConsumeIntegralInRange<size_t>(0, 2048);
    const std::vector<uint8_t> bytes = data.ConsumeRemainingBytes<uint8_t>();
    pcap_pkthdr header = {};
    header.caplen = bpf_u_int32(std::min(iCapturedWanted, bytes.size()));
    header.len = uWireLength;
    const QByteArray baCaptured(reinterpret_cast<const char*>(bytes.data()),
                                qsizetype(std::min<size_t>(header.caplen, Pcap::kSnapLength)));

    Pcap pcap(QStringLiteral("lo"));
    QList<Message> lReceived;
    QObject::connect(&pcap, &Pcap::signalDataReceived, [&](const Message& msg) { lReceived.append(msg); });
    // The library never hands over a null data pointer with a frame; an empty vector may have none.
    static const u_char kNothing = 0;
    Pcap::packetHandler(reinterpret_cast<u_char*>(&pcap), &header, bytes.empty() ? &kNothing : bytes.data());
    if (lReceived.size() != 1)
        fail("not one message per frame");
    const Message& msg = lReceived.first();
    if (msg.m_baPayload != baCaptured)
        fail("payload differs from the captured bytes");
    if (!msg.m_strPayload.isEmpty() || !msg.m_strMetadata.isEmpty() || !msg.m_strSource.isEmpty())
        fail("unexpected text, metadata or source");

    MessageCollector collector;
    collector.m_bBinaryMode = true;
    QList<Message> lFramed;
    QObject::connect(&collector, &MessageCollector::signalMessage, [&](const Message& m) { lFramed.append(m); });
    collector.collect(QStringLiteral("Capture"), msg, QString());
    QByteArray baDecoded;
    for (const Message& framed : lFramed) {
        const QByteArray baHex = framed.m_strPayload.toLatin1();
        if (baHex != baHex.toUpper())
            fail("hex text is not upper case");
        baDecoded += QByteArray::fromHex(baHex);
    }
    if (baDecoded != baCaptured)
        fail("hex text does not decode to the captured bytes");
    if (!baCaptured.isEmpty() && lFramed.size() != 1)
        fail("not one framed message per frame");
    return 0;
}
