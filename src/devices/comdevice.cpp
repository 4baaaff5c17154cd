// The driver base: settings and open mode, the polling read loop with the receive budget, the command
// handling, and the transmit queue packed into bounded writes.
#include "devices/comdevice.h"

#include "app/handedover.h"
#include "app/settings.h"
#include "app/threadsanitizer.h"
#include "devices/comthread.h"
#include "devices/dropreport.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

// A drain writes at most this many times before it yields to the event loop. While the link takes everything a
// queued wake-up goes on right after the events that wait; a link that takes nothing is retried by the write timer.
constexpr int kMaxWritesPerDrain = 32;

QIODevice::OpenMode openModeFromText(const QString& strMode)
{
    if (strMode == QLatin1String("ReadOnly"))
        return QIODevice::ReadOnly;
    if (strMode == QLatin1String("WriteOnly"))
        return QIODevice::WriteOnly;
    if (strMode == QLatin1String("ReadWrite"))
        return QIODevice::ReadWrite;
    return QIODevice::NotOpen;
}

} // namespace

ComDevice::ComDevice(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : m_pThread(pThread)
    , m_strSettingsFile(strSettingsFile)
    , m_dirProjectPath(QFileInfo(strSettingsFile).absoluteDir())
    , m_strKey(strKey)
    , m_pReceiveBudget(pThread ? &pThread->m_receiveBudget : nullptr)
{
    qDebug().noquote() << QStringLiteral("ComDevice::ComDevice: m_dirProjectPath:") << m_dirProjectPath.absolutePath();
    connect(this, &ComDevice::signalCommand, this, &ComDevice::slotCommand);
    // Always queued: the drain takes the queue's lock, so it must never run inside slotSendMessage, which a
    // sender in the driver's own thread would otherwise cause.
    connect(
        this, &ComDevice::signalSendMessages, this,
        [this] {
            m_bDrainScheduled = false;
            slotSendMessages();
        },
        Qt::QueuedConnection);
    m_semTxQueue.release();
}

void ComDevice::lockTxQueue()
{
    m_semTxQueue.acquire();
    markTakeOver(&m_semTxQueue);
}

void ComDevice::unlockTxQueue()
{
    markHandOver(&m_semTxQueue);
    m_semTxQueue.release();
}

ComDevice::~ComDevice()
{
    lockTxQueue();
    m_lTxQueue.clear();
    unlockTxQueue();
    delete m_pWriteTimer;
}

void ComDevice::closeDevice()
{
    close();
}

void ComDevice::slotReadSettings(const QString& strKey)
{
    if (!strKey.isEmpty())
        m_strKey = strKey;
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    m_strDevice = settings.value(QStringLiteral("DeviceName")).toString();
    m_strTitle = settings.value(QStringLiteral("Title")).toString();
    m_eOpenMode = openModeFromText(settings.value(QStringLiteral("OpenMode")).toString());
    m_iWriteTimer = settings.value(QStringLiteral("WriteTimer"), 1).toInt();
    m_bAppendMessages = settings.value(QStringLiteral("AppendMessages"), false).toBool();
    m_iMaxMessagesSizeTx = settings.value(QStringLiteral("MaxMessagesSizeTx"), 65535).toInt();
    settings.endGroup();
    readSettings();
}

bool ComDevice::openDevice(const QString& strKey)
{
    slotReadSettings(strKey);
    if (!m_pWriteTimer) {
        m_pWriteTimer = new QTimer();
        connect(m_pWriteTimer, &QTimer::timeout, this, &ComDevice::slotSendMessages);
        m_pWriteTimer->start(m_iWriteTimer);
    }
    return open(m_eOpenMode);
}

void ComDevice::completeRequest()
{
    if (m_pThread)
        m_pThread->releaseCaller();
}

void ComDevice::slotOpen(const QString& strKey)
{
    m_bIsOpen = openDevice(strKey);
    completeRequest();
}

void ComDevice::slotClose()
{
    if (m_bIsOpen)
        close();
    m_bIsOpen = false;
    completeRequest();
}

void ComDevice::requestStop()
{
    m_eRequestedState = 1;
}

QString ComDevice::getErrorString() const
{
    return m_strError;
}

QDir ComDevice::getProjectPath() const
{
    return m_dirProjectPath;
}

// ---- read loop ------------------------------------------------------------------------------------------------

void ComDevice::slotStartRead(int iDelayMs)
{
    if (!m_bReadIdle || m_bStopReadRequested || !(m_eOpenMode & QIODevice::ReadOnly))
        return;
    m_bReadIdle = false;
    QTimer::singleShot(iDelayMs, this, &ComDevice::slotTimerRead);
}

void ComDevice::slotTimerRead()
{
    if (m_bStopReadRequested) {
        m_bStopReadRequested = false;
        m_bReadIdle = true;
        return;
    }
    read();
    if (m_iReadInterval >= 0) {
        QTimer::singleShot(m_iReadInterval, this, &ComDevice::slotTimerRead);
        return;
    }
    // A driver woken by its device ends the chain here. The loop counts as idle again, so that a stop request
    // cannot stay pending (and swallow every later send) and a later start runs a step again.
    m_bReadIdle = true;
}

void ComDevice::slotResumeRead()
{
    // A resume may arrive after the device was closed.
    if (m_bIsOpen)
        read();
}

bool ComDevice::mayReadStream()
{
    if (!m_pReceiveBudget || !m_pReceiveBudget->full())
        return true;
    return m_pReceiveBudget->hold();
}

void ComDevice::deliverReceived(const Message& mMsg)
{
    if (m_pReceiveBudget)
        m_pReceiveBudget->add(ReceiveBudget::costOf(mMsg));
    Q_EMIT signalMessageReceived(mMsg);
}

bool ComDevice::deliverDatagram(const Message& mMsg)
{
    if (m_pReceiveBudget && m_pReceiveBudget->full()) {
        if (!m_pReceiveDrops) {
            m_pReceiveDrops = new DropReport(QStringLiteral("ComDevice::read: ") + m_strKey,
                                             QStringLiteral("the receiver falls behind, %1 message(s) dropped"), this);
        }
        m_pReceiveDrops->add(1);
        return false;
    }
    deliverReceived(mMsg);
    return true;
}

void ComDevice::setReceiveLimit(qint64 iLimit)
{
    if (m_pReceiveBudget)
        m_pReceiveBudget->setLimit(iLimit);
}

qint64 ComDevice::receiveDrops() const
{
    return m_pReceiveDrops ? m_pReceiveDrops->total() : 0;
}

void ComDevice::handOverTakenIn() {}

void ComDevice::slotStopRead()
{
    if (!m_bReadIdle)
        m_bStopReadRequested = true;
}

void ComDevice::slotPause()
{
    if (m_eState == m_eRequestedState) {
        m_eState = 3;
        m_eRequestedState = 3;
    }
}

void ComDevice::cancelRead()
{
    m_hPendingRead.cancel();
}

// ---- commands -------------------------------------------------------------------------------------------------

void ComDevice::slotHandleCommand(const Message& mMsg)
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT signalCommand(mMsg);
        return;
    }
    // Queued into the driver's thread as a marked copy: the signal's own queued copy of the message is one that
    // ThreadSanitizer cannot see handed over.
    invokeHandedOver(this, [this, mMsg]() { Q_EMIT signalCommand(mMsg); });
}

void ComDevice::slotCommand(const Message& mMsg)
{
    const QString& strCommand = mMsg.m_strPayload;
    if (strCommand == QLatin1String("close")) {
        close();
    } else if (strCommand == QLatin1String("open")) {
        open(QIODevice::ReadWrite);
    } else if (strCommand == QLatin1String("reopen")) {
        close();
        open(QIODevice::ReadWrite);
    } else {
        return;
    }
    Q_EMIT signalPeerChanged();
}

// ---- transmit queue -------------------------------------------------------------------------------------------

void ComDevice::slotSendMessage(const Message& mMsg)
{
    if (m_bStopReadRequested)
        return;
    lockTxQueue();
    m_lTxQueue.append(mMsg);
    ++m_iTxQueued;
    unlockTxQueue();
    scheduleDrain();
}

qint64 ComDevice::dropQueuedMessages()
{
    lockTxQueue();
    QList<Message> lDropped = std::exchange(m_lTxQueue, QList<Message>());
    m_iTxQueued = 0;
    unlockTxQueue();
    lDropped = std::exchange(m_lTxTaken, QList<Message>()) + lDropped;
    qint64 iBytes = std::exchange(m_baTxBuffer, QByteArray()).size() - std::exchange(m_iTxHeadTaken, 0);
    m_strTxMetadata.clear();
    for (const Message& msg : lDropped)
        iBytes += msg.m_strPayload.isEmpty() ? msg.m_baPayload.size() : msg.m_strPayload.toUtf8().size();
    return iBytes;
}

// Without the lock: the drain asks after every write, and a lock taken that often would put the sender to sleep
// on a busy link.
qsizetype ComDevice::queuedCount()
{
    return m_iTxQueued + m_lTxTaken.size();
}

// Moves messages from the head of the queue into m_baTxBuffer while they fit into "MaxMessagesSizeTx" bytes
// (one message only without "AppendMessages"). A message that could never fit is refused here, so that it
// cannot block the messages behind it; a self-delimited frame instead goes out in chunks within the limit,
// because the peer finds its boundaries in the bytes themselves.
void ComDevice::takeQueuedMessages()
{
    // The driver packs from messages it has taken over in one go, so that a sender filling the queue meanwhile
    // meets the lock once per drain, not once per write.
    if (m_lTxTaken.isEmpty()) {
        lockTxQueue();
        m_lTxTaken.swap(m_lTxQueue);
        m_iTxQueued = 0;
        unlockTxQueue();
    }
    while (!m_lTxTaken.isEmpty() && m_iMaxMessagesSizeTx >= m_baTxBuffer.size()) {
        const Message& msg = m_lTxTaken.first();
        if (msg.m_bSelfDelimited && m_iMaxMessagesSizeTx > 0) {
            if (!takeSelfDelimitedChunk(msg))
                break;
            continue;
        }
        // Text goes out as UTF-8, the encoding in which received bytes are read back and logs are written.
        const QByteArray baData = msg.m_strPayload.isEmpty() ? msg.m_baPayload : msg.m_strPayload.toUtf8();
        const qsizetype iSize = baData.size();
        if (iSize > m_iMaxMessagesSizeTx) {
            qWarning().noquote() << QStringLiteral("ComDevice::slotSendMessages: %1: message of %2 bytes exceeds "
                                                   "MaxMessagesSizeTx=%3 and is not sent")
                                        .arg(m_strKey)
                                        .arg(iSize)
                                        .arg(m_iMaxMessagesSizeTx);
            m_lTxTaken.removeFirst();
            continue;
        }
        if (iSize + m_baTxBuffer.size() > m_iMaxMessagesSizeTx)
            break;
        m_baTxBuffer += baData;
        m_strTxMetadata = msg.m_strMetadata;
        m_lTxTaken.removeFirst();
        if (!m_bAppendMessages)
            break;
    }
}

// Called for the first message taken over. Moves as much of the frame's rest as the buffer has room
// for; returns true when the frame is complete and the next message may follow in the same write.
bool ComDevice::takeSelfDelimitedChunk(const Message& msg)
{
    const QByteArray& baData = msg.m_baPayload;
    if (!m_bAppendMessages && !m_baTxBuffer.isEmpty() && m_iTxHeadTaken == 0)
        return false;
    const qsizetype iRoom = m_iMaxMessagesSizeTx - m_baTxBuffer.size();
    const qsizetype iRest = baData.size() - m_iTxHeadTaken;
    const qsizetype iTake = qMin(iRoom, iRest);
    if (iTake <= 0)
        return false;
    m_baTxBuffer.append(baData.constData() + m_iTxHeadTaken, iTake);
    m_strTxMetadata = msg.m_strMetadata;
    if (iTake < iRest) {
        m_iTxHeadTaken += iTake;
        return false;
    }
    m_iTxHeadTaken = 0;
    m_lTxTaken.removeFirst();
    return m_bAppendMessages;
}

// At most one wake-up waits for the driver: a drain that has not started yet takes every message queued before it
// starts. A wake-up per message would make both threads thrash on a busy link.
void ComDevice::scheduleDrain()
{
    if (!m_bDrainScheduled.exchange(true))
        Q_EMIT signalSendMessages();
}

void ComDevice::slotSendMessages()
{
    if (m_bStopReadRequested)
        return;
    // Bytes a previous write did not take count as pending as well: they are retried until the link takes them.
    if (queuedCount() == 0 && m_baTxBuffer.isEmpty()) {
        if (m_pWriteTimer)
            m_pWriteTimer->stop();
        return;
    }
    bool bLinkTakes = true;
    for (int iPass = 0; iPass < kMaxWritesPerDrain; ++iPass) {
        takeQueuedMessages();
        const qsizetype iSize = m_baTxBuffer.size();
        const qint64 iWritten = write(m_baTxBuffer, m_strTxMetadata);
        if (iWritten < 0) {
            qWarning().noquote() << QStringLiteral("ComDevice::slotSendMessages: %1: write failed, %2 bytes dropped")
                                        .arg(m_strKey)
                                        .arg(iSize);
            m_baTxBuffer.clear();
            m_strTxMetadata.clear();
        } else if (iWritten >= iSize) {
            m_baTxBuffer.clear();
            m_strTxMetadata.clear();
        } else if (iWritten > 0) {
            m_baTxBuffer.remove(0, qsizetype(iWritten));
        }
        // A link that took nothing is full: asking again at once would only spin.
        bLinkTakes = iWritten != 0;
        if (!bLinkTakes || (queuedCount() == 0 && m_baTxBuffer.isEmpty()))
            break;
    }
    const bool bPending = queuedCount() > 0 || !m_baTxBuffer.isEmpty();
    if (bPending && bLinkTakes)
        scheduleDrain();
    if (!m_pWriteTimer)
        return;
    if (bPending)
        m_pWriteTimer->start(m_iWriteTimer);
    else
        m_pWriteTimer->stop();
}
