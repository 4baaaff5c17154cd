// The dialog base opens files in the user's editor (or with the desktop's handler) and creates missing files
// from the templates beside the program.

#include "app/globals.h"
#include "scene/configuredialog.h"

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Subclass used to exercise the base dialog; its setName only stores the name.
class TestDialog : public ConfigureDialog
{
public:
    using ConfigureDialog::ConfigureDialog;
    void setName(const QString& strName) override { m_strName = strName; }
};

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to the
// template text.
QByteArray readFile(const QString& strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Stands in for the desktop's handler of "file" URLs.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL passed to the handler, in call order; init clears it.
    QList<QUrl> m_lUrls;

public Q_SLOTS:
    // The slot name must match the "open" given to QDesktopServices::setUrlHandler.
    void open(const QUrl& url) { m_lUrls.append(url); }
};

class TestConfigureDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void newDialogIsAWindowNotYetAccepted();
    void createFileFromTemplate_data();
    void createFileFromTemplate();
    void existingFileIsNeverOverwritten();
    void missingDirectoryGivesNothing();
    void editorGetsTheFileAsItsOnlyArgument_data();
    void editorGetsTheFileAsItsOnlyArgument();
    void withoutEditorTheDesktopOpensTheFile();
    void emptyNameOpensNothing();

private:
    // Resolves against the temporary directory, so it is only valid after init has created it.
    QString path(const QString& strRelative) const { return m_pDir->filePath(strRelative); }

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<TestDialog> m_pDialog;
    // A member, so it outlives every registration of the URL handler that points at it.
    UrlCatcher m_catcher;
    // The working directory before init, restored in cleanup.
    QString m_strOldCurrent;
};

void TestConfigureDialog::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    // The program runs in its own directory, with its templates beside it.
    QVERIFY(QDir().mkpath(path(QStringLiteral("program/templates"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("project"))));
    QFile script(path(QStringLiteral("program/templates/ScriptObject.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("// new script\n");
    script.close();
    // The current directory is saved before init changes it to the program directory, where
    // templates/ is looked up.
    m_strOldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path(QStringLiteral("program"))));
    // An empty editor sends files to the desktop's handler; each test starts from that.
    g_strEditor.clear();
    m_catcher.m_lUrls.clear();
    // From here on, QDesktopServices::openUrl calls m_catcher.open for file URLs instead of the
    // desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
    m_pDialog = std::make_unique<TestDialog>(path(QStringLiteral("project/bench.vop")), QStringLiteral("SimObject1"),
                                             nullptr);
}

// Undoes every global that init or a test changed: the URL handler, the editor, the daemon flag
// and the working directory. Later tests then start from the same state.
void TestConfigureDialog::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    m_pDialog.reset();
    g_strEditor.clear();
    g_bDaemon = false;
    QDir::setCurrent(m_strOldCurrent);
    m_pDir.reset();
}

void TestConfigureDialog::newDialogIsAWindowNotYetAccepted()
{
    // The base starts at -1, distinct from both Rejected (0) and Accepted (1).
    QCOMPARE(m_pDialog->result(), -1);
    QVERIFY(m_pDialog->windowFlags() & Qt::Window);
    QCOMPARE(m_pDialog->parent(), nullptr);
    QCOMPARE(m_pDialog->m_strSettingsKey, QStringLiteral("SimObject1"));
    // The project directory is the directory of the project file given to the constructor.
    QCOMPARE(m_pDialog->m_dirProjectPath.absolutePath(), path(QStringLiteral("project")));
    QVERIFY(m_pDialog->m_strName.isEmpty());
}

void TestConfigureDialog::createFileFromTemplate_data()
{
    QTest::addColumn<QString>("strFile");
    QTest::addColumn<QString>("strAltSuffix");
    QTest::addColumn<QString>("strResult");
    // The first suffix is "js" and the alternative is "ols". "a" gets ".js", "a.JS" and "a.json"
    // already match "js" ignoring case and anywhere in the suffix, "a.ols" matches the
    // alternative, and "a.b" matches neither and becomes "a.b.js".
    QTest::newRow("no suffix gets one") << QStringLiteral("a") << QStringLiteral("ols") << QStringLiteral("a.js");
    QTest::newRow("suffix test ignores case") << QStringLiteral("a.JS") << QStringLiteral("ols") << QStringLiteral("a.JS");
    QTest::newRow("alternative suffix kept") << QStringLiteral("a.ols") << QStringLiteral("ols") << QStringLiteral("a.ols");
    QTest::newRow("match anywhere in the suffix") << QStringLiteral("a.json") << QStringLiteral("ols")
                                                  << QStringLiteral("a.json");
    QTest::newRow("other suffix gets one more") << QStringLiteral("a.b") << QStringLiteral("ols")
                                                << QStringLiteral("a.b.js");
    // An empty alternative would match every suffix, even none: it means there is no alternative.
    QTest::newRow("empty alternative") << QStringLiteral("a") << QString() << QStringLiteral("a.js");
}

void TestConfigureDialog::createFileFromTemplate()
{
    QFETCH(QString, strFile);
    QFETCH(QString, strAltSuffix);
    QFETCH(QString, strResult);
    const QString strGot = m_pDialog->createFileFromTemplate(path(QStringLiteral("project/")) + strFile,
                                                             QStringLiteral("js"), strAltSuffix,
                                                             QStringLiteral("ScriptObject"));
    QCOMPARE(strGot, path(QStringLiteral("project/")) + strResult);
    // A missing file is made from the template named after the first suffix.
    QCOMPARE(readFile(strGot), QByteArray("// new script\n"));
}

// The name without a suffix still resolves to the existing mine.js, which is returned with its
// content unchanged.
void TestConfigureDialog::existingFileIsNeverOverwritten()
{
    const QString strFile = path(QStringLiteral("project/mine.js"));
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("my work\n");
    file.close();
    QCOMPARE(m_pDialog->createFileFromTemplate(path(QStringLiteral("project/mine")), QStringLiteral("js"),
                                               QStringLiteral("ols"), QStringLiteral("ScriptObject")),
             strFile);
    QCOMPARE(readFile(strFile), QByteArray("my work\n"));
}

void TestConfigureDialog::missingDirectoryGivesNothing()
{
    g_bDaemon = true; // the warning box becomes a log line
    // The expected message is registered before the call so QtTest does not report it as
    // unexpected output.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("The path does not exists!")));
    QCOMPARE(m_pDialog->createFileFromTemplate(path(QStringLiteral("nowhere/a")), QStringLiteral("js"),
                                               QStringLiteral("ols"), QStringLiteral("ScriptObject")),
             QString());
    // The missing directory is not created as a side effect.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("nowhere"))));
}

void TestConfigureDialog::editorGetsTheFileAsItsOnlyArgument_data()
{
    // Both relative to the temporary directory, which exists only once the test runs.
    QTest::addColumn<QString>("strFile");
    QTest::addColumn<QString>("strExpected");
    QTest::addColumn<bool>("bAbsolute");
    QTest::newRow("absolute") << QStringLiteral("project/x y.js") << QStringLiteral("project/x y.js") << true;
    // A relative name is the program directory's; passed absolute, a name such as "-c" is never an option.
    QTest::newRow("relative, looks like an option") << QStringLiteral("-c") << QStringLiteral("program/-c") << false;
}

void TestConfigureDialog::editorGetsTheFileAsItsOnlyArgument()
{
    QFETCH(QString, strFile);
    QFETCH(QString, strExpected);
    QFETCH(bool, bAbsolute);
    // The temporary path exists only once the test runs, so absolute rows are completed here
    // rather than in the data function.
    if (bAbsolute)
        strFile = path(strFile);
    strExpected = path(strExpected);
    const QString strRecord = path(QStringLiteral("record.txt"));
    const QString strEditor = path(QStringLiteral("editor.sh"));
    QFile editor(strEditor);
    QVERIFY(editor.open(QIODevice::WriteOnly));
    // The script records its working directory, its argument count and each argument on its own
    // line. It writes to a .tmp file and renames it, so the record only appears once complete.
    editor.write(QStringLiteral("#!/bin/sh\n{ pwd; echo \"$#\"; printf '%s\\n' \"$@\"; } > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                     .arg(strRecord)
                     .toUtf8());
    editor.close();
    QVERIFY(editor.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    g_strEditor = strEditor;

    m_pDialog->openFileEditor(strFile);
    // The editor runs detached, so the test polls for the record for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(strRecord), 20000);
    const QStringList lLines = QString::fromUtf8(readFile(strRecord)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The editor runs in the program directory, with exactly one argument: the absolute path.
    QCOMPARE(lLines, (QStringList{path(QStringLiteral("program")), QStringLiteral("1"), strExpected}));
    // With an editor set, the desktop handler is never used.
    QVERIFY(m_catcher.m_lUrls.isEmpty());
}

void TestConfigureDialog::withoutEditorTheDesktopOpensTheFile()
{
    // A space and a '#' in the name must reach the handler as part of a local file URL, not as a
    // fragment.
    m_pDialog->openFileEditor(path(QStringLiteral("project/run #1.js")));
    QCOMPARE(m_catcher.m_lUrls, QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("project/run #1.js")))});
}

void TestConfigureDialog::emptyNameOpensNothing()
{
    // The exact debug line is expected, and nothing is opened.
    QTest::ignoreMessage(QtDebugMsg, "ConfigureDialog::openFileEditor: strFile is empty!");
    m_pDialog->openFileEditor(QString());
    QVERIFY(m_catcher.m_lUrls.isEmpty());
}

QTEST_MAIN(TestConfigureDialog)
#include "tst_configuredialog.moc"
