// The log viewer's dialog on a real project: its keys, the log-file chooser, the rule table inside it, and
// that nothing unconfirmed reaches the project file or the rule files, whichever way the dialog is closed.

#include "formwidgets.h"
#include "modaldialogs.h"
#include "scenefixture.h"
#include "testfiles.h"

#include "scene/plaintextedit.h"
#include "viewers/childwindowlogviewer.h"
#include "viewers/configitemlogviewer.h"
#include "viewers/configurelogviewer.h"
#include "viewers/syntaxhighlighter.h"
#include "viewers/syntaxhighlighterruleimexportbase.h"
#include "viewers/syntaxhighlighterruletablebase.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFontDialog>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>

#include <qcustomplot.h>

namespace {

// The scene item's own key in the project file. Its title, position and item name live under this
// group, while the viewer's settings live under g_strGroup.
const QString g_strItemKey = QStringLiteral("ConfigItem1");
// The object group that the item's ItemName points to. The dialog writes every viewer key here,
// and the tests read them back from here.
const QString g_strGroup = QStringLiteral("LogViewer1");

// Every key of the file as "group/key" with its value as text.
QMap<QString, QString> allKeys(const QString& strFile)
{
    Settings settings(strFile);
    QMap<QString, QString> keys;
    // Each value gets its variant's type name appended. A key that keeps its text but changes type
    // therefore still compares as changed.
    const QStringList lKeys = settings.allKeys();
    for (const QString& strKey : lKeys)
        keys.insert(strKey, settings.value(strKey).toString() + settings.value(strKey).typeName());
    return keys;
}

// Lists the expression of every rule in the table's order. A single compare then checks both
// content and order, e.g. ["alpha", "beta"] right after configuredDialog.
QStringList rowTexts(const SyntaxHighlighterRuleTableBase* pTable)
{
    QStringList lTexts;
    for (const SyntaxHighlighterRuleEntry& entry : pTable->entries())
        lTexts.append(entry.m_strExpression);
    return lTexts;
}

// Closes the dialog in one of three ways. "Cancel" clicks the cancel button and "Escape" sends the
// key. Any other text, such as "close button", calls close() the way the title bar's button would.
// cancelDiscards expects result 0 from each.
void closeDialog(QDialog* pDialog, const QString& strWay)
{
    if (strWay == QLatin1String("Cancel"))
        w<QPushButton>(pDialog, QStringLiteral("pushButtonCancel"))->click();
    else if (strWay == QLatin1String("Escape"))
        QTest::keyClick(pDialog, Qt::Key_Escape);
    else
        pDialog->close();
}

} // namespace

// Stands in for the desktop's handler of "file" URLs.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL handed to this handler, in arrival order; helpOpensThePageAsAFileUrl expects
    // exactly one.
    QList<QUrl> m_lUrls;

public Q_SLOTS:
    // setUrlHandler names this slot "open", and QDesktopServices invokes it by that name with the
    // URL to open.
    void open(const QUrl& url) { m_lUrls.append(url); }
};

// Each test writes a log viewer item into the fixture's project, opens the project, and opens the
// dialog through the item. It then edits and closes the dialog and reads the project and rule
// files back to see what was stored.
class TestConfigureLogViewer : public QObject
{
    Q_OBJECT

private:
    // Holds the directory, project file and opened project used by every test. init() and
    // cleanup() bracket each test with it.
    SceneFixture m_fixture;

    QString projectFile() const { return m_fixture.projectFile(); }
    // Resolves a name in the fixture's directory, where relative names typed in the dialog also
    // land; nextConnectShowsTheGraphAndWritesTheChosenFile finds "chosen.log" here.
    QString dir(const QString& strName) const { return m_fixture.m_pDir->filePath(strName); }

    // A project with one log viewer; its object group holds the given keys.
    ConfigItemLogViewer* openObject(const QVariantMap& mKeys = QVariantMap())
    {
        // Writes the item under g_strItemKey with the title "Log", which
        // newObjectShowsItsTitleAndTheDefaults expects, and ties it to g_strGroup.
        writeItem(projectFile(), g_strItemKey, QStringLiteral("Log"), QStringLiteral("LogViewerObject"),
                  QStringList(), QPointF(), true, g_strGroup);
        {
            // The extra keys are written in their own scope, so this Settings is gone before
            // openProject reads the file.
            Settings settings(projectFile());
            for (auto it = mKeys.cbegin(); it != mKeys.cend(); ++it)
                settings.setValue(g_strGroup + QLatin1Char('/') + it.key(), it.value());
        }
        m_fixture.openProject();
        // Null when the item is absent or is not a log viewer; every caller checks the result with
        // QVERIFY.
        return dynamic_cast<ConfigItemLogViewer*>(m_fixture.item(g_strItemKey));
    }

    static ConfigureLogViewer* dialogOf(ConfigItem* pItem)
    {
        // The cast yields null until slotConfigure has made the dialog, so tests call
        // slotConfigure before this.
        return dynamic_cast<ConfigureLogViewer*>(pItem->m_pConfigureDialog);
    }

    // What the project reads when it connects; the window then takes the dialog's keys.
    void connectProject()
    {
        // Reading comes before connecting so that the window starts from the keys the last OK
        // wrote. The window does not pick up a dialog's OK until this runs again.
        m_fixture.m_pProject->readSettings();
        m_fixture.m_pProject->connectConfigItems();
    }

    // Two rules stored through the dialog, so that the file holds everything an OK writes.
    ConfigureLogViewer* configuredDialog(ConfigItemLogViewer* pObject)
    {
        // The first slotConfigure makes and shows the dialog. The second one at the end reopens
        // the same dialog after OK has hidden it, so the caller starts from a visible dialog
        // showing the stored state.
        pObject->slotConfigure();
        ConfigureLogViewer* pDialog = dialogOf(pObject);
        if (!pDialog)
            return nullptr;
        SyntaxHighlighterRuleTableBase* pTable = pDialog->m_pSyntaxHighlighterRuleTable;
        // Both rules are local, with distinct font sizes and colours; showsStored checks "alpha"
        // at 9 points in red.
        pTable->addRule(QStringLiteral("Local"), QStringLiteral("alpha"), QFont(QStringLiteral("Courier New"), 9),
                        Qt::red, Qt::yellow);
        pTable->addRule(QStringLiteral("Local"), QStringLiteral("beta"), QFont(QStringLiteral("Courier New"), 10),
                        Qt::blue, Qt::white);
        w<QLineEdit>(pDialog, QStringLiteral("lineEditFileName"))->setText(QStringLiteral("demo.log"));
        // This OK writes the rules, the file name and the rule-file page, so the project file and
        // global.voh exist before the edits under test. cancelDiscards relies on global.voh
        // existing.
        pDialog->slotOk();
        pObject->slotConfigure();
        return pDialog;
    }

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }

    void init()
    {
        m_fixture.init();
        m_fixture.m_lKinds.clear();
    }

    void cleanup()
    {
        // The catcher in helpOpensThePageAsAFileUrl is a local object, so the handler is removed
        // after every test. Otherwise a later "file" URL could reach a destroyed object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        m_fixture.cleanup();
    }

    // A fresh object with no stored keys shows only the absolute date box checked, both file
    // fields empty, three outer tabs and one rule tab. Its result is -1 while neither OK nor a
    // cancel has closed it.
    void newObjectShowsItsTitleAndTheDefaults()
    {
        ConfigItemLogViewer* pObject = openObject();
        QVERIFY(pObject);
        pObject->slotConfigure();
        ConfigureLogViewer* pDialog = dialogOf(pObject);
        QVERIFY(pDialog);
        QVERIFY(pDialog->isVisible());
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Log"));
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Log"));
        QStringList lChecked;
        // Gathers the labels of all checked boxes, so the compare fails for an extra checked box
        // as well as for an unchecked default.
        for (QCheckBox* pBox : pDialog->findChildren<QCheckBox*>()) {
            if (pBox->isChecked())
                lChecked.append(pBox->text());
        }
        QCOMPARE(lChecked, QStringList{QStringLiteral("Show absolute Date and Time")});
        QVERIFY(w<QLineEdit>(pDialog, QStringLiteral("lineEditFileName"))->text().isEmpty());
        QVERIFY(w<QLineEdit>(pDialog, QStringLiteral("lineEditFileSize"))->text().isEmpty());
        QCOMPARE(tabTexts(w<QTabWidget>(pDialog, QStringLiteral("tabWidgetLogViewer"))),
                 QStringList({QStringLiteral("LogViewer"), QStringLiteral("LogFile (*.log)"),
                              QStringLiteral("SyntaxHighlighter")}));
        QCOMPARE(tabTexts(w<QTabWidget>(pDialog, QStringLiteral("tabWidgetSyntaxHighlighting"))),
                 QStringList{QStringLiteral("Rules")});
        QVERIFY(pDialog->m_pSyntaxHighlighterRuleImExport);
        QCOMPARE(pDialog->result(), -1);
    }

    // Each row gives the widget's name, its key under g_strGroup, what a new object shows, and
    // what is set before OK. The MaxFileSize row keeps a leading space and a unit to show the text
    // is stored exactly as typed.
    void keys_data()
    {
        QTest::addColumn<QString>("strWidget");
        QTest::addColumn<QString>("strKey");
        QTest::addColumn<QVariant>("dialogDefault");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("ShowMetadata") << "checkBoxMetadata" << "ShowMetadata" << QVariant(false) << QVariant(true);
        QTest::newRow("AbsoluteDateAndTime") << "checkBoxAbsoluteDateTime" << "AbsoluteDateAndTime" << QVariant(true)
                                             << QVariant(false);
        QTest::newRow("ShowGraph") << "checkBoxShowGraph" << "ShowGraph" << QVariant(false) << QVariant(true);
        QTest::newRow("WriteSynchronousToFile") << "checkBoxLogFileActive" << "WriteSynchronousToFile"
                                                << QVariant(false) << QVariant(true);
        QTest::newRow("IsVorantisFile") << "checkBoxVorantisFile" << "IsVorantisFile" << QVariant(false)
                                        << QVariant(true);
        QTest::newRow("AppendToExistingFile") << "checkBoxAppend" << "AppendToExistingFile" << QVariant(false)
                                              << QVariant(true);
        QTest::newRow("GenerateFileName") << "checkBoxGenerate" << "GenerateFileName" << QVariant(false)
                                          << QVariant(true);
        QTest::newRow("IncludeDateInFileName") << "checkBoxDate" << "IncludeDateInFileName" << QVariant(false)
                                               << QVariant(true);
        QTest::newRow("FileName") << "lineEditFileName" << "FileName" << QVariant(QString())
                                  << QVariant(QStringLiteral("logs/x"));
        QTest::newRow("MaxFileSize as typed") << "lineEditFileSize" << "MaxFileSize" << QVariant(QString())
                                              << QVariant(QStringLiteral(" 12MB"));
    }

    void keys()
    {
        QFETCH(QString, strWidget);
        QFETCH(QString, strKey);
        QFETCH(QVariant, dialogDefault);
        QFETCH(QVariant, stored);
        // MaxWidgetSize has no widget in the dialog, so the OK below must leave its value of 500
        // untouched.
        ConfigItemLogViewer* pObject = openObject({{QStringLiteral("MaxWidgetSize"), 500}});
        QVERIFY(pObject);
        pObject->slotConfigure();
        ConfigureLogViewer* pDialog = dialogOf(pObject);
        QVERIFY(pDialog);
        // Only one of these two lookups finds the row's widget. The default check and the new
        // value then take the same branch.
        auto* pBox = pDialog->findChild<QCheckBox*>(strWidget);
        auto* pEdit = pDialog->findChild<QLineEdit*>(strWidget);
        QVERIFY(pBox || pEdit);
        QCOMPARE(pBox ? QVariant(pBox->isChecked()) : QVariant(pEdit->text()), dialogDefault);
        if (pBox)
            pBox->setChecked(stored.toBool());
        else
            pEdit->setText(stored.toString());
        pDialog->slotOk();
        QCOMPARE(pDialog->result(), 1);
        QVERIFY(!pDialog->isVisible());

        Settings settings(projectFile());
        // Compared as text, so a box stores "true" or "false", and " 12MB" must keep its space.
        QCOMPARE(settings.value(g_strGroup + QLatin1Char('/') + strKey).toString(), stored.toString());
        // The viewer's keys belong in the object group, never in the item's own group.
        QVERIFY(!settings.contains(g_strItemKey + QLatin1Char('/') + strKey));
        QCOMPARE(settings.value(g_strGroup + QStringLiteral("/MaxWidgetSize")).toInt(), 500);
        // The dialog reads back what it wrote.
        QCOMPARE(pBox ? QVariant(pBox->isChecked()) : QVariant(pEdit->text()), stored);
    }

    // The rule-file page is never shown, yet every OK stores its modes and files: for an object never
    // configured Synch for all three scopes, the project file twice and "global.voh".
    void okStoresTheHiddenRuleFilePage()
    {
        ConfigItemLogViewer* pObject = openObject();
        QVERIFY(pObject);
        pObject->slotConfigure();
        // An OK with no edits at all still writes the rule-file page.
        dialogOf(pObject)->slotOk();
        Settings settings(projectFile());
        settings.beginGroup(g_strGroup);
        // For each scope, Sync is on and Read and None are off.
        for (const char* pszScope : {"Local", "Project", "Global"}) {
            QCOMPARE(settings.value(QStringLiteral("SyncFile") + QLatin1String(pszScope)).toString(), QStringLiteral("true"));
            QCOMPARE(settings.value(QStringLiteral("ReadFile") + QLatin1String(pszScope)).toString(), QStringLiteral("false"));
            QCOMPARE(settings.value(QStringLiteral("NoneFile") + QLatin1String(pszScope)).toString(), QStringLiteral("false"));
        }
        QCOMPARE(settings.value(QStringLiteral("Local-Highlighter-File")).toString(), projectFile());
        QCOMPARE(settings.value(QStringLiteral("Project-Highlighter-File")).toString(), projectFile());
        QCOMPARE(settings.value(QStringLiteral("Global-Highlighter-File")).toString(), QStringLiteral("global.voh"));
    }

    void okMakesUpTheLowestFreeItemName()
    {
        // LogViewer1 and LogViewer3 are already taken, so an item without an ItemName must get
        // LogViewer2 at OK, the lowest free number.
        Settings(projectFile()).setValue(QStringLiteral("LogViewer1/Title"), QStringLiteral("other"));
        Settings(projectFile()).setValue(QStringLiteral("LogViewer3/Title"), QStringLiteral("other"));
        Settings(projectFile()).setValue(QStringLiteral("ConfigItem7/Title"), QStringLiteral("Fresh"));
        // Made without a scene or parent, straight from the project file and the item key.
        ConfigureLogViewer dialog(projectFile(), QStringLiteral("ConfigItem7"), nullptr);
        w<QCheckBox>(&dialog, QStringLiteral("checkBoxShowGraph"))->setChecked(true);
        dialog.slotOk();
        Settings settings(projectFile());
        QCOMPARE(settings.value(QStringLiteral("ConfigItem7/ItemName")).toString(), QStringLiteral("LogViewer2"));
        QVERIFY(settings.value(QStringLiteral("LogViewer2/ShowGraph")).toBool());
        // The shown key lands only in the new group, not in LogViewer1, which belongs to another
        // title.
        QVERIFY(!settings.contains(QStringLiteral("LogViewer1/ShowGraph")));
    }

    void withoutProjectFileNothingIsWritten()
    {
        ConfigureLogViewer dialog(QString(), QStringLiteral("ConfigItem7"), nullptr);
        // With no project file name, writeSettings only logs this debug line. QTest fails the test
        // if the expected message never arrives.
        QTest::ignoreMessage(QtDebugMsg, "ConfigureLogViewer::writeSettings: m_strSettingsFile is empty");
        dialog.writeSettings(QString(), QString());
        // No file whose name contains ".voh" may appear in the directory.
        QVERIFY(QDir(m_fixture.m_pDir->path()).entryList(QDir::Files).filter(QStringLiteral(".voh")).isEmpty());
    }

    // A project file that cannot be written (the local and project rules live in it) is named in a warning box,
    // and OK keeps the dialog open with the rules in its table.
    void unwritableProjectFileIsReported()
    {
        // A plain file named "blocker" means nothing can be created below that path.
        writeAll(dir(QStringLiteral("blocker")), "a file, not a directory");
        const QString strProject = dir(QStringLiteral("blocker/bench.vop"));
        ConfigureLogViewer dialog(strProject, QStringLiteral("ConfigItem7"), nullptr);
        dialog.show();
        dialog.m_pSyntaxHighlighterRuleTable->addRule(QStringLiteral("Local"), QStringLiteral("alpha"), QFont(),
                                                      Qt::red, Qt::yellow);
        // Two warnings are expected, one from the dialog itself and one from the rule
        // import/export part.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^ConfigureLogViewer::writeSettings: cannot write .*blocker/bench\\.vop")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^SyntaxHighlighterRuleImExportBase::writeSettings: cannot write")));
        QString strWarning;
        // Set up before the click that opens the modal box; the callback records the box's text
        // and accepts it.
        answerNextModal<QMessageBox>([&strWarning](QMessageBox* pBox) {
            strWarning = pBox->text();
            pBox->accept();
        });
        w<QPushButton>(&dialog, QStringLiteral("pushButtonOk"))->click();
        // The box names the path followed by the reason in parentheses.
        QVERIFY2(strWarning.contains(strProject + QStringLiteral(" (it cannot be written)")), qPrintable(strWarning));
        QVERIFY(dialog.isVisible());
        // The dialog stays open without being accepted, and the rule typed before OK is still in
        // the table.
        QVERIFY(dialog.result() != 1);
        QCOMPARE(rowTexts(dialog.m_pSyntaxHighlighterRuleTable), QStringList({QStringLiteral("alpha")}));
    }

    // A rule file that is a directory, or lies where no file can be made: OK warns with the file's name and the
    // reason and keeps the dialog open with the rules; once the file can be written, the next OK stores them.
    void unwritableRuleFileKeepsTheDialogOpen_data()
    {
        // Each row gives the key of the scope's rule file, its name in the fixture directory, and
        // the reason the warning must give.
        QTest::addColumn<QString>("strKey");
        QTest::addColumn<QString>("strFile");
        QTest::addColumn<QString>("strReason");
        QTest::newRow("local file is a directory") << QStringLiteral("Local-Highlighter-File")
                                                   << QStringLiteral("local.voh") << QStringLiteral("it is a directory");
        QTest::newRow("global file is a directory") << QStringLiteral("Global-Highlighter-File")
                                                    << QStringLiteral("global.voh") << QStringLiteral("it is a directory");
        QTest::newRow("project file under a plain file") << QStringLiteral("Project-Highlighter-File")
                                                         << QStringLiteral("blocker/project.voh")
                                                         << QStringLiteral("it cannot be written");
    }

    void unwritableRuleFileKeepsTheDialogOpen()
    {
        QFETCH(QString, strKey);
        QFETCH(QString, strFile);
        QFETCH(QString, strReason);
        const QString strPath = dir(strFile);
        // Directory rows put a directory where the rule file should be. The other row puts a plain
        // file where the rule file's directory should be.
        if (strReason.contains(QStringLiteral("directory")))
            QVERIFY(QDir().mkpath(strPath));
        else
            writeAll(dir(QStringLiteral("blocker")), "a file, not a directory");
        // The row's key points that scope's rule file at the blocked path before the project
        // opens.
        ConfigItemLogViewer* pObject = openObject({{strKey, strPath}});
        QVERIFY(pObject);
        pObject->slotConfigure();
        ConfigureLogViewer* pDialog = dialogOf(pObject);
        QVERIFY(pDialog);
        pDialog->m_pSyntaxHighlighterRuleTable->addRule(QStringLiteral("Local"), QStringLiteral("alpha"), QFont(),
                                                        Qt::red, Qt::yellow);
        // Expected from the rule writer; QTest fails if it is not emitted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SyntaxHighlighterRules::writeGroup: cannot write")));
        QString strWarning;
        answerNextModal<QMessageBox>([&strWarning](QMessageBox* pBox) {
            strWarning = pBox->text();
            pBox->accept();
        });
        w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
        // E.g. ".../local.voh (it is a directory)".
        QVERIFY2(strWarning.contains(QStringLiteral("%1 (%2)").arg(strPath, strReason)), qPrintable(strWarning));
        QVERIFY(pDialog->isVisible());
        QVERIFY(pDialog->result() != 1);
        QCOMPARE(rowTexts(pDialog->m_pSyntaxHighlighterRuleTable), QStringList({QStringLiteral("alpha")}));

        // The user clears the way and presses OK again: the dialog closes and the file holds the rule.
        if (strReason.contains(QStringLiteral("directory")))
            QVERIFY(QDir(strPath).removeRecursively());
        else
            QVERIFY(QFile::remove(dir(QStringLiteral("blocker"))) && QDir().mkpath(dir(QStringLiteral("blocker"))));
        // With the way cleared, this second OK on the same dialog writes the file and closes it.
        w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
        QVERIFY(!pDialog->isVisible());
        QCOMPARE(pDialog->result(), 1);
        // The path must now be a regular file, not the directory that stood there before.
        QVERIFY(QFileInfo(strPath).isFile());
        QVERIFY(readAll(strPath).contains("alpha"));
    }

    // The window takes the dialog's values at the next connect.
    void nextConnectShowsTheGraphAndWritesTheChosenFile()
    {
        ConfigItemLogViewer* pObject = openObject();
        QVERIFY(pObject);
        // The window pointer is taken before connecting and stays valid across the disconnect and
        // reconnect below.
        ChildWindowLogViewer* pWindow = pObject->window();
        connectProject();
        // A new object starts with the graph hidden.
        QVERIFY(pWindow->m_pCustomPlot->isHidden());
        pObject->slotConfigure();
        ConfigureLogViewer* pDialog = dialogOf(pObject);
        w<QCheckBox>(pDialog, QStringLiteral("checkBoxShowGraph"))->setChecked(true);
        w<QCheckBox>(pDialog, QStringLiteral("checkBoxLogFileActive"))->setChecked(true);
        w<QLineEdit>(pDialog, QStringLiteral("lineEditFileName"))->setText(QStringLiteral("chosen.log"));
        pDialog->slotOk();
        // OK changes the keys only; the open window keeps its graph hidden until the next connect.
        QVERIFY(pWindow->m_pCustomPlot->isHidden());

        // Disconnecting first, so the next connect reads the file again.
        m_fixture.m_pProject->disconnectConfigItems();
        connectProject();
        QVERIFY(!pWindow->m_pCustomPlot->isHidden());
        // Because WriteSynchronousToFile was set, the processed line is written to chosen.log,
        // which resolves in the project's directory.
        pWindow->processMessage(Message(QStringLiteral("Source"), QString(), QDateTime::currentDateTime(),
                                        QStringLiteral("written"), QString()));
        QVERIFY(readAll(dir(QStringLiteral("chosen.log"))).contains("written"));
    }

    // strFile is what the file chooser returns and strField is what the name field must then show.
    // A cancelled chooser leaves "kept.log" in place.
    void logFileChooser_data()
    {
        QTest::addColumn<QString>("strFile"); // relative to the project directory; empty: cancelled
        QTest::addColumn<QString>("strField");
        QTest::newRow("below") << QStringLiteral("logs/a.vof") << QStringLiteral("logs/a.vof");
        QTest::newRow("beside") << QStringLiteral("a.vof") << QStringLiteral("a.vof");
        QTest::newRow("above") << QStringLiteral("../x/a.vof") << QStringLiteral("../x/a.vof");
        QTest::newRow("cancelled") << QString() << QStringLiteral("kept.log");
    }

    void logFileChooser()
    {
        QFETCH(QString, strFile);
        QFETCH(QString, strField);
        // The project lies one level down, so that a file above it is still inside the temporary directory.
        const QString strProject = dir(QStringLiteral("p/bench.vop"));
        QVERIFY(QDir().mkpath(dir(QStringLiteral("p/logs"))));
        QVERIFY(QDir().mkpath(dir(QStringLiteral("x"))));
        // Ties item ConfigItem1 to the object group LogViewer1 in this second project.
        Settings(strProject).setValue(QStringLiteral("ConfigItem1/ItemName"), g_strGroup);
        ConfigureLogViewer dialog(strProject, g_strItemKey, nullptr);
        auto* pField = w<QLineEdit>(&dialog, QStringLiteral("lineEditFileName"));
        pField->setText(QStringLiteral("kept.log"));
        // The chosen file's absolute path, e.g. ".../p/../x/a.vof". It stays empty for the
        // cancelled row.
        const QString strAbsolute = strFile.isEmpty() ? QString() : QDir(dir(QStringLiteral("p"))).absoluteFilePath(strFile);
        if (!strAbsolute.isEmpty())
            writeAll(QDir::cleanPath(strAbsolute), "x");
        // An empty answer stands for a chooser that was cancelled.
        answerFileDialog(QDir::cleanPath(strAbsolute).isEmpty() || strFile.isEmpty() ? QString()
                                                                                      : QDir::cleanPath(strAbsolute));
        w<QPushButton>(&dialog, QStringLiteral("pushButtonFileDialog"))->click();
        // The field shows the path relative to the project directory, including ".." for a file
        // above it.
        QCOMPARE(pField->text(), strField);
    }

    // Ten edits times three closing ways make thirty rows, named e.g. "font, Escape".
    void cancelDiscards_data()
    {
        QTest::addColumn<QString>("strEdit");
        QTest::addColumn<QString>("strWay");
        for (const char* pszEdit : {"name", "check box", "file name", "rule text", "rule added", "rule moved",
                                    "rule removed", "font", "colour", "rule file chosen with New"}) {
            for (const char* pszWay : {"Cancel", "Escape", "close button"})
                QTest::addRow("%s, %s", pszEdit, pszWay) << QString::fromLatin1(pszEdit) << QString::fromLatin1(pszWay);
        }
    }

    void cancelDiscards()
    {
        QFETCH(QString, strEdit);
        QFETCH(QString, strWay);
        ConfigItemLogViewer* pObject = openObject();
        QVERIFY(pObject);
        ConfigureLogViewer* pDialog = configuredDialog(pObject);
        QVERIFY(pDialog);
        const QString strGlobal = dir(QStringLiteral("global.voh"));
        QVERIFY(QFile::exists(strGlobal));
        // Raw bytes of both files and every key are snapshotted after configuredDialog's OK. Any
        // later change can then be traced to the edit under test.
        const QByteArray baProject = readAll(projectFile());
        const QByteArray baGlobal = readAll(strGlobal);
        const QMap<QString, QString> keysBefore = allKeys(projectFile());

        auto edit = [&]() { applyEdit(pDialog, strEdit); };
        edit();
        closeDialog(pDialog, strWay);
        QVERIFY(!pDialog->isVisible());
        // All three closing ways count as rejected.
        QCOMPARE(pDialog->result(), 0);
        QCOMPARE(readAll(projectFile()), baProject);
        QCOMPARE(readAll(strGlobal), baGlobal);
        // Checked right after closing and again after reopening: both times the widgets show the
        // stored values, not the discarded edit.
        showsStored(pDialog);
        pObject->slotConfigure();
        showsStored(pDialog);

        // Edits while the object is dragged and renamed: the file takes the position and the title only.
        edit();
        // With the edit still pending in the open dialog, the object is moved and renamed and both
        // are written. Only position and title may then differ.
        pObject->setPos(70, 80);
        pObject->writeSettings();
        pObject->setTitle(QStringLiteral("Renamed"));
        m_fixture.m_pProject->writeSettings();
        closeDialog(pDialog, strWay);
        QMap<QString, QString> keysAfter = allKeys(projectFile());
        QCOMPARE(Settings(projectFile()).value(g_strItemKey + QStringLiteral("/Title")).toString(),
                 QStringLiteral("Renamed"));
        QCOMPARE(Settings(projectFile()).value(g_strItemKey + QStringLiteral("/Position")).toPointF(), QPointF(70, 80));
        // These three keys may change legitimately, so they are dropped from both maps before
        // comparing.
        for (const QString& strKey : {g_strItemKey + QStringLiteral("/Title"), g_strItemKey + QStringLiteral("/Position"),
                                      g_strGroup + QStringLiteral("/Title")}) {
            keysAfter.remove(strKey);
        }
        QMap<QString, QString> keysExpected = keysBefore;
        for (const QString& strKey : {g_strItemKey + QStringLiteral("/Title"), g_strItemKey + QStringLiteral("/Position"),
                                      g_strGroup + QStringLiteral("/Title")}) {
            keysExpected.remove(strKey);
        }
        // The project's own keys may be written too; the viewer's are what matter.
        for (auto it = keysExpected.cbegin(); it != keysExpected.cend(); ++it)
            QCOMPARE(keysAfter.value(it.key()), it.value());
        QCOMPARE(readAll(strGlobal), baGlobal);
    }

    void doubleClickAndConfigureActionOpenOneDialog()
    {
        ConfigItemLogViewer* pObject = openObject();
        QVERIFY(pObject);
        // The toolbar's first action must be the configure action.
        QAction* pConfigure = pObject->m_pToolBar->actions().constFirst();
        QCOMPARE(pConfigure->text(), QStringLiteral("Configure LogViewer"));
        pConfigure->trigger();
        ConfigureLogViewer* pDialog = dialogOf(pObject);
        QVERIFY(pDialog);
        QVERIFY(pDialog->isVisible());
        pDialog->hide();
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
        event.setButton(Qt::LeftButton);
        // Starts unaccepted, so isAccepted afterwards proves the item took the double click.
        event.setAccepted(false);
        pObject->scene()->sendEvent(pObject, &event);
        QVERIFY(event.isAccepted());
        // The double click shows the same hidden dialog again instead of making a second one.
        QCOMPARE(dialogOf(pObject), pDialog);
        QVERIFY(pDialog->isVisible());
        // No configure dialog may be created as a child of the project's config viewer.
        QCOMPARE(m_fixture.m_pProject->m_pConfigViewer->findChildren<ConfigureLogViewer*>().size(), 0);
    }

    // A rename on the scene reaches the open dialog's name field; the typed title wins at its OK.
    void typedTitleReplacesTheObjectsTitle()
    {
        ConfigItemLogViewer* pObject = openObject();
        QVERIFY(pObject);
        pObject->slotConfigure();
        ConfigureLogViewer* pDialog = dialogOf(pObject);
        // The scene rename reaches the open dialog's name field at once.
        pObject->setTitle(QStringLiteral("Scene name"));
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Scene name"));
        w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Typed"));
        // The typed title wins: OK sets it on the item, the window, the dialog's title and the
        // item's Title key.
        pDialog->slotOk();
        QCOMPARE(pObject->m_strTitle, QStringLiteral("Typed"));
        QCOMPARE(pObject->window()->m_strTitle, QStringLiteral("Typed"));
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Typed"));
        QCOMPARE(Settings(projectFile()).value(g_strItemKey + QStringLiteral("/Title")).toString(), QStringLiteral("Typed"));
    }

    void helpOpensThePageAsAFileUrl()
    {
        UrlCatcher catcher;
        // Registered before the object opens, so slotHelp's URL reaches the catcher instead of the
        // desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        ConfigItemLogViewer* pObject = openObject();
        QVERIFY(pObject);
        pObject->slotHelp();
        QCOMPARE(catcher.m_lUrls.size(), 1);
        QCOMPARE(catcher.m_lUrls.constFirst().toLocalFile(), g_strProgramPath + QStringLiteral("/doc/html/pageLogViewer.html"));
        QVERIFY(!catcher.m_lUrls.constFirst().toString().startsWith(QStringLiteral("file:////")));
    }

    // Rows cross the fixture's own project or the demo example with OK or Cancel. Each row carries
    // a line the pattern used below should match.
    void endToEnd_data()
    {
        QTest::addColumn<bool>("bDemo");
        QTest::addColumn<bool>("bOk");
        QTest::addColumn<QString>("strLine");
        const QString strBench = QStringLiteral("an ERROR here");
        const QString strCounter = QStringLiteral("counter 7 at 12:00:00");
        QTest::newRow("OK") << false << true << strBench;
        QTest::newRow("Cancel") << false << false << strBench;
        QTest::newRow("demo project, OK") << true << true << strCounter;
        QTest::newRow("demo project, Cancel") << true << false << strCounter;
    }

    // A rule added in the dialog colours the lines after the next connect; cancelled, it changes nothing.
    void endToEnd()
    {
        QFETCH(bool, bDemo);
        QFETCH(bool, bOk);
        QFETCH(QString, strLine);
        ConfigItemLogViewer* pObject = nullptr;
        if (bDemo) {
            const QString strExamples = QStringLiteral(VORANTIS_TEST_DATA "/../../examples");
            // The demo project replaces the fixture's project file; ConfigItem2 is the log viewer
            // in it.
            QVERIFY(QFile::remove(projectFile()));
            QVERIFY(QFile::copy(strExamples + QStringLiteral("/demo.vop"), projectFile()));
            // QFile::copy copies the source's permissions, so owner read and write are set for OK
            // to be able to write the copy.
            QVERIFY(QFile::setPermissions(projectFile(), QFile::ReadOwner | QFile::WriteOwner));
            m_fixture.openProject();
            pObject = dynamic_cast<ConfigItemLogViewer*>(m_fixture.item(QStringLiteral("ConfigItem2")));
        } else {
            pObject = openObject();
        }
        QVERIFY(pObject);
        const QByteArray baBefore = readAll(projectFile());
        // The demo row uses a pattern with a digit class, matching "counter 7".
        const QString strPattern = bDemo ? QStringLiteral("counter [0-9]+") : QStringLiteral("ERROR");
        ChildWindowLogViewer* pWindow = pObject->window();
        pObject->slotConfigure();
        ConfigureLogViewer* pDialog = dialogOf(pObject);
        SyntaxHighlighterRuleTableBase* pTable = pDialog->m_pSyntaxHighlighterRuleTable;
        // The added rule is edited in row 0, with its expression in column 0.
        w<QPushButton>(pTable, QStringLiteral("pushButtonAddLocalRule"))->click();
        auto* pWidget = w<QTableWidget>(pTable, QStringLiteral("tableWidgetSyntaxHighlighter"));
        pWidget->item(0, 0)->setText(strPattern);
        // Column 2 takes the foreground colour and column 3 the background; each colour dialog is
        // answered before the double click that opens it.
        for (const auto& [iColumn, color] : {std::pair{2, QColor(Qt::red)}, std::pair{3, QColor(Qt::yellow)}}) {
            pWidget->setCurrentCell(0, iColumn);
            // A local copy is captured by value, so the callback does not depend on the loop's
            // binding.
            const QColor chosen = color;
            answerNextModal<QColorDialog>([chosen](QColorDialog* pColorDialog) {
                pColorDialog->setCurrentColor(chosen);
                pColorDialog->accept();
            });
            pTable->slotDoubleClickInWidget();
        }
        if (bOk) {
            w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
        } else {
            closeDialog(pDialog, QStringLiteral("Cancel"));
            // A cancelled dialog must leave the project file's bytes unchanged.
            QCOMPARE(readAll(projectFile()), baBefore);
        }

        // Connecting reads the file, so the window's highlighter uses only rules an OK stored.
        connectProject();
        pWindow->processMessage(Message(QStringLiteral("Counter"), QString(), QDateTime::currentDateTime(), strLine,
                                        QString()));
        // Shows the queued line in the text edit before its formats are read.
        pWindow->slotActualize();
        // A loaded machine may spend the turn's budget before the line is coloured; it is coloured in a later turn.
        if (pWindow->m_pSyntaxHighlighter)
            pWindow->m_pSyntaxHighlighter->highlightPending();
        const QTextBlock block = pWindow->m_pPlainTextEdit->document()->lastBlock();
        QVERIFY(block.text().endsWith(strLine));
        const QList<QTextLayout::FormatRange> lFormats = block.layout()->formats();
        if (!bOk) {
            // After a cancel, the added rule was never stored, so the line carries no format
            // ranges.
            QVERIFY(lFormats.isEmpty());
            return;
        }
        const int iMatch = int(block.text().indexOf(strLine.left(5)));
        bool bCovered = false;
        for (const QTextLayout::FormatRange& range : lFormats) {
            // A range counts only if it spans all five characters from iMatch.
            if (range.start <= iMatch && range.start + range.length >= iMatch + 5) {
                QCOMPARE(range.format.foreground().color(), QColor(Qt::red));
                QCOMPARE(range.format.background().color(), QColor(Qt::yellow));
                bCovered = true;
            }
        }
        QVERIFY(bCovered);
    }

private:
    // Makes one change against the state configuredDialog stored; the names match the rows of
    // cancelDiscards_data.
    static void applyEdit(ConfigureLogViewer* pDialog, const QString& strEdit)
    {
        SyntaxHighlighterRuleTableBase* pTable = pDialog->m_pSyntaxHighlighterRuleTable;
        auto* pWidget = w<QTableWidget>(pTable, QStringLiteral("tableWidgetSyntaxHighlighter"));
        if (strEdit == QLatin1String("name")) {
            w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Typed"));
        } else if (strEdit == QLatin1String("check box")) {
            w<QCheckBox>(pDialog, QStringLiteral("checkBoxShowGraph"))->setChecked(true);
        } else if (strEdit == QLatin1String("file name")) {
            w<QLineEdit>(pDialog, QStringLiteral("lineEditFileName"))->setText(QStringLiteral("typed.log"));
        } else if (strEdit == QLatin1String("rule text")) {
            pWidget->item(0, 0)->setText(QStringLiteral("typed"));
        } else if (strEdit == QLatin1String("rule added")) {
            w<QPushButton>(pTable, QStringLiteral("pushButtonAddLocalRule"))->click();
        } else if (strEdit == QLatin1String("rule moved")) {
            // Moves row 1, "beta", to the top.
            pWidget->setCurrentCell(1, 0);
            pTable->slotOrderTop();
        } else if (strEdit == QLatin1String("rule removed")) {
            // Removes row 0, "alpha".
            pWidget->setCurrentCell(0, 0);
            pTable->slotRemoveRule();
        } else if (strEdit == QLatin1String("font")) {
            pWidget->setCurrentCell(0, 1);
            // Row 0's font goes to 30 points, against the stored 9.
            answerNextModal<QFontDialog>([](QFontDialog* pFontDialog) {
                QFont font = pFontDialog->currentFont();
                font.setPointSize(30);
                pFontDialog->setCurrentFont(font);
                pFontDialog->accept();
            });
            pTable->slotDoubleClickInWidget();
        } else if (strEdit == QLatin1String("colour")) {
            pWidget->setCurrentCell(0, 2);
            answerNextModal<QColorDialog>([](QColorDialog* pColorDialog) {
                // A colour no stored rule uses, so any trace of it after a cancel would show.
                pColorDialog->setCurrentColor(QColor(1, 2, 3));
                pColorDialog->accept();
            });
            pTable->slotDoubleClickInWidget();
        } else {
            // The new rule file lies in the current directory, not the fixture's. showsStored
            // checks that a cancel never creates it.
            answerFileDialog(QDir::current().absoluteFilePath(QStringLiteral("new-rules.voh")));
            pDialog->m_pSyntaxHighlighterRuleImExport->slotNewVOH(QStringLiteral("Local"));
            QVERIFY(w<QLineEdit>(pDialog->m_pSyntaxHighlighterRuleImExport, QStringLiteral("lineEditCurrentVohLocal"))
                        ->text()
                        .endsWith(QStringLiteral("new-rules.voh")));
        }
    }

    // The state configuredDialog stored: title "Log", graph off, "demo.log", rules "alpha" then
    // "beta", "alpha" at 9 points in red, the project file as local rule file, and no
    // "new-rules.voh" created.
    void showsStored(ConfigureLogViewer* pDialog) const
    {
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Log"));
        QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxShowGraph"))->isChecked());
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditFileName"))->text(), QStringLiteral("demo.log"));
        SyntaxHighlighterRuleTableBase* pTable = pDialog->m_pSyntaxHighlighterRuleTable;
        QCOMPARE(rowTexts(pTable), QStringList({QStringLiteral("alpha"), QStringLiteral("beta")}));
        const QList<SyntaxHighlighterRuleEntry> lEntries = pTable->entries();
        QCOMPARE(lEntries.at(0).m_font.pointSize(), 9);
        QCOMPARE(lEntries.at(0).m_colorForeground, QColor(Qt::red));
        QCOMPARE(w<QLineEdit>(pDialog->m_pSyntaxHighlighterRuleImExport, QStringLiteral("lineEditCurrentVohLocal"))->text(),
                 projectFile());
        QVERIFY(!QFile::exists(QDir::current().absoluteFilePath(QStringLiteral("new-rules.voh"))));
    }
};

// Builds the application and runs each private slot as a test; every "_data" slot supplies rows
// for the slot of the same name.
QTEST_MAIN(TestConfigureLogViewer)
#include "tst_configurelogviewer.moc"
