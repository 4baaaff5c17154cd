// A peer that never ends its line and then falls silent just after the bound: the rows of the endless-line check
// that end in silence (those whose line ends are in tst_messagecollectorendless). Each streams 24 MiB, a program of
// their own keeps the collector's other tests well inside their time on busy cores.
#include "endlessline.h"

#include <QTest>

class TestMessageCollectorSilent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Most of what is held then leaves through the delimiter time-out, in portions too (a line is bounded in
    // characters once decoded, here two for three bytes).
    void endlessLineIsCutAtTheBound_data()
    {
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<qsizetype>("iBytes");
        QTest::addColumn<QByteArray>("baUnit");
        const qsizetype iMiB = 1024 * 1024;
        QTest::newRow("literal, then silence") << QStringLiteral("\\n") << 24 * iMiB + 2 * 65536 << kMixedUnit;
        QTest::newRow("expression, then silence") << QStringLiteral("\\r?\\n") << 24 * iMiB + 2 * 65536 << kMixedUnit;
    }

    void endlessLineIsCutAtTheBound()
    {
        QFETCH(QString, delimiter);
        QFETCH(qsizetype, iBytes);
        QFETCH(QByteArray, baUnit);
        checkEndlessLine(delimiter, true, iBytes, baUnit);
    }
};

QTEST_GUILESS_MAIN(TestMessageCollectorSilent)
#include "tst_messagecollectorsilent.moc"
