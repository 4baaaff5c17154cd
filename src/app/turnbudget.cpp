// One turn budget per thread: the time charged since its event loop last turned, and the reset when it turns.
#include "app/turnbudget.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

thread_local TurnBudget::Turn t_turn;

} // namespace

qint64 TurnBudget::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TurnBudget::Turn& TurnBudget::open()
{
    Turn& turn = t_turn;
    if (turn.bOpen)
        return turn;
    turn.iSpentNs = 0;
    // Without an event loop there is no later turn to go on in: nothing is counted.
    QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance();
    if (!pDispatcher)
        return turn;
    turn.bOpen = true;
    // Runs once the event loop turns again; the dispatcher lives as long as the thread's event loop.
    Turn* pTurn = &turn;
    QTimer::singleShot(0, pDispatcher, [pTurn]() { pTurn->bOpen = false; });
    return turn;
}

bool TurnBudget::spent(int iBudgetMs)
{
    const Turn& turn = open();
    if (turn.pFirst && turn.pFirst != this)
        return true;
    qint64 iSpentNs = turn.iSpentNs;
    if (turn.iCharges > 0)
        iSpentNs += nowNs() - turn.iChargeStartNs;
    return iSpentNs >= qint64(iBudgetMs) * 1000000;
}

void TurnBudget::add(qint64 iNs)
{
    open().iSpentNs += iNs;
}

TurnBudget::Charge::Charge(TurnBudget& budget)
    : m_budget(budget)
{
    Turn& turn = t_turn;
    if (turn.iCharges++ == 0)
        turn.iChargeStartNs = nowNs();
}

TurnBudget::Charge::~Charge()
{
    Turn& turn = t_turn;
    if (--turn.iCharges == 0)
        m_budget.add(nowNs() - turn.iChargeStartNs);
}

TurnBudget::First::First(const TurnBudget& budget, bool bOthersWait)
    : m_pOuter(std::exchange(t_turn.pFirst, &budget))
    , m_bOuterWait(std::exchange(t_turn.bOthersWait, bOthersWait))
{
}

TurnBudget::First::~First()
{
    t_turn.pFirst = m_pOuter;
    t_turn.bOthersWait = m_bOuterWait;
}

void TurnBudget::First::setOthersWait(bool bOthersWait)
{
    t_turn.bOthersWait = bOthersWait;
}

bool TurnBudget::waits() const
{
    const Turn& turn = t_turn;
    return turn.bOthersWait && turn.pFirst && turn.pFirst != this;
}
