// Feeds arbitrary server output, cut into arbitrary reads, to the Telnet receive state machine. Besides crashes and
// sanitizer reports it checks: the data and the answers do not depend on how the stream was cut; every answer is
// a refusal (IAC DONT x or IAC WONT x); and data that goes out escaped comes back unchanged.
#include "devices/telnetprotocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QList>

#include <cstdio>
#include <cstdlib>

namespace {

struct Result
{
    QByteArray baData;
    QByteArray baReply;
};

Result receiveWhole(const QByteArray& baStream)
{
    TelnetProtocol protocol;
    Result result;
    protocol.receive(baStream.constData(), baStream.size(), result.baData, result.baReply);
    return result;
}

[[noreturn]] void fail(const char* pWhat)
{
    std::fprintf(stderr, "%s\n", pWhat);
    std::abort();
}

void checkReplies(const QByteArray& baReply)
{
    if (baReply.size() % 3 != 0)
        fail("an answer is not three bytes long");
    for (qsizetype i = 0; i < baReply.size(); i += 3) {
        const auto uIac = static_cast<unsigned char>(baReply.at(i));
        const auto uVerb = static_cast<unsigned char>(baReply.at(i + 1));
        if (uIac != TelnetProtocol::IAC || (uVerb != TelnetProtocol::DONT && uVerb != TelnetProtocol::WONT))
            fail("an answer is no refusal");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    FuzzedDataProvider data(pData, iSize);
    const int iReads = data.ConsumeIntegralInRange<int>(1, 16);
    QList<QByteArray> lReads;
    QByteArray baStream;
    for (int i = 0; i < iReads && data.remaining_bytes() > 0; ++i) {
        const std::string strRead = i + 1 == iReads ? data.ConsumeRemainingBytesAsString()
                                                    : data.ConsumeRandomLengthString(512);
        lReads.append(QByteArray(strRead.data(), qsizetype(strRead.size())));
        baStream += lReads.last();
    }

    TelnetProtocol protocol;
    Result chunked;
    for (const QByteArray& baRead : std::as_const(lReads))
        protocol.receive(baRead.constData(), baRead.size(), chunked.baData, chunked.baReply);
    const Result whole = receiveWhole(baStream);
    if (chunked.baData != whole.baData || chunked.baReply != whole.baReply)
        fail("the result depends on how the stream was cut");
    if (whole.baData.size() > baStream.size())
        fail("more data than bytes received");
    checkReplies(whole.baReply);

    // Data goes out with only IAC doubled, so it comes back unchanged unless it holds CR NUL (a bare carriage
    // return on the wire).
    if (!whole.baData.contains(QByteArray("\r\0", 2))) {
        const Result echoed = receiveWhole(TelnetProtocol::escape(whole.baData));
        if (echoed.baData != whole.baData || !echoed.baReply.isEmpty())
            fail("escaped data does not come back unchanged");
    }
    return 0;
}
