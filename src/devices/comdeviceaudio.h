// The audio-input driver: records from a chosen input and hands the samples up in fixed blocks.
#pragma once

#include "devices/comdevice.h"

#include <QAudioFormat>

class QAudioSource;

// Records from an audio input, chosen by its description ("DeviceName"), and hands the samples up in raw blocks of
// 1,024 frames that pass the device object unframed. The source runs in pull mode and wakes the driver when data
// is ready; nothing polls. The driver sends nothing: what is sent to it is dropped.
class ComDeviceAudio : public ComDevice
{
    Q_OBJECT

public:
    ComDeviceAudio(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~ComDeviceAudio() override;

    void readSettings() override;
    bool open(QIODevice::OpenMode eOpenMode) override;
    void close() override;
    void read() override;
    qint64 write(const QByteArray& baData, const QString& strMetadata) override;

    // Bytes of one block: channels x sample size (after the 16-bit fallback) x 128, that is 1,024 frames.
    qint64 blockSize() const;
    // What may wait for the consumer: a few seconds of blocks of the configured format, at least the default bound.
    qint64 receiveLimit() const;
    // Appends received bytes and emits every whole block; without a block size nothing is kept.
    void appendSamples(const QByteArray& baSamples);
    // The sample format for a configured sample size; sizes other than 8, 16 and 32 give 16 bits.
    static QAudioFormat::SampleFormat sampleFormatOf(int iSampleSize);

public Q_SLOTS:
    void slotOpen(const QString& strKey) override;
    void slotClose() override;
    void slotStartDevice() override;
    void slotStopDevice() override;
    void slotStartSimulation() override;
    void slotStopSimulation() override;
    void slotStartRead(int iDelayMs) override;
    void slotStartRead() override;
    void slotSendMessage(const Message& mMsg) override;
    void slotRead();

public:
    QAudioSource* m_pAudioSource = nullptr;
    QIODevice* m_pAudioDevice = nullptr;
    QByteArray m_baSamples;
    QAudioFormat m_format;
    QString m_strDeviceName;
    int m_iDeviceIndex = 0;
    int m_iFrequency = 0;
    int m_iChannels = 0;
    int m_iSampleSize = 0;
};
