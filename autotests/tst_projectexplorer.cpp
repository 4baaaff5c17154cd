// The project explorer holds the open projects as rows of its tree and runs the project commands: open, new
// unnamed projects, rename, hide and show, save, save as, close with the save question, close all, and the
// save questions at exit. Projects are real files in a temporary program directory; the save question is
// answered through its seam, file and rename dialogs by driving the real dialogs.

#include "app/globals.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "app/subwindow.h"
#include "app/treewidgetitem.h"
#include "modaldialogs.h"
#include "scene/childwindowconfigviewer.h"
#include "testfiles.h"
#include "testchildwindow.h"
#include "testconfigitem.h"
#include "viewers/syntaxhighlighterrules.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

QList<QMessageBox::StandardButton> g_lAnswers; // answers of the next save questions, in order
QStringList g_lQuestionTitles;                 // titles of the save questions asked
// Counts restore questions; the hook always answers No, so a project file found next to a backup
// is read as it is.
int g_iRestoreQuestions = 0;

// Takes the answers in g_lAnswers in order and records each title; once the list is empty every
// further question gets Cancel, so an unplanned question stops the command instead of discarding
// work.
QMessageBox::StandardButton answerSaveQuestion(QWidget*, const QString& strTitle, const QString&)
{
    g_lQuestionTitles.append(strTitle);
    return g_lAnswers.isEmpty() ? QMessageBox::Cancel : g_lAnswers.takeFirst();
}

// Installed as Project::s_pfnRestoreQuestion in init.
QMessageBox::StandardButton answerRestoreQuestion(QWidget*, const QString&, const QString&)
{
    ++g_iRestoreQuestions;
    return QMessageBox::No;
}

// Read from a private copy: the settings cache keeps what it read of a file that was replaced within the
// same millisecond by one of the same size (a restore that undoes a one-character change).
QVariant valueIn(const QString& strFile, const QString& strKey)
{
    QTemporaryDir dir;
    const QString strCopy = dir.filePath(QStringLiteral("copy.vop"));
    // A file that cannot be copied, such as a missing one, gives an invalid QVariant, which tests
    // check with isValid for removed keys; the copy's directory goes when the function returns.
    if (!QFile::copy(strFile, strCopy))
        return QVariant();
    return Settings(strCopy).value(strKey);
}

void answerRenameDialog(const QString& strName)
{
    // The dialog is modal, so this handler must be queued before the slot that opens it; it finds
    // the edit and the OK button by object name, fills in strName and confirms.
    answerNextModal<QDialog>([strName](QDialog* pDialog) {
        auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditExpression"));
        auto* pOk = pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonOk"));
        QVERIFY(pEdit && pOk);
        pEdit->setText(strName);
        pOk->click();
    });
}

TreeWidgetItem* rowOf(const Project* pProject)
{
    // The row is held as a QTreeWidgetItem; the cast gives null if it is not a TreeWidgetItem.
    return dynamic_cast<TreeWidgetItem*>(pProject->m_pTreeWidgetItem);
}

QImage iconImage(const QIcon& icon)
{
    // QIcon cannot be compared directly, so icons are compared by their 16 by 16 renderings.
    return icon.pixmap(16, 16).toImage();
}

} // namespace

class TestProjectExplorer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openShowsProjectRows();
    void openHandlesTheStartPrefix_data();
    void openHandlesTheStartPrefix();
    void damagedStreamedValueIsNotOpened_data();
    void damagedStreamedValueIsNotOpened();
    void projectWithHighlightingRulesOpens();
    void renameChangesRowTitlesAndFile();
    void hideAndShowWindows();
    void doubleClickTogglesAWindowWithoutWriting();
    void closeAnswers_data();
    void closeAnswers();
    void closeAllGoesOnAfterACancel();
    void unnamedProjectClosedFromTheMenu();
    void saveWithCancelledDialogKeepsTheProjectOpen();
    void newUnnamedProjectNames_data();
    void newUnnamedProjectNames();
    void leftoverUnnamedFileIsReplaced();
    void saveAsFromUnnamedProject();
    void saveAsKeepsEveryGroup_data();
    void saveAsKeepsEveryGroup();
    void saveAsNames_data();
    void saveAsNames();
    void saveAsToUnwritablePlaceKeepsTheProject();
    void onlyNamedProjectsAreRemembered();
    void untouchedProjectsAskNothing();
    void openingLeavesTheFileAsWritten_data();
    void openingLeavesTheFileAsWritten();
    void saveAsRemovesTheOldBackup();
    void discardWithoutBackupIsAskedOnce();
    void exitQuestions_data();
    void exitQuestions();
    void daemonExitLeavesTheFileAsFound_data();
    void daemonExitLeavesTheFileAsFound();
    void contextMenuBelongsToTheSelectedProject();
    void windowRowsHaveTheirOwnMenus();
    void connectedStateShowsInTheRow();
    void columnWidthsComeFromTheUserSettings();
    void activeWindowReportsItsProject();

private:
    QStringList menuOfRow(QTreeWidgetItem* pRow, const QString& strChoose);
    QString file(const QString& strName) const { return m_pDir->filePath(strName); }
    QString makeProject(const QString& strName, const QByteArray& baExtra = QByteArray());
    // Reads the user-scope file that init redirects into the temporary directory, at the path
    // formed by the organization and application names set in initTestCase.
    QSettings userSettings() const
    {
        return QSettings(m_pDir->filePath(QStringLiteral("config/Halvorne/Vorantis.ini")), QSettings::IniFormat);
    }

    // Recreated for each test; deleting it removes the projects' files, the images link and the
    // user settings.
    std::unique_ptr<QTemporaryDir> m_pDir;
    // Constructed in init after the hooks are set; the explorer registers itself in
    // g_pProjectExplorer.
    std::unique_ptr<ProjectExplorer> m_pExplorer;
    // The current directory before the tests, restored in cleanup before the temporary directory
    // is removed.
    QString m_strSavedCurrent;
};

QString TestProjectExplorer::makeProject(const QString& strName, const QByteArray& baExtra)
{
    // Writes a minimal project whose ProjectName equals strName, followed by baExtra, and returns
    // its absolute path.
    const QString strFile = file(strName + QStringLiteral(".vop"));
    writeAll(strFile, "[Project]\nProjectName=" + strName.toUtf8() + "\n" + baExtra);
    return strFile;
}

void TestProjectExplorer::initTestCase()
{
    // The names and the INI default decide where the explorer's user settings go, which
    // userSettings reads back.
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    m_strSavedCurrent = QDir::currentPath();
}

// The temporary directory is the program directory: unnamed projects and "./images" live there.
void TestProjectExplorer::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    // Icons are loaded from "./images" relative to the current directory, so the program's images
    // directory is linked into the temporary one.
    QVERIFY(QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/images"), file(QStringLiteral("images"))));
    // Unnamed projects get relative names, so they land in the current directory, which has to be
    // the temporary one.
    QVERIFY(QDir::setCurrent(m_pDir->path()));
    g_strProgramPath = m_pDir->path();
    // Keeps remembered project files and column widths out of the real user settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pDir->filePath(QStringLiteral("config")));
    g_bDaemon = false;
    g_lAnswers.clear();
    g_lQuestionTitles.clear();
    g_iRestoreQuestions = 0;
    // Both hooks are set before the explorer exists, so no question in any test reaches a real
    // box.
    Project::s_pfnRestoreQuestion = answerRestoreQuestion;
    ProjectExplorer::s_pfnSaveQuestion = answerSaveQuestion;
    m_pExplorer = std::make_unique<ProjectExplorer>(nullptr);
    QCOMPARE(g_pProjectExplorer, m_pExplorer.get());
}

void TestProjectExplorer::cleanup()
{
    g_bDaemon = false;
    if (m_pExplorer) {
        // Up to eight remaining questions are answered Discard so every project closes without
        // keeping changes; any further one gets Cancel.
        g_lAnswers = QList<QMessageBox::StandardButton>(8, QMessageBox::Discard);
        m_pExplorer->closeProjects();
    }
    m_pExplorer.reset();
    // The current directory leaves the temporary one before that is removed.
    QVERIFY(QDir::setCurrent(m_strSavedCurrent));
    m_pDir.reset();
}

void TestProjectExplorer::openShowsProjectRows()
{
    const QString strAlpha = makeProject(QStringLiteral("alpha"));
    const QString strBeta = makeProject(QStringLiteral("beta"));
    Project* pAlpha = m_pExplorer->openProject(strAlpha);
    Project* pBeta = m_pExplorer->openProject(strBeta);
    QVERIFY(pAlpha && pBeta);

    // Projects keep their opening order in the list and the tree; columns 0 to 2 hold name, type
    // and file path.
    QCOMPARE(m_pExplorer->m_lProjects, QList<Project*>({pAlpha, pBeta}));
    QCOMPARE(m_pExplorer->topLevelItemCount(), 2);
    QTreeWidgetItem* pRow = m_pExplorer->topLevelItem(1);
    QCOMPARE(pRow, pBeta->m_pTreeWidgetItem);
    QCOMPARE(pRow->text(0), QStringLiteral("beta"));
    QCOMPARE(pRow->text(1), QStringLiteral("Project"));
    QCOMPARE(pRow->text(2), strBeta);
    // A project that is not connected shows the connect image; the isNull check below keeps two
    // empty images from passing as equal.
    QCOMPARE(iconImage(pRow->icon(0)), iconImage(QIcon(QStringLiteral("./images/connect.png"))));
    QVERIFY(!pRow->icon(0).isNull());
    // The project last added is the one the project commands act on.
    QCOMPARE(m_pExplorer->m_pSelectedProject, pBeta);

    // A click selects the clicked project, replacing the last added one.
    m_pExplorer->slotItemClicked(m_pExplorer->indexFromItem(pAlpha->m_pTreeWidgetItem));
    QCOMPARE(m_pExplorer->m_pSelectedProject, pAlpha);
}

void TestProjectExplorer::openHandlesTheStartPrefix_data()
{
    QTest::addColumn<QString>("strEntry");
    QTest::addColumn<bool>("bOpened");
    QTest::addColumn<bool>("bRunning");

    // The "--start:" prefix counts only at the start; inside a name it is part of a file that does
    // not exist, so nothing opens, as with a missing file or a directory.
    QTest::newRow("plain") << QStringLiteral("%1/alpha.vop") << true << false;
    QTest::newRow("start prefix") << QStringLiteral("--start:%1/alpha.vop") << true << true;
    QTest::newRow("prefix inside the name is part of it") << QStringLiteral("%1/--start:alpha.vop") << false << false;
    QTest::newRow("missing file") << QStringLiteral("%1/gamma.vop") << false << false;
    QTest::newRow("directory") << QStringLiteral("%1") << false << false;
}

void TestProjectExplorer::openHandlesTheStartPrefix()
{
    QFETCH(QString, strEntry);
    QFETCH(bool, bOpened);
    QFETCH(bool, bRunning);

    makeProject(QStringLiteral("alpha"));
    // arg puts the temporary directory's path where the rows have "%1".
    Project* pProject = m_pExplorer->openProject(strEntry.arg(m_pDir->path()));
    QCOMPARE(pProject != nullptr, bOpened);
    QCOMPARE(m_pExplorer->topLevelItemCount(), bOpened ? 1 : 0);
    if (!pProject)
        return;
    // The prefix is not part of the stored file name.
    QCOMPARE(pProject->m_strFileName, file(QStringLiteral("alpha.vop")));
    // An entry with the prefix is both connected and started after opening.
    QCOMPARE(pProject->m_bConnected, bRunning);
    QCOMPARE(pProject->m_bStarted, bRunning);
}

// A point whose escape lost a character reads as a list with a count of a billion: Qt would die allocating it.
// Neither such a file nor a project whose backup holds one is opened; the file keeps its bytes.
void TestProjectExplorer::damagedStreamedValueIsNotOpened_data()
{
    QTest::addColumn<bool>("bInBackup");
    QTest::newRow("in the file") << false;
    QTest::newRow("in the backup") << true;
}

void TestProjectExplorer::damagedStreamedValueIsNotOpened()
{
    // In the backup case the file is clean and only the backup holds the damaged value; opening is
    // still refused before any restore question, and the file keeps its bytes.
    QFETCH(bool, bInBackup);
    const QByteArray baDamaged = "[ConfigItem1]\nPosition=@Variant(\\0\\0\\0\\\xf8" "1a@n\\0\\0\\0\\0\\0\\0@N\\0\\0\\0\\0\\0\\0)\n";
    const QString strFile = makeProject(QStringLiteral("damaged"), bInBackup ? QByteArray() : baDamaged);
    if (bInBackup)
        writeAll(Project::backupFileName(strFile), "[Project]\nProjectName=damaged\n" + baDamaged);
    const QByteArray baBefore = readAll(strFile);
    g_bDaemon = true; // the refusal becomes a log line instead of a box
    QCOMPARE(m_pExplorer->openProject(strFile), nullptr);
    QCOMPARE(m_pExplorer->topLevelItemCount(), 0);
    QCOMPARE(readAll(strFile), baBefore);
    QCOMPARE(g_iRestoreQuestions, 0);
}

// The rules of a viewer kept in the project file carry fonts, which the check of streamed values lets pass.
void TestProjectExplorer::projectWithHighlightingRulesOpens()
{
    const QString strFile = makeProject(QStringLiteral("rules"));
    SyntaxHighlighterRuleEntry entry;
    entry.m_strExpression = QStringLiteral("ERROR");
    entry.m_font = QFont(QStringLiteral("Courier New"), 9);
    entry.m_colorForeground = Qt::red;
    // The entry goes into the project file through the viewer's own writeGroup, with an
    // expression, a font and a colour.
    QVERIFY(SyntaxHighlighterRules::writeGroup(strFile, QStringLiteral("LogViewer1"), {entry}, false));
    // As with the damaged file, a refusal would show as a log line rather than a box.
    g_bDaemon = true;
    QVERIFY(m_pExplorer->openProject(strFile));
    QCOMPARE(m_pExplorer->topLevelItemCount(), 1);
}

void TestProjectExplorer::renameChangesRowTitlesAndFile()
{
    Project* pAlpha = m_pExplorer->openProject(makeProject(QStringLiteral("alpha")));
    Project* pBeta = m_pExplorer->openProject(makeProject(QStringLiteral("beta")));
    ChildWindow* pWindow = pAlpha->m_pConfigViewer;
    QVERIFY(pWindow);

    // Rename acts on the selected project, and the last opened, beta, is selected, so alpha is
    // clicked first.
    m_pExplorer->slotItemClicked(m_pExplorer->indexFromItem(pAlpha->m_pTreeWidgetItem));
    // Queued before the slot, since the rename dialog is modal.
    answerRenameDialog(QStringLiteral("gamma"));
    m_pExplorer->slotRenameProject();

    QCOMPARE(pAlpha->m_strProjectName, QStringLiteral("gamma"));
    QCOMPARE(pAlpha->m_pTreeWidgetItem->text(0), QStringLiteral("gamma"));
    // The scene window's title is the project name followed by ": ConfigViewer", and follows the
    // rename.
    QCOMPARE(pWindow->getSubWindow()->windowTitle(), QStringLiteral("gamma: ConfigViewer"));
    // The new name is in the file at once.
    QCOMPARE(valueIn(pAlpha->m_strFileName, QStringLiteral("Project/ProjectName")).toString(), QStringLiteral("gamma"));
    QCOMPARE(pBeta->m_pTreeWidgetItem->text(0), QStringLiteral("beta"));
}

void TestProjectExplorer::hideAndShowWindows()
{
    Project* pAlpha = m_pExplorer->openProject(makeProject(QStringLiteral("alpha")));
    ChildWindow* pScene = pAlpha->m_pConfigViewer;
    QVERIFY(pScene);
    // A TestChildWindow added as a log viewer under the group "LogViewer1"; it and the scene
    // window make the project row's two children.
    auto* pLog = new TestChildWindow(pAlpha, QStringLiteral("LogViewer1"));
    pAlpha->addChildWindow(Project::WindowKind::LogViewer, pLog, QStringLiteral("Log"));
    QCOMPARE(pAlpha->m_pTreeWidgetItem->childCount(), 2);

    // Hiding writes Hidden=true into the window's group and showing writes false, so the state is
    // kept in the file.
    m_pExplorer->slotHideProjectWindows();
    QVERIFY(pScene->getSubWindow()->isHidden() && pLog->getSubWindow()->isHidden());
    QCOMPARE(valueIn(pAlpha->m_strFileName, QStringLiteral("LogViewer1/Hidden")).toBool(), true);

    m_pExplorer->slotShowProjectWindows();
    QVERIFY(!pScene->getSubWindow()->isHidden() && !pLog->getSubWindow()->isHidden());
    QCOMPARE(valueIn(pAlpha->m_strFileName, QStringLiteral("LogViewer1/Hidden")).toBool(), false);

    // The log window goes with its scene object in the running program.
    delete pLog;
    // Deleting the window takes it out of the project's list of log viewers.
    QVERIFY(pAlpha->m_lLogViewers.isEmpty());
}

void TestProjectExplorer::doubleClickTogglesAWindowWithoutWriting()
{
    Project* pAlpha = m_pExplorer->openProject(makeProject(QStringLiteral("alpha")));
    ChildWindow* pScene = pAlpha->m_pConfigViewer;
    QVERIFY(pScene);
    // The scene's settings are written first, so the byte comparison below shows only writes
    // caused by the toggling.
    pScene->writeSettings();
    const QByteArray baBefore = readAll(pAlpha->m_strFileName);

    // The first child of the project row is the scene window's row.
    QTreeWidgetItem* pRow = pAlpha->m_pTreeWidgetItem->child(0);
    // Each double click on a window row flips both the sub window and m_bHidden, and writes
    // nothing to the file.
    m_pExplorer->slotItemDoubleClicked(pRow, 0);
    QVERIFY(pScene->getSubWindow()->isHidden());
    QVERIFY(pScene->m_bHidden);
    m_pExplorer->slotItemDoubleClicked(pRow, 0);
    QVERIFY(!pScene->getSubWindow()->isHidden());
    QVERIFY(!pScene->m_bHidden);
    QCOMPARE(readAll(pAlpha->m_strFileName), baBefore);

    // A project row has no window: nothing happens to the project.
    m_pExplorer->slotItemDoubleClicked(pAlpha->m_pTreeWidgetItem, 0);
    // Double-clicking the project row itself leaves the project open.
    QCOMPARE(m_pExplorer->m_lProjects.size(), 1);
}

void TestProjectExplorer::closeAnswers_data()
{
    QTest::addColumn<bool>("bChange");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("bClosed");
    QTest::addColumn<bool>("bChangeKept");

    // An unchanged project closes without a question, so its answer is never used; Escape acts as
    // Cancel.
    QTest::newRow("unchanged: no question") << false << QMessageBox::Cancel << true << false;
    QTest::newRow("Save") << true << QMessageBox::Save << true << true;
    QTest::newRow("Discard") << true << QMessageBox::Discard << true << false;
    QTest::newRow("Cancel") << true << QMessageBox::Cancel << false << true;
    QTest::newRow("Escape") << true << QMessageBox::Escape << false << true;
}

void TestProjectExplorer::closeAnswers()
{
    QFETCH(bool, bChange);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, bClosed);
    QFETCH(bool, bChangeKept);

    // ComDevice1 starts as can0; writing can1 through Settings changes the file directly, so it
    // differs from the backup made at opening.
    const QString strAlpha = makeProject(QStringLiteral("alpha"), "[ComDevice1]\nDeviceName=can0\n");
    Project* pAlpha = m_pExplorer->openProject(strAlpha);
    Project* pBeta = m_pExplorer->openProject(makeProject(QStringLiteral("beta")));
    if (bChange)
        Settings(strAlpha).setValue(QStringLiteral("ComDevice1/DeviceName"), QStringLiteral("can1"));
    g_lAnswers = {answer};

    // closeProject returns whether the project closed.
    QCOMPARE(m_pExplorer->closeProject(pAlpha), bClosed);

    QCOMPARE(g_lQuestionTitles, bChange ? QStringList{QStringLiteral("Project alpha has changed!")} : QStringList());
    QCOMPARE(m_pExplorer->m_lProjects.contains(pAlpha), !bClosed);
    // The closed project's row goes and beta's row moves to the top.
    QCOMPARE(m_pExplorer->topLevelItemCount(), bClosed ? 1 : 2);
    QCOMPARE(m_pExplorer->topLevelItem(0)->text(0), bClosed ? QStringLiteral("beta") : QStringLiteral("alpha"));
    QCOMPARE(m_pExplorer->m_lProjects.last(), pBeta);
    // Save keeps can1, Discard copies the backup back to can0, and a cancelled close leaves the
    // change unsaved in the file.
    QCOMPARE(valueIn(strAlpha, QStringLiteral("ComDevice1/DeviceName")).toString(),
             bChangeKept ? QStringLiteral("can1") : QStringLiteral("can0"));
    // The backup goes with the closed project and stays while it is open.
    QCOMPARE(QFile::exists(strAlpha + QLatin1Char('~')), !bClosed);
    if (!bClosed)
        QVERIFY(pAlpha->changed());
}

void TestProjectExplorer::closeAllGoesOnAfterACancel()
{
    QStringList lFiles;
    for (const char* pszName : {"alpha", "beta", "gamma"}) {
        lFiles.append(makeProject(QString::fromLatin1(pszName)));
        m_pExplorer->openProject(lFiles.last());
        Settings(lFiles.last()).setValue(QStringLiteral("LogViewer1/Title"), QStringLiteral("changed"));
    }
    Project* pBeta = m_pExplorer->m_lProjects.at(1);
    // All three are changed; Discard closes alpha, Cancel keeps beta, and closing still goes on to
    // gamma, which Discard closes too, while closeProjects returns false.
    g_lAnswers = {QMessageBox::Discard, QMessageBox::Cancel, QMessageBox::Discard};

    QVERIFY(!m_pExplorer->closeProjects());

    QCOMPARE(m_pExplorer->m_lProjects, QList<Project*>({pBeta}));
    QCOMPARE(m_pExplorer->topLevelItemCount(), 1);
    // The remembered list still names all three files, the closed ones included.
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/ProjectFile")).toStringList(), lFiles);
    // Alpha's discarded change is gone from its file, while beta's unsaved change stays.
    QVERIFY(!valueIn(lFiles.at(0), QStringLiteral("LogViewer1/Title")).isValid());
    QCOMPARE(valueIn(lFiles.at(1), QStringLiteral("LogViewer1/Title")).toString(), QStringLiteral("changed"));
    // The remaining project is not left in the closing state: its windows report themselves again.
    QVERIFY(!m_pExplorer->isClosing());
}

void TestProjectExplorer::unnamedProjectClosedFromTheMenu()
{
    Project* pProject = m_pExplorer->newUnnamedProject();
    // The first unnamed project gets the relative name unnamed1.vop in the current directory.
    QCOMPARE(pProject->m_strFileName, QStringLiteral("unnamed1.vop"));
    Settings(pProject->m_strFileName).setValue(QStringLiteral("LogViewer1/Title"), QStringLiteral("Log"));

    // Discard twice: the unnamed-project question, then the changed-project question.
    g_lAnswers = {QMessageBox::Discard, QMessageBox::Discard};
    // From the menu an unnamed project is asked about first as unnamed and then as changed, so two
    // answers are used in that order.
    m_pExplorer->slotCloseProject();
    QCOMPARE(g_lQuestionTitles,
             QStringList({QStringLiteral("Unnamed project"), QStringLiteral("Project unnamed1.vop has changed!")}));
    QVERIFY(m_pExplorer->m_lProjects.isEmpty());
    // Closing the last project leaves nothing selected.
    QCOMPARE(m_pExplorer->m_pSelectedProject, nullptr);
}

void TestProjectExplorer::saveWithCancelledDialogKeepsTheProjectOpen()
{
    Project* pProject = m_pExplorer->newUnnamedProject();
    // The change makes the unnamed file differ from its backup, so closing asks.
    Settings(pProject->m_strFileName).setValue(QStringLiteral("LogViewer1/Title"), QStringLiteral("Log"));
    const QByteArray baContent = readAll(pProject->m_strFileName);

    // The menu's Save on an unnamed project asks for a name; cancelled, nothing is written.
    answerFileDialog(QString());
    // Save on an unnamed project opens the file dialog; the empty answer cancels it, leaving
    // content and name alone.
    m_pExplorer->slotSaveProject();
    QCOMPARE(readAll(QStringLiteral("unnamed1.vop")), baContent);
    QCOMPARE(pProject->m_strFileName, QStringLiteral("unnamed1.vop"));

    // Save in the close question, then cancelling the name: the project stays open with its changes.
    g_lAnswers = {QMessageBox::Save};
    answerFileDialog(QString());
    // Save chosen in the close question followed by a cancelled name makes closeProject fail.
    QVERIFY(!m_pExplorer->closeProject(pProject));
    QCOMPARE(m_pExplorer->m_lProjects, QList<Project*>({pProject}));
    QCOMPARE(readAll(QStringLiteral("unnamed1.vop")), baContent);

    g_lAnswers = {QMessageBox::Save};
    answerFileDialog(QString());
    // saveProjects fails the same way, and the project stays open.
    QVERIFY(!m_pExplorer->saveProjects());
    QCOMPARE(m_pExplorer->m_lProjects, QList<Project*>({pProject}));
}

void TestProjectExplorer::newUnnamedProjectNames_data()
{
    QTest::addColumn<QStringList>("lOpen");   // unnamed projects made first
    QTest::addColumn<QStringList>("lClose");  // and closed again
    QTest::addColumn<QString>("strExpected");

    // As the rows show, a new number is one above the highest unnamed number still open: with 1
    // and 2 open, closing 1 still gives 3, while closing 2 gives 2 again.
    QTest::newRow("first") << QStringList() << QStringList() << QStringLiteral("unnamed1.vop");
    QTest::newRow("two open") << QStringList{"unnamed1.vop", "unnamed2.vop"} << QStringList()
                              << QStringLiteral("unnamed3.vop");
    QTest::newRow("lower one closed") << QStringList{"unnamed1.vop", "unnamed2.vop"} << QStringList{"unnamed1.vop"}
                                      << QStringLiteral("unnamed3.vop");
    QTest::newRow("higher one closed") << QStringList{"unnamed1.vop", "unnamed2.vop"} << QStringList{"unnamed2.vop"}
                                       << QStringLiteral("unnamed2.vop");
}

void TestProjectExplorer::newUnnamedProjectNames()
{
    QFETCH(QStringList, lOpen);
    QFETCH(QStringList, lClose);
    QFETCH(QString, strExpected);

    for (const QString& strName : lOpen) {
        Project* pProject = m_pExplorer->newUnnamedProject();
        QCOMPARE(pProject->m_strFileName, strName);
        // Each file gets a marker holding its own name, checked at the end to show no open
        // project's file was taken over.
        Settings(strName).setValue(QStringLiteral("Marker/Name"), strName);
    }
    for (const QString& strName : lClose) {
        for (Project* pProject : m_pExplorer->m_lProjects) {
            if (pProject->m_strFileName == strName) {
                // The marker made the project changed, so closeProject asks once and Discard
                // closes it.
                g_lAnswers = {QMessageBox::Discard};
                QVERIFY(m_pExplorer->closeProject(pProject));
                break;
            }
        }
    }

    Project* pProject = m_pExplorer->newUnnamedProject();
    QCOMPARE(pProject->m_strFileName, strExpected);
    QTreeWidgetItem* pRow = pProject->m_pTreeWidgetItem;
    // An unnamed project's row shows its file name both as name and as path.
    QCOMPARE(pRow->text(0), strExpected);
    QCOMPARE(pRow->text(1), QStringLiteral("Project"));
    QCOMPARE(pRow->text(2), strExpected);
    // The files of the projects still open are theirs alone.
    for (const Project* pOther : m_pExplorer->m_lProjects) {
        if (pOther != pProject)
            QCOMPARE(valueIn(pOther->m_strFileName, QStringLiteral("Marker/Name")).toString(), pOther->m_strFileName);
    }
}

void TestProjectExplorer::leftoverUnnamedFileIsReplaced()
{
    writeAll(file(QStringLiteral("unnamed1.vop")), "[Old]\nKey=1\n");
    writeAll(file(QStringLiteral("unnamed1.vop~")), "[Older]\nKey=1\n");
    // A leftover file and backup under the first unnamed name belong to no open project: the name
    // is taken again, the old backup raises no restore question and the old content is replaced.
    Project* pProject = m_pExplorer->newUnnamedProject();
    QCOMPARE(pProject->m_strFileName, QStringLiteral("unnamed1.vop"));
    QCOMPARE(g_iRestoreQuestions, 0);
    QVERIFY(!valueIn(QStringLiteral("unnamed1.vop"), QStringLiteral("Old/Key")).isValid());
}

void TestProjectExplorer::saveAsFromUnnamedProject()
{
    Project* pProject = m_pExplorer->newUnnamedProject();
    Settings(pProject->m_strFileName).setValue(QStringLiteral("ComDevice1/DeviceName"), QStringLiteral("can0"));

    const QString strTarget = file(QStringLiteral("sub/bench"));
    // The subdirectory is made first, and the name is typed without suffix.
    QVERIFY(QDir().mkpath(file(QStringLiteral("sub"))));
    answerFileDialog(strTarget);
    m_pExplorer->slotSaveProjectAs();

    const QString strNew = strTarget + QStringLiteral(".vop");
    // ".vop" is appended, and the row's path column follows the new file.
    QCOMPARE(pProject->m_strFileName, strNew);
    QCOMPARE(pProject->m_pTreeWidgetItem->text(2), strNew);
    QCOMPARE(valueIn(strNew, QStringLiteral("ComDevice1/DeviceName")).toString(), QStringLiteral("can0"));
    // The project name stays unnamed1.vop; Save As changes only the file.
    QCOMPARE(valueIn(strNew, QStringLiteral("Project/ProjectName")).toString(), QStringLiteral("unnamed1.vop"));
    QVERIFY(!pProject->changed());
    // An unnamed project's file and backup are removed after Save As, unlike a named project's old
    // file.
    QVERIFY(!QFile::exists(QStringLiteral("unnamed1.vop")));
    QVERIFY(!QFile::exists(QStringLiteral("unnamed1.vop~")));
}

void TestProjectExplorer::saveAsKeepsEveryGroup_data()
{
    QTest::addColumn<QString>("strTarget");
    QTest::newRow("new name") << QStringLiteral("copy");
    QTest::newRow("own name") << QStringLiteral("alpha");
    QTest::newRow("own name without suffix") << QStringLiteral("alpha.vop");
}

void TestProjectExplorer::saveAsKeepsEveryGroup()
{
    QFETCH(QString, strTarget);

    // Keys that only a configuration dialog writes: nothing in the project writes them again.
    const QString strAlpha = makeProject(QStringLiteral("alpha"), "[Filter1]\nRegExp=^ab+c$\nFile=rules.voh\n");
    Project* pAlpha = m_pExplorer->openProject(strAlpha);
    // Set after opening, so this value is unsaved when Save As runs and still reaches the new
    // file.
    Settings(strAlpha).setValue(QStringLiteral("Filter1/Active"), true);
    const QByteArray baOld = readAll(strAlpha);

    QVERIFY(m_pExplorer->saveProjectAs(pAlpha, file(strTarget)));

    // "alpha" and "alpha.vop" both lead to alpha.vop, the project's own file.
    const QString strNew = file(strTarget.endsWith(QLatin1String(".vop")) ? strTarget : strTarget + QStringLiteral(".vop"));
    QCOMPARE(pAlpha->m_strFileName, strNew);
    QCOMPARE(valueIn(strNew, QStringLiteral("Filter1/RegExp")).toString(), QStringLiteral("^ab+c$"));
    QCOMPARE(valueIn(strNew, QStringLiteral("Filter1/File")).toString(), QStringLiteral("rules.voh"));
    QCOMPARE(valueIn(strNew, QStringLiteral("Filter1/Active")).toBool(), true);
    QVERIFY(!pAlpha->changed());
    // A named project's old file stays as it was.
    QVERIFY(QFile::exists(strAlpha));
    // Only for a different target: the old file keeps its bytes, without the unsaved Active key.
    if (strNew != strAlpha)
        QCOMPARE(readAll(strAlpha), baOld);
}

void TestProjectExplorer::saveAsNames_data()
{
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<QString>("strExpected"); // empty: refused

    // "%1" stands for the temporary directory.
    QTest::newRow("suffix appended") << QStringLiteral("%1/alpha2") << QStringLiteral("%1/alpha2.vop");
    // The suffix check is case-sensitive, so ".VOP" gets ".vop" appended.
    QTest::newRow("suffix case-sensitive") << QStringLiteral("%1/alpha2.VOP") << QStringLiteral("%1/alpha2.VOP.vop");
    // Relative unnamed names are refused with or without suffix; the same name as an absolute path
    // is accepted.
    QTest::newRow("relative unnamed refused") << QStringLiteral("unnamed7") << QString();
    QTest::newRow("relative unnamed with suffix refused") << QStringLiteral("unnamed7.vop") << QString();
    QTest::newRow("absolute unnamed accepted") << QStringLiteral("%1/unnamed7.vop") << QStringLiteral("%1/unnamed7.vop");
}

void TestProjectExplorer::saveAsNames()
{
    QFETCH(QString, strTyped);
    QFETCH(QString, strExpected);
    // Literal replacement of "%1", not QString::arg.
    strTyped.replace(QStringLiteral("%1"), m_pDir->path());
    strExpected.replace(QStringLiteral("%1"), m_pDir->path());

    const QString strAlpha = makeProject(QStringLiteral("alpha"));
    Project* pAlpha = m_pExplorer->openProject(strAlpha);
    // saveProjectAs returns true only when it saved; a refusal leaves the project in its old file.
    QCOMPARE(m_pExplorer->saveProjectAs(pAlpha, strTyped), !strExpected.isEmpty());
    QCOMPARE(pAlpha->m_strFileName, strExpected.isEmpty() ? strAlpha : strExpected);
    if (strExpected.isEmpty())
        QVERIFY(!QFile::exists(QStringLiteral("unnamed7.vop")));
    else
        QVERIFY(QFile::exists(strExpected));
}

void TestProjectExplorer::saveAsToUnwritablePlaceKeepsTheProject()
{
    const QString strAlpha = makeProject(QStringLiteral("alpha"));
    Project* pAlpha = m_pExplorer->openProject(strAlpha);
    // A plain file where the directory should be: nobody can write below it, not even root.
    const QString strBlocker = file(QStringLiteral("blocker"));
    writeAll(strBlocker, "not a directory");
    QString strBoxText;
    // Queued before the call, since the error box is modal; rejecting it lets saveProjectAs return
    // its failure.
    answerNextModal<QMessageBox>([&strBoxText](QMessageBox* pBox) {
        strBoxText = pBox->text();
        pBox->reject();
    });
    QVERIFY(!m_pExplorer->saveProjectAs(pAlpha, strBlocker + QStringLiteral("/beta")));
    QVERIFY(strBoxText.startsWith(QStringLiteral("The project could not be saved as")));
    // The project and its row stay with the old file.
    QCOMPARE(pAlpha->m_strFileName, strAlpha);
    QCOMPARE(pAlpha->m_pTreeWidgetItem->text(2), strAlpha);
    QVERIFY(!pAlpha->changed());
}

void TestProjectExplorer::onlyNamedProjectsAreRemembered()
{
    // A remembered list is written first.
    userSettings().setValue(QStringLiteral("MainWindow/ProjectFile"), QStringList{QStringLiteral("earlier.vop")});
    m_pExplorer->newUnnamedProject();
    // With only an unnamed project open the remembered list is left as it was.
    m_pExplorer->writeGlobalSettings();
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/ProjectFile")).toStringList(),
             QStringList{QStringLiteral("earlier.vop")});

    const QString strAlpha = makeProject(QStringLiteral("alpha"));
    m_pExplorer->openProject(strAlpha);
    // A named project replaces the list with its own path.
    m_pExplorer->writeGlobalSettings();
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/ProjectFile")).toStringList(), QStringList{strAlpha});
}

void TestProjectExplorer::untouchedProjectsAskNothing()
{
    // Written by hand: the program adds keys of its own (row expansion) the first time it writes.
    const QString strAlpha = file(QStringLiteral("alpha.vop"));
    // Written with a comment and spaces around "=", which any rewrite of the file would change.
    writeAll(strAlpha, "; bench\n[Project]\nProjectName = alpha\n");
    Project* pAlpha = m_pExplorer->openProject(strAlpha);
    Project* pUnnamed = m_pExplorer->newUnnamedProject();
    QVERIFY(!pAlpha->changed());
    QVERIFY(!pUnnamed->changed());
    // Neither project counts as changed, so saving and closing ask nothing.
    QVERIFY(m_pExplorer->saveProjects());
    QVERIFY(m_pExplorer->closeProjects());
    QVERIFY(g_lQuestionTitles.isEmpty());

    // A file that differs from a backup kept at opening holds unsaved work: it is asked about.
    writeAll(strAlpha, "[Project]\nProjectName=alpha\n[LogViewer1]\nTitle=unsaved\n");
    // A backup differing from the file raises the restore question; answered No, the file is read
    // and counts as changed.
    writeAll(strAlpha + QLatin1Char('~'), "[Project]\nProjectName=alpha\n");
    pAlpha = m_pExplorer->openProject(strAlpha);
    QCOMPARE(g_iRestoreQuestions, 1);
    QVERIFY(pAlpha->changed());
    g_lAnswers = {QMessageBox::Cancel};
    // Cancel in the save question makes saveProjects fail.
    QVERIFY(!m_pExplorer->saveProjects());
    QCOMPARE(g_lQuestionTitles, QStringList{QStringLiteral("Project alpha has changed!")});
}

void TestProjectExplorer::openingLeavesTheFileAsWritten_data()
{
    QTest::addColumn<QByteArray>("baFile");
    QTest::addColumn<bool>("bStart");
    QTest::addColumn<bool>("bBoxAtStart"); // a device of the file cannot open here: its error box is answered
    // The fixture's project name is replaced so it opens as alpha; the check below shows the
    // fixture was read and the replacement happened.
    const QByteArray baScene =
        readAll(QStringLiteral(VORANTIS_TEST_DATA "/scene.vop")).replace("ProjectName=bench", "ProjectName=alpha");
    QVERIFY(baScene.contains("ProjectName=alpha"));
    const QList<std::pair<const char*, QByteArray>> lFiles = {
        {"comment and blanks", "; bench\n[Project]\nProjectName = alpha\n"},
        {"keys out of order", "[Project]\nProjectTreeExpanded=false\nProjectName=alpha\n\n"
                              "[ComDevice1]\nTitle=Dev\nDeviceType=Process\nDeviceName=/bin/cat\n"},
        {"scene with a log viewer",
         "# the bench of room 2\n[Project]\nProjectName=alpha\n\n"
         "[LogViewer1]\nTitle=Log\nActive=true\nHidden=true\n\n"
         "[ConfigItem1]\nItemType=LogViewerObject\nItemName=LogViewer1\nTitle=Log\nActive=true\n\n"
         "[ConfigViewer]\nTitle=Scene\nHidden=true\n"},
        {"shown scene without a size", "[Project]\nProjectName=alpha\n\n[ConfigViewer]\nTitle=Scene\nHidden=false\n"},
        {"bench fixture without a size", baScene},
        {"CR LF line ends", "[Project]\r\nProjectName=alpha\r\n"},
    };
    // Started ("-s") the windows' settings are read again after the file was put back as it was opened.
    for (const auto& [pszName, baFile] : lFiles) {
        // Every file is tried plain and started; only the started fixture scene needs its device
        // error box answered.
        QTest::newRow(pszName) << baFile << false << false;
        QTest::newRow((QByteArray(pszName) + " started").constData())
            << baFile << true << (baFile == baScene);
    }
}

// Opening does not rewrite the user's file: it and its backup keep every byte (comments, order, line ends),
// an untouched project asks nothing and still holds those bytes after the program has closed it, and Discard
// brings back exactly the file as it was. A scene the file gives no size opens at a size a canvas can be used
// in, and keeps it: the file's missing key is no change of the user's.
void TestProjectExplorer::openingLeavesTheFileAsWritten()
{
    QFETCH(QByteArray, baFile);
    QFETCH(bool, bStart);
    QFETCH(bool, bBoxAtStart);
    const QString strAlpha = file(QStringLiteral("alpha.vop"));
    const QString strBackup = strAlpha + QLatin1Char('~');
    writeAll(strAlpha, baFile);
    // Queued before opening, since the box comes while the project starts.
    if (bBoxAtStart)
        answerNextModal<QMessageBox>([](QMessageBox* pBox) { pBox->accept(); });

    Project* pAlpha = m_pExplorer->openProject(bStart ? QStringLiteral("--start:") + strAlpha : strAlpha);
    QVERIFY(pAlpha);
    QVERIFY(pAlpha->m_pConfigViewer && pAlpha->m_pConfigViewer->getSubWindow());
    const QSize sizeScene = pAlpha->m_pConfigViewer->getSubWindow()->size();
    // Even without a size in the file the scene opens at least 400 by 300.
    QVERIFY2(sizeScene.width() >= 400 && sizeScene.height() >= 300,
             qPrintable(QStringLiteral("%1 x %2").arg(sizeScene.width()).arg(sizeScene.height())));
    // Stopped first, so the comparison sees the file after the run has ended.
    if (bStart)
        m_pExplorer->stopProject(pAlpha);
    // Opening has written nothing: file and backup both hold the bytes as written.
    QCOMPARE(readAll(strAlpha), baFile);
    QCOMPARE(readAll(strBackup), baFile);
    QVERIFY(!pAlpha->changed());
    QVERIFY(m_pExplorer->saveProjects());
    QVERIFY(m_pExplorer->closeProjects());
    QVERIFY(g_lQuestionTitles.isEmpty());
    QCOMPARE(readAll(strAlpha), baFile);
    // Closing removes the backup and leaves the file as written.
    QVERIFY(!QFile::exists(strBackup));

    pAlpha = m_pExplorer->openProject(strAlpha);
    // The backup went with the close, so reopening asks no restore question.
    QCOMPARE(g_iRestoreQuestions, 0);
    // A new group makes the file differ; Discard in the save question copies the backup back, so
    // the file is again byte for byte as written.
    Settings(strAlpha).setValue(QStringLiteral("LogViewer9/Title"), QStringLiteral("changed"));
    QVERIFY(pAlpha->changed());
    g_lAnswers = {QMessageBox::Discard};
    QVERIFY(m_pExplorer->saveProjects());
    QVERIFY(m_pExplorer->closeProjects());
    QCOMPARE(g_lQuestionTitles, QStringList{QStringLiteral("Project alpha has changed!")});
    QCOMPARE(readAll(strAlpha), baFile);
}

// After Save As the project lives in the new file; the old file stays the user's, but its backup, which would
// greet the next opening of the old file as a stale one, goes.
void TestProjectExplorer::saveAsRemovesTheOldBackup()
{
    // The comment line shows whether any copy rewrote the file.
    const QString strAlpha = makeProject(QStringLiteral("alpha"), "; kept\n");
    const QByteArray baAlpha = readAll(strAlpha);
    Project* pAlpha = m_pExplorer->openProject(strAlpha);
    QVERIFY(QFile::exists(strAlpha + QLatin1Char('~')));
    const QString strBeta = file(QStringLiteral("beta.vop"));
    // Save As moves the project to beta.vop: alpha's backup goes and beta's is made.
    QVERIFY(m_pExplorer->saveProjectAs(pAlpha, strBeta));
    QVERIFY(!QFile::exists(strAlpha + QLatin1Char('~')));
    QVERIFY(QFile::exists(strBeta + QLatin1Char('~')));
    QCOMPARE(readAll(strAlpha), baAlpha);
    QVERIFY(m_pExplorer->closeProjects());
    // Closing removes beta's backup and asks nothing.
    QVERIFY(!QFile::exists(strBeta + QLatin1Char('~')));
    QVERIFY(g_lQuestionTitles.isEmpty());

    QVERIFY(m_pExplorer->openProject(strAlpha));
    // Alpha opens again without a restore question, its file as before.
    QCOMPARE(g_iRestoreQuestions, 0);
    QCOMPARE(readAll(strAlpha), baAlpha);
}

void TestProjectExplorer::discardWithoutBackupIsAskedOnce()
{
    const QString strAlpha = makeProject(QStringLiteral("alpha"));
    m_pExplorer->openProject(strAlpha);
    Settings(strAlpha).setValue(QStringLiteral("LogViewer1/Title"), QStringLiteral("Log"));
    // With the backup removed there is nothing to discard to.
    QVERIFY(QFile::remove(strAlpha + QLatin1Char('~')));

    // Only the first answer is used: Discard without a backup leads to no second question, and the
    // unused Cancel would otherwise stop closeProjects.
    g_lAnswers = {QMessageBox::Discard, QMessageBox::Cancel};
    QVERIFY(m_pExplorer->saveProjects());
    QVERIFY(m_pExplorer->closeProjects());
    QCOMPARE(g_lQuestionTitles.size(), 1);
    // Nothing to go back to: the file stays as it is.
    QCOMPARE(valueIn(strAlpha, QStringLiteral("LogViewer1/Title")).toString(), QStringLiteral("Log"));
}

void TestProjectExplorer::exitQuestions_data()
{
    QTest::addColumn<QList<QMessageBox::StandardButton>>("lAnswers");
    QTest::addColumn<bool>("bResult");
    QTest::addColumn<QStringList>("lDeviceNames"); // of alpha, beta, gamma afterwards

    using B = QMessageBox;
    // Each row gives the answers for alpha, beta and gamma in order; Save keeps can1 and Discard
    // restores can0.
    QTest::newRow("save all") << QList<B::StandardButton>{B::Save, B::Save, B::Save} << true
                              << QStringList{"can1", "can1", "can1"};
    QTest::newRow("discard all") << QList<B::StandardButton>{B::Discard, B::Discard, B::Discard} << true
                                 << QStringList{"can0", "can0", "can0"};
    // The projects after the cancelled one are left as they are, and nothing else is asked.
    QTest::newRow("cancel second") << QList<B::StandardButton>{B::Discard, B::Cancel, B::Save} << false
                                   << QStringList{"can0", "can1", "can1"};
}

void TestProjectExplorer::exitQuestions()
{
    QFETCH(QList<QMessageBox::StandardButton>, lAnswers);
    QFETCH(bool, bResult);
    QFETCH(QStringList, lDeviceNames);

    QStringList lFiles;
    for (const char* pszName : {"alpha", "beta", "gamma"}) {
        lFiles.append(makeProject(QString::fromLatin1(pszName), "[ComDevice1]\nDeviceName=can0\n"));
        m_pExplorer->openProject(lFiles.last());
        // Each file differs from its backup after this write.
        Settings(lFiles.last()).setValue(QStringLiteral("ComDevice1/DeviceName"), QStringLiteral("can1"));
    }
    g_lAnswers = lAnswers;
    QCOMPARE(m_pExplorer->saveProjects(), bResult);
    // After a Cancel the questions stop, so the cancelled run asks only two.
    QCOMPARE(g_lQuestionTitles.size(), bResult ? 3 : 2);
    // saveProjects closes no project.
    QCOMPARE(m_pExplorer->m_lProjects.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(valueIn(lFiles.at(i), QStringLiteral("ComDevice1/DeviceName")).toString(), lDeviceNames.at(i));
}

void TestProjectExplorer::daemonExitLeavesTheFileAsFound_data()
{
    QTest::addColumn<QByteArray>("baBackup"); // null: none
    // Written by hand, with a comment: any rewrite of the file would show.
    const QByteArray baContent = "; bench setup\n[Project]\nProjectName = alpha\n[ComDevice1]\nDeviceName = can1\n";
    // A null QByteArray means no backup file; isNull, not isEmpty, tells it apart from a written
    // one.
    QTest::newRow("no backup") << QByteArray();
    // Left by a crashed windowed run, or by a Save As: a daemon made none and restores none.
    QTest::newRow("stale backup") << QByteArray("[Project]\nProjectName=alpha\n");
    QTest::newRow("equal backup") << baContent;
}

void TestProjectExplorer::daemonExitLeavesTheFileAsFound()
{
    QFETCH(QByteArray, baBackup);

    g_bDaemon = true;
    const QByteArray baContent = "; bench setup\n[Project]\nProjectName = alpha\n[ComDevice1]\nDeviceName = can1\n";
    const QString strAlpha = file(QStringLiteral("alpha.vop"));
    const QString strBackup = strAlpha + QLatin1Char('~');
    writeAll(strAlpha, baContent);
    if (!baBackup.isNull())
        writeAll(strBackup, baBackup);
    Project* pAlpha = m_pExplorer->openProject(strAlpha);
    QVERIFY(pAlpha);

    // In daemon mode saving and closing ask nothing and leave the file's bytes.
    QVERIFY(m_pExplorer->saveProjects());
    QVERIFY(m_pExplorer->closeProjects());
    QVERIFY(g_lQuestionTitles.isEmpty());
    QCOMPARE(readAll(strAlpha), baContent);
    // Another run's backup is not ours to remove either.
    QCOMPARE(QFile::exists(strBackup), !baBackup.isNull());
    if (!baBackup.isNull())
        QCOMPARE(readAll(strBackup), baBackup);
}

void TestProjectExplorer::contextMenuBelongsToTheSelectedProject()
{
    Project* pAlpha = m_pExplorer->openProject(makeProject(QStringLiteral("alpha")));
    Project* pBeta = m_pExplorer->openProject(makeProject(QStringLiteral("beta")));
    m_pExplorer->resize(400, 300);
    m_pExplorer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pExplorer.get()));
    // Alpha becomes the selected project before beta's row is right-clicked.
    m_pExplorer->slotItemClicked(m_pExplorer->indexFromItem(pAlpha->m_pTreeWidgetItem));

    QStringList lEntries;
    // The menu runs its own event loop inside mouseClick, so a timer polls every 20 ms for the
    // open popup, records its entries with "-" for separators and closes it, letting mouseClick
    // return.
    auto* pTimer = new QTimer(this);
    pTimer->setInterval(20);
    connect(pTimer, &QTimer::timeout, this, [pTimer, &lEntries]() {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!pMenu)
            return;
        pTimer->stop();
        for (QAction* pAction : pMenu->actions())
            lEntries.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
        pMenu->close();
    });
    pTimer->start();
    const QPoint ptBeta = m_pExplorer->visualItemRect(pBeta->m_pTreeWidgetItem).center();
    QTest::mouseClick(m_pExplorer->viewport(), Qt::RightButton, Qt::NoModifier, ptBeta);

    // The menu is the selected project alpha's, not that of the clicked beta row.
    QCOMPARE(lEntries, QStringList({"Project: alpha", "-", "&Rename Project", "-", "&Save", "Save &as ...", "&Close",
                                    "-", "&Hide SubWindows", "&Show SubWindows"}));
    // A right press does not change the selected project.
    QCOMPARE(m_pExplorer->m_pSelectedProject, pAlpha);
}

// Right-clicks a row and returns the entries of the menu it opens, choosing strChoose when it is one.
QStringList TestProjectExplorer::menuOfRow(QTreeWidgetItem* pRow, const QString& strChoose)
{
    // Polls like the context menu test; the timer deletes itself once the menu is found, and the
    // chosen action is triggered only after the menu has closed.
    QStringList lEntries;
    auto* pTimer = new QTimer(this);
    pTimer->setInterval(20);
    connect(pTimer, &QTimer::timeout, this, [pTimer, &lEntries, strChoose]() {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!pMenu)
            return;
        pTimer->stop();
        pTimer->deleteLater();
        QAction* pChosen = nullptr;
        for (QAction* pAction : pMenu->actions()) {
            lEntries.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
            if (pAction->text() == strChoose)
                pChosen = pAction;
        }
        pMenu->close();
        if (pChosen)
            pChosen->trigger();
    });
    pTimer->start();
    // Scrolled into view so the centre of the row's rectangle lies on the viewport.
    m_pExplorer->scrollToItem(pRow);
    QTest::mouseClick(m_pExplorer->viewport(), Qt::RightButton, Qt::NoModifier,
                      m_pExplorer->visualItemRect(pRow).center());
    return lEntries;
}

void TestProjectExplorer::windowRowsHaveTheirOwnMenus()
{
    // The registration of TestConfigItem for IT_LOGVIEWER lasts as long as kind, that is the whole
    // test, while the scene makes a LogViewerObject below.
    TestKindRegistration kind(IT_LOGVIEWER, &constructConfigItem<TestConfigItem<IT_LOGVIEWER>>);
    Project* pAlpha = m_pExplorer->openProject(makeProject(QStringLiteral("alpha")));
    // Expanded so the window rows are visible and can be clicked.
    pAlpha->m_pTreeWidgetItem->setExpanded(true);
    m_pExplorer->resize(400, 300);
    m_pExplorer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pExplorer.get()));

    // The scene window's row.
    QTreeWidgetItem* pSceneRow = pAlpha->m_pConfigViewer->m_pTreeWidgetItem;
    // The scene window's row offers only Move; an empty strChoose chooses nothing.
    QCOMPARE(menuOfRow(pSceneRow, QString()),
             QStringList({"ConfigItem: ConfigViewer", "-", "&Move ChildWindow"}));

    // A viewer window's row: the menu of its scene object.
    ConfigItem* pItem = pAlpha->m_pConfigViewer->newConfigItem(QStringLiteral("LogViewerObject"));
    QVERIFY(pItem);
    pItem->setTitle(QStringLiteral("Errors"));
    auto* pWindow = new TestChildWindow(pAlpha, QStringLiteral("LogViewer1"));
    // Window and item point at each other, so the window's row shows the item's menu under its
    // title.
    pWindow->m_pConfigItem = pItem;
    pItem->m_pChildWindow = pWindow;
    pAlpha->addChildWindow(Project::WindowKind::LogViewer, pWindow, pItem->m_strTitle);
    // Choosing Detach detaches the window, and the next menu offers Attach in its place.
    QCOMPARE(menuOfRow(pWindow->m_pTreeWidgetItem, QStringLiteral("&Detach ChildWindow")),
             QStringList({"ConfigItem: Errors", "-", "&Open ConfigureDialog", "-", "&Detach ChildWindow",
                          "&Move ChildWindow"}));
    QVERIFY(pWindow->m_bDetached);
    QCOMPARE(menuOfRow(pWindow->m_pTreeWidgetItem, QStringLiteral("&Attach ChildWindow")),
             QStringList({"ConfigItem: Errors", "-", "&Open ConfigureDialog", "-", "&Attach ChildWindow",
                          "&Move ChildWindow"}));
    QVERIFY(!pWindow->m_bDetached);

    // The item's pointer is cleared before the window is deleted so the item does not keep it.
    pItem->m_pChildWindow = nullptr;
    delete pWindow;
}

void TestProjectExplorer::connectedStateShowsInTheRow()
{
    Project* pAlpha = m_pExplorer->openProject(makeProject(QStringLiteral("alpha")));
    Project* pBeta = m_pExplorer->openProject(makeProject(QStringLiteral("beta")));
    const QImage imageConnect = iconImage(QIcon(QStringLiteral("./images/connect.png")));
    const QImage imageDisconnect = iconImage(QIcon(QStringLiteral("./images/disconnect.png")));
    QVERIFY(imageConnect != imageDisconnect);

    // connectProject returns the number of connected projects: 1, then 2, and connecting beta
    // again still 2.
    QCOMPARE(m_pExplorer->connectProject(pAlpha), 1);
    QCOMPARE(m_pExplorer->connectProject(pBeta), 2);
    QCOMPARE(m_pExplorer->connectProject(pBeta), 2);
    // A connected project shows the disconnect image, a disconnected one the connect image.
    QCOMPARE(iconImage(rowOf(pAlpha)->icon(0)), imageDisconnect);
    QCOMPARE(m_pExplorer->disconnectProject(pAlpha), 1);
    QCOMPARE(iconImage(rowOf(pAlpha)->icon(0)), imageConnect);
    // Disconnecting counts down to 0; after that a null project gives 0.
    QCOMPARE(m_pExplorer->disconnectProject(pBeta), 0);
    QCOMPARE(m_pExplorer->connectProject(nullptr), 0);
}

void TestProjectExplorer::columnWidthsComeFromTheUserSettings()
{
    // First start: the name and type columns show a project name and every row type whole.
    const QFontMetrics metrics = m_pExplorer->fontMetrics();
    // The default widths fit these strings as a project name and a row type.
    QVERIFY(m_pExplorer->columnWidth(0) > metrics.horizontalAdvance(QStringLiteral("vehicle-gateway")));
    QVERIFY(m_pExplorer->columnWidth(1) > metrics.horizontalAdvance(QStringLiteral("TranslatorObject")));

    m_pExplorer->setColumnWidth(0, 123);
    m_pExplorer->setColumnWidth(1, 45);
    m_pExplorer->openProject(makeProject(QStringLiteral("alpha")));
    QVERIFY(m_pExplorer->closeProjects());
    // The new explorer is constructed before the old one is destroyed, so the widths it reads must
    // already be in the user settings after closeProjects.
    m_pExplorer = std::make_unique<ProjectExplorer>(nullptr);
    QCOMPARE(m_pExplorer->columnWidth(0), 123);
    QCOMPARE(m_pExplorer->columnWidth(1), 45);
}

void TestProjectExplorer::activeWindowReportsItsProject()
{
    Project* pAlpha = m_pExplorer->openProject(makeProject(QStringLiteral("alpha")));
    Project* pBeta = m_pExplorer->openProject(makeProject(QStringLiteral("beta")));
    ChildWindowConfigViewer* pAlphaScene = pAlpha->m_pConfigViewer;
    ChildWindowConfigViewer* pBetaScene = pBeta->m_pConfigViewer;
    // Without a main window the scene windows have no tool bar of their own: give them one to watch.
    pAlphaScene->m_pToolBar = new QToolBar;
    pBetaScene->m_pToolBar = new QToolBar;
    pBetaScene->m_pToolBar->show();
    QSignalSpy spy(m_pExplorer.get(), &ProjectExplorer::signalProjectClicked);

    // Becoming active emits signalProjectClicked once, carrying the window's project.
    pAlphaScene->windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<Project*>(), pAlpha);
    // The other projects' scene tool bars make room; the active window shows its own.
    QVERIFY(pBetaScene->m_pToolBar->isHidden());
    QVERIFY(!pAlphaScene->m_pToolBar->isHidden());
    // The selected project is the one last clicked or added, not the active one.
    QCOMPARE(m_pExplorer->m_pSelectedProject, pBeta);

    // While all projects close, windows becoming active report nothing.
    m_pExplorer->m_bClosingProjects = true;
    // With m_bClosingProjects set this activation emits nothing; the flag is cleared again before
    // the count is checked.
    pBetaScene->windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
    m_pExplorer->m_bClosingProjects = false;
    QCOMPARE(spy.size(), 1);
}

QTEST_MAIN(TestProjectExplorer)
#include "tst_projectexplorer.moc"
