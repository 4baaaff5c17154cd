// The rule-file widget: which file and mode each scope has, what a write stores, and choosers that change only
// what the widget shows.

#include "formwidgets.h"
#include "modaldialogs.h"
#include "rulefixture.h"
#include "testfiles.h"

#include "viewers/syntaxhighlighterruleimexportbase.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

// Tests the rule-file widget built over the fixture's project file and object key: which file and
// mode each scope shows, what writeSettings stores, and which slots change only the widget. Each
// test writes the object's keys through the fixture, builds a fresh widget, and checks its radio
// buttons and line edits by object name. It then calls writeSettings with empty arguments and
// reads the object's keys back through stored(). g_lScopes supplies the three scope names, which
// suffix both widget object names and settings keys, so one loop checks all scopes alike.
const QStringList g_lScopes = {QStringLiteral("Local"), QStringLiteral("Project"), QStringLiteral("Global")};

} // namespace

class TestSyntaxHighlighterRuleImExport : public QObject
{
    Q_OBJECT

private:
    // Shared by init, cleanup and every test; it holds the temporary project file that widget()
    // and stored() both use.
    RuleFixture m_fixture;

    // Each call builds a new widget that reads the current project file in its constructor, so
    // keys must be written before it is called; the unique_ptr ends it when the test function
    // returns, before cleanup runs.
    std::unique_ptr<SyntaxHighlighterRuleImExportBase> widget() const
    {
        return std::make_unique<SyntaxHighlighterRuleImExportBase>(m_fixture.projectFile(),
                                                                    RuleFixture::s_strItemKey);
    }

    // Reads one key of the object's group, joined as "group/key", as text, so flags written as
    // booleans compare against "true" and "false".
    QString stored(const QString& strKey) const
    {
        return Settings(m_fixture.projectFile()).value(RuleFixture::s_strGroup + QLatin1Char('/') + strKey).toString();
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so no widget sees keys from an earlier
    // test.
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    // With no modes or files stored, every scope starts in Synch; the local None choice is hidden
    // and the files fall back to the project file and global.voh.
    void neverConfiguredShowsSynchAndTheDefaultFiles()
    {
        m_fixture.writeObject();
        auto pWidget = widget();
        for (const QString& strScope : g_lScopes) {
            QVERIFY(w<QRadioButton>(pWidget.get(), QStringLiteral("radioButtonSynch") + strScope)->isChecked());
            QVERIFY(!w<QRadioButton>(pWidget.get(), QStringLiteral("radioButtonReadOnly") + strScope)->isChecked());
            QVERIFY(!w<QRadioButton>(pWidget.get(), QStringLiteral("radioButtonNone") + strScope)->isChecked());
        }
        // isVisibleTo against the widget itself works although the widget is never shown on
        // screen.
        QVERIFY(!w<QRadioButton>(pWidget.get(), QStringLiteral("radioButtonNoneLocal"))->isVisibleTo(pWidget.get()));
        QCOMPARE(w<QLineEdit>(pWidget.get(), QStringLiteral("lineEditCurrentVohLocal"))->text(), m_fixture.projectFile());
        QCOMPARE(w<QLineEdit>(pWidget.get(), QStringLiteral("lineEditCurrentVohProject"))->text(),
                 m_fixture.projectFile());
        QCOMPARE(w<QLineEdit>(pWidget.get(), QStringLiteral("lineEditCurrentVohGlobal"))->text(),
                 QStringLiteral("global.voh"));

        // The first write stores the defaults the widget only showed until now, three flags per
        // scope plus the three file names.
        pWidget->writeSettings(QString(), QString());
        for (const QString& strScope : g_lScopes) {
            QCOMPARE(stored(QStringLiteral("SyncFile") + strScope), QStringLiteral("true"));
            QCOMPARE(stored(QStringLiteral("ReadFile") + strScope), QStringLiteral("false"));
            QCOMPARE(stored(QStringLiteral("NoneFile") + strScope), QStringLiteral("false"));
        }
        QCOMPARE(stored(QStringLiteral("Local-Highlighter-File")), m_fixture.projectFile());
        QCOMPARE(stored(QStringLiteral("Project-Highlighter-File")), m_fixture.projectFile());
        QCOMPARE(stored(QStringLiteral("Global-Highlighter-File")), QStringLiteral("global.voh"));
    }

    // Each row stores one "<Mode>File<Scope>" flag and names the radio button that must show it.
    void storedModesAreShownAndKept_data()
    {
        QTest::addColumn<QString>("strKey");
        QTest::addColumn<QString>("strButton");
        QTest::newRow("NoneFileLocal") << QStringLiteral("NoneFileLocal") << QStringLiteral("radioButtonNoneLocal");
        QTest::newRow("ReadFileProject") << QStringLiteral("ReadFileProject")
                                         << QStringLiteral("radioButtonReadOnlyProject");
        QTest::newRow("NoneFileGlobal") << QStringLiteral("NoneFileGlobal") << QStringLiteral("radioButtonNoneGlobal");
    }

    void storedModesAreShownAndKept()
    {
        QFETCH(QString, strKey);
        QFETCH(QString, strButton);
        m_fixture.writeObject({{strKey, true}});
        auto pWidget = widget();
        QVERIFY(w<QRadioButton>(pWidget.get(), strButton)->isChecked());
        pWidget->writeSettings(QString(), QString());
        QCOMPARE(stored(strKey), QStringLiteral("true"));
        // Takes the scope after "File": for "ReadFileProject" the index of "File" is 4, so mid(8)
        // gives "Project".
        const QString strScope = strKey.mid(strKey.indexOf(QLatin1String("File")) + 4);
        // Choosing another mode turns Synch off for that scope when written.
        QCOMPARE(stored(QStringLiteral("SyncFile") + strScope), QStringLiteral("false"));
    }

    // A .vop name in the local or project scope is replaced by this project file; a .voh name, or
    // a .vop in the global scope, is kept.
    void anotherProjectFileBecomesThisOne_data()
    {
        QTest::addColumn<QString>("strKey");
        QTest::addColumn<QString>("strEdit");
        QTest::addColumn<QString>("strName");
        QTest::addColumn<bool>("bReplaced");
        QTest::newRow("local .vop") << QStringLiteral("Local-Highlighter-File")
                                    << QStringLiteral("lineEditCurrentVohLocal") << QStringLiteral("/elsewhere/other.vop")
                                    << true;
        QTest::newRow("project .vop") << QStringLiteral("Project-Highlighter-File")
                                      << QStringLiteral("lineEditCurrentVohProject") << QStringLiteral("other.vop")
                                      << true;
        QTest::newRow("local .voh") << QStringLiteral("Local-Highlighter-File")
                                    << QStringLiteral("lineEditCurrentVohLocal") << QStringLiteral("/elsewhere/rules.voh")
                                    << false;
        QTest::newRow("global .vop") << QStringLiteral("Global-Highlighter-File")
                                     << QStringLiteral("lineEditCurrentVohGlobal") << QStringLiteral("other.vop")
                                     << false;
    }

    void anotherProjectFileBecomesThisOne()
    {
        QFETCH(QString, strKey);
        QFETCH(QString, strEdit);
        QFETCH(QString, strName);
        QFETCH(bool, bReplaced);
        m_fixture.writeObject({{strKey, strName}});
        auto pWidget = widget();
        // Before any write the widget shows the stored name unchanged.
        QCOMPARE(w<QLineEdit>(pWidget.get(), strEdit)->text(), strName);
        pWidget->writeSettings(QString(), QString());
        // Row "project .vop": other.vop is stored, and after the write both the edit and the key
        // hold the project file path.
        const QString strExpected = bReplaced ? m_fixture.projectFile() : strName;
        QCOMPARE(w<QLineEdit>(pWidget.get(), strEdit)->text(), strExpected);
        QCOMPARE(stored(strKey), strExpected);
    }

    // A name typed into the global edit is what gets stored, while m_strGlobalFile keeps the name
    // read when the widget was built.
    void typedNameIsStoredWhileTheMemberStays()
    {
        m_fixture.writeObject();
        auto pWidget = widget();
        w<QLineEdit>(pWidget.get(), QStringLiteral("lineEditCurrentVohGlobal"))->setText(QStringLiteral("typed.voh"));
        pWidget->writeSettings(QString(), QString());
        QCOMPARE(stored(QStringLiteral("Global-Highlighter-File")), QStringLiteral("typed.voh"));
        QCOMPARE(pWidget->m_strGlobalFile, QStringLiteral("global.voh"));
    }

    // New, Save as and Open change what the widget shows; the file is written only by the dialog's OK. A
    // cancelled chooser changes nothing at all.
    void choosersChangeTheWidgetOnly_data()
    {
        // Three slots times three scopes, each chosen and cancelled, make 18 rows.
        QTest::addColumn<QString>("strSlot");
        QTest::addColumn<QString>("strScope");
        QTest::addColumn<bool>("bChoose");
        for (const char* pszSlot : {"slotNewVOH", "slotSaveAsVOH", "slotOpenVOH"}) {
            for (const QString& strScope : g_lScopes) {
                QTest::addRow("%s %s chosen", pszSlot, qPrintable(strScope)) << QString::fromLatin1(pszSlot) << strScope << true;
                QTest::addRow("%s %s cancelled", pszSlot, qPrintable(strScope)) << QString::fromLatin1(pszSlot) << strScope << false;
            }
        }
    }

    void choosersChangeTheWidgetOnly()
    {
        QFETCH(QString, strSlot);
        QFETCH(QString, strScope);
        QFETCH(bool, bChoose);
        // A stored global name other than the default makes the global edit's text before and
        // after the chooser differ.
        m_fixture.writeObject({{QStringLiteral("Global-Highlighter-File"), QStringLiteral("old.voh")}});
        // Open picks an existing file; New and Save as a new one (an existing one would be asked about).
        const QString strChosen = m_fixture.path(QStringLiteral("program/chosen.voh"));
        // Only Open needs the file to exist beforehand; a group header is enough content.
        if (strSlot == QLatin1String("slotOpenVOH"))
            writeAll(strChosen, "[SyntaxHighlighter-Local]\n");
        auto pWidget = widget();
        // The edit is found by appending the scope to its base name.
        auto* pEdit = w<QLineEdit>(pWidget.get(), QStringLiteral("lineEditCurrentVoh") + strScope);
        const QString strBefore = pEdit->text();
        // The project file's bytes are kept so any write by a chooser would show.
        const QByteArray baBefore = readAll(m_fixture.projectFile());

        // Sets the path the next file dialog returns; a cancelled row answers with a null QString.
        answerFileDialog(bChoose ? strChosen : QString());
        // invokeMethod returns false when no slot of that name takes a QString, so a renamed slot
        // fails here.
        QVERIFY(QMetaObject::invokeMethod(pWidget.get(), strSlot.toLatin1().constData(), Q_ARG(QString, strScope)));
        QCOMPARE(pEdit->text(), bChoose ? strChosen : strBefore);
        QCOMPARE(readAll(m_fixture.projectFile()), baBefore);

        // What the file holds comes back with the next read (the dialog's Cancel).
        pWidget->readSettings();
        QCOMPARE(pEdit->text(), strBefore);
    }

    // Default for the global scope also resets the local file; nothing reaches the project file
    // until writeSettings.
    void defaultResetsTheFilesUntilTheNextWrite()
    {
        m_fixture.writeObject({{QStringLiteral("Local-Highlighter-File"), QStringLiteral("a.voh")},
                               {QStringLiteral("Global-Highlighter-File"), QStringLiteral("b.voh")}});
        auto pWidget = widget();
        const QByteArray baBefore = readAll(m_fixture.projectFile());
        pWidget->slotDefaultVOH(QStringLiteral("Global"));
        QCOMPARE(w<QLineEdit>(pWidget.get(), QStringLiteral("lineEditCurrentVohLocal"))->text(), m_fixture.projectFile());
        QCOMPARE(w<QLineEdit>(pWidget.get(), QStringLiteral("lineEditCurrentVohGlobal"))->text(),
                 QStringLiteral("global.voh"));
        QCOMPARE(readAll(m_fixture.projectFile()), baBefore);
        pWidget->writeSettings(QString(), QString());
        QCOMPARE(stored(QStringLiteral("Local-Highlighter-File")), m_fixture.projectFile());
        QCOMPARE(stored(QStringLiteral("Global-Highlighter-File")), QStringLiteral("global.voh"));
    }
};

// Creates the application and runs each private slot as a test; the moc include is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestSyntaxHighlighterRuleImExport)
#include "tst_syntaxhighlighterruleimexport.moc"
