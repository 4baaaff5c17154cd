// Where the highlighting rules of an object are written and read: the scopes and their modes, the "Position"
// keys, the local rule file (the project file or another file), rule files written by hand, and the highlighter
// reading the same place the rule table writes. A damaged rule file is neither read nor written.

#include "devicetestsupport.h"
#include "rulefixture.h"
#include "testfiles.h"

#include "viewers/syntaxhighlighter.h"
#include "viewers/syntaxhighlighterrules.h"
#include "viewers/syntaxhighlighterruletablebase.h"

#include <QApplication>
#include <QBrush>
#include <QFile>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Tests where a rule table writes and reads highlighting rules and that a SyntaxHighlighter built
// on the same project file and object key loads the same rules. The SyncFile flags choose the
// scopes that receive rows: local rules go to the object's own group in the project file or to
// "SyntaxHighlighter-Local" of another file, project rules to "SyntaxHighlighter-Project", and
// global rules to "SyntaxHighlighter-Global" of the fixture's global file. Each test writes the
// object's keys through the fixture, builds a table, adds rows, calls writeSettings, and then
// compares stored key families, fresh reads and the highlighter's rule list.
const QString g_strProjectGroup = QStringLiteral("SyntaxHighlighter-Project");
const QString g_strGlobalGroup = QStringLiteral("SyntaxHighlighter-Global");
const QString g_strLocalGroup = QStringLiteral("SyntaxHighlighter-Local");

// Builds the three SyncFile flags; callers insert further keys into the returned map before
// writeObject.
QVariantMap syncFlags(bool bLocal, bool bProject, bool bGlobal)
{
    return {{QStringLiteral("SyncFileLocal"), bLocal},
            {QStringLiteral("SyncFileProject"), bProject},
            {QStringLiteral("SyncFileGlobal"), bGlobal}};
}

} // namespace

class TestSyntaxHighlighterRules : public QObject
{
    Q_OBJECT

private:
    RuleFixture m_fixture;

    // Each call builds a new table that reads the stored rules in its constructor, so a second
    // call reads what the first one wrote.
    std::unique_ptr<SyntaxHighlighterRuleTableBase> table() const
    {
        return std::make_unique<SyntaxHighlighterRuleTableBase>(m_fixture.projectFile(), RuleFixture::s_strItemKey);
    }

    // Adds n Local rows named rule1 to rule<n>, red on yellow, in Courier New of size 8+i, so row
    // 2 has point size 10.
    static void addRows(SyntaxHighlighterRuleTableBase* pTable, int n)
    {
        for (int i = 1; i <= n; ++i)
            pTable->addRule(QStringLiteral("Local"), QStringLiteral("rule%1").arg(i),
                            QFont(QStringLiteral("Courier New"), 8 + i), QColor(Qt::red), QColor(Qt::yellow));
    }

    // Keeps the order and any empty expressions, so gaps show up as empty strings.
    static QStringList texts(const QList<SyntaxHighlighterRuleEntry>& lEntries)
    {
        QStringList lTexts;
        for (const SyntaxHighlighterRuleEntry& entry : lEntries)
            lTexts.append(entry.m_strExpression);
        return lTexts;
    }

    // Builds a highlighter on a throwaway document and returns the expressions it holds after
    // construction; std::as_const keeps the loop from detaching the list.
    QStringList highlighterRules() const
    {
        QTextDocument document;
        SyntaxHighlighter highlighter(&document, m_fixture.projectFile(), RuleFixture::s_strItemKey);
        QStringList lTexts;
        for (const SyntaxHighlighterRule& rule : std::as_const(highlighter.m_lRules))
            lTexts.append(rule.m_strExpression);
        return lTexts;
    }

private Q_SLOTS:
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    // lPositions lists the Position values expected in the object's group: 1, 2, 3 for each
    // synched scope, so local and project give six values.
    void scopesReceiveRowsByMode_data()
    {
        QTest::addColumn<bool>("bLocal");
        QTest::addColumn<bool>("bProject");
        QTest::addColumn<bool>("bGlobal");
        QTest::addColumn<QVariantList>("lPositions");
        const QVariantList l123 = {1, 2, 3};
        QTest::newRow("no Synch") << false << false << false << QVariantList();
        QTest::newRow("local") << true << false << false << l123;
        QTest::newRow("project") << false << true << false << l123;
        QTest::newRow("global") << false << false << true << l123;
        QTest::newRow("local and project") << true << true << false << l123 + l123;
        QTest::newRow("all three") << true << true << true << l123 + l123 + l123;
    }

    void scopesReceiveRowsByMode()
    {
        QFETCH(bool, bLocal);
        QFETCH(bool, bProject);
        QFETCH(bool, bGlobal);
        QFETCH(QVariantList, lPositions);
        m_fixture.writeObject(syncFlags(bLocal, bProject, bGlobal));
        auto pTable = table();
        addRows(pTable.get(), 3);
        pTable->writeSettings(QString(), QString());

        const QVariantList lRules = {QStringLiteral("rule1"), QStringLiteral("rule2"), QStringLiteral("rule3")};
        const QString strProject = m_fixture.projectFile();
        QCOMPARE(RuleFixture::family(strProject, RuleFixture::s_strGroup, QStringLiteral("Expression")),
                 bLocal ? lRules : QVariantList());
        QCOMPARE(RuleFixture::family(strProject, g_strProjectGroup, QStringLiteral("Expression")),
                 bProject ? lRules : QVariantList());
        QCOMPARE(RuleFixture::family(m_fixture.globalFile(), g_strGlobalGroup, QStringLiteral("Expression")),
                 bGlobal ? lRules : QVariantList());
        // The global file is created only when the global scope is synched.
        QCOMPARE(QFile::exists(m_fixture.globalFile()), bGlobal);
        QVariantList lStored = RuleFixture::family(strProject, RuleFixture::s_strGroup, QStringLiteral("Position"));
        // Each value is turned into an int so the comparison does not depend on the type read
        // back.
        for (QVariant& value : lStored)
            value = value.toInt();
        QCOMPARE(lStored, lPositions);
        // The program leaves no "Position" keys in the shared groups, so reading them adds no rows.
        QCOMPARE(RuleFixture::countPrefix(strProject, g_strProjectGroup, QStringLiteral("Position")), 0);
        // Each row count is 3 for a synched scope and 0 otherwise, as only synched scopes receive
        // the rows.
        QCOMPARE(pTable->m_iLocalRowCount, bLocal ? 3 : 0);
        QCOMPARE(pTable->m_iProjectRowCount, bProject ? 3 : 0);
        QCOMPARE(pTable->m_iGlobalRowCount, bGlobal ? 3 : 0);

        // Every rule as written: font and solid brushes of the colours.
        if (bLocal) {
            // Reads exactly three numbered rules from the object's group and must equal what the
            // table holds.
            const QList<SyntaxHighlighterRuleEntry> lRead =
                SyntaxHighlighterRules::readGroup(strProject, RuleFixture::s_strGroup, 3);
            QCOMPARE(lRead, pTable->entries());
            QCOMPARE(lRead.at(1).m_font.pointSize(), 10);
            // Colours are stored as QBrush values, not as colour names.
            QCOMPARE(Settings(strProject).value(RuleFixture::s_strGroup + QStringLiteral("/FGColor1")).metaType().id(),
                     int(QMetaType::QBrush));
        }
        // After a fresh read only the local scope brings rows back into the table.
        pTable->readSettings();
        QCOMPARE(texts(pTable->entries()), bLocal ? QStringList({QStringLiteral("rule1"), QStringLiteral("rule2"),
                                                                 QStringLiteral("rule3")})
                                                  : QStringList());
    }

    // Two stored rules and an unrelated ShowGraph key: writing an empty table removes every
    // numbered rule key and every Position key, but keeps ShowGraph.
    void emptyTableInSynchClearsTheLocalRules()
    {
        m_fixture.writeObject({{QStringLiteral("SyncFileLocal"), true},
                               {QStringLiteral("Expression1"), QStringLiteral("a")},
                               {QStringLiteral("Expression2"), QStringLiteral("b")},
                               {QStringLiteral("Font1"), QFont()},
                               {QStringLiteral("FGColor1"), QStringLiteral("red")},
                               {QStringLiteral("BGColor2"), QStringLiteral("blue")},
                               {QStringLiteral("View1"), QStringLiteral("Local")},
                               {QStringLiteral("Position1"), 1},
                               {QStringLiteral("Position2"), 2},
                               {QStringLiteral("ShowGraph"), true}});
        auto pTable = table();
        QCOMPARE(pTable->entries().size(), 2);
        // Emptying the inner QTableWidget directly removes the rows without going through the
        // table's own methods.
        pTable->findChild<QTableWidget*>(QStringLiteral("tableWidgetSyntaxHighlighter"))->setRowCount(0);
        pTable->writeSettings(QString(), QString());
        const QVariantMap keys = RuleFixture::groupKeys(m_fixture.projectFile(), RuleFixture::s_strGroup);
        for (const char* pszPrefix : {"Expression", "Font", "FGColor", "BGColor", "View", "Position"})
            QCOMPARE(RuleFixture::countPrefix(m_fixture.projectFile(), RuleFixture::s_strGroup,
                                              QLatin1String(pszPrefix)),
                     0);
        QVERIFY(keys.value(QStringLiteral("ShowGraph")).toBool());
        QCOMPARE(pTable->m_iLocalRowCount, 0);
        QVERIFY(highlighterRules().isEmpty());
    }

    // Writer, reader and highlighter decide alike whether the local file is the project file.
    void localTargetIsTheSameForWriterReaderAndHighlighter_data()
    {
        // <project> and <dir> are replaced in the test; strGroup is the group the rules must land
        // in.
        QTest::addColumn<QString>("strLocalFile");
        QTest::addColumn<QString>("strFile"); // relative to the temporary directory
        QTest::addColumn<QString>("strGroup");
        const QString strProject = QStringLiteral("project/bench.vop");
        QTest::newRow("empty") << QString() << strProject << RuleFixture::s_strGroup;
        QTest::newRow("project file by its path") << QStringLiteral("<project>") << strProject
                                                  << RuleFixture::s_strGroup;
        // A relative name resolves against the program directory, so "../project/bench.vop"
        // reaches the project file itself.
        QTest::newRow("project file relative to the program") << QStringLiteral("../project/bench.vop") << strProject
                                                              << RuleFixture::s_strGroup;
        QTest::newRow("another .voh") << QStringLiteral("rules.voh") << QStringLiteral("program/rules.voh")
                                      << g_strLocalGroup;
        // Any project file name means this project (the rule-file widget points it here at every OK).
        QTest::newRow("a name the project path ends with") << QStringLiteral("bench.vop") << strProject
                                                           << RuleFixture::s_strGroup;
        QTest::newRow("the project it was moved from") << QStringLiteral("<dir>/moved/bench.vop") << strProject
                                                       << RuleFixture::s_strGroup;
        QTest::newRow("absolute .voh") << QStringLiteral("<dir>/elsewhere/x.voh")
                                       << QStringLiteral("elsewhere/x.voh") << g_strLocalGroup;
    }

    // With only local synched, the stored local file name decides whether the rules go to the
    // object's group or to the local group of another file.
    void localTargetIsTheSameForWriterReaderAndHighlighter()
    {
        QFETCH(QString, strLocalFile);
        QFETCH(QString, strFile);
        QFETCH(QString, strGroup);
        strLocalFile.replace(QStringLiteral("<project>"), m_fixture.projectFile());
        strLocalFile.replace(QStringLiteral("<dir>"), m_fixture.m_pDir->path());
        QVariantMap keys = syncFlags(true, false, false);
        keys.insert(QStringLiteral("Local-Highlighter-File"), strLocalFile);
        m_fixture.writeObject(keys);
        {
            auto pTable = table();
            addRows(pTable.get(), 2);
            pTable->writeSettings(QString(), QString());
        }
        const QString strTarget = m_fixture.path(strFile);
        QCOMPARE(RuleFixture::family(strTarget, strGroup, QStringLiteral("Expression")),
                 QVariantList({QStringLiteral("rule1"), QStringLiteral("rule2")}));
        // Written at one place only.
        const int iElsewhere = strGroup == g_strLocalGroup
                                   ? RuleFixture::countPrefix(m_fixture.projectFile(), RuleFixture::s_strGroup,
                                                              QStringLiteral("Expression"))
                                   : int(QFile::exists(m_fixture.path(QStringLiteral("program/bench.vop")))
                                         || QFile::exists(m_fixture.path(QStringLiteral("moved/bench.vop"))));
        QCOMPARE(iElsewhere, 0);
        QCOMPARE(texts(table()->entries()), QStringList({QStringLiteral("rule1"), QStringLiteral("rule2")}));
        QCOMPARE(highlighterRules(), QStringList({QStringLiteral("rule1"), QStringLiteral("rule2")}));
    }

    // A project copied elsewhere still names the original's file: the table and the highlighter read and
    // write the copy's own rules and leave the original alone.
    void copiedProjectKeepsToItself()
    {
        // The original holds a "theirs" rule in both the object group and the project group; its
        // bytes are kept to show it stays untouched.
        const QString strOriginal = m_fixture.path(QStringLiteral("original/bench.vop"));
        RuleFixture::writeKeys(strOriginal, RuleFixture::s_strGroup,
                               {{QStringLiteral("Expression1"), QStringLiteral("theirs")}});
        RuleFixture::writeKeys(strOriginal, g_strProjectGroup, {{QStringLiteral("Expression1"), QStringLiteral("theirs")}});
        const QByteArray baOriginal = readAll(strOriginal);
        // Both the local and project file keys name the original, while the copy's own object
        // group holds "mine".
        QVariantMap keys = syncFlags(true, true, false);
        keys.insert(QStringLiteral("Local-Highlighter-File"), strOriginal);
        keys.insert(QStringLiteral("Project-Highlighter-File"), strOriginal);
        keys.insert(QStringLiteral("Expression1"), QStringLiteral("mine"));
        m_fixture.writeObject(keys);
        auto pTable = table();
        // Table and highlighter read the copy's "mine", not the original's "theirs".
        QCOMPARE(texts(pTable->entries()), QStringList{QStringLiteral("mine")});
        QCOMPARE(highlighterRules(), QStringList{QStringLiteral("mine")});
        addRows(pTable.get(), 1);
        pTable->writeSettings(QString(), QString());
        QCOMPARE(readAll(strOriginal), baOriginal);
        // After adding rule1 and writing, the copy's project group holds both rows and the
        // original is unchanged.
        QCOMPARE(RuleFixture::family(m_fixture.projectFile(), g_strProjectGroup, QStringLiteral("Expression")),
                 QVariantList({QStringLiteral("mine"), QStringLiteral("rule1")}));
        QCOMPARE(highlighterRules(), QStringList({QStringLiteral("mine"), QStringLiteral("rule1")}));
    }

    // A rule file written by hand: colour names, and "Position" keys that count its rows.
    void handMadeRuleFileIsTakenInOnce()
    {
        // Colour names and a hex value must both read back as colours; the global scope points to
        // this file through a relative name.
        writeAll(m_fixture.path(QStringLiteral("program/hand.voh")),
                 "[SyntaxHighlighter-Global]\n"
                 "Expression1=ERROR\nFGColor1=red\nBGColor1=#ffff00\nPosition1=1\n"
                 "Expression2=WARN\nFGColor2=blue\nBGColor2=white\nPosition2=2\n");
        QVariantMap keys = syncFlags(true, true, true);
        keys.insert(QStringLiteral("Global-Highlighter-File"), QStringLiteral("hand.voh"));
        m_fixture.writeObject(keys);
        auto pTable = table();
        QList<SyntaxHighlighterRuleEntry> lEntries = pTable->entries();
        QCOMPARE(texts(lEntries), QStringList({QStringLiteral("ERROR"), QStringLiteral("WARN")}));
        QCOMPARE(lEntries.at(0).m_colorForeground, QColor(Qt::red));
        QCOMPARE(lEntries.at(0).m_colorBackground, QColor(Qt::yellow));
        QCOMPARE(lEntries.at(1).m_colorForeground, QColor(Qt::blue));
        // Two rounds of write and read keep exactly two rows, so rows are not added again on each
        // round.
        for (int iOk = 0; iOk < 2; ++iOk) {
            pTable->writeSettings(m_fixture.projectFile(), RuleFixture::s_strItemKey);
            pTable->readSettings();
            QCOMPARE(texts(pTable->entries()), QStringList({QStringLiteral("ERROR"), QStringLiteral("WARN")}));
        }
        // After writing, the hand-made file holds no Position keys in its global group.
        QCOMPARE(RuleFixture::countPrefix(m_fixture.path(QStringLiteral("program/hand.voh")), g_strGlobalGroup,
                                          QStringLiteral("Position")),
                 0);
    }

    // With NoneFileProject the two stored project rules are not read; without it, the unset mode
    // leaves the project scope reading them.
    void noneFileProjectSkipsTheProjectRows_data()
    {
        QTest::addColumn<bool>("bNone");
        QTest::addColumn<int>("iRows");
        QTest::newRow("NoneFileProject") << true << 0;
        QTest::newRow("Synch") << false << 2;
    }

    void noneFileProjectSkipsTheProjectRows()
    {
        QFETCH(bool, bNone);
        QFETCH(int, iRows);
        m_fixture.writeObject({{QStringLiteral("NoneFileProject"), bNone}});
        RuleFixture::writeKeys(m_fixture.projectFile(), g_strProjectGroup,
                               {{QStringLiteral("Expression1"), QStringLiteral("p1")},
                                {QStringLiteral("Expression2"), QStringLiteral("p2")},
                                {QStringLiteral("Position1"), 1},
                                {QStringLiteral("Position2"), 2}});
        QCOMPARE(table()->entries().size(), iRows);
    }

    // Rows are counted by the keys that begin with "Expression": a gap leaves an empty entry, which the
    // highlighter skips, and the last one is never read.
    void gapInTheNumbers()
    {
        // Two Expression keys mean two rows, rule 1 and rule 2: rule 2 is empty and Expression3 is
        // never read.
        m_fixture.writeObject({{QStringLiteral("Expression1"), QStringLiteral("one")},
                               {QStringLiteral("Expression3"), QStringLiteral("three")}});
        QCOMPARE(texts(table()->entries()), QStringList({QStringLiteral("one"), QString()}));
        // The empty second entry is left out of the highlighter's rules.
        QCOMPARE(highlighterRules(), QStringList({QStringLiteral("one")}));
    }

    // An invalid expression is reported once, when read, and never searched; the other rules still colour.
    void invalidExpressionIsReportedOnce()
    {
        m_fixture.writeObject({{QStringLiteral("Expression1"), QStringLiteral("([")},
                               {QStringLiteral("FGColor1"), QStringLiteral("red")},
                               {QStringLiteral("Expression2"), QStringLiteral("ok")},
                               {QStringLiteral("FGColor2"), QStringLiteral("blue")}});
        QTextDocument document;
        // The warning must be registered before the highlighter is built, since it is given while
        // the rules are read.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("invalid expression \\(\\[ in .*bench\\.vop")));
        // Three lines: the first holds both the invalid text and "ok", the second "ok", the third
        // neither.
        document.setPlainText(QStringLiteral("t:  s:  ([ ok\nt:  s:  ok again\nt:  s:  nothing"));
        SyntaxHighlighter highlighter(&document, m_fixture.projectFile(), RuleFixture::s_strItemKey);
        // Both rules are kept in the list, though only the valid one is matched.
        QCOMPARE(highlighter.m_lRules.size(), 2);
        highlighter.rehighlight();
        // Highlighting goes on over turns of the event loop when a turn's share is spent (a loaded machine).
        QTRY_COMPARE(highlighter.pendingBlocks(), qsizetype(0));
        // The first block's first format is the blue of rule 2, so the invalid rule 1 coloured
        // nothing there.
        QCOMPARE(document.findBlockByNumber(0).layout()->formats().constFirst().format.foreground().color(),
                 QColor(Qt::blue));
        QVERIFY(!document.findBlockByNumber(1).layout()->formats().isEmpty());
        QVERIFY(document.findBlockByNumber(2).layout()->formats().isEmpty());
    }

    // Without an object group nothing is written, also no "Position" keys at the top of the project file.
    void missingItemNameWritesNothing()
    {
        // Only a Title under the object key is written, so no rule group for the object exists.
        RuleFixture::writeKeys(m_fixture.projectFile(), RuleFixture::s_strItemKey,
                               {{QStringLiteral("Title"), QStringLiteral("Log")}});
        const QByteArray baBefore = readAll(m_fixture.projectFile());
        auto pTable = table();
        addRows(pTable.get(), 2);
        pTable->writeSettings(QString(), QString());
        // Comparing whole bytes also catches Position keys written at the top level of the file.
        QCOMPARE(readAll(m_fixture.projectFile()), baBefore);
    }

    void damagedRuleFileIsNotOpened_data()
    {
        QTest::addColumn<QString>("strScope");
        QTest::addColumn<QByteArray>("baValue");
        QTest::addColumn<QString>("strReason");
        // A list whose count asks Qt for gigabytes before a byte of it is read.
        const QByteArray baList = "@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)";
        for (const char* pszScope : {"Local", "Project", "Global"})
            QTest::addRow("%s, damaged value", pszScope)
                << QString::fromLatin1(pszScope) << baList << QStringLiteral("line 4: FGColor1 holds a value of kind 9");
        // An empty value selects the FIFO case, where a named pipe takes the place of the rule
        // file.
        QTest::newRow("Global, FIFO") << QStringLiteral("Global") << QByteArray() << QStringLiteral("not a regular file");
    }

    // The rule table and the highlighter take nothing from such a file, writing leaves it as it is (named among
    // the files not written), and the warning names the file, the line and the key; the other scopes still work.
    void damagedRuleFileIsNotOpened()
    {
        QFETCH(QString, strScope);
        QFETCH(QByteArray, baValue);
        QFETCH(QString, strReason);
        const QString strFile = m_fixture.path(QStringLiteral("program/damaged.voh"));
        // mkfifo returns 0 on success, so a failed creation fails the row here.
        if (baValue.isEmpty())
            QCOMPARE(::mkfifo(QFile::encodeName(strFile).constData(), 0600), 0);
        else
            writeAll(strFile, "[SyntaxHighlighter-" + strScope.toLatin1() + "]\nExpression1=ERROR\nPosition1=1\nFGColor1="
                                  + baValue + "\n");
        QVariantMap keys = syncFlags(true, true, true);
        // Only the scope under test points at the damaged file; the other scopes keep their
        // defaults.
        keys.insert(strScope + QStringLiteral("-Highlighter-File"), strFile);
        // The object's own rule lets the rows that do not damage the local file check that reading
        // goes on.
        keys.insert(QStringLiteral("Expression1"), QStringLiteral("kept"));
        m_fixture.writeObject(keys);
        // The FIFO is not read for a snapshot; only regular files are compared byte for byte.
        const QByteArray baBefore = baValue.isEmpty() ? QByteArray() : readAll(strFile);

        // Collects the log lines of reading and writing so the warning can be searched below.
        LogCapture log;
        auto pTable = table();
        const QStringList lTexts = texts(pTable->entries());
        const QStringList lHighlighted = highlighterRules();
        // writeSettings returns the files it did not write, and the damaged file must be among
        // them.
        const QStringList lUnwritten = pTable->writeSettings(QString(), QString());
        const QStringList lLines = log.lines();

        QVERIFY(!lTexts.contains(QStringLiteral("ERROR")));
        QVERIFY(!lHighlighted.contains(QStringLiteral("ERROR")));
        // When the local file is the damaged one, the object's own rule is not the local source,
        // so only the absence of ERROR is checked.
        if (strScope != QLatin1String("Local")) {
            QCOMPARE(lTexts, QStringList({QStringLiteral("kept")}));
            QCOMPARE(lHighlighted, QStringList({QStringLiteral("kept")}));
        }
        QVERIFY(lUnwritten.contains(strFile));
        if (!baValue.isEmpty())
            QCOMPARE(readAll(strFile), baBefore);
        // The warning joins the file path and the reason after a comma, matched as a substring of
        // a log line.
        const QString strWarning = QStringLiteral("rule file not opened: ") + strFile + QStringLiteral(", ") + strReason;
        QVERIFY2(std::any_of(lLines.cbegin(), lLines.cend(),
                             [&strWarning](const QString& strLine) { return strLine.contains(strWarning); }),
                 qPrintable(lLines.join(QLatin1Char('\n'))));
    }

    // A rule file that cannot be written is named in a warning; the other scopes are still written.
    void unwritableRuleFileIsReported()
    {
        // A regular file named blocker keeps blocker/rules.voh from being created.
        writeAll(m_fixture.path(QStringLiteral("program/blocker")), "a file, not a directory");
        QVariantMap keys = syncFlags(true, false, true);
        keys.insert(QStringLiteral("Global-Highlighter-File"), QStringLiteral("blocker/rules.voh"));
        m_fixture.writeObject(keys);
        auto pTable = table();
        addRows(pTable.get(), 1);
        // The warning must be registered before the write that gives it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("cannot write .*blocker/rules\\.voh")));
        pTable->writeSettings(QString(), QString());
        // The local scope is still written although the global write failed.
        QCOMPARE(RuleFixture::family(m_fixture.projectFile(), RuleFixture::s_strGroup, QStringLiteral("Expression")),
                 QVariantList({QStringLiteral("rule1")}));
    }
};

// Creates the application and runs each private slot as a test; the moc include is needed for the
// Q_OBJECT class in this .cpp file.
QTEST_MAIN(TestSyntaxHighlighterRules)
#include "tst_syntaxhighlighterrules.moc"
