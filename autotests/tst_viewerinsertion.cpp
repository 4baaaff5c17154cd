// The lines a log or trace window's refresh hands to its view, inserted a portion per turn of the event loop: the
// view ends with the text that appending each refresh's batch at once gives, whatever the portions.

#include "viewers/viewerinsertion.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTextDocument>

namespace {

struct Batch
{
    QStringList lLines;
    bool bSettle = true; // the portions go in before the next batch is taken
};

// What a refresh did when it appended its whole batch in one call: each line followed by a line feed, the line
// feeds "\n$" finds removed, a view that the batch fills emptied first.
void appendAtOnce(QPlainTextEdit& view, const QStringList& lLines, qsizetype iMax, bool bCut)
{
    const qsizetype iFirst = qMax<qsizetype>(0, lLines.size() - iMax);
    QString strBatch;
    for (qsizetype i = iFirst; i < lLines.size(); ++i) {
        const QString& strLine = lLines.at(i);
        if (bCut && strLine.size() >= 2048 && !strLine.contains(QStringLiteral("donotcut")))
            strBatch += strLine.left(2048) + QStringLiteral("...");
        else
            strBatch += strLine;
        strBatch += QLatin1Char('\n');
    }
    strBatch.remove(QRegularExpression(QStringLiteral("\n$")));
    if (lLines.size() >= iMax)
        view.clear();
    if (!strBatch.isEmpty())
        view.appendPlainText(strBatch);
}

QStringList numbered(int iFirst, int iCount, const QString& strTail = QString())
{
    QStringList lLines;
    for (int i = iFirst; i < iFirst + iCount; ++i)
        lLines.append(QStringLiteral("12.345:  Src:  %1").arg(i) + strTail);
    return lLines;
}

} // namespace

Q_DECLARE_METATYPE(QList<Batch>)

class TestViewerInsertion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portionsEndAsOneAppend_data()
    {
        QTest::addColumn<QList<Batch>>("lBatches");
        QTest::addColumn<int>("iMax");
        QTest::addColumn<bool>("bCut");

        QTest::newRow("one batch of several portions") << QList<Batch>{{numbered(0, 1700)}} << 10000 << false;
        QStringList lFeeds = numbered(0, 1200);
        lFeeds[499] += QLatin1Char('\n');
        lFeeds[500] += QStringLiteral("\n\n");
        lFeeds.last() += QLatin1Char('\n');
        QTest::newRow("line feeds ending lines at a portion boundary and the batch")
            << QList<Batch>{{lFeeds}, {numbered(5000, 10)}} << 10000 << false;
        QTest::newRow("lines with line feeds inside under the block limit")
            << QList<Batch>{{numbered(0, 700, QStringLiteral("\nsecond"))}, {numbered(700, 300)}} << 1000 << false;
        QTest::newRow("long lines cut into portions by characters")
            << QList<Batch>{{numbered(0, 90, QString(3000, QLatin1Char('x')))}} << 10000 << false;
        QStringList lLong = numbered(0, 40, QString(3000, QLatin1Char('y')));
        lLong[7] += QStringLiteral("donotcut");
        QTest::newRow("long lines cut unless they say donotcut") << QList<Batch>{{lLong}} << 10000 << true;
        QTest::newRow("a batch that fills a view already showing lines")
            << QList<Batch>{{numbered(0, 300)}, {numbered(300, 1200)}} << 1000 << false;
        QTest::newRow("batches taken while portions of the first still wait")
            << QList<Batch>{{numbered(0, 800), false}, {numbered(800, 700), false}, {numbered(1500, 100)}} << 1000
            << false;
        QTest::newRow("a full batch while portions wait")
            << QList<Batch>{{numbered(0, 600), false}, {numbered(600, 1000)}} << 1000 << false;
        QTest::newRow("a batch that is no text adds nothing")
            << QList<Batch>{{numbered(0, 3)}, {QStringList{QStringLiteral("\n")}}, {QStringList{QString()}},
                            {numbered(3, 2)}}
            << 10000 << false;
        QTest::newRow("no lines kept") << QList<Batch>{{numbered(0, 10)}} << 0 << false;
    }

    void portionsEndAsOneAppend()
    {
        QFETCH(QList<Batch>, lBatches);
        QFETCH(int, iMax);
        QFETCH(bool, bCut);
        // One portion per turn, so that every batch is cut.
        const int iBudget = ViewerInsertion::s_iTurnBudgetMs;
        ViewerInsertion::s_iTurnBudgetMs = 0;
        const auto restore = qScopeGuard([iBudget]() { ViewerInsertion::s_iTurnBudgetMs = iBudget; });

        QPlainTextEdit view;
        view.document()->setMaximumBlockCount(iMax);
        QPlainTextEdit reference;
        reference.document()->setMaximumBlockCount(iMax);
        QObject owner;
        auto* pInsertion = new ViewerInsertion(&view, &owner);
        for (const Batch& batch : std::as_const(lBatches)) {
            pInsertion->take(batch.lLines, iMax, bCut);
            if (iMax > 0)
                appendAtOnce(reference, batch.lLines, iMax, bCut);
            if (batch.bSettle)
                QTRY_COMPARE(pInsertion->waiting(), qsizetype(0));
        }
        QTRY_COMPARE(pInsertion->waiting(), qsizetype(0));
        QCOMPARE(view.toPlainText(), reference.toPlainText());
        QCOMPARE(view.document()->blockCount(), reference.document()->blockCount());
    }

    // The first portion goes in with the refresh, each later one in a turn of its own, in order.
    void onePortionPerTurnWithoutBudget()
    {
        const int iBudget = ViewerInsertion::s_iTurnBudgetMs;
        ViewerInsertion::s_iTurnBudgetMs = 0;
        const auto restore = qScopeGuard([iBudget]() { ViewerInsertion::s_iTurnBudgetMs = iBudget; });
        QPlainTextEdit view;
        QObject owner;
        auto* pInsertion = new ViewerInsertion(&view, &owner);
        const QStringList lLines = numbered(0, int(3 * ViewerInsertion::s_iPortionLines));
        pInsertion->take(lLines, 10000, false);
        QCOMPARE(view.document()->blockCount(), int(ViewerInsertion::s_iPortionLines));
        QCOMPARE(pInsertion->waiting(), 2 * ViewerInsertion::s_iPortionLines);
        QTRY_COMPARE(pInsertion->waiting(), qsizetype(0));
        QCOMPARE(view.toPlainText(), lLines.join(QLatin1Char('\n')));
    }

    // With the default share of a turn a small batch is in the view when the refresh returns.
    void smallBatchAtOnce()
    {
        QPlainTextEdit view;
        QObject owner;
        auto* pInsertion = new ViewerInsertion(&view, &owner);
        pInsertion->take(numbered(0, 20), 10000, false);
        QCOMPARE(pInsertion->waiting(), qsizetype(0));
        QCOMPARE(view.document()->blockCount(), 20);
    }

    // Clearing drops what waits; a view that is gone takes nothing more, and its insertion stops.
    void clearAndViewGone_data()
    {
        QTest::addColumn<bool>("bViewGone");
        QTest::newRow("cleared") << false;
        QTest::newRow("view gone") << true;
    }

    void clearAndViewGone()
    {
        QFETCH(bool, bViewGone);
        const int iBudget = ViewerInsertion::s_iTurnBudgetMs;
        ViewerInsertion::s_iTurnBudgetMs = 0;
        const auto restore = qScopeGuard([iBudget]() { ViewerInsertion::s_iTurnBudgetMs = iBudget; });
        auto* pView = new QPlainTextEdit;
        QObject owner;
        auto* pInsertion = new ViewerInsertion(pView, &owner);
        pInsertion->take(numbered(0, 2000), 10000, false);
        QVERIFY(pInsertion->waiting() > 0);
        if (bViewGone) {
            delete pView;
            pView = nullptr;
        } else {
            pInsertion->clear();
            pView->clear();
            QCOMPARE(pInsertion->waiting(), qsizetype(0));
        }
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(pInsertion->waiting(), qsizetype(0));
        if (pView) {
            QCOMPARE(pView->toPlainText(), QString());
            delete pView;
        }
    }

    // While a device's stop hands its rest on, the view does the least it does per turn: one portion between two
    // of the stop's turns. At a quit's stop it inserts nothing at all, for its window closes after the stop and the
    // lines go with it; a cancelled quit has them all in the view, in order, once the stop is done. A view that
    // inserted on during a quit's hand-over took turns from it: the stop handed on less and dropped more.
    void viewWaitsForAStopsTurns_data()
    {
        QTest::addColumn<bool>("bQuit");
        QTest::newRow("stop") << false;
        QTest::newRow("quit") << true;
    }

    void viewWaitsForAStopsTurns()
    {
        QFETCH(bool, bQuit);
        QPlainTextEdit view;
        QObject owner;
        auto* pInsertion = new ViewerInsertion(&view, &owner);
        const QStringList lLines = numbered(0, int(6 * ViewerInsertion::s_iPortionLines));
        // An empty view has one block already.
        const auto inserted = [&view]() { return view.toPlainText().isEmpty() ? 0 : view.document()->blockCount(); };
        {
            const TurnBudget stopsTurns;
            const TurnBudget::First first(stopsTurns, bQuit);
            pInsertion->take(lLines, 10000, false);
            QCOMPARE(view.document()->blockCount() > 1, !bQuit);
            int iInsertedBefore = inserted();
            for (int iTurn = 0; iTurn < 3; ++iTurn) {
                QCoreApplication::processEvents();
                const int iInserted = inserted();
                QVERIFY2(iInserted - iInsertedBefore <= (bQuit ? 0 : int(ViewerInsertion::s_iPortionLines)),
                         qPrintable(QStringLiteral("%1 lines inserted in a turn of the stop")
                                        .arg(iInserted - iInsertedBefore)));
                iInsertedBefore = iInserted;
            }
            QVERIFY(pInsertion->waiting() > 0);
        }
        QTRY_COMPARE(pInsertion->waiting(), qsizetype(0));
        QCOMPARE(view.toPlainText(), lLines.join(QLatin1Char('\n')));
    }
};

QTEST_MAIN(TestViewerInsertion)
#include "tst_viewerinsertion.moc"
