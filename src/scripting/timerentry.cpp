// Owns the timer and asks the host to make the call when it fires.
#include "scripting/timerentry.h"

#include <QTimer>

TimerEntry::TimerEntry(const QString& strCallback, const QString& strParam, QObject* pReceiver)
    : m_pReceiver(pReceiver)
    , m_strCallback(strCallback)
    , m_strParam(strParam)
    , m_pTimer(new QTimer)
{
    connect(m_pTimer, &QTimer::timeout, this, &TimerEntry::timeout);
}

TimerEntry::~TimerEntry()
{
    delete m_pTimer;
}

bool TimerEntry::isEqual(const QString& strCallback, const QString& strParam) const
{
    return m_strCallback == strCallback && m_strParam == strParam;
}

void TimerEntry::timeout()
{
    Q_EMIT timerElapsed(m_strCallback, m_strParam);
}
