// A project's file always holds the live state and its backup ("file~") the last saved state: opening makes
// or offers the backup, saving copies the file over it, discarding copies it back, and "changed" compares.

#include "app/globals.h"
#include "app/project.h"
#include "app/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What answerQuestion gives to the restore question; init sets it back to No, which reads the
// project file as it is.
QMessageBox::StandardButton g_answer = QMessageBox::No;
// How often Project asked, checked to prove a question came exactly once or not at all.
int g_iQuestions = 0;
QString g_strQuestionText;

// Installed as Project::s_pfnRestoreQuestion in init, so opening a project next to a backup never
// shows a real box.
QMessageBox::StandardButton answerQuestion(QWidget*, const QString&, const QString& strText)
{
    ++g_iQuestions;
    g_strQuestionText = strText;
    return g_answer;
}

// A file that cannot be opened reads as empty, so a missing backup compares unequal to any
// non-empty content.
QByteArray readAll(const QString& strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates first so a shorter content leaves no old tail; a failed check returns only from this
// helper.
void writeAll(const QString& strFile, const QByteArray& baContent)
{
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(baContent), baContent.size());
}

// Three groups; ProjectName gives m_strProjectName, and the DeviceName line is the one the
// same-size row changes.
const QByteArray g_baProject = "[ComDevice1]\nActive=true\nDeviceName=/dev/ttyS0\n\n"
                               "[ConfigItem1]\nItemName=ComDevice1\nTitle=Port\n\n"
                               "[Project]\nProjectName=alpha\n";

} // namespace

class TestProject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void openingMakesABackup();
    void projectNameDefaultsToTheFilePath();
    void changedComparesFileAndBackup_data();
    void changedComparesFileAndBackup();
    void backupFoundAtOpeningIsOffered_data();
    void backupFoundAtOpeningIsOffered();
    void saveKeepsUnrelatedGroups();
    void discardBringsTheSavedStateBack();
    void closingRemovesTheBackup();
    void restoreWithoutBackupLeavesTheFile();
    void failedRestoreKeepsFileAndBackup();
    void daemonModeLeavesTheFileAlone();

private:
    QString projectFile() const { return m_pDir->filePath(QStringLiteral("alpha.vop")); }
    // The backup is the project file's path with "~" appended.
    QString backupFile() const { return projectFile() + QLatin1Char('~'); }

    // Made fresh in init and dropped in cleanup, so every test starts with the project file alone
    // and no backup.
    std::unique_ptr<QTemporaryDir> m_pDir;
};

// Resets the globals that tests change and puts the answering hook in place before any Project is
// constructed.
void TestProject::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    writeAll(projectFile(), g_baProject);
    g_bDaemon = false;
    g_answer = QMessageBox::No;
    g_iQuestions = 0;
    g_strQuestionText.clear();
    Project::s_pfnRestoreQuestion = answerQuestion;
}

void TestProject::cleanup()
{
    // Daemon mode is a program-wide global, so it is switched back here even when a test stopped
    // early.
    g_bDaemon = false;
    m_pDir.reset();
}

void TestProject::openingMakesABackup()
{
    // Opening without a backup asks nothing and copies the file byte for byte to the backup, so
    // the project starts unchanged, neither connected nor started.
    Project project(projectFile(), nullptr, nullptr);
    QCOMPARE(g_iQuestions, 0);
    QCOMPARE(project.m_strProjectName, QStringLiteral("alpha"));
    QCOMPARE(readAll(backupFile()), g_baProject);
    QVERIFY(!project.changed());
    QVERIFY(!project.m_bConnected);
    QVERIFY(!project.m_bStarted);
}

void TestProject::projectNameDefaultsToTheFilePath()
{
    // Without a Project group the project name falls back to the file path.
    writeAll(projectFile(), "[ConfigItem1]\nTitle=Port\n");
    Project project(projectFile(), nullptr, nullptr);
    QCOMPARE(project.m_strProjectName, projectFile());
}

void TestProject::changedComparesFileAndBackup_data()
{
    QTest::addColumn<QByteArray>("baProject");
    QTest::addColumn<bool>("bRemoveBackup");
    QTest::addColumn<bool>("bChanged");

    QTest::newRow("identical") << g_baProject << false << false;
    // Same size, one character differs: only the line comparison finds it.
    QByteArray baOneChar = g_baProject;
    baOneChar.replace("ttyS0", "ttyS1");
    QTest::newRow("changed key, same size") << baOneChar << false << true;
    QTest::newRow("new group") << g_baProject + "\n[LogViewer1]\nTitle=Log\n" << false << true;
    QTest::newRow("backup missing") << g_baProject << true << true;
}

void TestProject::changedComparesFileAndBackup()
{
    QFETCH(QByteArray, baProject);
    QFETCH(bool, bRemoveBackup);
    QFETCH(bool, bChanged);

    // The project is opened before the file is rewritten, so the backup holds g_baProject and only
    // the file takes the row's content.
    Project project(projectFile(), nullptr, nullptr);
    writeAll(projectFile(), baProject);
    if (bRemoveBackup)
        QVERIFY(QFile::remove(backupFile()));
    // The debug line comes only when both files exist and have the same size, so that the
    // line-by-line comparison runs; the first difference is on the third line counted from one,
    // the DeviceName line.
    if (bChanged && !bRemoveBackup && baProject.size() == g_baProject.size())
        QTest::ignoreMessage(QtDebugMsg, "Project::changed: iLine = 3");
    QCOMPARE(project.changed(), bChanged);
}

void TestProject::backupFoundAtOpeningIsOffered_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("strProjectName");

    QTest::newRow("Yes restores before reading") << QMessageBox::Yes << QStringLiteral("saved");
    QTest::newRow("No keeps both files") << QMessageBox::No << QStringLiteral("alpha");
}

void TestProject::backupFoundAtOpeningIsOffered()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, strProjectName);

    const QByteArray baBackup = "[Project]\nProjectName=saved\n";
    writeAll(backupFile(), baBackup);
    g_answer = answer;

    // A backup present before opening is offered once with this exact text; Yes copies it over the
    // file before reading, so the name is "saved", while No reads the file and leaves it differing
    // from the backup.
    Project project(projectFile(), nullptr, nullptr);
    QCOMPARE(g_iQuestions, 1);
    QCOMPARE(g_strQuestionText,
             QStringLiteral("A backup file exists:\n") + backupFile() + QStringLiteral("\nDo you want to restore it?"));
    QCOMPARE(project.m_strProjectName, strProjectName);
    // Either answer leaves the backup as it was.
    QCOMPARE(readAll(backupFile()), baBackup);
    QCOMPARE(readAll(projectFile()), answer == QMessageBox::Yes ? baBackup : g_baProject);
    QCOMPARE(project.changed(), answer != QMessageBox::Yes);
}

void TestProject::saveKeepsUnrelatedGroups()
{
    Project project(projectFile(), nullptr, nullptr);
    // setProjectName and writeSettings put the new name in the file, which makes the project
    // changed; store then copies the file over the backup, so the two agree again.
    project.setProjectName(QStringLiteral("beta"));
    project.writeSettings();
    QVERIFY(project.changed());
    project.store();
    QVERIFY(!project.changed());
    QCOMPARE(readAll(backupFile()), readAll(projectFile()));

    Settings settings(projectFile());
    QCOMPARE(settings.value(QStringLiteral("Project/ProjectName")).toString(), QStringLiteral("beta"));
    // ProjectTreeExpanded is written as false, and groups the project does not write keep their
    // keys.
    QCOMPARE(settings.value(QStringLiteral("Project/ProjectTreeExpanded")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("ComDevice1/DeviceName")).toString(), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(settings.value(QStringLiteral("ConfigItem1/ItemName")).toString(), QStringLiteral("ComDevice1"));
}

void TestProject::discardBringsTheSavedStateBack()
{
    Project project(projectFile(), nullptr, nullptr);
    writeAll(projectFile(), g_baProject + "\n[FilterObject1]\nActive=true\n");
    QVERIFY(project.changed());
    // restore copies the backup over the file, dropping the added group, and keeps the backup, so
    // the project reads as unchanged.
    project.restore();
    QCOMPARE(readAll(projectFile()), g_baProject);
    QVERIFY(QFile::exists(backupFile()));
    QVERIFY(!project.changed());
}

void TestProject::closingRemovesTheBackup()
{
    {
        Project project(projectFile(), nullptr, nullptr);
        QVERIFY(QFile::exists(backupFile()));
    }
    // Leaving the block destroyed the project, which removed the backup and left the saved file.
    QVERIFY(!QFile::exists(backupFile()));
    QCOMPARE(readAll(projectFile()), g_baProject);
}

// Without a backup there is nothing to go back to: the project file is the only copy and must stay.
void TestProject::restoreWithoutBackupLeavesTheFile()
{
    Project project(projectFile(), nullptr, nullptr);
    QVERIFY(QFile::remove(backupFile()));
    // ignoreMessage has to come before the call that logs.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Project::restore: no backup")));
    project.restore();
    QCOMPARE(readAll(projectFile()), g_baProject);
}

// A backup that cannot be read (here: a directory in its place) must not cost the project file, and the
// backup is not removed when the project closes.
void TestProject::failedRestoreKeepsFileAndBackup()
{
    {
        Project project(projectFile(), nullptr, nullptr);
        QVERIFY(QFile::remove(backupFile()));
        // A directory in the backup's place makes the copy back fail.
        QVERIFY(QDir().mkdir(backupFile()));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Project::restore: restoring from the backup failed")));
        project.restore();
        QCOMPARE(readAll(projectFile()), g_baProject);
        // Expected here because the project is destroyed at the closing brace just after.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Project::~Project: backup kept")));
    }
    QVERIFY(QFileInfo(backupFile()).isDir());
    QCOMPARE(readAll(projectFile()), g_baProject);
}

// Daemon mode asks nothing and keeps no backup; the exit path restores every project, which must then leave
// the file exactly as it is.
void TestProject::daemonModeLeavesTheFileAlone()
{
    // Set before opening: daemon mode makes no backup, so the file counts as changed and restore
    // only warns.
    g_bDaemon = true;
    {
        Project project(projectFile(), nullptr, nullptr);
        QCOMPARE(g_iQuestions, 0);
        QVERIFY(!QFile::exists(backupFile()));
        QVERIFY(project.changed());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Project::restore: no backup")));
        project.restore();
    }
    QCOMPARE(readAll(projectFile()), g_baProject);
    QVERIFY(!QFile::exists(backupFile()));
}

QTEST_MAIN(TestProject)
#include "tst_project.moc"
