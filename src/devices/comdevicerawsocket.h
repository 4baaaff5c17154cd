// The packet-capture driver: every frame captured on a network interface becomes a message, and every write
// is injected as a frame.
#pragma once

#include "devices/comdevice.h"

class Pcap;

// A network interface as a link through the capture library: every captured frame becomes one message with
// the frame's bytes (at most the first 512), and every buffer the transmit queue writes is injected as one
// frame. The capture is polled by the base's read loop in batches; injection works whenever the capture is
// open for writing, whether or not reading was started.
class ComDeviceRawSocket : public ComDevice
{
    Q_OBJECT

public:
    // Frames handled by one read step at most; a full batch is followed by the next step at once.
    static constexpr int kReadBatch = 1000;
    // Pause between read steps while the capture is quiet, and the library's read time-out.
    static constexpr int kReadIntervalMs = 1;

    ComDeviceRawSocket(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~ComDeviceRawSocket() override;

    void readSettings() override;
    bool open(QIODevice::OpenMode eOpenMode) override;
    void close() override;
    void read() override;
    qint64 write(const QByteArray& baData, const QString& strMetadata) override;

    // The information shown when the capture library is missing (title "Open libpcap").
    static QString libraryMissingText(const QString& strFileName);

public Q_SLOTS:
    void slotOpen(const QString& strKey) override;
    void slotClose() override;
    void slotStartDevice() override;
    void slotStopDevice() override;
    void slotStartSimulation() override;
    void slotStopSimulation() override;
    void slotStartRead(int iDelayMs) override;
    void slotStartRead() override;
    // The base's "close", "open" and "reopen", with the open flag kept in step with the capture.
    void slotCommand(const Message& mMsg) override;

public:
    QString m_strFilterExpression;
    Pcap* m_pPcap;
    // What the capture was opened for; write() refuses frames unless it includes writing.
    QIODevice::OpenMode m_eOpenedMode = QIODevice::NotOpen;

private:
    bool refuseOpen(const QString& strError);
    void announceMissingLibrary() const;
};
