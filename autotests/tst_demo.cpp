// The demo project started by the real program in daemon mode: its process device feeds the log viewer,
// which writes the log file.

#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void daemonWritesTheLogFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The example project and its counter script are copied side by side into a temporary
        // directory, so that demo.log is expected next to the copied project, where the test reads
        // it.
        const QString strExamples = QStringLiteral(VORANTIS_TEST_DATA "/../../examples");
        for (const QString& strName : {QStringLiteral("demo.vop"), QStringLiteral("demo-counter.sh")})
            QVERIFY(QFile::copy(strExamples + QLatin1Char('/') + strName, dir.filePath(strName)));
        const QString strLog = dir.filePath(QStringLiteral("demo.log"));

        QProcess program;
        // Merging the channels lets the final readAll() find the counter text whether the daemon
        // prints it to standard output or to standard error.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-s"), dir.filePath(QStringLiteral("demo.vop"))});
        QVERIFY(program.waitForStarted(30000));
        // Three newlines mean at least three complete lines, so the three lines checked below are
        // whole.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(strLog).count('\n') >= 3, 60000);
        program.terminate();
        QVERIFY(program.waitForFinished(60000));

        const QList<QByteArray> lLines = readAll(strLog).split('\n');
        const QRegularExpression reLine(
            QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}:  Counter:  counter (\\d+) at "
                           "\\d\\d:\\d\\d:\\d\\d$"));
        // Each line's counter must equal its position plus one (the first line shows counter 1,
        // the third shows counter 3), so no early line is lost or reordered.
        for (int i = 0; i < 3; ++i) {
            const QRegularExpressionMatch match = reLine.match(QString::fromUtf8(lLines.at(i)));
            QVERIFY2(match.hasMatch(), lLines.at(i).constData());
            QCOMPARE(match.captured(1).toInt(), i + 1);
        }
        // The daemon also prints what it takes to standard output.
        QVERIFY(program.readAll().contains("Counter:  counter 1 at"));
    }
};

QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
