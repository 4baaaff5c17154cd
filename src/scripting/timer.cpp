// Creates, starts, stops and removes a script's timers; a removed timer stops at once and is deleted later.
#include "scripting/timer.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

Timer::~Timer()
{
    delete m_pWakeUp;
    qDeleteAll(std::exchange(m_lEntries, {}));
    qDeleteAll(std::exchange(m_lRetired, {}));
}

void Timer::retire(TimerEntry* pEntry)
{
    cancel(pEntry);
    pEntry->disconnect();
    m_hashEntries.remove({pEntry->m_strCallback, pEntry->m_strParam});
    // Not deleteLater() each: an object deleted with an event still posted for it has the thread's whole queue
    // searched, and a reset of many timers followed by the host's end became quadratic in their number.
    m_lRetired.append(pEntry);
    schedulePurge();
}

void Timer::schedulePurge()
{
    if (m_bPurgeScheduled)
        return;
    m_bPurgeScheduled = true;
    QMetaObject::invokeMethod(this, &Timer::purgeRetired, Qt::QueuedConnection);
}

void Timer::purgeRetired()
{
    m_bPurgeScheduled = false;
    // A timer function that pumps events is still inside the emission of its entry: the purge waits for fire().
    if (m_iFiringDepth > 0)
        return;
    qDeleteAll(std::exchange(m_lRetired, {}));
}

TimerEntry* Timer::entry(int i) const
{
    return (i >= 0 && i < m_lEntries.size()) ? m_lEntries.at(i) : nullptr;
}

TimerEntry* Timer::find(const QString& strCallback, const QString& strParam) const
{
    return m_hashEntries.value({strCallback, strParam});
}

int Timer::create(const QString& strCallback, const QString& strParam, QObject* pReceiver)
{
    if (TimerEntry* pEqual = find(strCallback, strParam))
        return pEqual->m_iIndex;
    auto* pEntry = new TimerEntry(strCallback, strParam, pReceiver);
    pEntry->m_iIndex = int(m_lEntries.size());
    m_lEntries.append(pEntry);
    m_hashEntries.insert({strCallback, strParam}, pEntry);
    if (pReceiver)
        connect(pEntry, SIGNAL(timerElapsed(QString, QString)), pReceiver, SLOT(timerElapsed(QString, QString)));
    return int(m_lEntries.size() - 1);
}

void Timer::remove(int i)
{
    TimerEntry* pEntry = entry(i);
    if (!pEntry)
        return;
    m_lEntries.removeAt(i);
    // The later ones move down by one, as their handles do.
    for (qsizetype j = i; j < m_lEntries.size(); ++j)
        m_lEntries.at(j)->m_iIndex = int(j);
    retire(pEntry);
    armWakeUp();
}

void Timer::stop(int i)
{
    if (TimerEntry* pEntry = entry(i)) {
        cancel(pEntry);
        armWakeUp();
    }
}

void Timer::restart(int i, int iMs)
{
    if (TimerEntry* pEntry = entry(i)) {
        cancel(pEntry);
        schedule(pEntry, iMs);
    }
}

void Timer::startCyclic(int i, int iMs)
{
    if (TimerEntry* pEntry = entry(i)) {
        pEntry->m_bSingleShot = false;
        schedule(pEntry, iMs);
    }
}

void Timer::startSingle(int i, int iMs)
{
    if (TimerEntry* pEntry = entry(i)) {
        pEntry->m_bSingleShot = true;
        schedule(pEntry, iMs);
    }
}

void Timer::stopAll()
{
    m_schedule.clear();
    for (TimerEntry* pEntry : std::as_const(m_lEntries)) {
        pEntry->m_bActive = false;
        cancel(pEntry);
    }
    armWakeUp();
}

void Timer::clear()
{
    stopAll();
    const QList<TimerEntry*> lEntries = std::exchange(m_lEntries, {});
    for (TimerEntry* pEntry : lEntries)
        retire(pEntry);
}

void Timer::cancel(TimerEntry* pEntry)
{
    unschedule(pEntry);
    pEntry->m_uFiring = 0;
    pEntry->m_bExpiryWaiting = false;
}

void Timer::schedule(TimerEntry* pEntry, int iMs)
{
    unschedule(pEntry);
    pEntry->m_uFiring = 0;
    pEntry->m_iInterval = iMs;
    // As a system timer would: a negative interval does not start it.
    if (iMs < 0) {
        armWakeUp();
        return;
    }
    if (!m_clock.isValid())
        m_clock.start();
    pEntry->m_itDue = m_schedule.emplace(m_clock.elapsed() + iMs, pEntry);
    pEntry->m_bActive = true;
    armWakeUp();
}

void Timer::unschedule(TimerEntry* pEntry)
{
    if (!pEntry->m_bActive)
        return;
    m_schedule.erase(pEntry->m_itDue);
    pEntry->m_bActive = false;
}

void Timer::armWakeUp()
{
    if (m_schedule.empty()) {
        if (m_pWakeUp && m_iArmedDue >= 0)
            m_pWakeUp->stop();
        m_iArmedDue = -1;
        return;
    }
    const qint64 iDue = m_schedule.begin()->first;
    if (iDue == m_iArmedDue && m_pWakeUp && m_pWakeUp->isActive())
        return;
    if (!m_pWakeUp) {
        m_pWakeUp = new QTimer;
        m_pWakeUp->setSingleShot(true);
        m_pWakeUp->setTimerType(Qt::PreciseTimer);
        connect(m_pWakeUp, &QTimer::timeout, m_pWakeUp, [this]() { fire(); });
    }
    m_iArmedDue = iDue;
    m_pWakeUp->start(int(std::clamp<qint64>(iDue - m_clock.elapsed(), 0, std::numeric_limits<int>::max())));
}

void Timer::fire()
{
    m_iArmedDue = -1;
    const quint64 uPass = ++m_uPass;
    const qint64 iNow = m_clock.elapsed();
    // Taken out first: a cyclic timer of 0 ms is due again at once and fires in the next pass, not this one.
    std::vector<TimerEntry*> vDue;
    while (!m_schedule.empty() && m_schedule.begin()->first <= iNow) {
        TimerEntry* pEntry = m_schedule.begin()->second;
        m_schedule.erase(m_schedule.begin());
        pEntry->m_bActive = false;
        pEntry->m_uFiring = uPass;
        vDue.emplace_back(pEntry);
    }
    for (TimerEntry* pEntry : vDue) {
        if (!pEntry->m_bSingleShot) {
            pEntry->m_itDue = m_schedule.emplace(iNow + pEntry->m_iInterval, pEntry);
            pEntry->m_bActive = true;
        }
    }
    armWakeUp();
    // A function may stop or remove timers that are still to fire in this pass: a removed one is disconnected
    // and kept until the pass has ended, a stopped one does not fire.
    ++m_iFiringDepth;
    for (TimerEntry* pEntry : vDue) {
        if (pEntry->m_uFiring == uPass) {
            pEntry->m_uFiring = 0;
            pEntry->timeout();
        }
    }
    if (--m_iFiringDepth == 0 && !m_lRetired.isEmpty())
        schedulePurge();
}
