// The watchdog thread: arming and disarming around calls, the deadline checks, and interrupting the engine.
#include "scripting/watchdog.h"

#include "app/programquit.h"
#include "app/threadsanitizer.h"
#include "scripting/script.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJSEngine>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <utility>

#include <time.h>

namespace {
// Checks without a call in between before the check timer stops.
constexpr int g_iIdleChecksBeforeStop = 40;
// How long the host's thread has at least to answer whether it waits for events; half the interval when that
// is longer, so that a loaded machine that keeps the thread from running for a moment does not end a call that
// only waits (a dialog held open), while a runaway still ends within one and a half intervals.
constexpr qint64 g_iLeastAnswerMs = 50;
} // namespace

Watchdog::Watchdog()
{
    m_clock.start();
    // Made here, before the thread runs: a request emitted before run() reaches exec() waits in the queue.
    connect(this, &Watchdog::signalRestartTimer, this, &Watchdog::slotRestartTimer, Qt::QueuedConnection);
    connect(this, &Watchdog::signalStartTimer, this, &Watchdog::slotStartTimer, Qt::QueuedConnection);
    connect(this, &Watchdog::signalStopTimer, this, &Watchdog::slotStopTimer, Qt::QueuedConnection);
    // Its slots run in its own thread; moved before the thread runs, so nothing there sees the move half done.
    moveToThread(this);
    start(QThread::InheritPriority);
}

void Watchdog::setInterval(int iMs)
{
    m_iIntervalMs.store(qMax(1, iMs));
}

// Fine enough that a runaway call ends within a twentieth of the interval after its deadline.
int Watchdog::checkPeriod() const
{
    return qMax(1, m_iIntervalMs.load() / 20);
}

void Watchdog::arm(QJSEngine* pEngine)
{
    bool bStartChecking = false;
    {
        QMutexLocker locker(&m_mutex);
        m_pEngine = pEngine;
        m_iDeadline = m_clock.elapsed() + m_iIntervalMs.load();
        m_bArmed = true;
        m_hostThread = pthread_self();
        m_bHostIsGuiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        bStartChecking = !m_bChecking;
        m_bChecking = true;
        // A call that begins while the program quits ends at once; so does a call of the stop sequence that waited
        // behind another until its bound had run, also while the window's close waits for it: none of its code runs.
        if (!m_bFired && m_pEngine && (ProgramQuit::isQuitting() || m_bStopSequence) && mustEndNow()) {
            qDebug().noquote() << QStringLiteral("Watchdog::arm: %1, interrupt")
                                      .arg(QLatin1String(ProgramQuit::endReason(m_bStopSequence)));
            stopArmedCall();
        }
    }
    if (bStartChecking) {
        markHandOver(this);
        Q_EMIT signalStartTimer();
    }
}

bool Watchdog::clearFired()
{
    if (!m_bFired)
        return false;
    m_bFired = false;
    if (m_pEngine)
        m_pEngine->setInterrupted(false);
    return true;
}

bool Watchdog::disarm()
{
    QMutexLocker locker(&m_mutex);
    const bool bFired = clearFired();
    m_bArmed = false;
    m_bWaiting = false;
    m_iAskedAt = -1;
    m_iAskedCpuMs = -1;
    m_pEngine = nullptr;
    return bFired;
}

bool Watchdog::rearm()
{
    QMutexLocker locker(&m_mutex);
    const bool bFired = clearFired();
    m_iDeadline = m_clock.elapsed() + m_iIntervalMs.load();
    return bFired;
}

void Watchdog::restart()
{
    QMutexLocker locker(&m_mutex);
    if (m_bArmed)
        m_iDeadline = m_clock.elapsed() + m_iIntervalMs.load();
}

void Watchdog::waitingForEvents()
{
    restart();
}

bool Watchdog::setWaiting(bool bWaiting)
{
    QMutexLocker locker(&m_mutex);
    const bool bWas = std::exchange(m_bWaiting, bWaiting);
    if (m_bArmed)
        m_iDeadline = m_clock.elapsed() + m_iIntervalMs.load();
    return bWas;
}

bool Watchdog::isArmed()
{
    QMutexLocker locker(&m_mutex);
    return m_bArmed;
}

void Watchdog::interruptNow()
{
    QMutexLocker locker(&m_mutex);
    if (!m_bArmed || m_bFired || !m_pEngine)
        return;
    qDebug().noquote() << QStringLiteral("Watchdog::interruptNow");
    m_bFired = true;
    m_pEngine->setInterrupted(true);
}

void Watchdog::interruptUnlessStopSequence()
{
    QMutexLocker locker(&m_mutex);
    if (!m_bArmed || m_bFired || !m_pEngine || m_bStopSequence)
        return;
    qDebug().noquote() << QStringLiteral("Watchdog::interruptUnlessStopSequence");
    stopArmedCall();
}

void Watchdog::setStopSequence(bool bStopSequence, qint64 iAskedMs)
{
    QMutexLocker locker(&m_mutex);
    m_bStopSequence = bStopSequence;
    m_iStopSequenceAskedMs = iAskedMs;
}

void Watchdog::stopArmedCall()
{
    m_bFired = true;
    m_pEngine->setInterrupted(true);
    if (m_pScript)
        m_pScript->noteCallStopped();
}

bool Watchdog::mustEndNow() const
{
    // Only a call in the GUI thread keeps its event loop from reading a signal: the thread turns its loop while it
    // waits for a simulation.
    return ProgramQuit::mustEndCall(m_bStopSequence, m_iStopSequenceAskedMs, m_bHostIsGuiThread);
}

void Watchdog::run()
{
    m_pTimer = new QTimer;
    connect(m_pTimer, &QTimer::timeout, this, &Watchdog::watchdogTimeout);
    exec();
    m_pTimer->stop();
    disconnect(m_pTimer, &QTimer::timeout, this, &Watchdog::watchdogTimeout);
    delete m_pTimer;
    m_pTimer = nullptr;
    // The host's wait() for this thread is a join that ThreadSanitizer cannot see.
    markHandOver(this);
}

void Watchdog::slotStartTimer()
{
    markTakeOver(this);
    if (!m_pTimer)
        return;
    m_iIdleChecks = 0;
    if (!m_pTimer->isActive())
        m_pTimer->start(checkPeriod());
}

void Watchdog::slotRestartTimer()
{
    restart();
}

void Watchdog::slotStopTimer()
{
    if (!m_pTimer)
        return;
    QMutexLocker locker(&m_mutex);
    m_pTimer->stop();
    m_bChecking = false;
}

void Watchdog::watchdogTimeout()
{
    QMutexLocker locker(&m_mutex);
    if (!m_bArmed) {
        if (++m_iIdleChecks >= g_iIdleChecksBeforeStop) {
            m_pTimer->stop();
            m_bChecking = false;
        }
        return;
    }
    m_iIdleChecks = 0;
    if (!m_bFired && m_pEngine && mustEndNow()) {
        qDebug().noquote() << QStringLiteral("Watchdog::watchdogTimeout: %1, interrupt")
                                  .arg(QLatin1String(ProgramQuit::endReason(m_bStopSequence)));
        stopArmedCall();
        return;
    }
    const qint64 iNow = m_clock.elapsed();
    if (m_bFired || m_bWaiting || !m_pEngine || iNow < m_iDeadline)
        return;
    if (m_iAskedAt < m_iDeadline) {
        m_iAskedAt = iNow;
        m_iAskedCpuMs = hostCpuMs();
        if (m_pScript)
            QMetaObject::invokeMethod(m_pScript, &Script::answerWatchdog, Qt::QueuedConnection);
        return;
    }
    const qint64 iAnswerMs = qMax<qint64>(g_iLeastAnswerMs, m_iIntervalMs.load() / 2);
    if (iNow - m_iAskedAt < iAnswerMs)
        return;
    // A thread that did not answer because it hardly ran is held by the machine, not by the script: the call goes
    // on until the thread has run for half the answer time since it was asked (a runaway on a shared core gets
    // there a little later).
    const qint64 iCpuMs = hostCpuMs();
    if (m_iAskedCpuMs >= 0 && iCpuMs >= 0 && iCpuMs - m_iAskedCpuMs < iAnswerMs / 2)
        return;
    qDebug().noquote() << QStringLiteral("Watchdog::watchdogTimeout: interrupt");
    m_bFired = true;
    m_pEngine->setInterrupted(true);
}

qint64 Watchdog::hostCpuMs() const
{
    clockid_t clock;
    timespec time{};
    if (pthread_getcpuclockid(m_hostThread, &clock) != 0 || clock_gettime(clock, &time) != 0)
        return -1;
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}
