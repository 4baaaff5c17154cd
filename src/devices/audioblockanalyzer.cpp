// Decodes PCM blocks into per-channel samples, applies a Hann window and a real FFT, and measures the level
// around the watched frequency.
#include "devices/audioblockanalyzer.h"

#include "devices/fft.h"

#include <QDebug>
#include <QtEndian>

#include <cmath>

AudioBlockAnalyzer::AudioBlockAnalyzer()
    : m_vdSamples(size_t(kMaxChannels) * kMaxFrames, 0.0)
{
}

void AudioBlockAnalyzer::setFormat(int iFrequency, int iChannels, int iSampleSize, int iObservedFrequency)
{
    if (iFrequency != m_iFrequency)
        m_bFrequencyLogged = false;
    if (iChannels != m_iChannels)
        m_bChannelsLogged = false;
    m_iFrequency = iFrequency;
    m_iChannels = iChannels;
    m_iSampleSize = iSampleSize;
    m_iObservedFrequency = iObservedFrequency;
}

int AudioBlockAnalyzer::effectiveSampleSize(int iSampleSize)
{
    return iSampleSize == 8 || iSampleSize == 32 ? iSampleSize : 16;
}

int AudioBlockAnalyzer::decode(const QByteArray& baPayload)
{
    m_iFrames = 0;
    if (m_iChannels < 1)
        return -1;
    if (m_iChannels > kMaxChannels) {
        if (!m_bChannelsLogged)
            qDebug().noquote() << QStringLiteral("ConfigItemAudio::processMessage: %1 channels are more than %2, "
                                                 "blocks are ignored").arg(m_iChannels).arg(kMaxChannels);
        m_bChannelsLogged = true;
        return -1;
    }
    const int iBytes = effectiveSampleSize(m_iSampleSize) / 8;
    const qsizetype iFrameSize = qsizetype(m_iChannels) * iBytes;
    qsizetype iFrames = baPayload.size() / iFrameSize;
    if (iFrames > kMaxFrames) {
        if (!m_bFramesLogged)
            qDebug().noquote() << QStringLiteral("ConfigItemAudio::processMessage: a block of %1 frames is cut to %2")
                                      .arg(iFrames).arg(kMaxFrames);
        m_bFramesLogged = true;
        iFrames = kMaxFrames;
    }
    const auto* p = reinterpret_cast<const uchar*>(baPayload.constData());
    for (int j = 0; j < m_iChannels; ++j) {
        double* pdOut = buffer(j);
        const uchar* pSample = p + qsizetype(j) * iBytes;
        switch (iBytes) {
        case 1:
            for (qsizetype n = 0; n < iFrames; ++n, pSample += iFrameSize)
                pdOut[n] = (double(*pSample) - 127.0) / 127.0;
            break;
        case 2:
            for (qsizetype n = 0; n < iFrames; ++n, pSample += iFrameSize)
                pdOut[n] = double(qFromLittleEndian<qint16>(pSample)) / 32767.0;
            break;
        default:
            for (qsizetype n = 0; n < iFrames; ++n, pSample += iFrameSize)
                pdOut[n] = double(qFromLittleEndian<qint32>(pSample)) / 2147483647.0;
            break;
        }
    }
    m_iFrames = int(iFrames);
    return m_iFrames;
}

void AudioBlockAnalyzer::prepareWindow(int iLength)
{
    if (int(m_vdWindow.size()) == iLength)
        return;
    m_vdWindow.resize(size_t(iLength));
    // Periodic Hann window: a tone between two lines stays on the lines next to it instead of leaking onto lines
    // kHz away.
    for (int m = 0; m < iLength; ++m)
        m_vdWindow[size_t(m)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * m / iLength);
}

double AudioBlockAnalyzer::analyse(int iChannel)
{
    if (iChannel < 0 || iChannel >= m_iChannels || iChannel >= kMaxChannels)
        return 0.0;
    double* pdData = buffer(iChannel);
    const int n = m_iFrames;
    // The real transform takes an even count; an odd last sample has no line of its own.
    const int iEven = n & ~1;
    if (n % 2 != 0)
        pdData[n - 1] = 0.0;
    if (iEven >= 2) {
        prepareWindow(iEven);
        for (int m = 0; m < iEven; ++m)
            pdData[m] *= m_vdWindow[size_t(m)];
        fftReal(iEven, 0, pdData, nullptr, nullptr);
        // Each value of a pair holds half the line's modulus, so that a pair adds up to the line, as the real and
        // the imaginary part of a line did in the level's original scale: a full-scale sine centred on a line
        // gives the level n / 14 (73 for 1,024 frames). Line 0 and line n/2 share the first pair; line 0 keeps it.
        const double dZero = 0.5 * std::fabs(pdData[0]);
        pdData[0] = dZero;
        pdData[1] = dZero;
        for (int k = 1; k < iEven / 2; ++k) {
            const double dHalf = 0.5 * std::hypot(pdData[2 * k], pdData[2 * k + 1]);
            pdData[2 * k] = dHalf;
            pdData[2 * k + 1] = dHalf;
        }
    } else if (n == 1) {
        pdData[0] = 0.5 * std::fabs(pdData[0]);
    }
    return level(iChannel);
}

double AudioBlockAnalyzer::level(int iChannel) const
{
    if (m_iFrequency <= 0) {
        if (!m_bFrequencyLogged)
            qDebug().noquote() << QStringLiteral("ConfigItemAudio::processMessage: Frequency %1 is invalid, "
                                                 "every level is 0").arg(m_iFrequency);
        m_bFrequencyLogged = true;
        return 0.0;
    }
    if (iChannel < 0 || iChannel >= m_iChannels || iChannel >= kMaxChannels)
        return 0.0;
    const qint64 n = m_iFrames;
    // 64 bits: f * n * 2 passes 2^31 for long blocks.
    const qint64 q = (qint64(m_iObservedFrequency) * n * 2) / m_iFrequency;
    const qint64 c = q + 1;
    if (c - 3 < 0 || c >= n - 6)
        return 0.0;
    const double* pdData = data(iChannel);
    double dSum = 0.0;
    for (qint64 i = c - 3; i <= c + 3; ++i)
        dSum += pdData[i];
    return dSum / 7.0;
}

QString AudioBlockAnalyzer::text(int iChannel, double dLevel) const
{
    return QStringLiteral("signal(%1, %2)=%3")
        .arg(iChannel)
        .arg(m_iObservedFrequency)
        .arg(dLevel > 1.0 ? 1 : 0);
}
