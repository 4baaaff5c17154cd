// A test function's burst to a slower simulation, in the real program in daemon mode. The test function of the
// project "flood" sends 1,000 numbered messages of 200 characters to the simulation "Slow", which works 10 ms on
// each. What the test window's script sends leaves only after its call, in order; the GUI thread never waits for
// the simulation meanwhile, so another project's panel gives its command during the burst and it takes effect at
// once. The test's call itself waits in its send, as in a sleep, while more than a budget waits to leave.
// Every check asks what happened before what (the files the scripts leave), not how long it took.

#include "programboundtest.h"

namespace {

constexpr int kMessages = 1000;

// Creates the file strName in the project directory.
const QByteArray kMark = "function mark(name) { so.fileClose(so.fileOpen(so.projectDir() + '/' + name, 'w')); }\n";

// A simulation's stop() leaves "<title>-stopped-before-half" or "...-after-half": whether "Slow" had taken half
// the burst then.
QByteArray stopNotingHalf(const char* pszTitle)
{
    return QByteArray("function stop() {\n"
                      "  mark('") + pszTitle + "-stopped-' + (so.fileExists(so.projectDir() + '/half') ? 'after' : "
                                              "'before') + '-half');\n"
                      "}\n";
}

} // namespace

class TestTestBurst : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    void commandDuringATestsBurst_data()
    {
        QTest::addColumn<QByteArray>("baCommand"); // the control panel's, once "Slow" has taken 20 messages
        QTest::addColumn<QString>("strStopped");   // whose stop() it runs
        QTest::newRow("Stop of the test's own project") << QByteArray("pe.stopProject(p);") << QStringLiteral("Slow");
        QTest::newRow("Stop of another project") << QByteArray("pe.stopProject(q);") << QStringLiteral("Other");
        QTest::newRow("no command") << QByteArray() << QString();
    }

    void commandDuringATestsBurst()
    {
        QFETCH(QByteArray, baCommand);
        QFETCH(QString, strStopped);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto fileIn = [&dir](const QString& strName) { return QFile::exists(dir.filePath(strName)); };

        // "flood": the test object "Bench" sends to the simulation "Slow", which notes how far it has got.
        const QString strFlood = dir.filePath(QStringLiteral("flood.vop"));
        writeGroup(strFlood, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("flood")}});
        writeTestObject(strFlood, QStringLiteral("bench.js"), {QStringLiteral("ConfigItem11")});
        // The burst runs from a timer, outside the control panel's call that starts the project.
        writeAll(dir.filePath(QStringLiteral("bench.js")),
                 kMark +
                 "var pad = new Array(" + QByteArray::number(200 - 5) + ").join('x');\n"
                 "function connect() { to.createTest('Burst', 'burst', 0); }\n"
                 "function start() { so.timerStartSingle(so.timerCreate('go', ''), 0); }\n"
                 "function go() { to.start(); }\n"
                 "function burst(testIndex) {\n"
                 "  for (var i = 1; i <= " + QByteArray::number(kMessages) + "; ++i) so.sendMessage(i + ' ' + pad);\n"
                 "  mark('returned-' + (so.fileExists(so.projectDir() + '/quarter') ? 'after' : 'before')"
                 " + '-quarter');\n"
                 "}\n");
        addSimulation(strFlood, 1, QStringLiteral("Slow"),
                      kMark +
                      "var n = 0;\n"
                      "function processMessage(t, s, p, m) {\n"
                      "  var k = parseInt(p, 10);\n"
                      "  if (k !== n + 1) mark('disorder-' + n + '-' + k);\n"
                      "  n = k;\n"
                      "  var end = Date.now() + 10; while (Date.now() < end) {}\n"
                      "  if (n === 20) mark('begun');\n"
                      "  if (n === " + QByteArray::number(kMessages / 4) + ") mark('quarter');\n"
                      "  if (n === " + QByteArray::number(kMessages / 2) + ") mark('half');\n"
                      "  if (n === " + QByteArray::number(kMessages) + ") mark('whole');\n"
                      "}\n" + stopNotingHalf("Slow"),
                      {});
        // "other": a simulation whose stop() notes how far "Slow" has got.
        const QString strOther = dir.filePath(QStringLiteral("other.vop"));
        writeGroup(strOther, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("other")}});
        addSimulation(strOther, 1, QStringLiteral("Other"), kMark + stopNotingHalf("Other"), {});
        // "ctl": opens and starts both, and gives the command once the file "trigger" exists.
        const QString strControl = writePanelProject(
            dir.path(), QStringLiteral("ctl"),
            kMark +
            "var pe, p, q, w;\n"
            "function connect() {\n"
            "  pe = so.projectExplorer();\n"
            "  q = pe.openProject('" + QFile::encodeName(strOther) + "');\n"
            "  pe.connectProject(q);\n  pe.startProject(q);\n"
            "  p = pe.openProject('" + QFile::encodeName(strFlood) + "');\n"
            "  pe.connectProject(p);\n  pe.startProject(p);\n"
            "  w = so.timerCreate('command', ''); so.timerStartCyclic(w, 50);\n"
            "}\n"
            "function command() {\n"
            "  if (!so.fileExists(so.projectDir() + '/trigger')) return;\n"
            "  so.timerStop(w);\n  " + baCommand + "\n  mark('done');\n"
            "}\n");

        QProcess program;
        QVERIFY(startProgram(program, strControl));
        QByteArray baOutput;
        const auto waitFor = [&](const std::function<bool()>& fnDone) {
            return waitUntil([&]() {
                baOutput += program.readAll();
                return fnDone();
            }, rowBound(120000));
        };
        QVERIFY2(waitFor([&]() { return fileIn(QStringLiteral("begun")); }), baOutput.right(3000).constData());
        if (!strStopped.isEmpty()) {
            writeAll(dir.filePath(QStringLiteral("trigger")), "go");
            const auto stoppedMark = [&]() {
                return QDir(dir.path()).entryList({strStopped + QStringLiteral("-stopped-*")}, QDir::Files).join(' ');
            };
            QVERIFY2(waitFor([&]() { return !stoppedMark().isEmpty(); }), baOutput.right(3000).constData());
            // Taken as the command came, not once the GUI thread had handed the burst over.
            QCOMPARE(stoppedMark(), strStopped + QStringLiteral("-stopped-before-half"));
        }
        const bool bBurstGoesOn = strStopped != QLatin1String("Slow");
        if (bBurstGoesOn) {
            QVERIFY2(waitFor([&]() { return fileIn(QStringLiteral("whole")); }), baOutput.right(3000).constData());
            // The test's call waited for room while more than a budget waited to leave.
            const auto returnedMark = [&]() {
                return QDir(dir.path()).entryList({QStringLiteral("returned-*")}, QDir::Files).join(' ');
            };
            QVERIFY2(waitFor([&]() { return !returnedMark().isEmpty(); }), baOutput.right(3000).constData());
            QCOMPARE(returnedMark(), QStringLiteral("returned-after-quarter"));
        }
        const qint64 iMs = terminateWithin(program, rowBound(kSigtermBoundMs));
        baOutput += program.readAll();
        QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("disorder-*")}, QDir::Files), QStringList());
        QVERIFY2(!baOutput.contains("Runtime timeout"), baOutput.right(3000).constData());
        if (bBurstGoesOn)
            QCOMPARE(droppedIn(baOutput), 0);
    }
};

QTEST_GUILESS_MAIN(TestTestBurst)
#include "tst_testburst.moc"
#include "moc_programboundtest.cpp"
