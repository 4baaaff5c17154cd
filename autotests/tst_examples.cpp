// Every example project shipped beside the README, opened, connected and started by the real program with its
// window (offscreen) and closed by SIGTERM as a user's session ends: an example nobody touched closes without
// the save question, and its file stays as shipped.

#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

const QString g_strExamples = QStringLiteral(VORANTIS_TEST_DATA "/../../examples");

// Reads the program's output until it holds one of lTexts; returns that text, or an empty one when the output
// ended or stayed silent for 30 s.
QByteArray waitForOneOf(QProcess& process, QByteArray* pbaOutput, const QList<QByteArray>& lTexts)
{
    for (;;) {
        for (const QByteArray& baText : lTexts) {
            if (pbaOutput->contains(baText))
                return baText;
        }
        if (!process.waitForReadyRead(30000))
            return QByteArray();
        *pbaOutput += process.readAllStandardOutput();
    }
}

// The output's lines that tell how the project compared with its saved state, and its end.
QByteArray diagnosis(const QByteArray& baOutput)
{
    QByteArray baLines;
    for (const QByteArray& baLine : baOutput.split('\n')) {
        if (baLine.contains("Project::changed"))
            baLines += baLine + '\n';
    }
    return baLines + "...\n" + baOutput.right(1500);
}

} // namespace

class TestExamples : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void untouchedExampleClosesWithoutAsking_data()
    {
        QTest::addColumn<QString>("strProject");
        QTest::addColumn<QByteArray>("baRunning"); // a log line that shows the project at work
        const QByteArray baStarted("ProjectExplorer::startScriptObjects");
        QTest::newRow("demo") << QStringLiteral("demo.vop") << baStarted;
        QTest::newRow("filter") << QStringLiteral("filter.vop") << baStarted;
        QTest::newRow("simulation") << QStringLiteral("simulation.vop") << baStarted;
        // The series has run and its report is written.
        QTest::newRow("test bench") << QStringLiteral("testbench.vop")
                                    << QByteArray("ChildWindowTestObject::setStatusText: Tests finished");
        QTest::newRow("plotter") << QStringLiteral("plotter.vop") << baStarted;
        QTest::newRow("terminal") << QStringLiteral("terminal.vop") << baStarted;
    }

    void untouchedExampleClosesWithoutAsking()
    {
        QFETCH(QString, strProject);
        QFETCH(QByteArray, baRunning);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList lFiles = QDir(g_strExamples).entryList(QDir::Files);
        for (const QString& strName : lFiles)
            QVERIFY(QFile::copy(g_strExamples + QLatin1Char('/') + strName, dir.filePath(strName)));
        const QString strFile = dir.filePath(strProject);
        const QByteArray baShipped = readAll(strFile);
        QVERIFY(!baShipped.isEmpty());

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-l"), QStringLiteral("stdout"),
                                                        QStringLiteral("-s"), strFile});
        QVERIFY(program.waitForStarted(30000));
        const auto kill = qScopeGuard([&program]() {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(30000);
            }
        });
        QByteArray baOutput;
        QVERIFY2(!waitForOneOf(program, &baOutput, {baRunning}).isEmpty(), baOutput.right(3000).constData());
        // The windows have been shown and laid out and the devices have sent, as a user would see it before closing.
        QTest::qWait(1500);

        ::kill(pid_t(program.processId()), SIGTERM);
        const QByteArray baEnd = waitForOneOf(program, &baOutput,
                                              {"main: Vorantis closed", "Project::changed: true",
                                               "Project::changed: sizes are different: return true"});
        QVERIFY2(baEnd == "main: Vorantis closed", diagnosis(baOutput).constData());
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(readAll(strFile), baShipped);
        QVERIFY(!QFile::exists(strFile + QLatin1Char('~')));
    }
};

QTEST_GUILESS_MAIN(TestExamples)
#include "tst_examples.moc"
