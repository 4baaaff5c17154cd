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
    m_lRetired.removeAll(nullptr);
    m_lRetired.append(pEntry);
}

TimerEntry* Timer::entry(int i) const
{
    return (i >= 0 && i < m_lEntries.size()) ? m_lEntries.at(i) : nullptr;
}

int Timer::create(const QString& strCallback, const QString& strParam, QObject* pReceiver)
{
    for (int i = 0; i < m_lEntries.size(); ++i) {
        if (m_lEntries.at(i)->isEqual(strCallback, strParam))
            return i;
    }
    auto* pEntry = new TimerEntry(strCallback, strParam, pReceiver);
    m_lEntries.append(pEntry);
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
