// The test bench example run by the real program in daemon mode: the stand-in device behind a process device
// answers the example's tests, one series runs, and its end writes the three-page HTML report, which must
// parse as HTML, keep its links and show the device's markup as text.

#include "testfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QStringList g_lExampleFiles{QStringLiteral("testbench.vop"), QStringLiteral("testbench-dut.sh"),
                                  QStringLiteral("testbench.js")};

// The first file below strDir whose name ends with strSuffix; empty when none.
QString findFile(const QString& strDir, const QString& strSuffix)
{
    QDirIterator it(strDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strFile = it.next();
        if (strFile.endsWith(strSuffix))
            return strFile;
    }
    return QString();
}

// "class|cell|cell..." of every table row on the pages, from the page reader's JSON.
QStringList rowClasses(const QJsonObject& report)
{
    QStringList lRows;
    const QJsonObject pages = report.value(QStringLiteral("pages")).toObject();
    for (const QJsonValue& page : pages) {
        for (const QJsonValue& row : page.toObject().value(QStringLiteral("rows")).toArray()) {
            QStringList lCells;
            for (const QJsonValue& cell : row.toObject().value(QStringLiteral("cells")).toArray())
                lCells.append(cell.toString());
            lRows.append(row.toObject().value(QStringLiteral("class")).toString() + u'|' + lCells.join(u'|'));
        }
    }
    return lRows;
}

bool hasRow(const QStringList& lRows, const QString& strClass, const QString& strText)
{
    for (const QString& strRow : lRows) {
        if (strRow.startsWith(strClass + u'|') && strRow.contains(strText))
            return true;
    }
    return false;
}

} // namespace

class TestTestBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void daemonRunsTheSeriesAndWritesTheReport()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strExamples = QStringLiteral(VORANTIS_TEST_DATA "/../../examples");
        for (const QString& strName : g_lExampleFiles)
            QVERIFY(QFile::copy(strExamples + QLatin1Char('/') + strName, dir.filePath(strName)));
        const QString strLog = dir.filePath(QStringLiteral("vorantis.log"));

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-l"), strLog, QStringLiteral("-s"),
                       dir.filePath(QStringLiteral("testbench.vop"))});
        QVERIFY(program.waitForStarted(30000));
        // The series: ping, version, temperature pass; the unknown command and the silent one fail; the
        // operator check is unticked and skipped.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(strLog).contains("ChildWindowTestObject::setStatusText: Tests finished"),
                                 60000);
        const QByteArray baLog = readAll(strLog);
        QVERIFY(baLog.contains("ChildWindowTestObject::setStatusText: Test 1 of 1 running"));
        QVERIFY(baLog.contains("ChildWindowTestObject::setStatusText: Test run 1 failed"));
        QVERIFY(!baLog.contains("Cannot open the test script"));
        QVERIFY(!baLog.contains("Test::slotDialogClosed"));
        // The report is written from the series' end, right after the line above.
        QString strSummary;
        QDeadlineTimer deadline(10000);
        while (strSummary.isEmpty() && !deadline.hasExpired()) {
            QTest::qWait(100);
            strSummary = findFile(dir.filePath(QStringLiteral("Bench")), QStringLiteral("/Bench-Summary.html"));
        }
        QVERIFY2(!strSummary.isEmpty(), "the series' end wrote no Summary page");
        // The pages are made empty first and filled in order: wait for the last one.
        const QString strDetails = QFileInfo(strSummary).absolutePath() + QStringLiteral("/Bench-Details.html");
        QTRY_VERIFY_WITH_TIMEOUT(readAll(strDetails).toLower().contains("</html>"), 20000);
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        // The daemon prints the test object's traces: the verdict of every test that ran.
        const QString strOutput = QString::fromUtf8(program.readAll());
        for (const char* pszVerdict : {"Ping: Test passed", "Version: Test passed", "Temperature: Test passed",
                                       "Unknown command: Test failed", "Silent: Test failed", "Settle: Test passed",
                                       "Series finished: 1 of 1 runs failed"})
            QVERIFY2(strOutput.contains(QLatin1String(pszVerdict)), pszVerdict);
        QVERIFY(!strOutput.contains(QStringLiteral("Operator check:")));

        const QString strFolder = QFileInfo(strSummary).absolutePath();
        const QStringList lPages{strSummary, strFolder + QStringLiteral("/Bench-Tests.html"),
                                 strFolder + QStringLiteral("/Bench-Details.html")};
        // Every page is HTML that libxml2's parser takes without a word.
        const QString strXmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        QVERIFY2(!strXmllint.isEmpty(), "xmllint is missing (libxml2-utils)");
        for (const QString& strPage : lPages) {
            QVERIFY2(QFile::exists(strPage), qPrintable(strPage));
            QProcess xmllint;
            xmllint.setProcessChannelMode(QProcess::MergedChannels);
            xmllint.start(strXmllint, {QStringLiteral("--html"), QStringLiteral("--noout"), strPage});
            QVERIFY(xmllint.waitForFinished(30000));
            QCOMPARE(QString::fromUtf8(xmllint.readAll()), QString());
            QCOMPARE(xmllint.exitCode(), 0);
        }
        // Python's parser: the links between the pages resolve; the rows carry their verdicts.
        QProcess reader;
        reader.start(QStringLiteral("python3"),
                     QStringList{QStringLiteral(VORANTIS_TEST_DATA "/report/reportcheck.py")} + lPages);
        QVERIFY(reader.waitForFinished(30000));
        const QByteArray baListing = reader.readAllStandardOutput();
        QVERIFY2(reader.exitCode() == 0, qPrintable(QString::fromUtf8(baListing + reader.readAllStandardError())));
        const QJsonObject report = QJsonDocument::fromJson(baListing).object();
        QCOMPARE(report.value(QStringLiteral("unresolved")).toArray(), QJsonArray());
        const QStringList lRows = rowClasses(report);
        for (const char* pszPassed : {"Ping", "Version", "Temperature"})
            QVERIFY2(hasRow(lRows, QStringLiteral("testPassed"), QLatin1String(pszPassed)), pszPassed);
        for (const char* pszFailed : {"Unknown command", "Silent"})
            QVERIFY2(hasRow(lRows, QStringLiteral("testFailed"), QLatin1String(pszFailed)), pszFailed);

        const QString strSummaryText = QString::fromUtf8(readAll(strSummary));
        QVERIFY(strSummaryText.contains(QStringLiteral("Failed test runs: 1 of 1")));
        // The device's markup is text on every page.
        const QString strDetailsText = QString::fromUtf8(readAll(lPages.at(2)));
        QVERIFY(strDetailsText.contains(QStringLiteral("&lt;b&gt;unknown&lt;/b&gt;")));
        for (const QString& strPage : lPages)
            QVERIFY2(!readAll(strPage).contains("<b>unknown</b>"), qPrintable(strPage));
        QVERIFY(lRows.join(u'\n').contains(QStringLiteral("ERR <b>unknown</b> & \"more\"")));
    }
};

QTEST_GUILESS_MAIN(TestTestBench)
#include "tst_testbench.moc"
