// The base of every device driver: the common settings, the read loop, the transmit queue, commands and the
// open and close hand-shake with the device thread, so that a driver only supplies its link.
#pragma once

#include "app/message.h"
#include "devices/pendingread.h"
#include "devices/receivebudget.h"

#include <QByteArray>
#include <QDir>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QSemaphore>
#include <QString>

#include <atomic>

class ComThread;
class DropReport;
class QTimer;

// Base of every device driver. The device thread creates the driver inside its worker thread, so the driver,
// its timers and handles live and work there. The base supplies what does not depend on the kind of device:
// the common settings, the polling read loop, the transmit queue drained by a write timer, commands, the
// open/close hand-shake with the device thread and the error text. A driver supplies the device-specific
// operations: its settings, open, close, one read step and one write.
//
// Two entry points run in the caller's thread: slotSendMessage and slotHandleCommand (and cancelRead).
class ComDevice : public QObject
{
    Q_OBJECT

public:
    ComDevice(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~ComDevice() override;

    // Reads the driver's own keys from group m_strKey of the project file.
    virtual void readSettings() = 0;
    // Opens the device; false on failure, with the reason in m_strError where the driver has one.
    virtual bool open(QIODevice::OpenMode eOpenMode) = 0;
    // Releases the device and clears m_bIsOpen.
    virtual void close() = 0;
    // One receive step; sets m_iReadInterval for the next one (negative: no next step from the loop).
    virtual void read() = 0;
    // Writes bytes to the link. Returns how many the link took: 0 when it took none (the base keeps them for a
    // later attempt), negative when the link failed (the base logs it and drops them).
    virtual qint64 write(const QByteArray& baData, const QString& strMetadata) = 0;
    // Does what close() does; kept for drivers that are closed under this name.
    virtual void closeDevice();

    // Reads the settings again, creates the write timer once and opens with the configured open mode.
    bool openDevice(const QString& strKey);
    // Asks the replay state machine to stop (only the file replay runs it).
    void requestStop();
    // Driver thread: forgets every queued message and the bytes a write has not taken yet, because the peer they
    // were meant for has gone. Returns how many bytes were dropped.
    qint64 dropQueuedMessages();
    QString getErrorString() const;

    // Driver thread. What a driver reads goes through these, so that what waits for the consumer stays bounded
    // (ReceiveBudget). A stream link (TCP, local socket, pipe, process, serial) asks mayReadStream() before it
    // reads and reads nothing while it says no, so that the kernel's flow control slows the peer and nothing is
    // lost; slotResumeRead() runs once the consumer has caught up. A datagram or bus link (UDP, CAN) keeps
    // reading and hands over with deliverDatagram(), which drops and counts what finds no room.
    bool mayReadStream();
    void deliverReceived(const Message& mMsg);
    bool deliverDatagram(const Message& mMsg);
    // Received messages dropped so far for want of room.
    qint64 receiveDrops() const;

    // Driver thread, when the device stops while its link is open: hands over what the driver has taken in from
    // the link and still holds itself (a connection's own buffer), past the receive budget, so that it reaches the
    // receivers before they are cut off. It never reads the link: what waits there has not been received, and a
    // link that never pauses would keep the stop going. A driver that holds nothing of its own hands over nothing.
    // A serial port's input queue is the port's own (its bytes have reached the port): it is read once, bounded.
    // A link that has ended meanwhile (every writer of a program's output gone) hands over its whole rest, which
    // nobody can add to any more.
    virtual void handOverTakenIn();

public Q_SLOTS:
    // Hand-shake with the device thread: each releases its semaphore exactly once, whatever the outcome.
    virtual void slotOpen(const QString& strKey);
    virtual void slotClose();
    virtual void slotReadSettings(const QString& strKey);
    virtual void slotStartDevice() = 0;
    virtual void slotStopDevice() = 0;
    virtual void slotStartSimulation() = 0;
    virtual void slotStopSimulation() = 0;
    // Starts the read loop after iDelayMs, unless it runs, a stop is pending or the device is write-only.
    virtual void slotStartRead(int iDelayMs);
    virtual void slotStartRead() = 0;
    virtual void slotStopRead();
    virtual void slotPause();
    virtual void slotTimerRead();
    // The consumer has caught up with a stream link that held back: reads what has come meanwhile.
    virtual void slotResumeRead();
    // Any thread: wakes a read step that blocks in m_hPendingRead.
    void cancelRead();
    // Any thread: hands a command over to the driver's thread.
    void slotHandleCommand(const Message& mMsg);
    // "close", "open" and "reopen" (case-sensitive); drivers add their own.
    virtual void slotCommand(const Message& mMsg);
    // Any thread: queues a message for the driver's thread.
    virtual void slotSendMessage(const Message& mMsg);
    // Driver thread: packs queued messages into writes.
    virtual void slotSendMessages();
    QDir getProjectPath() const;

Q_SIGNALS:
    void signalCommand(const Message& mMsg);
    void signalMessageReceived(const Message& mMsg);
    void signalSendMessages();
    // The link now leads to another peer, or to none: a connection ended or another was taken, or the device was
    // closed or opened again. The device object drops what it holds of an unfinished line or frame.
    void signalPeerChanged();
    // The link ended on its own (every writer of a program's output has gone) after what was received before: that
    // reaches every receiver that can take it, whatever another receiver holds.
    void signalLinkEnded();

protected:
    // Releases the device thread that waits for an open or close.
    void completeRequest();
    // Driver thread: a bound of its own for what may wait for the consumer, for a link whose device delivers in
    // bursts larger than the default (an audio input).
    void setReceiveLimit(qint64 iLimit);

public:
    ComThread* m_pThread;
    QString m_strSettingsFile;
    QDir m_dirProjectPath;
    QString m_strKey;
    QString m_strDevice;
    QString m_strTitle;
    QIODevice::OpenMode m_eOpenMode = QIODevice::NotOpen;
    // Written by the driver's thread; read by the device thread's owner after an open, and by tests at any time.
    std::atomic<bool> m_bIsOpen{false};
    // A driver that blocks in a read waits through this, so that cancelRead can end the wait from any thread.
    PendingRead m_hPendingRead;
    // Read unlocked by slotSendMessage in the sender's thread.
    std::atomic<bool> m_bStopReadRequested{false};
    std::atomic<bool> m_bReadIdle{true};
    bool m_bAppendMessages = true;
    int m_eState = 0;           // replay state: 0 closed, 1 stopped, 2 running, 3 paused
    int m_eRequestedState = 0;  // requested replay state
    int m_iReadInterval = 1;
    int m_iStartDelay = 0;
    QList<Message> m_lTxQueue;
    QString m_strError;
    QTimer* m_pWriteTimer = nullptr;
    int m_iWriteTimer = 1;
    QSemaphore m_semTxQueue;  // guards m_lTxQueue, used as a mutex
    QByteArray m_baTxBuffer;
    int m_iMaxMessagesSizeTx = 65535;

private:
    void lockTxQueue();
    void unlockTxQueue();
    qsizetype queuedCount();
    void takeQueuedMessages();
    bool takeSelfDelimitedChunk(const Message& msg);
    void scheduleDrain();

    ReceiveBudget* m_pReceiveBudget = nullptr;
    DropReport* m_pReceiveDrops = nullptr;
    // Metadata of the last message packed into m_baTxBuffer; travels with the bytes into write().
    QString m_strTxMetadata;
    // Bytes of the first taken message already moved into m_baTxBuffer, when a self-delimited frame longer
    // than "MaxMessagesSizeTx" goes out in chunks.
    qsizetype m_iTxHeadTaken = 0;
    // Driver thread: messages taken over from m_lTxQueue, in their order, ahead of what it holds.
    QList<Message> m_lTxTaken;
    // Length of m_lTxQueue, changed under its lock and read without it.
    std::atomic<qsizetype> m_iTxQueued{0};
    // A wake-up of slotSendMessages is on its way and has not started yet.
    std::atomic<bool> m_bDrainScheduled{false};
};
