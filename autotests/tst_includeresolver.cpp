/*
 * Tests of how scripts pull in other files through double-quoted #include lines. Most tests write
 * real files through ScriptRig and run scriptIncludeFiles, which returns one IncludeLine record
 * per output line (file, original line number, text) together with the joined text. One test
 * drives an IncludeResolver over an in-memory Source to reach its size bound cheaply. The rest
 * cover tracing of missing includes, once-only insertion through links, stopping when the
 * resolving thread is interrupted, the intermediate resolved file and its name, and
 * sleepProcessingEvents.
 */
#include "scripttestsupport.h"

#include "scripting/includeresolver.h"
#include "scripting/scriptincludefiles.h"

namespace {

using FileMap = QMap<QString, QString>;

} // namespace

// Each private slot is a Qt Test case, and each _data slot supplies the rows that QFETCH reads in
// its namesake.
class TestIncludeResolver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every other slot, so the message type is registered before any rig opens a
    // script.
    void initTestCase() { registerMessageMetaType(); }
    void resolvesTrees_data();
    void resolvesTrees();
    void missingIncludeIsTracedOnce();
    void fileBehindLinksIsIncludedOnce_data();
    void fileBehindLinksIsIncludedOnce();
    void includesBeyondTheBoundAreNotRead();
    void resolutionStopsWhenItsThreadIsAskedTo();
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
    // The include line itself is replaced and text after its closing quote, comment included, is
    // dropped, while b() keeps its original number 3.
    QTest::newRow("spacing and trailing comment")
        << FileMap{{"main.js", "a();\n  #include   \"a.js\"  // the library\nb();"}, {"a.js", "var a1;\nvar a2;"}}
        << QStringList{"main.js:1:a();", "a.js:1:var a1;", "a.js:2:var a2;", "main.js:3:b();"};
    QTest::newRow("tab before quote") << FileMap{{"main.js", "#include\t\"a.js\""}, {"a.js", "x"}}
                                      << QStringList{"a.js:1:x"};
    // Only an uncommented include with double quotes is resolved; the other three lines pass
    // through unchanged.
    QTest::newRow("commented and angle brackets left alone")
        << FileMap{{"main.js", "//#include \"a.js\"\n#include <a.js>\n// #include \"a.js\""}, {"a.js", "x"}}
        << QStringList{"main.js:1://#include \"a.js\"", "main.js:2:#include <a.js>", "main.js:3:// #include \"a.js\""};
    // x.js exists both in the project directory and beside sub/inc.js, and the project copy is the
    // one taken.
    QTest::newRow("project directory before the including file's")
        << FileMap{{"main.js", "#include \"sub/inc.js\""}, {"sub/inc.js", "#include \"x.js\"\ninc"},
                   {"x.js", "project x"}, {"sub/x.js", "beside x"}}
        << QStringList{"x.js:1:project x", "sub/inc.js:2:inc"};
    // With no y.js in the project directory, the search falls back to the including file's
    // directory.
    QTest::newRow("beside the including file")
        << FileMap{{"main.js", "#include \"sub/inc.js\""}, {"sub/inc.js", "#include \"y.js\""}, {"sub/y.js", "beside y"}}
        << QStringList{"sub/y.js:1:beside y"};
    QTest::newRow("a file included twice is inserted once")
        << FileMap{{"main.js", "#include \"a.js\"\n#include \"b.js\"\nend"}, {"a.js", "A"}, {"b.js", "B1\n#include \"a.js\"\nB3"}}
        << QStringList{"a.js:1:A", "b.js:1:B1", "b.js:3:B3", "main.js:3:end"};
    // Which of two includes of one file gets its text follows passes over the whole text, in which the line that
    // takes an include's place waits for the next pass.
    QTest::newRow("first line of an inserted file waits for the next pass")
        << FileMap{{"main.js", "#include \"a.js\"\n#include \"b.js\""}, {"a.js", "#include \"b.js\"\nA2"}, {"b.js", "B"}}
        << QStringList{"a.js:2:A2", "b.js:1:B"};
    QTest::newRow("line after a removed include waits for the next pass")
        << FileMap{{"main.js", "#include \"a.js\"\n#include \"a.js\"\n#include \"b.js\""},
                   {"a.js", "#include \"b.js\"\nA2"}, {"b.js", "B"}}
        << QStringList{"b.js:1:B", "a.js:2:A2"};
    // main.js is not counted as included at the start, so a.js inserts it once more. Inside that
    // copy the include of a.js is dropped as a repeat, which gives M1 and M3 twice each.
    QTest::newRow("main includes a, a includes main")
        << FileMap{{"main.js", "M1\n#include \"a.js\"\nM3"}, {"a.js", "A1\n#include \"main.js\""}}
        << QStringList{"main.js:1:M1", "a.js:1:A1", "main.js:1:M1", "main.js:3:M3", "main.js:3:M3"};
    // The missing file's include stays as a commented line under its own number, so later line
    // numbers are unchanged.
    QTest::newRow("missing include becomes a comment")
        << FileMap{{"main.js", "a\n#include \"nope.js\"\nb"}}
        << QStringList{"main.js:1:a", "main.js:2://#include \"nope.js\"", "main.js:3:b"};
    // A directory opens as no file: the include becomes an error comment, and sub/z.js is never
    // read.
    QTest::newRow("include of a directory")
        << FileMap{{"main.js", "#include \"sub\""}, {"sub/z.js", "z"}}
        << QStringList{"main.js:1:// Error on open include file: #include \"sub\""};
    QTest::newRow("empty main file") << FileMap{{"main.js", ""}} << QStringList{"main.js:1:"};
    QTest::newRow("empty included file") << FileMap{{"main.js", "#include \"e.js\"\nx"}, {"e.js", ""}}
                                         << QStringList{"e.js:1:", "main.js:2:x"};
    QTest::newRow("three levels") << FileMap{{"main.js", "#include \"a.js\""}, {"a.js", "#include \"b.js\"\na"},
                                             {"b.js", "#include \"c.js\"\nb"}, {"c.js", "c"}}
                                  << QStringList{"c.js:1:c", "b.js:2:b", "a.js:2:a"};
    // The carriage returns are stripped and the text is decoded as UTF-8, and the empty remainder
    // after the final line break is not recorded.
    QTest::newRow("carriage returns and UTF-8")
        << FileMap{{"main.js", "var s = 'Grüße';\r\n#include \"a.js\"\r\n"}, {"a.js", "// 第二\r\n"}}
        << QStringList{"main.js:1:var s = 'Grüße';", "a.js:1:// 第二"};
}

// Writes every file of the row, resolves main.js, and compares the records as relative
// "file:line:text".
void TestIncludeResolver::resolvesTrees()
{
    QFETCH(FileMap, files);
    QFETCH(QStringList, lExpected);
    ScriptRig rig;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        rig.writeFile(it.key(), it.value().toUtf8());
    // The script is made from main.js's own text, and its path is passed separately so includes
    // are resolved relative to it.
    Script* pScript = rig.make(files.value(QStringLiteral("main.js")).toUtf8());
    IncludeLineList lLines;
    const QString strText = scriptIncludeFiles(pScript, rig.m_dir.path(), rig.path(QStringLiteral("main.js")), lLines);
    QStringList lActual;
    QStringList lTexts;
    for (const IncludeLine& record : std::as_const(lLines)) {
        // Every record must point back to the script that was resolved.
        QVERIFY(record.script == pScript);
        lActual.append(QStringLiteral("%1:%2:%3")
                           .arg(QDir(rig.m_dir.path()).relativeFilePath(record.file))
                           .arg(record.line)
                           .arg(record.text));
        lTexts.append(record.text + QLatin1Char('\n'));
    }
    QCOMPARE(lActual, lExpected);
    // Record n must be line n of the returned text, each line ending in a newline.
    QCOMPARE(strText, lTexts.join(QString()));
}

// gone.js lies inside sub/a.js, which is only expanded on a later pass, so nope.js is reported
// first even though sub/a.js is included first.
void TestIncludeResolver::missingIncludeIsTracedOnce()
{
    ScriptRig rig;
    rig.writeFile(QStringLiteral("sub/a.js"), "#include \"gone.js\"");
    Script* pScript = rig.open("#include \"sub/a.js\"\n#include \"nope.js\"\nvar ok = 1;\n");
    QVERIFY(rig.m_bOpened);
    // Exactly two trace commands are expected, one for each missing file and none repeated across
    // passes.
    QCOMPARE(rig.m_lCommands.size(), 2);
    QCOMPARE(rig.m_lCommands.at(0).m_strMetadata, QStringLiteral("trace"));
    QCOMPARE(rig.m_lCommands.at(0).m_strSource, QStringLiteral("Sim"));
    QCOMPARE(rig.m_lCommands.at(0).m_strPayload,
             QStringLiteral("In file %1, not found include file nope.js").arg(rig.path(QStringLiteral("main.js"))));
    QCOMPARE(rig.m_lCommands.at(1).m_strPayload,
             QStringLiteral("In file %1, not found include file gone.js").arg(rig.path(QStringLiteral("sub/a.js"))));
    // The script still opens and runs past its missing includes.
    QCOMPARE(rig.global(QStringLiteral("ok")), QStringLiteral("1"));
    // The three records are the two commented-out includes and the var line.
    QCOMPARE(pScript->m_lIncludeLines.size(), 3);
}

void TestIncludeResolver::fileBehindLinksIsIncludedOnce_data()
{
    // A relative link target is taken relative to the link's own directory, so "lib/a->." makes
    // lib/a point to lib.
    QTest::addColumn<QStringList>("lLinks"); // "name->target", relative to the project directory
    QTest::addColumn<QByteArray>("baMain");
    QTest::addColumn<QByteArray>("baLibrary");
    QTest::addColumn<QStringList>("lExpected");
    QTest::newRow("a link to its own directory")
        << QStringList{"lib/a->."} << QByteArray("#include \"lib/x.js\"\nend") << QByteArray("X1\n#include \"a/x.js\"\nX3")
        << QStringList{"lib/x.js:1:X1", "lib/x.js:3:X3", "main.js:2:end"};
    // Each level doubles the names of one file: resolved by name, 40 levels of links never end.
    QTest::newRow("two links to its own directory")
        << QStringList{"lib/a->.", "lib/b->."} << QByteArray("#include \"lib/x.js\"\nend")
        << QByteArray("X1\n#include \"a/x.js\"\n#include \"b/x.js\"\nX4")
        << QStringList{"lib/x.js:1:X1", "lib/x.js:4:X4", "main.js:2:end"};
    // The alias reaches the same file as lib/x.js, so the second include adds nothing.
    QTest::newRow("a link to the file")
        << QStringList{"lib/alias.js->x.js"} << QByteArray("#include \"lib/x.js\"\n#include \"lib/alias.js\"\nend")
        << QByteArray("X") << QStringList{"lib/x.js:1:X", "main.js:3:end"};
}

// A file is included once by what it is, not by the name it is reached under.
void TestIncludeResolver::fileBehindLinksIsIncludedOnce()
{
    QFETCH(QStringList, lLinks);
    QFETCH(QByteArray, baMain);
    QFETCH(QByteArray, baLibrary);
    QFETCH(QStringList, lExpected);
    ScriptRig rig;
    rig.writeFile(QStringLiteral("lib/x.js"), baLibrary);
    for (const QString& strLink : std::as_const(lLinks)) {
        const QStringList lParts = strLink.split(QStringLiteral("->"));
        // QFile::link takes the target first and the link's name second.
        QVERIFY(QFile::link(lParts.at(1), rig.path(lParts.at(0))));
    }
    Script* pScript = rig.make(baMain);
    IncludeLineList lLines;
    scriptIncludeFiles(pScript, rig.m_dir.path(), rig.path(QStringLiteral("main.js")), lLines);
    QStringList lActual;
    for (const IncludeLine& record : std::as_const(lLines))
        lActual.append(QStringLiteral("%1:%2:%3")
                           .arg(QDir(rig.m_dir.path()).relativeFilePath(record.file))
                           .arg(record.line)
                           .arg(record.text));
    QCOMPARE(lActual, lExpected);
}

namespace {

// Files held in memory; one text shared by all of them costs its memory once, however often it is counted.
class SharedTextSource : public IncludeResolver::Source
{
public:
    // Path to lines. Assigning the same list to several paths is what lets the test count a file
    // many times while holding its text in memory once.
    QMap<QString, QStringList> m_files;

    bool exists(const QString& strPath) const override { return m_files.contains(strPath); }
    // Paths are their own canonical form here, so repeats are recognised by name alone.
    QString canonicalPath(const QString& strPath) const override { return strPath; }
    // Unknown paths read as empty and report failure, and the error text argument is left
    // untouched.
    bool readLines(const QString& strPath, QStringList& lLines, QString*) const override
    {
        lLines = m_files.value(strPath);
        return m_files.contains(strPath);
    }
};

} // namespace

// The resolved script as a whole is bounded: the include that would take it beyond the bound is not read, and
// says why; what comes after it is resolved as before.
void TestIncludeResolver::includesBeyondTheBoundAreNotRead()
{
    // Each of a, b and c takes a little more than a third of the bound.
    const QStringList lFileLines{
        QString(IncludeResolver::s_iMaxTotalBytes / 3 / qint64(sizeof(QChar)), QLatin1Char('x'))};
    // Here a.js plus b.js fit under the bound, and c.js on top of them would not.
    SharedTextSource source;
    source.m_files.insert(QStringLiteral("/p/main.js"),
                          {"#include \"a.js\"", "#include \"b.js\"", "#include \"c.js\"", "#include \"d.js\"", "end"});
    for (const char* pszName : {"a", "b", "c", "d"})
        source.m_files.insert(QStringLiteral("/p/%1.js").arg(QLatin1String(pszName)), lFileLines);
    // Replaces the large d.js from the loop, so the include after the refused one is small enough
    // to be read.
    source.m_files.insert(QStringLiteral("/p/d.js"), {QStringLiteral("small")});
    IncludeResolver resolver(QStringLiteral("/p"), source);
    QStringList lRefused;
    // The callback receives the record of the including line, the path that was found, and the
    // reason for refusing it.
    resolver.setUnreadableInclude([&lRefused](const IncludeLine& record, const QString& strPath, const QString& strWhy) {
        lRefused.append(QStringLiteral("%1:%2 %3: %4").arg(record.file).arg(record.line).arg(strPath, strWhy));
    });
    IncludeLineList lLines;
    // A refused include does not make resolve fail as a whole.
    QVERIFY(resolver.resolve(nullptr, QStringLiteral("/p/main.js"), lLines));
    QCOMPARE(lRefused.size(), 1);
    QVERIFY2(lRefused.constFirst().startsWith(QStringLiteral("/p/main.js:3 /p/c.js: ")), qPrintable(lRefused.constFirst()));
    QVERIFY2(lRefused.constFirst().endsWith(QStringLiteral("would take more than %1 MiB")
                                                 .arg(IncludeResolver::s_iMaxTotalBytes / (1024 * 1024))),
             qPrintable(lRefused.constFirst()));
    // a and b each add their single large line, then come the error comment for c, d's "small" and
    // "end": 2 × 1 + 3 = 5 records.
    QCOMPARE(lLines.size(), 2 * lFileLines.size() + 3);
    QCOMPARE(lLines.at(lLines.size() - 3).text, QStringLiteral("// Error on open include file: #include \"c.js\""));
    QCOMPARE(lLines.at(lLines.size() - 2).text, QStringLiteral("small"));
    QCOMPARE(lLines.constLast().text, QStringLiteral("end"));
}

// A host asked to stop (its simulation thread is ending) stops reading its includes.
void TestIncludeResolver::resolutionStopsWhenItsThreadIsAskedTo()
{
    ScriptRig rig;
    rig.writeFile(QStringLiteral("a.js"), "var a = 1;");
    Script* pScript = rig.make("#include \"a.js\"\nvar b = 2;\n");
    IncludeLineList lLines;
    QString strText = QStringLiteral("not run");
    QString strRefused;
    // The thread asks itself to stop before resolving, so resolution meets the request at once.
    std::unique_ptr<QThread> pThread(QThread::create([&]() {
        QThread::currentThread()->requestInterruption();
        strText = scriptIncludeFiles(pScript, rig.m_dir.path(), rig.path(QStringLiteral("main.js")), lLines, &strRefused);
    }));
    pThread->start();
    // Joining here keeps the locals captured by reference alive for as long as the thread uses
    // them.
    QVERIFY(pThread->wait(10000));
    QCOMPARE(strText, QString());
    QVERIFY(lLines.isEmpty());
    QVERIFY2(strRefused.contains(QStringLiteral("asked to stop")), qPrintable(strRefused));
}

// With WriteIntermediateFiles set, opening writes the resolved source beside the project as
// "Sim-resolvedIncludes.js", encoded as UTF-8.
void TestIncludeResolver::intermediateFile()
{
    ScriptRig rig;
    // The longer second line makes a later, shorter run show whether the file is rewritten from
    // empty.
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
    // Only "var x;\n" may remain, with no tail left over from the longer first run.
    QCOMPARE(file.readAll(), QByteArray("var x;\n"));
}

void TestIncludeResolver::intermediateFileTitleStaysInDirectory_data()
{
    QTest::addColumn<QString>("strTitle");
    QTest::addColumn<QString>("strFile");
    // Slashes, backslashes and control characters become '_', a title of only ".." becomes "_",
    // and the file stays in the script's directory.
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
    // The script and its project file live in "inner", so an unsanitised "../x" title would write
    // the file next to "inner".
    QDir(rig.m_dir.path()).mkdir(QStringLiteral("inner"));
    rig.writeFile(QStringLiteral("inner/main.js"), "var x = 1;");
    rig.writeGroup(QStringLiteral("SimObject1"), {{QStringLiteral("FileName"), QStringLiteral("main.js")},
                                                  {QStringLiteral("Title"), strTitle},
                                                  {QStringLiteral("WriteIntermediateFiles"), true}});
    // The project lives in "inner", so "../x" would land beside it.
    const QString strProject = rig.path(QStringLiteral("inner/test.vop"));
    // The group written by the rig is copied into the inner project, which is then read from
    // there.
    QFile::copy(rig.m_strProject, strProject);
    Script script(nullptr, nullptr);
    script.readSettings(strProject, QStringLiteral("SimObject1"), rig.path(QStringLiteral("inner")));
    QVERIFY(script.open(nullptr, QString()));
    QVERIFY(QFileInfo::exists(rig.path(QStringLiteral("inner/") + strFile)));
    const QStringList lOutside = QDir(rig.m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Apart from "inner", only the rig's own project file may exist at the top level.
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

// A 5 ms timer counts ticks while the sleep runs. The sleep must last at least iMs and must let
// the timer fire, and a zero sleep must let no tick through.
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
