// Asks the host to make the call when its timer runs out.
#include "scripting/timerentry.h"

TimerEntry::TimerEntry(const QString& strCallback, const QString& strParam, QObject* pReceiver)
    : m_pReceiver(pReceiver)
    , m_strCallback(strCallback)
    , m_strParam(strParam)
{
}

TimerEntry::~TimerEntry() = default;

bool TimerEntry::isEqual(const QString& strCallback, const QString& strParam) const
{
    return m_strCallback == strCallback && m_strParam == strParam;
}

void TimerEntry::timeout()
{
    Q_EMIT timerElapsed(m_strCallback, m_strParam);
}
