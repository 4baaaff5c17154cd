// Opens the audio input in the configured format, collects what it delivers into whole blocks, and drops
// anything sent to it.
#include "devices/comdeviceaudio.h"

#include "app/settings.h"
#include "devices/audioblockanalyzer.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QDateTime>
#include <QDebug>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

namespace {

// An audio input hands its data over in bursts (a sound server records two seconds per fragment unless told
// otherwise); what may wait for the consumer is this much
// of the configured format, so that a burst finds room while the consumer keeps up on average.
constexpr double kBufferedSeconds = 4.0;
constexpr qint64 kMaxReceiveLimit = 64 * 1024 * 1024;

} // namespace

ComDeviceAudio::ComDeviceAudio(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : ComDevice(pThread, strSettingsFile, strKey)
{
    // Woken by the audio device, never polled.
    m_iReadInterval = -1;
    readSettings();
}

ComDeviceAudio::~ComDeviceAudio()
{
    close();
}

void ComDeviceAudio::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    m_strDeviceName = settings.value(QStringLiteral("DeviceName")).toString();
    m_iDeviceIndex = settings.value(QStringLiteral("DeviceIndex")).toInt();
    m_iFrequency = settings.value(QStringLiteral("Frequency")).toInt();
    m_iChannels = settings.value(QStringLiteral("Channels")).toInt();
    m_iSampleSize = settings.value(QStringLiteral("SampleSize")).toInt();
    settings.endGroup();
}

QAudioFormat::SampleFormat ComDeviceAudio::sampleFormatOf(int iSampleSize)
{
    switch (iSampleSize) {
    case 8:
        return QAudioFormat::UInt8;
    case 16:
        return QAudioFormat::Int16;
    case 32:
        return QAudioFormat::Int32;
    default:
        qDebug().noquote()
            << QStringLiteral("ConfigItemAudio::readSettings: !QT5: m_iSampleSize=%1 is invalid!").arg(iSampleSize);
        return QAudioFormat::Int16;
    }
}

bool ComDeviceAudio::open(QIODevice::OpenMode eOpenMode)
{
    Q_UNUSED(eOpenMode);
    qDebug().noquote() << QStringLiteral("ComDeviceAudio::open:") << m_strDevice;
    close();
    const QList<QAudioDevice> lInputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& input : lInputs) {
        if (input.description() != m_strDevice)
            continue;
        m_format = QAudioFormat();
        m_format.setSampleRate(m_iFrequency);
        m_format.setChannelCount(m_iChannels);
        qDebug().noquote() << QStringLiteral("ComDeviceAudio::open: frequency:") << m_iFrequency;
        qDebug().noquote() << QStringLiteral("ComDeviceAudio::open: channels:") << m_iChannels;
        m_format.setSampleFormat(sampleFormatOf(m_iSampleSize));
        qDebug().noquote() << QStringLiteral("ComDeviceAudio::open: sampleFormat:") << m_format.sampleFormat();
        m_pAudioSource = new QAudioSource(input, m_format, this);
        break;
    }
    if (!m_pAudioSource) {
        m_strError = QStringLiteral("No audio input named '%1'").arg(m_strDevice);
        return false;
    }
    m_pAudioDevice = m_pAudioSource->start();
    if (!m_pAudioDevice || (!m_pAudioDevice->isOpen() && !m_pAudioDevice->open(QIODevice::ReadOnly))) {
        m_strError = QStringLiteral("The audio input '%1' does not start (error %2)")
                         .arg(m_strDevice)
                         .arg(int(m_pAudioSource->error()));
        close();
        return false;
    }
    connect(m_pAudioDevice, &QIODevice::readyRead, this, &ComDeviceAudio::slotRead);
    setReceiveLimit(receiveLimit());
    m_strError.clear();
    m_bIsOpen = true;
    return true;
}

void ComDeviceAudio::close()
{
    if (m_pAudioSource) {
        if (m_pAudioDevice)
            m_pAudioDevice->disconnect(this);
        m_pAudioSource->stop();
        delete m_pAudioSource;
    }
    m_pAudioSource = nullptr;
    m_pAudioDevice = nullptr;
    m_baSamples.clear();
    m_bIsOpen = false;
}

void ComDeviceAudio::read()
{
    if (!m_pAudioDevice)
        return;
    appendSamples(m_pAudioDevice->readAll());
}

qint64 ComDeviceAudio::blockSize() const
{
    if (m_iChannels <= 0)
        return 0;
    // 64 bits: a channel count edited into the file must not overflow the product.
    return qint64(m_iChannels) * AudioBlockAnalyzer::effectiveSampleSize(m_iSampleSize) * 128;
}

qint64 ComDeviceAudio::receiveLimit() const
{
    const double dBlocks = std::ceil(kBufferedSeconds * std::max(m_iFrequency, 0) / 1024.0);
    const double dBytes = dBlocks * double(blockSize() + ReceiveBudget::s_iMessageOverhead);
    return qint64(std::clamp(dBytes, double(ReceiveBudget::s_iDefaultLimit), double(kMaxReceiveLimit)));
}

void ComDeviceAudio::appendSamples(const QByteArray& baSamples)
{
    const qint64 iBlockSize = blockSize();
    if (iBlockSize <= 0) {
        m_baSamples.clear();
        return;
    }
    m_baSamples += baSamples;
    qsizetype iOffset = 0;
    // The blocks are cut first and the rest moved to the front once, so a long read costs no repeated moves.
    while (m_baSamples.size() - iOffset >= iBlockSize) {
        Message msg(m_strKey, QString(), QDateTime::currentDateTime(), m_baSamples.mid(iOffset, iBlockSize), QString());
        msg.m_bRaw = true;
        // A sound card does not wait for a slow consumer: blocks beyond the bound are dropped and counted.
        deliverDatagram(msg);
        iOffset += iBlockSize;
    }
    if (iOffset > 0)
        m_baSamples.remove(0, iOffset);
}

qint64 ComDeviceAudio::write(const QByteArray& baData, const QString& strMetadata)
{
    Q_UNUSED(baData);
    Q_UNUSED(strMetadata);
    return 0;
}

// An input has nothing to send to; queued messages would be offered to write() for ever.
void ComDeviceAudio::slotSendMessage(const Message& mMsg)
{
    Q_UNUSED(mMsg);
}

void ComDeviceAudio::slotRead()
{
    read();
}

void ComDeviceAudio::slotOpen(const QString& strKey)
{
    m_bIsOpen = openDevice(strKey);
    completeRequest();
}

void ComDeviceAudio::slotClose()
{
    qDebug().noquote() << QStringLiteral("ComDeviceAudio::slotClose");
    close();
    qDebug().noquote() << QStringLiteral("ComDeviceAudio::slotClose: finished");
    completeRequest();
}

void ComDeviceAudio::slotStartDevice()
{
    qDebug().noquote() << QStringLiteral("ComDeviceAudio::slotStartDevice");
    ComDevice::slotStartRead(1);
}

void ComDeviceAudio::slotStopDevice()
{
    qDebug().noquote() << QStringLiteral("ComDeviceAudio::slotStopDevice");
    requestStop();
    qDebug().noquote() << QStringLiteral("ComDeviceAudio::slotStopDevice: finished");
}

void ComDeviceAudio::slotStartSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDeviceAudio::slotStartSimulation");
}

void ComDeviceAudio::slotStopSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDeviceAudio::slotStopSimulation");
}

void ComDeviceAudio::slotStartRead(int iDelayMs)
{
    Q_UNUSED(iDelayMs);
    ComDevice::slotStartRead(0);
}

void ComDeviceAudio::slotStartRead()
{
    ComDevice::slotStartRead(0);
}
