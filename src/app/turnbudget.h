// Caps the share of one event-loop turn that work growing with its input may take, so that the program stays
// responsive under a flood of data.
#pragma once

#include <QtGlobal>

// The time that work growing with its input (framing a flood, inserting and highlighting thousands of lines,
// plotting) has taken in the current turn of a thread's event loop, so that it stops after a bounded share of
// the turn and goes on in the next one. Every TurnBudget of one thread counts into the same turn: the framing of
// a device, the viewers' insertion and the highlighting share one budget per pass of the event loop instead of
// each taking its own. A turn begins with the first use after the event loop has turned; only the time charged
// counts.
class TurnBudget
{
public:
    // Whether the turn has taken iBudgetMs, the charge running now included.
    bool spent(int iBudgetMs);
    void add(qint64 iNs);

    // Charges the time from its construction to its end to the turn. A charge inside another (a view's insertion
    // that highlights the inserted lines) adds nothing of its own: the outer one counts that time once.
    class Charge
    {
    public:
        explicit Charge(TurnBudget& budget);
        ~Charge();
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;

    private:
        TurnBudget& m_budget;
    };

    // Makes budget's work go first in the turns of the thread while it lives (a device's stop handing on its rest,
    // which the stop waits for): every other budget counts each turn as spent, so that its work does the least it
    // does per turn and goes on once the first is done. With bOthersWait (a quit's stop, after which the windows
    // close) work that can wait does none at all meanwhile (waits()).
    class First
    {
    public:
        explicit First(const TurnBudget& budget, bool bOthersWait = false);
        ~First();
        First(const First&) = delete;
        First& operator=(const First&) = delete;
        void setOthersWait(bool bOthersWait);

    private:
        const TurnBudget* m_pOuter;
        bool m_bOuterWait;
    };

    // Whether another budget's work goes first and this one's is to wait until it is done (First).
    bool waits() const;

    // The state of one thread's turn; trivially destructible, so that it may live in thread-local storage.
    struct Turn
    {
        bool bOpen = false;
        qint64 iSpentNs = 0;
        int iCharges = 0;  // charges running now, nested
        qint64 iChargeStartNs = 0;  // of the outermost one
        const TurnBudget* pFirst = nullptr; // whose work goes first (First)
        bool bOthersWait = false;           // and whether every other's waits for it
    };

private:
    static Turn& open();
    static qint64 nowNs();
};
