// A simulation that sends faster than its receiver takes, in the real program in daemon mode: the sender waits
// in its own thread or, a script in the GUI thread, as a sleep does; the window's timers go on. How a held
// simulation's project ends is in tst_simulationheldend.

#include "programboundtest.h"

class TestSimulationHold : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    // Simulation A sends every 2 ms to simulation B, which works 20 ms on each message (and, in the second row,
    // B sends to A alike). The sender is held in its own thread, never the GUI thread: a panel's 50 ms timer goes
    // on, and SIGTERM ends the program at once.
    void fastSenderIsHeldInItsOwnThread_data()
    {
        QTest::addColumn<bool>("bBothWays");
        QTest::newRow("one way") << false;
        QTest::newRow("both ways") << true;
    }

    void fastSenderIsHeldInItsOwnThread()
    {
        QFETCH(bool, bBothWays);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = writePanelProject(
            dir.path(), QStringLiteral("flood"),
            "var last = 0, maxGap = 0, ticks = 0;\n"
            "function connect() { so.timerStartCyclic(so.timerCreate('tick', ''), 50); }\n"
            "function tick() {\n"
            "  var now = Date.now(); if (last) maxGap = Math.max(maxGap, now - last); last = now;\n"
            "  if (++ticks === 60) so.fileOpen(so.projectDir() + '/gap-' + maxGap, 'w');\n"
            "}\n");
        const QByteArray baSender = "function start() { so.timerStartCyclic(so.timerCreate('send', ''), 2); }\n"
                                    "var sent = 0; function send() { so.sendMessage('m' + (++sent)); }\n";
        const QByteArray baWorker = "function processMessage(t, s, p, m) {\n"
                                    "  var end = Date.now() + 20; while (Date.now() < end) {}\n"
                                    "}\n";
        addSimulation(strProject, 1, QStringLiteral("A"), baSender + (bBothWays ? baWorker : QByteArray()),
                      {QStringLiteral("ConfigItem12")});
        addSimulation(strProject, 2, QStringLiteral("B"), baWorker + (bBothWays ? baSender : QByteArray()),
                      bBothWays ? QStringList{QStringLiteral("ConfigItem11")} : QStringList());

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-s"), strProject});
        QVERIFY(program.waitForStarted(30000));
        const auto gapReported = [&]() { return numberInFileName(dir.path(), QStringLiteral("gap-")) >= 0; };
        QVERIFY(waitUntil(gapReported, rowBound(30000)));
        const int iGap = numberInFileName(dir.path(), QStringLiteral("gap-"));
        qInfo().noquote() << QStringLiteral("the panel's 50 ms timer waited at most %1 ms").arg(iGap);
        const qint64 iMs = terminateWithin(program, kSigtermBoundMs);
        QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
        QVERIFY2(iGap <= 500, qPrintable(QStringLiteral("the panel's timer waited %1 ms").arg(iGap)));
    }

    // A panel that sends to a simulation slower than itself waits for room as in a sleep: the call is not ended as
    // a runaway, another panel's 50 ms timer goes on meanwhile, every line arrives once and in order, and SIGTERM
    // ends the program while the sender still waits. The sender calls flood() every 100 ms; the first iCalls
    // calls are counted, the later ones flood on until the end.
    void panelWaitsForRoomInASlowerSimulation_data()
    {
        QTest::addColumn<int>("iCalls");
        QTest::addColumn<int>("iLines");  // a call sends
        QTest::addColumn<int>("iChars");  // of a line: long ones fill the simulation's bound sooner
        QTest::addColumn<int>("iWorkMs"); // the simulation's work on a line
        QTest::newRow("100 lines every 100 ms") << 3 << 100 << 1000 << 20;
        QTest::newRow("3000 lines in one call") << 1 << 3000 << 100 << 1;
    }

    void panelWaitsForRoomInASlowerSimulation()
    {
        QFETCH(int, iCalls);
        QFETCH(int, iLines);
        QFETCH(int, iChars);
        QFETCH(int, iWorkMs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = writePanelProject(
            dir.path(), QStringLiteral("flood"),
            "var sent = 0, started = 0, finished = 0;\n"
            "var pad = new Array(" + QByteArray::number(iChars) + ").join('x');\n"
            "function connect() { so.timerStartCyclic(so.timerCreate('flood', ''), 100); }\n"
            "function flood() {\n"
            "  if (started !== finished) so.fileOpen(so.projectDir() + '/cut', 'w');\n"
            "  started++;\n"
            "  for (var i = 0; i < " + QByteArray::number(iLines) + "; i++) so.sendMessage((++sent) + ' ' + pad);\n"
            "  if (++finished === " + QByteArray::number(iCalls) + ") so.fileOpen(so.projectDir() + '/sent', 'w');\n"
            "}\n");
        writeGroup(strProject, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem11")}}});
        writePanel(strProject, 2, QStringLiteral("Watch"), QStringLiteral("watch.js"));
        writeAll(dir.filePath(QStringLiteral("watch.js")),
                 "var last = 0, maxGap = 0, reported = false;\n"
                 "function connect() { so.timerStartCyclic(so.timerCreate('tick', ''), 50); }\n"
                 "function tick() {\n"
                 "  var now = Date.now(); if (last) maxGap = Math.max(maxGap, now - last); last = now;\n"
                 "  if (!reported && so.fileExists(so.projectDir() + '/sent')) {\n"
                 "    reported = true; so.fileOpen(so.projectDir() + '/gap-' + maxGap, 'w');\n"
                 "  }\n"
                 "}\n");
        addSimulation(strProject, 1, QStringLiteral("Slow"),
                      "var n = 0, inOrder = true;\n"
                      "function processMessage(t, s, payload, m) {\n"
                      "  if (parseInt(payload) !== ++n) inOrder = false;\n"
                      "  var end = Date.now() + " + QByteArray::number(iWorkMs) + "; while (Date.now() < end) {}\n"
                      "  if (n === " + QByteArray::number(iCalls * iLines) + ")"
                      " so.fileOpen(so.projectDir() + '/taken-' + inOrder, 'w');\n"
                      "}\n",
                      {});

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-l"), QStringLiteral("stdout"), QStringLiteral("-s"), strProject});
        QVERIFY(program.waitForStarted(30000));
        const auto fileIn = [&dir](const QString& strName) { return QFile::exists(dir.filePath(strName)); };
        const auto taken = [&dir]() { return QDir(dir.path()).entryList({QStringLiteral("taken-*")}).join(' '); };
        waitUntil([&]() {
            return fileIn(QStringLiteral("cut"))
                   || (!taken().isEmpty() && numberInFileName(dir.path(), QStringLiteral("gap-")) >= 0);
        }, rowBound(30000));
        // SIGTERM comes while the sender floods on, mostly waiting for room.
        const qint64 iMs = terminateWithin(program, kSigtermBoundMs);
        const QByteArray baOutput = program.readAll();
        QVERIFY2(!fileIn(QStringLiteral("cut")) && !baOutput.contains("Runtime timeout"),
                 "a call of the sender was ended while it waited for room");
        QVERIFY2(taken() == QStringLiteral("taken-true"),
                 qPrintable(QStringLiteral("the simulation took its lines: \"%1\"; the program wrote:\n%2")
                                .arg(taken(), QString::fromLocal8Bit(baOutput.right(20000)))));
        const int iGap = numberInFileName(dir.path(), QStringLiteral("gap-"));
        qInfo().noquote() << QStringLiteral("the other panel's 50 ms timer waited at most %1 ms").arg(iGap);
        QVERIFY2(iGap >= 0 && iGap <= 500, qPrintable(QStringLiteral("the other panel's timer waited %1 ms").arg(iGap)));
        QVERIFY2(iMs >= 0, ("the program outlived SIGTERM: " + baOutput.right(3000)).constData());
    }

    void demoLogsTemperatures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strExamples = QStringLiteral(VORANTIS_TEST_DATA "/../../examples");
        for (const QString& strName : {QStringLiteral("simulation.vop"), QStringLiteral("thermostat.js"),
                                       QStringLiteral("panel.js"), QStringLiteral("panel.ui")})
            QVERIFY(QFile::copy(strExamples + QLatin1Char('/') + strName, dir.filePath(strName)));
        const QString strLog = dir.filePath(QStringLiteral("simulation.log"));
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-s"), dir.filePath(QStringLiteral("simulation.vop"))});
        QVERIFY(program.waitForStarted(30000));
        const auto threeReadings = [&]() { return readAll(strLog).count("Thermostat:  temperature=") >= 3; };
        QVERIFY(waitUntil(threeReadings, rowBound(30000)));
        program.terminate();
        QVERIFY(program.waitForFinished(rowBound(20000)));
        const QList<QPair<QString, QString>> lLines = logLines(strLog);
        const QStringList lReadings = textsOf(lLines, QStringLiteral("Thermostat"), QStringLiteral("temperature="));
        QVERIFY(lReadings.size() >= 3);
        // Drifting from 18 toward 21.
        QCOMPARE(lReadings.first(), QStringLiteral("temperature=18.6"));
        QVERIFY(lReadings.at(1).mid(12).toDouble() > 18.6);
    }
};

QTEST_GUILESS_MAIN(TestSimulationHold)
#include "tst_simulationhold.moc"
#include "moc_programboundtest.cpp"
