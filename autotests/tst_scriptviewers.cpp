// End to end: a script host reading its group of a real project file, with includes two levels deep, writes
// to a real log viewer and trace viewer along the lines of its scene object.

#include "scenefixture.h"
#include "scripttestsupport.h"
#include "testfiles.h"

#include "scene/plaintextedit.h"
#include "viewers/childwindowlogviewer.h"
#include "viewers/childwindowtraceviewer.h"
#include "viewers/configitemlogviewer.h"
#include "viewers/configitemtraceviewer.h"

// Builds a project file in which the Sim filter item names the log viewer and trace viewer items,
// writes a main script that includes a file which includes another, and opens the project through
// the fixture. A Script host is then driven with four messages. The test checks that only logging
// reaches the log viewer, and that the trace viewer gets the traces, a watchdog timeout and an
// error thrown two includes deep, reported with the included file's path and line. The fixture is
// set up in init and torn down in cleanup for each test.
class TestScriptViewers : public QObject
{
    Q_OBJECT

private:
    SceneFixture m_fixture;

    // Splitting on newlines gives one element per shown line; an empty view gives one empty
    // element, not none.
    static QStringList viewText(PlainTextEdit* pEdit) { return pEdit->toPlainText().split(QLatin1Char('\n')); }

    void writeScriptFile(const QString& strName, const QByteArray& baText)
    {
        const QString strPath = m_fixture.m_pDir->filePath(strName);
        // Creates parent directories such as scripts/ before writing, since the included files
        // live below the project directory.
        QDir().mkpath(QFileInfo(strPath).absolutePath());
        writeAll(strPath, baText);
    }

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }

    void init()
    {
        m_fixture.init();
        // Real viewers; the script's own object is a test stand-in.
        m_fixture.m_lKinds.clear();
        // Replaces the fixture's kind list so that the FilterObject kind is built as a FilterItem.
        m_fixture.m_lKinds.push_back(
            std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<FilterItem>));
    }

    void cleanup() { m_fixture.cleanup(); }

    void logAndTraceReachTheViewers()
    {
        const QString strFile = m_fixture.projectFile();
        // ConfigItem2 and ConfigItem3 are the items that connectTargets later links the Sim item
        // to.
        writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("Sim"), QStringLiteral("FilterObject"),
                  {QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem3")}, QPointF(), true,
                  QStringLiteral("Filter1"));
        writeItem(strFile, QStringLiteral("ConfigItem2"), QStringLiteral("Log"), QStringLiteral("LogViewerObject"),
                  QStringList(), QPointF(100, 0), true, QStringLiteral("LogViewer1"));
        writeItem(strFile, QStringLiteral("ConfigItem3"), QStringLiteral("Trace"), QStringLiteral("TraceViewerObject"),
                  QStringList(), QPointF(100, 100), true, QStringLiteral("TraceViewer1"));
        {
            // The block ends the Settings object before the project is opened, so these values are
            // written first.
            Settings settings(strFile);
            settings.setValue(QStringLiteral("Filter1/FileName"), QStringLiteral("scripts/main.js"));
            settings.setValue(QStringLiteral("Filter1/Title"), QStringLiteral("Sim"));
        }
        writeScriptFile(QStringLiteral("scripts/main.js"),
                        "#include \"scripts/level1.js\"\n"
                        "so.callbackCreate('^spin$', 'spin');\n"
                        "so.callbackCreate('^bad$', 'bad');\n"
                        "function processMessage(t, s, p) { so.log('got ' + p); so.trace('traced ' + p); }\n");
        // level1 names "level2.js" without a folder, so it is resolved next to level1.js in
        // scripts/.
        writeScriptFile(QStringLiteral("scripts/level1.js"), "#include \"level2.js\"\nfunction bad() { level2Throw(); }\n");
        writeScriptFile(QStringLiteral("scripts/level2.js"),
                        "// second level\n"
                        "function spin() { while (true) {} }\n"
                        "function level2Throw() {\n"
                        "    throw new Error('from level two');\n"
                        "}\n");
        m_fixture.openProject();
        auto* pLog = dynamic_cast<ConfigItemLogViewer*>(m_fixture.item(QStringLiteral("ConfigItem2")));
        auto* pTrace = dynamic_cast<ConfigItemTraceViewer*>(m_fixture.item(QStringLiteral("ConfigItem3")));
        ConfigItem* pSim = m_fixture.item(QStringLiteral("ConfigItem1"));
        QVERIFY(pLog && pTrace && pSim);
        // Each viewer reads its settings and is connected before any message is sent, so no output
        // is lost.
        pLog->window()->readSettings();
        pLog->connectSignalToDevice();
        pTrace->window()->readSettings();
        pTrace->connectSignalToDevice();
        pSim->connectTargets();

        Script script(nullptr, pSim);
        connect(&script, &Script::command, pSim, &ConfigItem::sendCommand);
        script.readSettings(strFile, QStringLiteral("Filter1"), m_fixture.m_pDir->path());
        QVERIFY(script.open(nullptr, QString()));
        // Setting this after open keeps the engine's set-up out of the timed interval; 200 ms
        // keeps the spin short.
        script.m_watchdog.setInterval(200);
        // Main has 4 lines, level1 has 2 and level2 has 5, which is 11; the two include directives
        // are replaced, which leaves 9.
        QCOMPARE(script.m_lIncludeLines.size(), 9);

        // The spin and bad messages match their callbacks, so only hello and again reach
        // processMessage.
        script.processMessage(scriptTestMessage(QStringLiteral("hello")));
        script.processMessage(scriptTestMessage(QStringLiteral("spin")));
        script.processMessage(scriptTestMessage(QStringLiteral("bad")));
        script.processMessage(scriptTestMessage(QStringLiteral("again")));
        // Moves buffered output into the text edits before they are read.
        pLog->window()->slotActualize();
        pTrace->window()->slotActualize();

        const QStringList lLog = viewText(pLog->window()->m_pPlainTextEdit);
        QCOMPARE(lLog.size(), 2);
        QVERIFY2(lLog.at(0).endsWith(QStringLiteral("got hello")), qPrintable(lLog.at(0)));
        QVERIFY2(lLog.at(1).endsWith(QStringLiteral("got again")), qPrintable(lLog.at(1)));

        const QString strTrace = pTrace->window()->m_pPlainTextEdit->toPlainText();
        QVERIFY2(strTrace.contains(QStringLiteral("Sim:  traced hello")), qPrintable(strTrace));
        QVERIFY2(strTrace.contains(QStringLiteral("Error: Runtime timeout\nspin()")), qPrintable(strTrace));
        QVERIFY(strTrace.contains(QStringLiteral("callBack Exception: cannot find callback \"spin\"")));
        // The stack's last frame names the included file and its own line, not the line of the resolved text.
        QVERIFY2(strTrace.contains(QStringLiteral("Error: from level two\n")), qPrintable(strTrace));
        QVERIFY2(strTrace.contains(QStringLiteral("\nbad@%1:2\n").arg(QDir::cleanPath(m_fixture.m_pDir->filePath(
                                                          QStringLiteral("scripts/level1.js"))))),
                 qPrintable(strTrace));
        QVERIFY(strTrace.contains(QStringLiteral("Sim:  traced again")));
        pSim->disconnectTargets();
    }
};

QTEST_MAIN(TestScriptViewers)
#include "tst_scriptviewers.moc"
