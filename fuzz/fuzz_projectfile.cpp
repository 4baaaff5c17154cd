// A project file as anything may hand it over, opened as the program opens one: the backup found beside it (or
// made), the restore question answered, "changed" comparing file and backup, the scene built from its object
// groups and keys, the program's own writing remembered, and the bytes as opened put back. The first byte holds
// the flags; a line "[~]" divides the project text from the text of a backup left beside it.
// The explorer's check of streamed values comes first, as it does before opening. Besides crashes and sanitizer
// reports it checks that a file opened without a backup counts as unchanged and that
// opening leaves the file with the bytes it had.
#include "memorytempdir.h"
#include "app/globals.h"
#include "app/inistreamedvalues.h"
#include "app/project.h"
#include "app/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

enum Flag : uint8_t {
    BackupLeft = 1,  // a backup lies beside the file (the text after "[~]", or a copy of the file)
    AnswerYes = 2,   // the restore question is answered "Yes"
    OpenScene = 4,   // the scene window reads the object groups
    Daemon = 8,      // daemon mode: no question, no backup
    SaveAfter = 16,  // saving stores the file as the new backup; then a discard restores it
};

[[noreturn]] void fail(const char* pszWhat)
{
    std::fprintf(stderr, "fuzz_projectfile: %s\n", pszWhat);
    std::abort();
}

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

QMessageBox::StandardButton g_answer = QMessageBox::No;
QMessageBox::StandardButton answer(QWidget*, const QString&, const QString&)
{
    return g_answer;
}

QTemporaryDir* g_pDir = nullptr;

bool writeFile(const QString& strFile, const QByteArray& ba)
{
    QFile file(strFile);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ba) == ba.size();
}

QByteArray readFile(const QString& strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The groups and keys as the scene and its objects look them up.
void readKeys(const QString& strFile)
{
    const QStringList lGroups = getChildGroups(strFile, QStringLiteral("ConfigItem"));
    for (const QString& strGroup : lGroups) {
        getGroupKeyValues(strFile, strGroup);
        getChildKeys(strFile, strGroup, QStringLiteral("Target"));
        Settings settings(strFile);
        settings.beginGroup(strGroup);
        getKeyNumbers(settings, QStringLiteral("Target"));
        const QString strItemName = settings.value(QStringLiteral("ItemName")).toString();
        settings.endGroup();
        getConfigItemByItemName(strFile, strItemName);
    }
    readGroupValues(strFile, lGroups, QStringLiteral("Title"));
    getNextUnusedGroup(strFile, QStringLiteral("ConfigItem"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pppArgv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useMemoryTempDir();
    qInstallMessageHandler(silence);
    // Never destroyed: the platform's devices cannot be taken down again among the exit handlers.
    new QApplication(*pArgc, *pppArgv);
    g_pDir = new QTemporaryDir;
    if (!g_pDir->isValid())
        fail("no temporary directory");
    g_strProgramPath = g_pDir->path();
    Project::s_pfnRestoreQuestion = answer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    if (uSize == 0)
        return 0;
    const uint8_t uFlags = pData[0];
    const QByteArray baInput(reinterpret_cast<const char*>(pData + 1), qsizetype(uSize - 1));
    const qsizetype iDivide = baInput.indexOf("\n[~]\n");
    const QByteArray baProject = iDivide < 0 ? baInput : baInput.left(iDivide + 1);
    const QByteArray baBackup = iDivide < 0 ? baInput : baInput.mid(iDivide + 5);

    const QString strFile = g_pDir->filePath(QStringLiteral("fuzz.vop"));
    const QString strBackup = Project::backupFileName(strFile);
    QFile::remove(strBackup);
    if (!writeFile(strFile, baProject) || ((uFlags & BackupLeft) && !writeFile(strBackup, baBackup)))
        fail("cannot write the project");
    // The explorer refuses a file (or a backup) with a value Qt cannot read safely before a project is made of it.
    const QString strUnsafe = IniStreamedValues::firstUnsafe(baProject);
    if (!strUnsafe.isEmpty() || ((uFlags & BackupLeft) && !IniStreamedValues::firstUnsafe(baBackup).isEmpty())) {
        QFile::remove(strFile);
        QFile::remove(strBackup);
        return 0;
    }
    g_answer = (uFlags & AnswerYes) ? QMessageBox::Yes : QMessageBox::No;
    g_bDaemon = (uFlags & Daemon) != 0;

    auto* pProject = new Project(strFile, nullptr, nullptr);
    const bool bUnsavedWork = pProject->changed();
    if (!(uFlags & BackupLeft) && !g_bDaemon && bUnsavedWork)
        fail("a file opened without a backup counts as changed");
    const QByteArray baOpened = readFile(strFile);
    if (uFlags & OpenScene)
        pProject->openConfigViewer(nullptr);
    readKeys(strFile);
    if (!g_bDaemon && !bUnsavedWork)
        pProject->rememberWrittenState();
    if (!pProject->putBackOpenedContent())
        fail("the opened content could not be put back");
    if (readFile(strFile) != baOpened)
        fail("opening changed the file's bytes");
    pProject->changed();
    if (uFlags & SaveAfter) {
        pProject->writeSettings();
        pProject->store();
        if (!g_bDaemon && pProject->changed())
            fail("a saved project counts as changed");
        pProject->restore();
    }
    pProject->closeConfigViewer();
    delete pProject;
    QCoreApplication::processEvents();
    QFile::remove(strFile);
    QFile::remove(strBackup);
    return 0;
}
