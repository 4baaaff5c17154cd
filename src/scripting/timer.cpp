// Creates, starts, stops and removes a script's timers; a removed timer stops at once and is deleted later.
#include "scripting/timer.h"

#include "scripting/timerentry.h"

#include <QTimer>

Timer::~Timer()
{
    qDeleteAll(std::exchange(m_lEntries, {}));
    for (const QPointer<TimerEntry>& pEntry : std::as_const(m_lRetired))
        delete pEntry.data();
}

void Timer::retire(TimerEntry* pEntry)
{
    pEntry->m_pTimer->stop();
    pEntry->disconnect();
    pEntry->deleteLater();
    m_hashEntries.remove({pEntry->m_strCallback, pEntry->m_strParam});
    // Pruned only when it has doubled: a reset of many timers stays linear.
    if (m_lRetired.size() >= 2 * qMax<qsizetype>(m_iRetiredPruned, 64)) {
        m_lRetired.removeAll(nullptr);
        m_iRetiredPruned = m_lRetired.size();
    }
    m_lRetired.append(pEntry);
}

TimerEntry* Timer::entry(int i) const
{
    return (i >= 0 && i < m_lEntries.size()) ? m_lEntries.at(i) : nullptr;
}

int Timer::create(const QString& strCallback, const QString& strParam, QObject* pReceiver)
{
    if (TimerEntry* pEqual = m_hashEntries.value({strCallback, strParam}))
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
}

void Timer::stop(int i)
{
    if (TimerEntry* pEntry = entry(i))
        pEntry->m_pTimer->stop();
}

void Timer::restart(int i, int iMs)
{
    if (TimerEntry* pEntry = entry(i)) {
        pEntry->m_pTimer->stop();
        pEntry->m_pTimer->start(iMs);
    }
}

void Timer::startCyclic(int i, int iMs)
{
    if (TimerEntry* pEntry = entry(i)) {
        pEntry->m_pTimer->setSingleShot(false);
        pEntry->m_pTimer->start(iMs);
    }
}

void Timer::startSingle(int i, int iMs)
{
    if (TimerEntry* pEntry = entry(i)) {
        pEntry->m_pTimer->setSingleShot(true);
        pEntry->m_pTimer->start(iMs);
    }
}

void Timer::stopAll()
{
    for (TimerEntry* pEntry : std::as_const(m_lEntries))
        pEntry->m_pTimer->stop();
}

void Timer::clear()
{
    const QList<TimerEntry*> lEntries = std::exchange(m_lEntries, {});
    for (TimerEntry* pEntry : lEntries)
        retire(pEntry);
}
