// Creates and wires the simulation inside the worker, waits for open, close, start and stop, and bounds the
// messages on their way to it.
#include "scripting/simthread.h"

#include "app/programquit.h"
#include "app/runningscriptcalls.h"
#include "app/threadsanitizer.h"
#include "devices/comthread.h"
#include "scripting/simtypescript.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

namespace {

constexpr int g_iSimTypeScript = 1;

// Who holds whom among the simulations: a held one goes on from the worker of the one that caught up, so that it
// never waits for the GUI thread, which may itself wait for the held one's worker.
QMutex& holdsMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

SimThread::SimThread(const Project* pProject, const QString& strSettingsFile, const QString& strKey, int eSimType,
                     const QString& strSimulation)
    : m_strSettingsFile(strSettingsFile)
    , m_strKey(strKey)
    , m_eSimType(eSimType)
    , m_strSimulation(strSimulation)
    , m_pProject(pProject)
{
    qDebug().noquote() << QStringLiteral("SimThread::SimThread: strSettingsFile=") + strSettingsFile
                              + QStringLiteral(", strKey=") + strKey + QStringLiteral(", eSimType=")
                              + QString::number(eSimType) + QStringLiteral(", strSimulation=") + strSimulation;
    // A worker that has ended takes nothing more: who waits for room here goes on.
    connect(this, &QThread::finished, this, &SimThread::wakeRoomWaiters);
    start(QThread::InheritPriority);
    m_semStarted.acquire();
    markTakeOver(&m_semStarted);
}

SimThread::~SimThread()
{
    qDebug().noquote() << QStringLiteral("SimThread::~SimThread:") << static_cast<const void*>(this);
    // A device or simulation held for this simulation outlives it: it must deliver to the others again.
    resumeHeldSources();
    // From the event loop, as always: a waiter's own object may be on its way out too.
    for (RoomWaiter& waiter : std::exchange(m_lRoomWaiters, {})) {
        if (waiter.pContext)
            QMetaObject::invokeMethod(waiter.pContext, std::move(waiter.fnRoom), Qt::QueuedConnection);
    }
    {
        QMutexLocker locker(&holdsMutex());
        for (SimThread* pHolder : std::as_const(m_lHeldBy))
            pHolder->m_lHeldSimulations.removeAll(this);
        m_lHeldBy.clear();
    }
    reportDroppedFromCycle();
    qDebug().noquote() << QStringLiteral("SimThread::~SimThread: finished");
}

void SimThread::run()
{
    qDebug().noquote() << QStringLiteral("SimThread::run: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strKey=") + m_strKey;
    if (m_eSimType == g_iSimTypeScript)
        m_pSimType = new SimTypeScript(this, m_strSettingsFile, m_strKey);
    if (!m_pSimType) {
        qDebug().noquote() << QStringLiteral("SimThread::run: m_pSimType is 0");
        markHandOver(this);
        markHandOver(&m_semStarted);
        m_semStarted.release();
        return;
    }
    connectType();
    m_bIsRunning = true;
    markHandOver(&m_semStarted);
    m_semStarted.release();
    exec();
    markTakeOver(this);
    qDebug().noquote() << QStringLiteral("SimThread::run: main loop has ended");
    dropInput();
    delete m_pSimType;
    m_pSimType = nullptr;
    // The owner's wait() for this thread is a join that ThreadSanitizer cannot see.
    markHandOver(this);
}

void SimThread::releaseCaller()
{
    markHandOver(&m_semWaitForComplete);
    m_semWaitForComplete.release();
    wakeWaiter();
}

void SimThread::wakeWaiter()
{
    QMetaObject::invokeMethod(this, []() {}, Qt::QueuedConnection);
}

void SimThread::waitForWorker()
{
    m_semWaitForComplete.acquire();
    markTakeOver(&m_semWaitForComplete);
}

void SimThread::waitTurning(const std::function<bool()>& fnDone)
{
    const RunningScriptCalls::StopSequenceWait wait(m_pProject, m_pSceneObject);
    // User input is taken too, as during a panel's sleep: the call may take as long as its script makes it, and the
    // windows stay usable meanwhile. What the input asks for is ordered all the same (see the class comment).
    // A worker that has ended answers no more; its end wakes this loop too. Only a quit bounds the call: a daemon's
    // begins when its signal is read, whatever command runs then.
    while (!fnDone() && isRunning() && !isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void SimThread::waitForLastWords()
{
    waitTurning([this]() { return m_semWaitForComplete.tryAcquire(); });
    markTakeOver(&m_semWaitForComplete);
    // What the simulation wrote up to the end of the request (a disconnect() or stop() that logs) reaches the
    // scene now, before the caller goes on to unwire or close it.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void SimThread::connectType()
{
    SimType* pType = m_pSimType;
    connect(this, &SimThread::signalOpen, pType, &SimType::slotOpen);
    connect(this, &SimThread::signalClose, pType, &SimType::slotClose);
    connect(this, &SimThread::signalStartDevice, pType, &SimType::slotStartDevice);
    connect(this, &SimThread::signalStopDevice, pType, &SimType::slotStopDevice);
    connect(this, &SimThread::signalStartSimulation, pType, &SimType::slotStartSimulation);
    connect(this, &SimThread::signalStopSimulation, pType, &SimType::slotStopSimulation);
    connect(this, &SimThread::signalStartRead, pType, qOverload<>(&SimType::slotStartRead));
    connect(this, &SimThread::signalStopRead, pType, &SimType::slotStopRead);
    connect(this, &SimThread::signalPause, pType, &SimType::slotPause);
    connect(this, &SimThread::signalResponse, pType, [pType](const HandedOver<Message>& mMsg) {
        pType->takeSentMessage(mMsg.value());
    });
    if (auto* pScript = qobject_cast<SimTypeScript*>(pType)) {
        connect(pScript, &SimTypeScript::message, this, &SimThread::slotMessageReceived);
        connect(pScript, &SimTypeScript::response, this, &SimThread::slotResponseReceived);
        connect(pScript, &SimTypeScript::command, this, &SimThread::slotCommandReceived);
    }
}

bool SimThread::open(const QString& strName)
{
    if (!m_bIsRunning || !m_pSimType)
        return false;
    qDebug().noquote() << QStringLiteral("SimThread::open");
    m_strKey = strName;
    markHandOver(this);
    Q_EMIT signalOpen(strName);
    qDebug().noquote() << QStringLiteral("SimThread::open: try m_semWaitForComplete.acquire()");
    waitForWorker();
    qDebug().noquote() << QStringLiteral("SimThread::open: finished");
    // Written by the worker before its release of the semaphore.
    return m_pSimType->m_bIsOpen;
}

void SimThread::close()
{
    qDebug().noquote() << QStringLiteral("SimThread::close");
    if (m_bIsRunning && m_pSimType) {
        // Queued like every request: the reset deletes the worker's timers, which only the worker may do.
        markHandOver(this);
        Q_EMIT signalClose();
        interruptBusyCall();
        qDebug().noquote() << QStringLiteral("SimThread::close: try m_semWaitForComplete.acquire()");
        waitForLastWords();
    }
    qDebug().noquote() << QStringLiteral("SimThread::close: finished");
}

void SimThread::interrupt()
{
    requestInterruption();
    if (auto* pScript = qobject_cast<SimTypeScript*>(m_pSimType))
        pScript->interrupt();
}

void SimThread::interruptBusyCall()
{
    auto* pScript = qobject_cast<SimTypeScript*>(m_pSimType);
    if (pScript && ProgramQuit::isQuitting())
        pScript->m_script.m_watchdog.interruptUnlessStopSequence();
}

void SimThread::waitForStopCalls()
{
    if (m_iStopCallsPending.load() <= 0)
        return;
    qDebug().noquote() << QStringLiteral("SimThread::waitForStopCalls:") << m_strKey;
    waitTurning([this]() { return m_iStopCallsPending.load() <= 0; });
    markTakeOver(&m_iStopCallsPending);
    // What stop() sent until it returned goes on into the scene now, before the devices stop.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    qDebug().noquote() << QStringLiteral("SimThread::waitForStopCalls: finished");
}

void SimThread::stopCallDone()
{
    markHandOver(&m_iStopCallsPending);
    if (m_iStopCallsPending.fetch_sub(1) == 1)
        wakeWaiter();
}

void SimThread::startDevice()
{
    qDebug().noquote() << QStringLiteral("SimThread::startDevice");
    markHandOver(this);
    Q_EMIT signalStartDevice();
    qDebug().noquote() << QStringLiteral("SimThread::startDevice: try m_semWaitForComplete.acquire()");
    waitForWorker();
    qDebug().noquote() << QStringLiteral("SimThread::startDevice: finished");
}

void SimThread::stopDevice()
{
    qDebug().noquote() << QStringLiteral("SimThread::stopDevice");
    if (m_pSimType) {
        markHandOver(this);
        Q_EMIT signalStopDevice(ProgramQuit::nowMs());
        interruptBusyCall();
        qDebug().noquote() << QStringLiteral("SimThread::stopDevice: try m_semWaitForComplete.acquire()");
        waitForLastWords();
    }
    qDebug().noquote() << QStringLiteral("SimThread::stopDevice: finished");
}

void SimThread::startSimulation()
{
    qDebug().noquote() << QStringLiteral("SimThread::startSimulation");
    markHandOver(this);
    Q_EMIT signalStartSimulation();
    qDebug().noquote() << QStringLiteral("SimThread::startSimulation: finished");
}

void SimThread::stopSimulation()
{
    if (m_pSimType)
        m_iStopCallsPending.fetch_add(1);
    markHandOver(this);
    Q_EMIT signalStopSimulation(ProgramQuit::nowMs());
    interruptBusyCall();
}

void SimThread::startRead()
{
    markHandOver(this);
    Q_EMIT signalStartRead();
}

void SimThread::stopRead()
{
    markHandOver(this);
    Q_EMIT signalStopRead();
}

void SimThread::pause()
{
    markHandOver(this);
    Q_EMIT signalPause();
}

namespace {

thread_local SimThread* t_pDelivering = nullptr;
// The simulations without room that the script call now sending has reached; null while none sends.
thread_local QList<QPointer<SimThread>>* t_plNotedFull = nullptr;

} // namespace

SimThread* SimThread::delivering()
{
    return t_pDelivering;
}

// Every receiver is called directly: a simulation that the message reaches knows whom to hold.
void SimThread::relay(void (SimThread::*pfnSignal)(Message), const HandedOver<Message>& mMsg)
{
    markTakeOver(this);
    SimThread* const pOuter = std::exchange(t_pDelivering, this);
    (this->*pfnSignal)(mMsg.value());
    t_pDelivering = pOuter;
}

void SimThread::slotCommandReceived(const HandedOver<Message>& mMsg)
{
    relay(&SimThread::signalCommandReceived, mMsg);
}

void SimThread::slotMessageReceived(const HandedOver<Message>& mMsg)
{
    relay(&SimThread::signalMessageReceived, mMsg);
}

void SimThread::slotResponseReceived(const HandedOver<Message>& mMsg)
{
    relay(&SimThread::signalResponseReceived, mMsg);
}

void SimThread::slotSendMessage(Message mMsg)
{
    // A device's stream is held back at the device while the script is busy or sleeps; the GUI thread never
    // waits for the script on its behalf.
    // Another simulation is held alike, in its own thread.
    ComThread* pSource = ComThread::delivering();
    SimThread* pSender = pSource ? nullptr : delivering();
    const qint64 iCost = ReceiveBudget::costOf(mMsg);
    if ((pSource || pSender) && isRunning() && !isFinished()) {
        if (pSender && m_heldBudget.full() && waitsFor(pSender)) {
            takeFromCycle(std::move(mMsg), iCost);
            return;
        }
        m_heldBudget.add(iCost);
        handOver(std::move(mMsg), iCost, true);
        // The message that fills the budget is the first the cycle rule sees.
        if (!m_heldBudget.full() || (pSender && waitsFor(pSender)))
            return;
        if (pSource)
            holdSource(pSource);
        else
            holdSimulation(pSender);
        // The script may have caught up between full() and here; then no resume would come.
        if (m_heldBudget.hold())
            resumeHeldSources();
        return;
    }
    if (t_plNotedFull && isRunning() && !isFinished()) {
        // A script call sends: it waits once the routing has returned, so that its window goes on meanwhile.
        m_budget.add(iCost);
        handOver(std::move(mMsg), iCost, false);
        if (m_budget.full() && !t_plNotedFull->contains(this))
            t_plNotedFull->append(this);
        return;
    }
    waitForRoom();
    m_budget.add(iCost);
    handOver(std::move(mMsg), iCost, false);
}

QList<QPointer<SimThread>> SimThread::sendNotingFull(const std::function<void()>& fnSend)
{
    QList<QPointer<SimThread>> lFull;
    QList<QPointer<SimThread>>* const plOuter = std::exchange(t_plNotedFull, &lFull);
    fnSend();
    t_plNotedFull = plOuter;
    return lFull;
}

QList<QPointer<SimThread>> SimThread::handOnNotingFull(const std::function<void()>& fnSend)
{
    const ComThread::OutsideDelivery outsideDevices;
    SimThread* const pOuter = std::exchange(t_pDelivering, nullptr);
    QList<QPointer<SimThread>> lFull = sendNotingFull(fnSend);
    t_pDelivering = pOuter;
    return lFull;
}

// Room as a held device gets it back: once half the bound is free, so that the sender is not woken per message.
bool SimThread::haveRoom(const QList<QPointer<SimThread>>& lFull)
{
    return std::all_of(lFull.cbegin(), lFull.cend(), [](const QPointer<SimThread>& pThread) {
        return !pThread || !pThread->isRunning() || pThread->isFinished()
               || pThread->m_budget.inFlight() * 2 <= pThread->m_budget.limit();
    });
}

void SimThread::waitForRoom(const QList<QPointer<SimThread>>& lFull, int iMs)
{
    for (const QPointer<SimThread>& pThread : lFull) {
        if (haveRoom({pThread}))
            continue;
        pThread->m_bWaitingForRoom = true;
        if (!haveRoom({pThread}))
            pThread->m_semRoom.tryAcquire(1, iMs);
        pThread->m_bWaitingForRoom = false;
        return;
    }
}

void SimThread::whenRoom(const QList<QPointer<SimThread>>& lFull, QObject* pContext, std::function<void()> fnRoom)
{
    for (const QPointer<SimThread>& pThread : lFull) {
        if (haveRoom({pThread}))
            continue;
        pThread->m_lRoomWaiters.append(RoomWaiter{pContext, std::move(fnRoom)});
        pThread->m_bRoomWanted = true;
        // The worker may have made room between the look above and the flag; it then wakes nobody.
        if (haveRoom({pThread}) && pThread->m_bRoomWanted.exchange(false))
            QMetaObject::invokeMethod(pThread, &SimThread::wakeRoomWaiters, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(pContext, std::move(fnRoom), Qt::QueuedConnection);
}

void SimThread::wakeRoomWaiters()
{
    for (const RoomWaiter& waiter : std::exchange(m_lRoomWaiters, {})) {
        if (waiter.pContext)
            waiter.fnRoom();
    }
}

void SimThread::handOver(Message mMsg, qint64 iCost, bool bHeld)
{
    QMutexLocker locker(&m_mutexInput);
    m_lInput.append(Input{std::move(mMsg), iCost, bHeld});
    if (std::exchange(m_bTakeQueued, true) || !m_pSimType)
        return;
    QMetaObject::invokeMethod(m_pSimType, [this]() { takeInput(); }, Qt::QueuedConnection);
}

void SimThread::takeInput()
{
    // Inputs that come quickly are taken several a wake-up: a turn of the event loop for each would cost more than
    // the script's work. After a millisecond, or after one line that took longer, the take is queued anew behind
    // the requests that came meanwhile, so that a command waits for no more than that.
    QElapsedTimer clock;
    clock.start();
    do {
        Input input;
        {
            QMutexLocker locker(&m_mutexInput);
            if (m_lInput.isEmpty()) {
                m_bTakeQueued = false;
                return;
            }
            input = m_lInput.takeFirst();
        }
        if (input.bHeld)
            m_pSimType->takeHeldMessage(input.msg, input.iCost);
        else
            m_pSimType->takeSentMessage(input.msg);
    } while (clock.nsecsElapsed() < s_iTakeSliceNs);
    QMutexLocker locker(&m_mutexInput);
    if (m_lInput.isEmpty())
        m_bTakeQueued = false;
    else
        QMetaObject::invokeMethod(m_pSimType, [this]() { takeInput(); }, Qt::QueuedConnection);
}

void SimThread::dropInput()
{
    QList<Input> lDropped;
    {
        QMutexLocker locker(&m_mutexInput);
        lDropped = std::exchange(m_lInput, {});
        m_bTakeQueued = false;
    }
    if (lDropped.isEmpty())
        return;
    for (const Input& input : std::as_const(lDropped)) {
        if (input.bHeld)
            releaseHeldMessage(input.iCost);
        else
            releaseMessage(input.iCost);
    }
    qWarning().noquote() << QStringLiteral("SimThread::run:") << m_strKey
                         << QStringLiteral("%1 messages dropped: the simulation closed before it took them")
                                .arg(lDropped.size());
}

void SimThread::waitForRoom()
{
    // In short slices: a worker that has ended takes nothing any more.
    while (m_budget.full() && isRunning() && !isFinished()) {
        m_bWaitingForRoom = true;
        if (!m_budget.full())
            break;
        m_semRoom.tryAcquire(1, 50);
    }
    m_bWaitingForRoom = false;
}

void SimThread::holdSource(ComThread* pSource)
{
    if (!m_lHeldSources.contains(pSource)) {
        m_lHeldSources.append(pSource);
        pSource->holdDelivery(this);
    }
}

void SimThread::holdSimulation(SimThread* pSender)
{
    QMutexLocker locker(&holdsMutex());
    if (m_lHeldSimulations.contains(pSender))
        return;
    m_lHeldSimulations.append(pSender);
    pSender->m_lHeldBy.append(this);
    pSender->m_iHolders.fetch_add(1);
}

void SimThread::letHeldSimulationsGo()
{
    QMutexLocker locker(&holdsMutex());
    for (SimThread* pSender : std::exchange(m_lHeldSimulations, {})) {
        if (pSender->m_lHeldBy.removeAll(this) > 0)
            pSender->m_iHolders.fetch_sub(1);
    }
}

bool SimThread::waitsFor(const SimThread* pSender) const
{
    QMutexLocker locker(&holdsMutex());
    QList<const SimThread*> lSeen;
    QList<const SimThread*> lOpen{this};
    while (!lOpen.isEmpty()) {
        const SimThread* pThread = lOpen.takeLast();
        if (pThread == pSender)
            return true;
        if (lSeen.contains(pThread))
            continue;
        lSeen.append(pThread);
        for (const SimThread* pHolder : pThread->m_lHeldBy)
            lOpen.append(pHolder);
    }
    return false;
}

void SimThread::takeFromCycle(Message mMsg, qint64 iCost)
{
    if (m_heldBudget.inFlight() >= m_heldBudget.limit() * s_iCycleBudgets) {
        ++m_uDroppedFromCycle;
        reportDroppedFromCycle();
        return;
    }
    m_heldBudget.add(iCost);
    handOver(std::move(mMsg), iCost, true);
}

// At most one line a second, with the count since the last, and the rest when the simulation goes.
void SimThread::reportDroppedFromCycle()
{
    if (m_uDroppedFromCycle == 0
        || (m_clockDropReport.isValid() && m_clockDropReport.elapsed() < 1000 && isRunning()))
        return;
    m_clockDropReport.start();
    qWarning().noquote() << QStringLiteral("SimThread::slotSendMessage:") << m_strKey
                         << QStringLiteral("%1 messages dropped: they came faster than the simulation took them, "
                                           "from a simulation that waits for this one")
                                .arg(std::exchange(m_uDroppedFromCycle, 0));
}

void SimThread::resumeHeldSources()
{
    const QList<QPointer<ComThread>> lHeld = std::exchange(m_lHeldSources, {});
    for (const QPointer<ComThread>& pSource : lHeld) {
        if (pSource)
            pSource->resumeDelivery(this);
    }
    letHeldSimulationsGo();
}

void SimThread::releaseHeldMessage(qint64 iCost)
{
    if (!m_heldBudget.release(iCost))
        return;
    letHeldSimulationsGo();
    QMetaObject::invokeMethod(this, &SimThread::resumeHeldSources, Qt::QueuedConnection);
}

void SimThread::releaseMessage(qint64 iCost)
{
    m_budget.release(iCost);
    if (m_budget.inFlight() * 2 > m_budget.limit())
        return;
    if (m_bWaitingForRoom)
        m_semRoom.release();
    if (m_bRoomWanted.load() && m_bRoomWanted.exchange(false))
        QMetaObject::invokeMethod(this, &SimThread::wakeRoomWaiters, Qt::QueuedConnection);
}
