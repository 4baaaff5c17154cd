#pragma once

// Test signals for the audio tests: interleaved PCM blocks of sines, written as the audio driver delivers them.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <cmath>

struct Tone
{
    double dFrequency = 0.0; // Hz; 0 for silence
    double dAmplitude = 0.0; // of full scale
    double dPhase = 0.0;     // radians
};

// One block of iFrames frames; channel j carries lTones[j] (channels beyond the list are silent).
inline QByteArray pcmBlock(int iFrames, int iRate, int iChannels, int iSampleSize, const QList<Tone>& lTones,
                           qint64 iFirstFrame = 0)
{
    const int iBytes = iSampleSize / 8;
    QByteArray ba(qsizetype(iFrames) * iChannels * iBytes, Qt::Uninitialized);
    auto* p = reinterpret_cast<uchar*>(ba.data());
    for (int n = 0; n < iFrames; ++n) {
        for (int j = 0; j < iChannels; ++j) {
            const Tone tone = lTones.value(j);
            const double dValue =
                tone.dAmplitude * std::sin(2.0 * M_PI * tone.dFrequency * double(iFirstFrame + n) / iRate + tone.dPhase);
            if (iBytes == 1)
                *p = uchar(std::lround(127.0 + 127.0 * dValue));
            else if (iBytes == 2)
                qToLittleEndian<qint16>(qint16(std::lround(32767.0 * dValue)), p);
            else
                qToLittleEndian<qint32>(qint32(std::llround(2147483647.0 * dValue)), p);
            p += iBytes;
        }
    }
    return ba;
}
