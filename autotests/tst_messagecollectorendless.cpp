// A peer that never ends its line, whose line then ends: the rows of the endless-line check that end with a line
// end (those that fall silent are in tst_messagecollectorsilent).
#include "endlessline.h"

#include <QTest>

class TestMessageCollectorEndless : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endlessLineIsCutAtTheBound_data()
    {
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<qsizetype>("iBytes");
        QTest::addColumn<QByteArray>("baUnit");
        QTest::newRow("literal") << QStringLiteral("\\n") << qsizetype(400) * 65536 << kMixedUnit;
        QTest::newRow("expression") << QStringLiteral("\\r?\\n") << qsizetype(400) * 65536 << kMixedUnit;
        // The end comes a few chunks past the bound, while most of the line is still held.
        QTest::newRow("literal, ends just past the bound") << QStringLiteral("\\n") << qsizetype(17000000)
                                                           << QByteArray("x");
        QTest::newRow("expression, ends just past the bound")
            << QStringLiteral("\\r?\\n") << qsizetype(17000000) << QByteArray("x");
    }

    void endlessLineIsCutAtTheBound()
    {
        QFETCH(QString, delimiter);
        QFETCH(qsizetype, iBytes);
        QFETCH(QByteArray, baUnit);
        checkEndlessLine(delimiter, false, iBytes, baUnit);
    }
};

QTEST_GUILESS_MAIN(TestMessageCollectorEndless)
#include "tst_messagecollectorendless.moc"
