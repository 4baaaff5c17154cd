// The file driver: replays a recorded log as if it came from a link, or records what is sent to it.
#pragma once

#include "devices/comdevice.h"
#include "devices/logfilerecord.h"

#include <QFile>
#include <QRegularExpression>

class QTimer;

// A log file as a link. Read from, it replays the recorded messages at their recorded pace, a multiple of it,
// one record per play or a constant pace; written to, it records every message sent to it. The program's own
// two-line records (LogFileRecord) or foreign text logs, one record per line, cut by expressions of the user.
//
// Replay states (m_eState, m_eRequestedState): 0 closed, 1 stopped, 2 running, 3 paused. A requested state
// other than the current one is applied by the next tick of the replay loop.
//
// Everything, recording included, runs in the device thread: a message handed over in the sender's thread is
// queued into it, so the file is only ever used from one thread.
class ComDeviceFile : public ComDevice
{
    Q_OBJECT

public:
    enum StartMode { StartNone = 0, StartImmediately = 1, StartRetarding = 2 };
    enum SendMode { SendNone = 0, SendRealTime = 1, SendSingleStep = 2, SendConstTime = 3, SendMultiplied = 4 };

    ComDeviceFile(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~ComDeviceFile() override;

    void readSettings() override;
    bool open(QIODevice::OpenMode eOpenMode) override;
    void close() override;
    // One replay step: reads one record and sends at most one message.
    void read() override;
    // Appends bytes to the file while recording; returns what the file took.
    qint64 write(const QByteArray& baData, const QString& strMetadata) override;

public Q_SLOTS:
    void slotClose() override;
    void slotStartDevice() override;
    void slotStopDevice() override;
    void slotStartSimulation() override;
    void slotStopSimulation() override;
    void slotStartRead(int iDelayMs) override;
    // Play.
    void slotStartRead() override;
    // Stop: pauses and rewinds.
    void slotStopRead() override;
    void slotTimerRead() override;
    // Any thread: records the message (in the device thread).
    void slotSendMessage(const Message& mMsg) override;

public:
    // Replay: the file read from. Recording: the same file, opened for appending.
    QFile m_file;
    QFile m_fileRecord;
    // The record read last and not yet sent.
    Message m_mNextMsg;
    bool m_bIsVorantisFile = false;
    QString m_strTimeStampRegExp;
    QString m_strPayloadRegExp;
    QString m_strMetadataRegExp;
    QString m_strBreakRegExp;
    bool m_bStartWithSimulation = false;
    int m_eStartMode = StartNone;
    int m_iRetardingTime = 0;
    bool m_bRepeat = false;
    int m_eSendMode = SendNone;
    int m_iConstTimeValue = 0;
    double m_dMultiplier = 1.0;

private:
    void record(const Message& mMsg);
    bool isRecording() const;
    bool isReplaying() const;
    bool hasPendingMessage() const;
    void sendPendingMessage(bool bStampNow);
    void applyTiming();
    void scheduleTick(int iDelayMs);
    void rewind();
    void compileExpressions();

    QTimer* m_pReplayTimer;
    LogFileRecord m_record;
    QRegularExpression m_reTimeStamp;
    QRegularExpression m_rePayload;
    QRegularExpression m_reMetadata;
    QRegularExpression m_reBreak;
};
