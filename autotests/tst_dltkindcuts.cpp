// One cut message in every kind of DLT stream of the table (dltstreamdamage.h: one ECU, two, or none, with and
// without messages that carry DLT data, bare or behind serial or storage headers) costs the cut message and at most
// the one behind it, where messages carry DLT data at most its reach (dltcutchecks.h), also on a clock that has run
// for days. Drop lines are counted, not written.
#include "dltcutchecks.h"
#include "dltfixture.h"
#include "dltstreamdamage.h"

#include <QTest>

using namespace dltfixture;

class TstDltKindCuts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The decoder writes a drop line for every cut stream; thousands of them cost more time than the cuts. They are
    // counted instead, and summed up at the end.
    void initTestCase() { DropLineCounter::install(); }
    void cleanupTestCase() { qInfo().noquote() << DropLineCounter::summary(); }

    // Every kind of stream of the table, one message cut short at each kind of message, at every length near its
    // headers and at a seeded third of the lengths in between (isTried): the cut costs the cut message and at most
    // the one behind it, or its reach where messages carry DLT data; the cut one may be shown garbled. The stream is
    // taken from as a link hands it over, before its end is known, and a link that pauses after every message gives
    // the same messages.
    void kindStreamsCutAnywhereCostAtMostTheirBound_data() { addStreamKindRows(); }

    void kindStreamsCutAnywhereCostAtMostTheirBound()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        QFETCH(bool, bCarriers);
        verifyEveryCutCostsAtMost(kindStream(&m_recordings, strKind, strHeaders, bCarriers),
                                  bCarriers ? CutBound::TheReach : CutBound::TheNext);
    }

    // The same for a stream without ECU ids or serial or storage headers from an ECU that has run for days: the time
    // stamp a message cut short reads from the bytes behind its end is as likely to lie behind its clock as ahead.
    void cutsOnALongRunningClockCostAtMostTheirBound_data()
    {
        QTest::addColumn<bool>("bCarriers");
        QTest::newRow("plain") << false;
        QTest::newRow("carriers") << true;
    }

    void cutsOnALongRunningClockCostAtMostTheirBound()
    {
        QFETCH(bool, bCarriers);
        verifyEveryCutCostsAtMost(
            kindStream(&m_recordings, QStringLiteral("no ECU ids"), QStringLiteral("none"), bCarriers, 0x3A6F, 0x7F000000),
            bCarriers ? CutBound::TheReach : CutBound::TheNext);
    }

private:
    WriterRecordings m_recordings;
};

QTEST_GUILESS_MAIN(TstDltKindCuts)
#include "tst_dltkindcuts.moc"
