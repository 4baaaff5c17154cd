#include "scripttestsupport.h"

#include "scripting/includeresolver.h"
#include "scripting/scriptincludefiles.h"

namespace {

using FileMap = QMap<QString, QString>;

} // namespace

class TestIncludeResolver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerMessageMetaType(); }
    void resolvesTrees_data();
    void resolvesTrees();
    void missingIncludeIsTracedOnce();
    void intermediateFile();
    void intermediateFileTitleStaysInDirectory_data();
    void intermediateFileTitleStaysInDirectory();
    void sleepProcessingEvents_data();
    void sleepProcessingEvents();
};

// Each file is "name" -> lines joined by "\n"; the expected records are "file:line:text" with file relative to the
// project directory.
void TestIncludeResolver::resolvesTrees_data()
{
    QTest::addColumn<FileMap>("files");
    QTest::addColumn<QStringList>("lExpected");
    QTest::newRow("spacing and trailing comment")
        << FileMap{{"main.js", "a();\n  #include   \"a.js\"  // the library\nb();"}, {"a.js", "var a1;\nvar a2;"}}
        << QStringList{"main.js:1:a();", "a.js:1:var a1;", "a.js:2:var a2;", "main.js:3:b();"};
    QTest::newRow("tab before quote") << FileMap{{"main.js", "#include\t\"a.js\""}, {"a.js", "x"}}
                                      << QStringList{"a.js:1:x"};
    QTest::newRow("commented and angle brackets left alone")
        << FileMap{{"main.js", "//#include \"a.js\"\n#include <a.js>\n// #include \"a.js\""}, {"a.js", "x"}}
        << QStringList{"main.js:1://#include \"a.js\"", "main.js:2:#include <a.js>", "main.js:3:// #include \"a.js\""};
    QTest::newRow("project directory before the including file's")
        << FileMap{{"main.js", "#include \"sub/inc.js\""}, {"sub/inc.js", "#include \"x.js\"\ninc"},
                   {"x.js", "project x"}, {"sub/x.js", "beside x"}}
        << QStringList{"x.js:1:project x", "sub/inc.js:2:inc"};
    QTest::newRow("beside the including file")
        << FileMap{{"main.js", "#include \"sub/inc.js\""}, {"sub/inc.js", "#include \"y.js\""}, {"sub/y.js", "beside y"}}
        << QStringList{"sub/y.js:1:beside y"};
    QTest::newRow("a file included twice is inserted once")
        << FileMap{{"main.js", "#include \"a.js\"\n#include \"b.js\"\nend"}, {"a.js", "A"}, {"b.js", "B1\n#include \"a.js\"\nB3"}}
        << QStringList{"a.js:1:A", "b.js:1:B1", "b.js:3:B3", "main.js:3:end"};
    QTest::newRow("main includes a, a includes main")
        << FileMap{{"main.js", "M1\n#include \"a.js\"\nM3"}, {"a.js", "A1\n#include \"main.js\""}}
        << QStringList{"main.js:1:M1", "a.js:1:A1", "main.js:1:M1", "main.js:3:M3", "main.js:3:M3"};
    QTest::newRow("missing include becomes a comment")
        << FileMap{{"main.js", "a\n#include \"nope.js\"\nb"}}
        << QStringList{"main.js:1:a", "main.js:2://#include \"nope.js\"", "main.js:3:b"};
    QTest::newRow("include of a directory")
        << FileMap{{"main.js", "#include \"sub\""}, {"sub/z.js", "z"}}
        << QStringList{"main.js:1:// Error on open include file: #include \"sub\""};
    QTest::newRow("empty main file") << FileMap{{"main.js", ""}} << QStringList{"main.js:1:"};
    QTest::newRow("empty included file") << FileMap{{"main.js", "#include \"e.js\"\nx"}, {"e.js", ""}}
                                         << QStringList{"e.js:1:", "main.js:2:x"};
    QTest::newRow("three levels") << FileMap{{"main.js", "#include \"a.js\""}, {"a.js", "#include \"b.js\"\na"},
                                             {"b.js", "#include \"c.js\"\nb"}, {"c.js", "c"}}
                                  << QStringList{"c.js:1:c", "b.js:2:b", "a.js:2:a"};
    QTest::newRow("carriage returns and UTF-8")
        << FileMap{{"main.js", "var s = 'Grüße';\r\n#include \"a.js\"\r\n"}, {"a.js", "// 第二\r\n"}}
        << QStringList{"main.js:1:var s = 'Grüße';", "a.js:1:// 第二"};
}

void TestIncludeResolver::resolvesTrees()
{
    QFETCH(FileMap, files);
    QFETCH(QStringList, lExpected);
    ScriptRig rig;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        rig.writeFile(it.key(), it.value().toUtf8());
    Script* pScript = rig.make(files.value(QStringLiteral("main.js")).toUtf8());
    IncludeLineList lLines;
    const QString strText = scriptIncludeFiles(pScript, rig.m_dir.path(), rig.path(QStringLiteral("main.js")), lLines);
    QStringList lActual;
    QStringList lTexts;
    for (const IncludeLine& record : std::as_const(lLines)) {
        QVERIFY(record.script == pScript);
        lActual.append(QStringLiteral("%1:%2:%3")
                           .arg(QDir(rig.m_dir.path()).relativeFilePath(record.file))
                           .arg(record.line)
                           .arg(record.text));
        lTexts.append(record.text + QLatin1Char('\n'));
    }
    QCOMPARE(lActual, lExpected);
    QCOMPARE(strText, lTexts.join(QString()));
}

void TestIncludeResolver::missingIncludeIsTracedOnce()
{
    ScriptRig rig;
    rig.writeFile(QStringLiteral("sub/a.js"), "#include \"gone.js\"");
    Script* pScript = rig.open("#include \"sub/a.js\"\n#include \"nope.js\"\nvar ok = 1;\n");
    QVERIFY(rig.m_bOpened);
    QCOMPARE(rig.m_lCommands.size(), 2);
    QCOMPARE(rig.m_lCommands.at(0).m_strMetadata, QStringLiteral("trace"));
    QCOMPARE(rig.m_lCommands.at(0).m_strSource, QStringLiteral("Sim"));
    QCOMPARE(rig.m_lCommands.at(0).m_strPayload,
             QStringLiteral("In file %1, not found include file nope.js").arg(rig.path(QStringLiteral("main.js"))));
    QCOMPARE(rig.m_lCommands.at(1).m_strPayload,
             QStringLiteral("In file %1, not found include file gone.js").arg(rig.path(QStringLiteral("sub/a.js"))));
    QCOMPARE(rig.global(QStringLiteral("ok")), QStringLiteral("1"));
    QCOMPARE(pScript->m_lIncludeLines.size(), 3);
}

void TestIncludeResolver::intermediateFile()
{
    ScriptRig rig;
    rig.writeFile(QStringLiteral("a.js"), "var ä = 'ü€';\nvar more = 'a longer line than the second run has';");
    Script* pScript = rig.open("#include \"a.js\"\n", {{QStringLiteral("WriteIntermediateFiles"), true}});
    QVERIFY(rig.m_bOpened);
    const QString strFile = rig.path(QStringLiteral("Sim-resolvedIncludes.js"));
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), pScript->m_strResolvedSource);
    file.close();
    QVERIFY(pScript->m_strResolvedSource.contains(QStringLiteral("'ü€'")));
    rig.writeFile(QStringLiteral("a.js"), "var x;");
    QVERIFY(pScript->open(nullptr, QString()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("var x;\n"));
}

void TestIncludeResolver::intermediateFileTitleStaysInDirectory_data()
{
    QTest::addColumn<QString>("strTitle");
    QTest::addColumn<QString>("strFile");
    QTest::newRow("parent path") << "../x/y" << ".._x_y-resolvedIncludes.js";
    QTest::newRow("absolute") << "/etc/z" << "_etc_z-resolvedIncludes.js";
    QTest::newRow("backslash and control") << "a\\b\tc" << "a_b_c-resolvedIncludes.js";
    QTest::newRow("dot dot") << ".." << "_-resolvedIncludes.js";
}

void TestIncludeResolver::intermediateFileTitleStaysInDirectory()
{
    QFETCH(QString, strTitle);
    QFETCH(QString, strFile);
    ScriptRig rig;
    QDir(rig.m_dir.path()).mkdir(QStringLiteral("inner"));
    rig.writeFile(QStringLiteral("inner/main.js"), "var x = 1;");
    rig.writeGroup(QStringLiteral("SimObject1"), {{QStringLiteral("FileName"), QStringLiteral("main.js")},
                                                  {QStringLiteral("Title"), strTitle},
                                                  {QStringLiteral("WriteIntermediateFiles"), true}});
    // The project lives in "inner", so "../x" would land beside it.
    const QString strProject = rig.path(QStringLiteral("inner/test.vop"));
    QFile::copy(rig.m_strProject, strProject);
    Script script(nullptr, nullptr);
    script.readSettings(strProject, QStringLiteral("SimObject1"), rig.path(QStringLiteral("inner")));
    QVERIFY(script.open(nullptr, QString()));
    QVERIFY(QFileInfo::exists(rig.path(QStringLiteral("inner/") + strFile)));
    const QStringList lOutside = QDir(rig.m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(lOutside, QStringList({QStringLiteral("inner"), QStringLiteral("test.vop")}));
}

void TestIncludeResolver::sleepProcessingEvents_data()
{
    QTest::addColumn<int>("iMs");
    QTest::addColumn<bool>("bHost");
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("without host") << 60 << false;
    QTest::newRow("with host") << 60 << true;
}

void TestIncludeResolver::sleepProcessingEvents()
{
    QFETCH(int, iMs);
    QFETCH(bool, bHost);
    ScriptRig rig;
    Script* pScript = rig.open("");
    int iTicks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, &timer, [&iTicks]() { ++iTicks; });
    timer.start(5);
    QElapsedTimer clock;
    clock.start();
    ::sleepProcessingEvents(quint64(iMs), bHost ? pScript : nullptr);
    QVERIFY(clock.elapsed() >= iMs);
    if (iMs > 0)
        QVERIFY(iTicks > 0);
    else
        QCOMPARE(iTicks, 0);
    sleepMs(2);
}

QTEST_MAIN(TestIncludeResolver)
#include "tst_includeresolver.moc"
