// The example project of the filter and the editor, run by the real program in daemon mode: a process device
// feeds a filter that passes the even counters, an editor rewrites them, and the log viewer writes its file.

#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString g_strExamples = QStringLiteral(VORANTIS_TEST_DATA "/../../examples");

// The log file's lines without the time stamp the viewer puts first.
QStringList loggedTexts(const QString& strLog)
{
    QStringList lTexts;
    const QList<QByteArray> lLines = readAll(strLog).split('\n');
    for (const QByteArray& baLine : lLines) {
        if (baLine.isEmpty())
            continue;
        const QString strLine = QString::fromUtf8(baLine);
        const qsizetype iSeparator = strLine.indexOf(QLatin1String(":  "));
        lTexts.append(iSeparator < 0 ? strLine : strLine.mid(iSeparator + 3));
    }
    return lTexts;
}

} // namespace

class TestFilterProject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyTheEvenCountersRewritten_data();
    void onlyTheEvenCountersRewritten();
};

void TestFilterProject::onlyTheEvenCountersRewritten_data()
{
    QTest::addColumn<QByteArray>("baScript");
    QTest::addColumn<QStringList>("lExpected");
    // Twelve lines at once, then quiet: the file must hold exactly the even ones, rewritten, also 10 and 12.
    QByteArray baScript = "#!/bin/sh\n";
    QStringList lExpected;
    for (int i = 1; i <= 12; ++i) {
        baScript += QStringLiteral("echo 'counter %1 at 10:00:%2'\n").arg(i).arg(i, 2, 10, QLatin1Char('0')).toUtf8();
        if (i % 2 == 0)
            lExpected.append(QStringLiteral("Counter:  10:00:%1 #%2").arg(i, 2, 10, QLatin1Char('0')).arg(i));
    }
    baScript += "echo 'counters 14 at 10:00:14'\necho 'counter 16 at'\nsleep 60\n";
    QTest::newRow("fixed lines") << baScript << lExpected;
    // The example as shipped, with its counter once a second.
    QTest::newRow("example") << readAll(g_strExamples + QStringLiteral("/demo-counter.sh")) << QStringList();
}

void TestFilterProject::onlyTheEvenCountersRewritten()
{
    QFETCH(QByteArray, baScript);
    QFETCH(QStringList, lExpected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(g_strExamples + QStringLiteral("/filter.vop"), dir.filePath(QStringLiteral("filter.vop"))));
    writeAll(dir.filePath(QStringLiteral("demo-counter.sh")), baScript);
    const QString strLog = dir.filePath(QStringLiteral("filter.log"));

    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VORANTIS_BINARY),
                  {QStringLiteral("-d"), QStringLiteral("-s"), dir.filePath(QStringLiteral("filter.vop"))});
    QVERIFY(program.waitForStarted(30000));
    const int iLines = lExpected.isEmpty() ? 3 : int(lExpected.size());
    QTRY_VERIFY_WITH_TIMEOUT(loggedTexts(strLog).size() >= iLines, 60000);
    if (!lExpected.isEmpty())
        QTest::qWait(500); // nothing more is to come
    program.terminate();
    QVERIFY(program.waitForFinished(60000));

    const QStringList lTexts = loggedTexts(strLog);
    if (!lExpected.isEmpty()) {
        QCOMPARE(lTexts, lExpected);
        return;
    }
    const QRegularExpression reLine(QStringLiteral("^Counter:  \\d\\d:\\d\\d:\\d\\d #(\\d+)$"));
    for (int i = 0; i < iLines; ++i) {
        const QRegularExpressionMatch match = reLine.match(lTexts.at(i));
        QVERIFY2(match.hasMatch(), qPrintable(lTexts.at(i)));
        QCOMPARE(match.captured(1).toInt(), 2 * (i + 1));
    }
}

QTEST_GUILESS_MAIN(TestFilterProject)
#include "tst_filterproject.moc"
