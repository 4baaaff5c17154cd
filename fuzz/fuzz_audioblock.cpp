// Feeds arbitrary formats and payloads to the audio block step: channels, sample size, sampling and observed
// frequency come from the input, the rest is the block. Besides crashes and sanitizer reports (the payload lies in
// a buffer of its exact size, so a read past it is caught) it checks: the frame count fits the payload, every
// level is a number that is not negative, and every text has the form "signal(j, f)=0" or "=1".
#include "devices/audioblockanalyzer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char* pWhat)
{
    std::fprintf(stderr, "fuzz_audioblock: %s\n", pWhat);
    std::abort();
}

AudioBlockAnalyzer& analyzer()
{
    // Large buffers: made once, like the object's.
    static AudioBlockAnalyzer s_analyzer;
    return s_analyzer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    FuzzedDataProvider provider(pData, uSize);
    const int iChannels = provider.ConsumeIntegralInRange<int>(-1, 18);
    const int iSampleSize = provider.PickValueInArray({0, 8, 16, 24, 32, 7, -16});
    const int iFrequency = provider.PickValueInArray({48000, 44100, 8000, 1, 0, -48000, provider.ConsumeIntegral<int>()});
    const int iObserved = provider.ConsumeIntegral<int>();
    const std::vector<uint8_t> vPayload = provider.ConsumeRemainingBytes<uint8_t>();
    // An exact-size heap copy, so that the sanitizer sees every byte read past its end.
    auto* pPayload = static_cast<char*>(std::malloc(vPayload.empty() ? 1 : vPayload.size()));
    if (!vPayload.empty())
        std::memcpy(pPayload, vPayload.data(), vPayload.size());
    const QByteArray baPayload = QByteArray::fromRawData(pPayload, qsizetype(vPayload.size()));

    AudioBlockAnalyzer& rAnalyzer = analyzer();
    rAnalyzer.setFormat(iFrequency, iChannels, iSampleSize, iObserved);
    const int iFrames = rAnalyzer.decode(baPayload);
    if (iChannels < 1 || iChannels > AudioBlockAnalyzer::kMaxChannels) {
        if (iFrames != -1)
            fail("a block of an invalid channel count was decoded");
    } else {
        const int iBytes = AudioBlockAnalyzer::effectiveSampleSize(iSampleSize) / 8;
        if (iFrames < 0 || qsizetype(iFrames) * iChannels * iBytes > baPayload.size()
            || iFrames > AudioBlockAnalyzer::kMaxFrames)
            fail("frame count does not fit the payload");
        for (int j = 0; j < iChannels; ++j) {
            const double dLevel = rAnalyzer.analyse(j);
            if (!std::isfinite(dLevel) || dLevel < 0.0)
                fail("level is not a number of zero or more");
            const QString strText = rAnalyzer.text(j, dLevel);
            const QString strExpected = QStringLiteral("signal(%1, %2)=").arg(j).arg(iObserved);
            if (!strText.startsWith(strExpected) || strText.size() != strExpected.size() + 1
                || (strText.back() != QLatin1Char('0') && strText.back() != QLatin1Char('1')))
                fail("malformed text");
        }
    }
    std::free(pPayload);
    return 0;
}
