// A test function's burst to a slower simulation, in the real program in daemon mode. The test function of the
// project "flood" sends 1,000 numbered messages of 200 characters to the simulation "Slow", which works 10 ms on
// each. What the test window's script sends leaves only after its call, in order; the GUI thread never waits for
// the simulation meanwhile, so another project's panel gives its command during the burst and it takes effect at
// once. The test's call itself waits in its send, as in a sleep, while more than a budget waits to leave, also when
// it runs inside the delivery of a simulation's message or a device's line; a Stop ends that wait at once.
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

// The test object's script: connect() makes the test "Burst", baRun starts it. Its function sends iMessages
// messages "<n> <pad of iPad characters>" and then leaves "returned-after-quarter" or "...-before-quarter":
// whether "Slow" had taken a quarter of them then.
QByteArray benchScript(const QByteArray& baRun, int iMessages, int iPad)
{
    return kMark +
           "var pad = new Array(" + QByteArray::number(iPad + 1) + ").join('x');\n"
           "function connect() { to.createTest('Burst', 'burst', 0); }\n" + baRun +
           "function burst(testIndex) {\n"
           "  for (var i = 1; i <= " + QByteArray::number(iMessages) + "; ++i) so.sendMessage(i + ' ' + pad);\n"
           "  mark('returned-' + (so.fileExists(so.projectDir() + '/quarter') ? 'after' : 'before')"
           " + '-quarter');\n"
           "}\n";
}

// The test starts from a timer, outside the call that starts the project.
const QByteArray kRunFromTimer = "function start() { so.timerStartSingle(so.timerCreate('go', ''), 0); }\n"
                                 "function go() { to.start(); }\n";

// "Slow": works iWorkMs on each of iMessages messages and notes how far it has got ("begun" after 20, "quarter",
// "half", "whole") and any message out of order.
QByteArray slowScript(int iMessages, int iWorkMs)
{
    return kMark +
           "var n = 0;\n"
           "function processMessage(t, s, p, m) {\n"
           "  var k = parseInt(p, 10);\n"
           "  if (k !== n + 1) mark('disorder-' + n + '-' + k);\n"
           "  n = k;\n"
           "  var end = Date.now() + " + QByteArray::number(iWorkMs) + "; while (Date.now() < end) {}\n"
           "  if (n === 20) mark('begun');\n"
           "  if (n === " + QByteArray::number(iMessages / 4) + ") mark('quarter');\n"
           "  if (n === " + QByteArray::number(iMessages / 2) + ") mark('half');\n"
           "  if (n === " + QByteArray::number(iMessages) + ") mark('whole');\n"
           "}\n";
}

// The names of the files in strDir that begin with strPrefix, joined.
QString marksIn(const QString& strDir, const QString& strPrefix)
{
    return QDir(strDir).entryList({strPrefix + QLatin1Char('*')}, QDir::Files).join(QLatin1Char(' '));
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
        writeAll(dir.filePath(QStringLiteral("bench.js")), benchScript(kRunFromTimer, kMessages, 200 - 6));
        addSimulation(strFlood, 1, QStringLiteral("Slow"), slowScript(kMessages, 10) + stopNotingHalf("Slow"), {});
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

    // The test starts inside the delivery of another object's message to the test object: the simulation "Kick"'s
    // or the process device "Kick"'s line "kick". Its call waits in its send as from a timer, with that delivery
    // below it: it returns only once "Slow" has taken most of the burst (what waits stays within a budget in the
    // outbox and one in "Slow"), and every message arrives, in order.
    void burstStartedInADeliveryWaitsForRoom_data()
    {
        QTest::addColumn<bool>("bDevice");
        QTest::newRow("a simulation's message") << false;
        QTest::newRow("a device's line") << true;
    }

    void burstStartedInADeliveryWaitsForRoom()
    {
        QFETCH(bool, bDevice);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strFlood = dir.filePath(QStringLiteral("flood.vop"));
        writeGroup(strFlood, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("flood")}});
        writeTestObject(strFlood, QStringLiteral("bench.js"), {QStringLiteral("ConfigItem11")});
        writeAll(dir.filePath(QStringLiteral("bench.js")),
                 benchScript("function processMessage(t, s, p, m) { if (p === 'kick') to.start(); }\n", kMessages,
                             200 - 6));
        addSimulation(strFlood, 1, QStringLiteral("Slow"), slowScript(kMessages, 10), {});
        if (bDevice) {
            writeGroup(strFlood, QStringLiteral("ConfigItem2"),
                       {{QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                        {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                        {QStringLiteral("Title"), QStringLiteral("Kick")},
                        {QStringLiteral("Active"), true},
                        {QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem1")}}});
            writeGroup(strFlood, QStringLiteral("ComDevice1"),
                       {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                        {QStringLiteral("DeviceName"), QStandardPaths::findExecutable(QStringLiteral("echo"))},
                        {QStringLiteral("Parameters"), QStringLiteral("kick")},
                        {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")},
                        {QStringLiteral("LineMode"), true},
                        {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                        {QStringLiteral("Title"), QStringLiteral("Kick")},
                        {QStringLiteral("Active"), true}});
        } else {
            addSimulation(strFlood, 2, QStringLiteral("Kick"), "function start() { so.sendMessage('kick'); }\n",
                          {QStringLiteral("ConfigItem1")});
        }

        QProcess program;
        QVERIFY(startProgram(program, strFlood));
        QByteArray baOutput;
        const auto waitFor = [&](const std::function<bool()>& fnDone) {
            return waitUntil([&]() {
                baOutput += program.readAll();
                return fnDone();
            }, rowBound(120000));
        };
        QVERIFY2(waitFor([&]() { return QFile::exists(dir.filePath(QStringLiteral("whole"))); }),
                 baOutput.right(3000).constData());
        QVERIFY2(waitFor([&]() { return !marksIn(dir.path(), QStringLiteral("returned-")).isEmpty(); }),
                 baOutput.right(3000).constData());
        QCOMPARE(marksIn(dir.path(), QStringLiteral("returned-")), QStringLiteral("returned-after-quarter"));
        const qint64 iMs = terminateWithin(program, rowBound(kSigtermBoundMs));
        baOutput += program.readAll();
        QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(marksIn(dir.path(), QStringLiteral("disorder-")), QString());
        QVERIFY2(!baOutput.contains("Runtime timeout"), baOutput.right(3000).constData());
        QCOMPARE(droppedIn(baOutput), 0);
    }

    // A Stop of the test's project while its call waits in its send for room in the outbox: the call ends at that
    // wait, and the Stop goes on to "Slow"'s stop() at once, before "Slow" has taken what waited for it then. The
    // messages are short, so that a budget holds about 950 of them: with a Stop that waited for room, "Slow" would
    // first take about half of its budget (some 450 messages, 9 s at 20 ms each) after the Stop came at the 20th.
    // The test's function leaves no file after its loop: nothing after the cut wait ran.
    void stopEndsTheTestsWaitInItsSend()
    {
        constexpr int kShortMessages = 3000;
        // Far below the 450 or so that a Stop waiting for room would let "Slow" take first.
        constexpr int kStoppedBefore = 300;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strFlood = dir.filePath(QStringLiteral("flood.vop"));
        writeGroup(strFlood, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("flood")}});
        writeTestObject(strFlood, QStringLiteral("bench.js"), {QStringLiteral("ConfigItem11")});
        writeAll(dir.filePath(QStringLiteral("bench.js")), benchScript(kRunFromTimer, kShortMessages, 0));
        addSimulation(strFlood, 1, QStringLiteral("Slow"),
                      slowScript(kShortMessages, 20) + "function stop() { mark('Slow-stopped-at-' + n); }\n", {});
        const QString strTrigger = dir.filePath(QStringLiteral("trigger"));
        const QString strControl = writeControlPanel(dir.path(), strFlood, strTrigger, "pe.stopProject(p);");

        QProcess program;
        QVERIFY(startProgram(program, strControl));
        QByteArray baOutput;
        const auto waitFor = [&](const std::function<bool()>& fnDone) {
            return waitUntil([&]() {
                baOutput += program.readAll();
                return fnDone();
            }, rowBound(120000));
        };
        QVERIFY2(waitFor([&]() { return QFile::exists(dir.filePath(QStringLiteral("begun"))); }),
                 baOutput.right(3000).constData());
        QVERIFY(runControlCommand(program, &baOutput, dir.path(), strTrigger));
        const QString strStopped = QStringLiteral("Slow-stopped-at-");
        QVERIFY2(waitFor([&]() { return numberInFileName(dir.path(), strStopped) >= 0; }),
                 baOutput.right(3000).constData());
        const int iTaken = numberInFileName(dir.path(), strStopped);
        qInfo().noquote() << QStringLiteral("\"Slow\" had taken %1 messages at its stop()").arg(iTaken);
        QVERIFY2(iTaken < kStoppedBefore, qPrintable(QString::number(iTaken)));
        QCOMPARE(marksIn(dir.path(), QStringLiteral("returned-")), QString());
        const qint64 iMs = terminateWithin(program, rowBound(kSigtermBoundMs));
        baOutput += program.readAll();
        QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(marksIn(dir.path(), QStringLiteral("returned-")), QString());
        QCOMPARE(marksIn(dir.path(), QStringLiteral("disorder-")), QString());
        QVERIFY2(!baOutput.contains("Runtime timeout"), baOutput.right(3000).constData());
    }
};

QTEST_GUILESS_MAIN(TestTestBurst)
#include "tst_testburst.moc"
#include "moc_programboundtest.cpp"
