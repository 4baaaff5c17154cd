// Finds out whether a tone of the watched frequency is present in each channel of an audio block, for the
// audio object, without allocating per block.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Turns one block of interleaved PCM frames into a magnitude spectrum per channel and tells whether the observed
// frequency is present. The buffers are allocated once; a block costs no allocation. Used by the audio object in
// the GUI thread, one block at a time.
class AudioBlockAnalyzer
{
public:
    static constexpr int kMaxChannels = 16;
    static constexpr int kMaxFrames = 65536;

    AudioBlockAnalyzer();

    // F in Hz, channel count, bits per sample and the observed frequency f in Hz.
    void setFormat(int iFrequency, int iChannels, int iSampleSize, int iObservedFrequency);

    // The sample size blocks are decoded with: 8, 16 or 32; any other value falls back to 16, as the driver's
    // format does.
    static int effectiveSampleSize(int iSampleSize);

    // Decodes a block into one buffer per channel and returns the frame count n. -1: the block is ignored
    // (fewer than 1 or more than kMaxChannels channels). Frames beyond kMaxFrames and stray bytes are dropped.
    int decode(const QByteArray& baPayload);
    // Replaces the samples of a channel by the spectrum of its Hann-windowed samples: pair k (values 2k and 2k + 1)
    // holds half the modulus of line k (k * F / n Hz) in each value. Returns the level at the observed frequency.
    double analyse(int iChannel);
    // Mean of the seven values around index (f * n * 2) / F + 1; 0 where that window does not fit or F <= 0.
    double level(int iChannel) const;
    // "signal(channel, f)=1" when dLevel is above 1.0, else "=0".
    QString text(int iChannel, double dLevel) const;

    const double* data(int iChannel) const { return m_vdSamples.data() + qsizetype(iChannel) * kMaxFrames; }
    int frames() const { return m_iFrames; }
    int channels() const { return m_iChannels; }

private:
    double* buffer(int iChannel) { return m_vdSamples.data() + qsizetype(iChannel) * kMaxFrames; }
    // Builds the window for blocks of iLength samples, only when the length changes.
    void prepareWindow(int iLength);

    std::vector<double> m_vdSamples;
    std::vector<double> m_vdWindow;
    int m_iFrequency = 0;
    int m_iChannels = 0;
    int m_iSampleSize = 0;
    int m_iObservedFrequency = 1000;
    int m_iFrames = 0;
    // Each complaint is logged once per format, not at every block.
    mutable bool m_bFrequencyLogged = false;
    bool m_bChannelsLogged = false;
    bool m_bFramesLogged = false;
};
