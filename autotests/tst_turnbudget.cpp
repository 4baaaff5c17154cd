// The turn budget that all work of one thread shares: what one user charges counts for every other, a charge
// that runs counts while it runs, nested charges count once, and the next turn of the event loop starts afresh.

#include "app/turnbudget.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// Keeps the processor busy for at least iMs: a charge measures the time that passes.
void busyFor(int iMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() < qint64(iMs) * 1000000) {
    }
}

} // namespace

class TestTurnBudget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The next turn of the event loop starts every test with nothing charged.
    void init() { QTest::qWait(1); }

    void usersShareOneTurn()
    {
        TurnBudget insertionBudget;
        TurnBudget highlightingBudget;
        QVERIFY(!highlightingBudget.spent(10));
        insertionBudget.add(6000000);
        QVERIFY(!highlightingBudget.spent(10));
        highlightingBudget.add(5000000);
        QVERIFY(insertionBudget.spent(10));
        QVERIFY(highlightingBudget.spent(10));
        // Another user made later in the same turn sees the same.
        QVERIFY(TurnBudget().spent(10));
        QTest::qWait(1);
        QVERIFY(!insertionBudget.spent(10));
        QVERIFY(!highlightingBudget.spent(10));
    }

    // While one budget's work goes first (a device's stop handing on its rest) every other counts each turn as
    // spent, across turns of the event loop, and has its turns back once that work is done.
    void workThatGoesFirstLeavesOthersTheirLeast()
    {
        TurnBudget stopBudget;
        TurnBudget viewBudget;
        {
            const TurnBudget::First first(stopBudget);
            QVERIFY(viewBudget.spent(10));
            QVERIFY(!stopBudget.spent(10));
            QTest::qWait(1);
            QVERIFY(viewBudget.spent(10));
            QVERIFY(!stopBudget.spent(10));
        }
        QVERIFY(!viewBudget.spent(10));
    }

    void runningChargeCounts()
    {
        TurnBudget budget;
        TurnBudget other;
        {
            const TurnBudget::Charge charge(budget);
            busyFor(3);
            QVERIFY(other.spent(2));
        }
        QVERIFY(other.spent(2));
    }

    void nestedChargesCountOnce()
    {
        TurnBudget outer;
        TurnBudget inner;
        QElapsedTimer clock;
        clock.start();
        {
            const TurnBudget::Charge outerCharge(outer);
            const TurnBudget::Charge innerCharge(inner);
            busyFor(20);
        }
        // At most the time that passed: counted twice it would be 40 ms or more.
        const int iElapsedMs = int(clock.elapsed());
        QVERIFY(outer.spent(20));
        QVERIFY2(!outer.spent(iElapsedMs + 2), qPrintable(QString::number(iElapsedMs)));
    }
};

QTEST_GUILESS_MAIN(TestTurnBudget)
#include "tst_turnbudget.moc"
