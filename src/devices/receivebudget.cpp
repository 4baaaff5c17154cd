// Prices a handed-over message, holds a driver when the budget is used up, and tells it to read again once
// the count has fallen to half the bound.
#include "devices/receivebudget.h"

#include "app/message.h"

qint64 ReceiveBudget::costOf(const Message& mMsg)
{
    return s_iMessageOverhead + mMsg.m_baPayload.size() + 2 * mMsg.m_strPayload.size();
}

bool ReceiveBudget::hold()
{
    m_bHeld.store(true);
    // A release that ran between full() and the store above saw no held driver: look again, so that neither
    // side waits for the other for good.
    if (m_iInFlight.load() * 2 > m_iLimit.load())
        return false;
    return m_bHeld.exchange(false);
}

bool ReceiveBudget::release(qint64 iCost)
{
    const qint64 iLeft = m_iInFlight.fetch_sub(iCost) - iCost;
    if (iLeft * 2 > m_iLimit.load() || !m_bHeld.load())
        return false;
    return m_bHeld.exchange(false);
}
