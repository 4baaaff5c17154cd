// Creates and wires the driver inside the worker, relays the run controls, and hands received messages to the
// GUI thread within a time budget per turn.
#include "devices/comthread.h"

#include "app/programquit.h"
#include "app/runningscriptcalls.h"
#include "app/threadsanitizer.h"
#include "devices/comdevice.h"
#include "devices/comdevicefactory.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

ComThread::ComThread(const QString& strSettingsFile, const QString& strKey, device_t eDeviceType,
                     const QString& strDevice)
    : m_strSettingsFile(strSettingsFile)
    , m_strKey(strKey)
    , m_eDeviceType(eDeviceType)
    , m_strDevice(strDevice)
{
    start(QThread::InheritPriority);
    waitForWorker();
}

void ComThread::releaseCaller()
{
    markHandOver(&m_semWaitForComplete);
    m_semWaitForComplete.release();
}

void ComThread::waitForWorker()
{
    m_semWaitForComplete.acquire();
    markTakeOver(&m_semWaitForComplete);
}

ComThread::~ComThread()
{
    qDebug().noquote() << QStringLiteral("ComThread::~ComThread");
    // No time limit: the worker deletes the driver when its loop ends, and deleting it from here while the worker
    // may still be inside one of its read steps would pull it away under the worker.
    // What this thread did before asking the worker to end is ordered before the worker's clean-up: the request
    // goes through Qt's event loop, which ThreadSanitizer cannot see.
    markHandOver(this);
    quit();
    wait();
    markTakeOver(this);
    qDebug().noquote() << QStringLiteral("ComThread::~ComThread: finished");
}

void ComThread::run()
{
    qDebug().noquote() << QStringLiteral("ComThread::run: m_strSettingsFile=%1, m_strKey=%2, m_eDeviceType=%3, "
                                         "m_strDevice=%4")
                              .arg(m_strSettingsFile, m_strKey)
                              .arg(quint32(m_eDeviceType))
                              .arg(m_strDevice);
    m_pComDevice = createComDevice(m_eDeviceType, this, m_strSettingsFile, m_strKey);
    if (!m_pComDevice) {
        qDebug().noquote() << QStringLiteral("ComThread::run: m_pComDevice is 0");
        markHandOver(this);
        releaseCaller();
        return;
    }
    connectDriver();
    m_bIsRunning = true;
    releaseCaller();
    exec();
    markTakeOver(this);
    qDebug().noquote() << QStringLiteral("ComThread::run: main loop has ended");
    delete m_pComDevice;
    m_pComDevice = nullptr;
    markHandOver(this);
}

void ComThread::connectDriver()
{
    ComDevice* pDevice = m_pComDevice;
    connect(this, &ComThread::signalOpen, pDevice, &ComDevice::slotOpen);
    connect(this, &ComThread::signalClose, pDevice, &ComDevice::slotClose);
    connect(this, &ComThread::signalStartDevice, pDevice, &ComDevice::slotStartDevice);
    connect(this, &ComThread::signalStopDevice, pDevice, &ComDevice::slotStopDevice);
    connect(this, &ComThread::signalStartSimulation, pDevice, &ComDevice::slotStartSimulation);
    connect(this, &ComThread::signalStopSimulation, pDevice, &ComDevice::slotStopSimulation);
    connect(this, &ComThread::signalStartRead, pDevice, qOverload<>(&ComDevice::slotStartRead));
    connect(this, &ComThread::signalStopRead, pDevice, &ComDevice::slotStopRead);
    connect(this, &ComThread::signalPause, pDevice, &ComDevice::slotPause);
    // The driver's signal carries a plain message, whose copy for the queued call ThreadSanitizer cannot see
    // handed over: it crosses into this thread as a marked copy instead, still in order with the peer changes.
    connect(
        pDevice, &ComDevice::signalMessageReceived, pDevice,
        [this](const Message& msg) { Q_EMIT signalMessageHandedOver(HandedOver<Message>(msg)); },
        Qt::DirectConnection);
    connect(this, &ComThread::signalMessageHandedOver, this, &ComThread::receiveHandedOver);
    connect(pDevice, &ComDevice::signalPeerChanged, this, &ComThread::relayPeerChanged);
    connect(pDevice, &ComDevice::signalLinkEnded, this, &ComThread::relayLinkEnded);
    connect(this, &ComThread::signalResponse, pDevice, &ComDevice::slotSendMessage);
    connect(this, &ComThread::signalResumeRead, pDevice, &ComDevice::slotResumeRead, Qt::QueuedConnection);
}

bool ComThread::open(const QString& strKey)
{
    if (!m_bIsRunning || !m_pComDevice) {
        qDebug().noquote() << QStringLiteral("ComThread::open(%1): m_bIsRunning=%2, m_pComDevice=0x%3")
                                  .arg(strKey)
                                  .arg(m_bIsRunning ? 1 : 0)
                                  .arg(quintptr(m_pComDevice), 0, 16);
        return false;
    }
    Q_EMIT signalOpen(strKey);
    waitForWorker();
    if (!m_pComDevice->m_bIsOpen) {
        qDebug().noquote() << QStringLiteral("ComThread::open: failure on open ") + strKey;
        return false;
    }
    m_strKey = strKey;
    return true;
}

void ComThread::close()
{
    qDebug().noquote() << QStringLiteral("ComThread::close");
    if (m_pComDevice) {
        Q_EMIT signalClose();
        qDebug().noquote() << QStringLiteral("ComThread::close: try m_semWaitForComplete.acquire()");
        waitForWorker();
    }
    dropWhatWaitsAtTheClose();
    qDebug().noquote() << QStringLiteral("ComThread::close: finished");
}

// The driver is closed, and nothing more comes from it. What it read after the device's stop (a stop hands on only
// what was taken in when it came), or what a holder kept, would otherwise go with this object unseen, or reach the
// receivers of a device that is no longer connected.
void ComThread::dropWhatWaitsAtTheClose()
{
    m_bClosing = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_bClosing = false;
    qint64 iDropped = 0;
    for (const Waiting& waiting : std::as_const(m_lWaiting)) {
        if (waiting.bPeerChanged || waiting.bLinkEnded)
            continue;
        iDropped += waiting.msg.m_baPayload.size() - waiting.iDone;
        m_receiveBudget.release(ReceiveBudget::costOf(waiting.msg) - waiting.iDone);
    }
    m_lWaiting.clear();
    m_iEndsWaiting = 0;
    if (m_pWaitingTimer)
        m_pWaitingTimer->stop();
    if (iDropped > 0) {
        qWarning().noquote() << QStringLiteral("ComThread::close: %1: %2 bytes taken in after the stop or held, "
                                               "dropped: the device closed")
                                    .arg(m_strKey)
                                    .arg(iDropped);
    }
}

QString ComThread::getErrorString() const
{
    return m_pComDevice ? m_pComDevice->getErrorString() : QString();
}

void ComThread::startDevice()
{
    m_bStopped = false;
    m_bCut = false;
    if (!m_lWaiting.isEmpty() && !held())
        waitingTimer()->start();
    Q_EMIT signalStartDevice();
}

namespace {

ComThread::StopTogether* g_pStopTogether = nullptr;

} // namespace

ComThread::StopTogether::StopTogether()
    : m_pOuter(g_pStopTogether)
{
    if (!m_pOuter)
        g_pStopTogether = this;
}

ComThread::StopTogether::~StopTogether()
{
    if (m_pOuter)
        return;
    g_pStopTogether = nullptr;
    deliverRests(m_lThreads);
}

void ComThread::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ComThread::stopDevice");
    if (m_pComDevice)
        m_pComDevice->cancelRead();
    // What the driver reads after the stop goes on only as part of the stop's hand-over: once that has ended it
    // waits here until the close drops it, counted. The event loop may turn before the close (a script's
    // disconnect() that sleeps, a simulation's that the close waits for), when the receivers have stopped or a
    // bound has cut what came before it.
    m_bStopped = m_pComDevice != nullptr;
    Q_EMIT signalStopDevice();
    // Not from inside a delivery of this device: what waits would overtake the message being handed on. Nor
    // while a stop of it hands its rest on: that one goes on with it. Nor after a cut: nothing more goes on.
    const bool bRest = m_pComDevice && delivering() != this && !m_bStopping && !m_bCut;
    // Its stop ends once the rest is handed on (endStop).
    if (bRest && g_pStopTogether) {
        if (!g_pStopTogether->m_lThreads.contains(this))
            g_pStopTogether->m_lThreads.append(this);
    } else if (bRest) {
        deliverRests({this});
    } else {
        qDebug().noquote() << QStringLiteral("ComThread::stopDevice: finished");
    }
}

namespace {

ComThread::HandOverBound* g_pHandOverBound = nullptr;

} // namespace

ComThread::HandOverBound::HandOverBound()
    : m_pOuter(g_pHandOverBound)
{
    if (!m_pOuter)
        g_pHandOverBound = this;
}

ComThread::HandOverBound::~HandOverBound()
{
    if (!m_pOuter)
        g_pHandOverBound = nullptr;
}

namespace {

// Whether a hand-over has taken its bound: the one it shares with the others of a close or a quit, or, without one,
// its own from its start for several devices, and from when the quit was seen for one device (a signal that came
// into a disconnect's hand-over). Only the hand-overs' own time counts: not a question asked between two projects.
class HandOverClock
{
public:
    explicit HandOverClock(bool bSeveral)
        : m_bBound(g_pHandOverBound || bSeveral)
    {
        m_clock.start();
    }
    ~HandOverClock()
    {
        if (g_pHandOverBound)
            g_pHandOverBound->m_iSpentMs += m_clock.elapsed();
    }
    HandOverClock(const HandOverClock&) = delete;
    HandOverClock& operator=(const HandOverClock&) = delete;

    bool bounded()
    {
        if (!m_bBound && ProgramQuit::isQuitting()) {
            m_clock.start();
            m_bBound = true;
        }
        return m_bBound;
    }

    bool spent()
    {
        if (!bounded())
            return false;
        const qint64 iSpentMs = (g_pHandOverBound ? g_pHandOverBound->m_iSpentMs : 0) + m_clock.elapsed();
        return iSpentMs >= ComThread::s_iHandOverBoundMs;
    }

private:
    bool m_bBound;
    QElapsedTimer m_clock;
};

} // namespace

// A disconnect cuts the lines to the receivers right after the stop, and a quit follows it: what the device has
// taken in reaches them before the stop returns, whatever a receiver holds. That is what the driver holds itself
// (a connection's own buffer or a serial port's input queue, at most 64 KiB), what it has handed over to this
// thread and what waits here: the receive budget bounds the last two (128 KiB and the cost of one chunk), so the
// stop takes the receivers' time for a few hundred KiB at most. What waits in the link itself (a socket's or a
// pipe's kernel buffer) has not been received and stays there: a link that never pauses would otherwise keep the
// stop going for as long as it sends.
// The rest goes on in turns of s_iTurnBudgetMs, with the event loop turning between them (user input excepted),
// so that windows are drawn and other devices go on meanwhile. The stop's turns come first: work that the turn
// budget slices (other devices, views inserting what they got) does its least between them, so the stop takes the
// receivers' time for the rest and little more; at a quit that work waits until the stop is done, for the windows
// close after it and what they would insert is thrown away with them.
// Devices stopped together hand their rests on a portion each in turn, so that a bound that cuts leaves each of
// them the same share. A quit's hand-overs have one bound for all of them, however many devices and projects, and
// so has a stop of several devices; what the bound cuts off is counted per device.
// Under a bound (a quit, or several devices stopped together) what the drivers read after the stop goes on behind
// the rest, in order (a serial port's tail that reached the driver only then), until they have taken in nothing
// more or the bound cuts: the bound keeps a link that never pauses from holding the quit. A stop of one device
// outside a quit hands on its rest only. Nothing that comes later reaches the receivers: they stop after the
// devices, and after a cut it would follow a gap.
void ComThread::deliverRests(const QList<QPointer<ComThread>>& lThreads)
{
    QElapsedTimer clock;
    clock.start();
    QList<QPointer<ComThread>> lStopping;
    for (const QPointer<ComThread>& pThread : lThreads) {
        if (pThread && pThread->m_pComDevice && !pThread->m_bStopping && !pThread->m_bCut)
            lStopping.append(pThread);
    }
    takeRestsIn(lStopping);
    HandOverClock bound(lStopping.size() > 1);
    // Inside another device's delivery the event loop must not turn: that device's next portion would overtake
    // the one its receivers are taking.
    const bool bInTurns = delivering() == nullptr;
    const auto restWaits = [&lStopping]() {
        return std::any_of(lStopping.cbegin(), lStopping.cend(),
                           [](const QPointer<ComThread>& pThread) { return pThread && pThread->restWaiting() > 0; });
    };
    int iTurns = 1;
    bool bBoundSpent = false;
    {
        // The event loop runs between the turns. The stop of a project command is that command's: the queue holds
        // the project's later commands and the quit until it has returned. One outside any command holds them all.
        const RunningScriptCalls::StopSequenceWait turns;
        const TurnBudget stops;
        TurnBudget::First first(stops, ProgramQuit::isQuitting());
        for (;;) {
            while (restWaits()) {
                QElapsedTimer turn;
                turn.start();
                do {
                    for (const QPointer<ComThread>& pThread : std::as_const(lStopping)) {
                        if (pThread && pThread->restWaiting() > 0)
                            pThread->deliverNext();
                    }
                    bBoundSpent = bound.spent();
                } while (restWaits() && !bBoundSpent && (!bInTurns || turn.elapsed() < s_iTurnBudgetMs));
                if (!restWaits() || bBoundSpent)
                    break;
                ++iTurns;
                first.setOthersWait(ProgramQuit::isQuitting());
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            // What the drivers read meanwhile is taken in only under a bound, until it cuts: a stop without one
            // hands on its rest only, and drains no link that is still open.
            bBoundSpent = bBoundSpent || bound.spent();
            if (bBoundSpent || !bound.bounded() || !takeRestsIn(lStopping))
                break;
        }
    }
    for (const QPointer<ComThread>& pThread : std::as_const(lStopping)) {
        if (pThread)
            pThread->endStop(bBoundSpent, clock.elapsed(), iTurns);
    }
}

bool ComThread::takeRestsIn(const QList<QPointer<ComThread>>& lStopping)
{
    for (const QPointer<ComThread>& pThread : lStopping) {
        if (pThread)
            pThread->askForRest();
    }
    bool bRest = false;
    for (const QPointer<ComThread>& pThread : lStopping) {
        if (pThread) {
            pThread->takeRestIn();
            bRest = bRest || pThread->restWaiting() > 0;
        }
    }
    return bRest;
}

void ComThread::askForRest()
{
    ComDevice* const pDevice = m_pComDevice;
    QMetaObject::invokeMethod(
        pDevice,
        [this, pDevice]() {
            pDevice->handOverTakenIn();
            releaseCaller();
        },
        Qt::QueuedConnection);
}

void ComThread::takeRestIn()
{
    waitForWorker();
    // The driver's messages wait in this thread's queue, behind the stop. What waits now is the rest so far: what
    // the driver reads later is the next look's, or goes on after the stop.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_bStopping = true;
    m_uRestEnd = m_uAppended;
    m_iRestTakenIn = m_iTakenIn;
}

qint64 ComThread::dropRest()
{
    // What the driver read after the rest would follow the cut: it goes too, counted with the rest.
    m_uRestEnd = m_uAppended;
    m_iRestTakenIn = m_iTakenIn;
    qint64 iDropped = 0;
    bool bCut = false;
    for (qsizetype i = restWaiting(); i > 0; --i) {
        const Waiting waiting = m_lWaiting.takeFirst();
        if (waiting.bPeerChanged || waiting.bLinkEnded) {
            --m_iEndsWaiting;
            bCut = false;
            if (waiting.bPeerChanged)
                Q_EMIT signalPeerChanged();
            else
                Q_EMIT signalLinkEnded();
            continue;
        }
        iDropped += waiting.msg.m_baPayload.size() - waiting.iDone;
        bCut = true;
        if (m_receiveBudget.release(ReceiveBudget::costOf(waiting.msg) - waiting.iDone))
            Q_EMIT signalResumeRead();
    }
    // What comes after the cut is another stretch of the stream: the receivers do not glue it to what they hold.
    if (bCut)
        Q_EMIT signalPeerChanged();
    return iDropped;
}

void ComThread::endStop(bool bCut, qint64 iMs, int iTurns)
{
    const qint64 iDropped = bCut ? dropRest() : 0;
    m_bStopping = false;
    m_bCut = bCut;
    if (iDropped > 0) {
        qWarning().noquote() << QStringLiteral("ComThread::stopDevice: %1: %2 bytes taken in, %3 bytes of them "
                                               "dropped: handing on the rest took the bound of %4 ms (%5 ms, %6 turns)")
                                    .arg(m_strKey)
                                    .arg(m_iRestTakenIn)
                                    .arg(iDropped)
                                    .arg(s_iHandOverBoundMs)
                                    .arg(iMs)
                                    .arg(iTurns);
    } else {
        qDebug().noquote() << QStringLiteral("ComThread::stopDevice: %1: %2 bytes taken in, all handed on (%3 ms, "
                                             "%4 turns)")
                                  .arg(m_strKey)
                                  .arg(m_iRestTakenIn)
                                  .arg(iMs)
                                  .arg(iTurns);
    }
    qDebug().noquote() << QStringLiteral("ComThread::stopDevice: finished");
}

void ComThread::startSimulation()
{
    Q_EMIT signalStartSimulation();
}

void ComThread::stopSimulation()
{
    Q_EMIT signalStopSimulation();
}

void ComThread::startRead()
{
    Q_EMIT signalStartRead();
}

void ComThread::stopRead()
{
    if (m_pComDevice)
        m_pComDevice->cancelRead();
    Q_EMIT signalStopRead();
}

void ComThread::pause()
{
    Q_EMIT signalPause();
}

// A flood must not hold the GUI thread in one turn for as long as messages are queued: the receivers frame and
// take messages for at most s_iTurnBudgetMs per turn, and what comes after that waits, in order, for the next
// turn. The driver stays held by its receive budget meanwhile, so nothing piles up here.
void ComThread::receiveMessage(const Message& msg)
{
    m_iTakenIn += msg.m_baPayload.size();
    const bool bNow = m_lWaiting.isEmpty() && !m_turn.spent(s_iTurnBudgetMs);
    m_lWaiting.append({msg});
    ++m_uAppended;
    if (held() || m_bClosing || m_bStopped)
        return;
    if (bNow)
        deliverWaiting();
    else
        waitingTimer()->start();
}

void ComThread::receiveHandedOver(const HandedOver<Message>& msg)
{
    receiveMessage(msg.value());
}

namespace {

thread_local ComThread* t_pDelivering = nullptr;

} // namespace

ComThread* ComThread::delivering()
{
    return t_pDelivering;
}

ComThread::OutsideDelivery::OutsideDelivery()
    : m_pOuter(std::exchange(t_pDelivering, nullptr))
{
}

ComThread::OutsideDelivery::~OutsideDelivery()
{
    t_pDelivering = m_pOuter;
}

void ComThread::holdDelivery(const void* pHolder)
{
    m_holders.insert(pHolder);
}

void ComThread::resumeDelivery(const void* pHolder)
{
    if (m_holders.remove(pHolder) && m_holders.isEmpty() && !m_lWaiting.isEmpty())
        waitingTimer()->start();
}

bool ComThread::held() const
{
    return !m_holders.isEmpty() && m_iEndsWaiting == 0 && !m_bStopping;
}

Message ComThread::takePortion(Waiting& waiting) const
{
    const qsizetype iSize = waiting.msg.m_baPayload.size();
    const qsizetype iFrom = waiting.iDone;
    waiting.iDone = m_fnPortionEnd && !waiting.msg.m_bRaw && iSize > 0
                        ? qBound(iFrom + 1, m_fnPortionEnd(waiting.msg.m_baPayload, iFrom), iSize)
                        : iSize;
    if (iFrom == 0 && waiting.iDone == iSize)
        return waiting.msg;
    Message portion = waiting.msg;
    portion.m_baPayload = waiting.msg.m_baPayload.mid(iFrom, waiting.iDone - iFrom);
    return portion;
}

void ComThread::deliver(const Message& msg, qint64 iCost)
{
    QElapsedTimer clock;
    clock.start();
    {
        // Every receiver is called directly and has framed the portion when the emission returns.
        const TurnBudget::Charge charge(m_turn);
        ComThread* const pOuter = std::exchange(t_pDelivering, this);
        Q_EMIT signalMessageReceived(msg);
        t_pDelivering = pOuter;
    }
    adaptPortionBytes(msg, clock.nsecsElapsed());
    if (m_receiveBudget.release(iCost))
        Q_EMIT signalResumeRead();
}

// The receivers' cost per byte differs by orders of magnitude (a plotter with many variables against a log
// file): the next portion is sized so that it takes about s_iPortionTargetNs at the cost the last one had, so
// that the turn's budget is looked at often enough whatever the receivers do.
void ComThread::adaptPortionBytes(const Message& msg, qint64 iNs)
{
    const qsizetype iBytes = msg.m_baPayload.size();
    if (!m_fnPortionEnd || msg.m_bRaw || iBytes == 0)
        return;
    const double dBytes = double(iBytes) * double(s_iPortionTargetNs) / double(qMax<qint64>(iNs, 1));
    m_iPortionBytes = qsizetype(qBound(double(s_iMinPortionBytes), dBytes, double(ReceivedPortions::s_iPortionBytes)));
}

void ComThread::relayPeerChanged()
{
    if (!m_lWaiting.isEmpty() || m_bClosing || m_bStopped) {
        appendEnd({Message(), true});
        return;
    }
    Q_EMIT signalPeerChanged();
}

void ComThread::relayLinkEnded()
{
    if (!m_lWaiting.isEmpty() || m_bClosing || m_bStopped) {
        appendEnd({Message(), false, true});
        return;
    }
    Q_EMIT signalLinkEnded();
}

// A holder slows the peer while the link lasts; once the peer has gone there is nobody left to slow, and the
// other receivers must not wait for the holder to catch up.
void ComThread::appendEnd(Waiting end)
{
    m_lWaiting.append(std::move(end));
    ++m_uAppended;
    ++m_iEndsWaiting;
    waitingTimer()->start();
}

QTimer* ComThread::waitingTimer()
{
    if (!m_pWaitingTimer) {
        m_pWaitingTimer = new QTimer(this);
        m_pWaitingTimer->setSingleShot(true);
        m_pWaitingTimer->setInterval(0);
        connect(m_pWaitingTimer, &QTimer::timeout, this, &ComThread::deliverWaiting);
    }
    return m_pWaitingTimer;
}

void ComThread::deliverWaiting()
{
    // A stop hands its rest on itself, in its own turns; a stopped device nothing more.
    if (m_bStopping || m_bStopped)
        return;
    // A quit's stop goes first; what waits here is handed on after it, or as this device's own rest.
    if (m_turn.waits()) {
        waitingTimer()->start();
        return;
    }
    // At least one portion per turn, so that the waiting ones always get on.
    bool bFirst = true;
    while (!m_lWaiting.isEmpty() && !held() && (bFirst || !m_turn.spent(s_iTurnBudgetMs))) {
        bFirst = false;
        deliverNext();
    }
    if (!m_lWaiting.isEmpty() && !held())
        waitingTimer()->start();
}

void ComThread::deliverNext()
{
    Waiting waiting = m_lWaiting.takeFirst();
    if (waiting.bPeerChanged || waiting.bLinkEnded)
        --m_iEndsWaiting;
    if (waiting.bPeerChanged) {
        Q_EMIT signalPeerChanged();
        return;
    }
    if (waiting.bLinkEnded) {
        Q_EMIT signalLinkEnded();
        return;
    }
    const qsizetype iFrom = waiting.iDone;
    const Message portion = takePortion(waiting);
    const bool bDone = waiting.iDone == waiting.msg.m_baPayload.size();
    // The driver counted the whole chunk: its bytes are given back as they are taken, the rest at the end.
    const qint64 iCost = bDone ? ReceiveBudget::costOf(waiting.msg) - iFrom : waiting.iDone - iFrom;
    // The rest stays first in line while the portion is handed on.
    if (!bDone)
        m_lWaiting.prepend(std::move(waiting));
    deliver(portion, iCost);
}

void ComThread::slotSendCommand(const Message& msg)
{
    if (m_pComDevice)
        m_pComDevice->slotHandleCommand(msg);
}

void ComThread::slotSendMessage(const Message& msg)
{
    if (m_pComDevice)
        m_pComDevice->slotSendMessage(msg);
}
