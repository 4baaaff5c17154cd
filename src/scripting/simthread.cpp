// Creates and wires the simulation inside the worker, waits for open, close, start and stop, and bounds the
// messages on their way to it.
#include "scripting/simthread.h"

#include "app/threadsanitizer.h"
#include "devices/comthread.h"
#include "scripting/simtypescript.h"

#include <QDebug>

namespace {

constexpr int g_iSimTypeScript = 1;

} // namespace

SimThread::SimThread(const QString& strSettingsFile, const QString& strKey, int eSimType,
                     const QString& strSimulation)
    : m_strSettingsFile(strSettingsFile)
    , m_strKey(strKey)
    , m_eSimType(eSimType)
    , m_strSimulation(strSimulation)
{
    qDebug().noquote() << QStringLiteral("SimThread::SimThread: strSettingsFile=") + strSettingsFile
                              + QStringLiteral(", strKey=") + strKey + QStringLiteral(", eSimType=")
                              + QString::number(eSimType) + QStringLiteral(", strSimulation=") + strSimulation;
    start(QThread::InheritPriority);
    m_semStarted.acquire();
    markTakeOver(&m_semStarted);
}

SimThread::~SimThread()
{
    qDebug().noquote() << QStringLiteral("SimThread::~SimThread:") << static_cast<const void*>(this);
    // A device held for this simulation outlives it: it must deliver to the others again.
    resumeHeldSources();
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
    delete m_pSimType;
    m_pSimType = nullptr;
    // The owner's wait() for this thread is a join that ThreadSanitizer cannot see.
    markHandOver(this);
}

void SimThread::releaseCaller()
{
    markHandOver(&m_semWaitForComplete);
    m_semWaitForComplete.release();
}

void SimThread::waitForWorker()
{
    m_semWaitForComplete.acquire();
    markTakeOver(&m_semWaitForComplete);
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
    connect(this, &SimThread::signalResponse, pType, &SimType::slotSendMessage);
    connect(this, &SimThread::signalHeldMessage, pType, &SimType::slotHeldMessage);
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
        qDebug().noquote() << QStringLiteral("SimThread::close: try m_semWaitForComplete.acquire()");
        waitForWorker();
    }
    qDebug().noquote() << QStringLiteral("SimThread::close: finished");
}

void SimThread::interrupt()
{
    requestInterruption();
    if (auto* pScript = qobject_cast<SimTypeScript*>(m_pSimType))
        pScript->interrupt();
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
    Q_EMIT signalStopDevice();
        qDebug().noquote() << QStringLiteral("SimThread::stopDevice: try m_semWaitForComplete.acquire()");
        waitForWorker();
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
    markHandOver(this);
    Q_EMIT signalStopSimulation();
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

void SimThread::slotCommandReceived(const HandedOver<Message>& mMsg)
{
    markTakeOver(this);
    Q_EMIT signalCommandReceived(mMsg.value());
}

void SimThread::slotMessageReceived(const HandedOver<Message>& mMsg)
{
    markTakeOver(this);
    Q_EMIT signalMessageReceived(mMsg.value());
}

void SimThread::slotResponseReceived(const HandedOver<Message>& mMsg)
{
    markTakeOver(this);
    Q_EMIT signalResponseReceived(mMsg.value());
}

void SimThread::slotSendMessage(Message mMsg)
{
    // A device's stream is held back at the device while the script is busy or sleeps; the GUI thread never
    // waits for the script on its behalf.
    ComThread* pSource = ComThread::delivering();
    if (pSource && isRunning() && !isFinished()) {
        m_heldBudget.add(ReceiveBudget::costOf(mMsg));
        markHandOver(this);
        Q_EMIT signalHeldMessage(HandedOver<Message>(std::move(mMsg)));
        if (m_heldBudget.full())
            holdSource(pSource);
        return;
    }
    waitForRoom();
    m_budget.add(ReceiveBudget::costOf(mMsg));
    markHandOver(this);
    Q_EMIT signalResponse(HandedOver<Message>(std::move(mMsg)));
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
    // The script may have caught up between full() and here; then no resume would come.
    if (!m_heldBudget.hold())
        return;
    resumeHeldSources();
}

void SimThread::resumeHeldSources()
{
    const QList<QPointer<ComThread>> lHeld = std::exchange(m_lHeldSources, {});
    for (const QPointer<ComThread>& pSource : lHeld) {
        if (pSource)
            pSource->resumeDelivery(this);
    }
}

void SimThread::releaseHeldMessage(qint64 iCost)
{
    if (m_heldBudget.release(iCost))
        QMetaObject::invokeMethod(this, &SimThread::resumeHeldSources, Qt::QueuedConnection);
}

void SimThread::releaseMessage(qint64 iCost)
{
    m_budget.release(iCost);
    if (m_bWaitingForRoom && m_budget.inFlight() * 2 <= m_budget.limit())
        m_semRoom.release();
}
