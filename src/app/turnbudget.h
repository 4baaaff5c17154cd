// Caps the share of one event-loop turn that work growing with its input may take, so that the program stays
// responsive under a flood of data.
#pragma once

#include <QObject>
#include <QTimer>
#include <QtGlobal>

// The time one kind of work has taken in the current turn of the event loop, so that work which grows with its
// input (framing a flood, highlighting thousands of lines) stops after a bounded share of a turn and goes on in
// the next one. A turn begins with the first use after the event loop has turned; only the time added counts.
class TurnBudget
{
public:
    // pOwner owns this budget and lives in the thread whose event loop is meant.
    explicit TurnBudget(QObject* pOwner)
        : m_pOwner(pOwner)
    {
    }

    bool spent(int iBudgetMs)
    {
        open();
        return m_iSpentNs >= qint64(iBudgetMs) * 1000000;
    }

    void add(qint64 iNs)
    {
        open();
        m_iSpentNs += iNs;
    }

private:
    void open()
    {
        if (m_bOpen)
            return;
        m_bOpen = true;
        m_iSpentNs = 0;
        // Runs once the event loop turns again.
        QTimer::singleShot(0, m_pOwner, [this]() { m_bOpen = false; });
    }

    QObject* m_pOwner = nullptr;
    bool m_bOpen = false;
    qint64 m_iSpentNs = 0;
};
