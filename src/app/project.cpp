// Opens the project's windows by kind, saves and restores the file through its backup, tells whether it
// changed, and opens and connects its devices, simulations and scene objects.
#include "app/project.h"

#include "app/dialogrename.h"
#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/msgbox.h"
#include "app/programquit.h"
#include "app/projectexplorer.h"
#include "app/runningscriptcalls.h"
#include "app/settings.h"
#include "app/simobjectinterface.h"
#include "scripting/childwindowui.h"
#include "app/threadobjecthandle.h"
#include "app/subwindow.h"
#include "app/treewidgetitem.h"
#include "scene/childwindow.h"
#include "scene/childwindowconfigviewer.h"
#include "viewers/childwindowlogviewer.h"
#include "viewers/childwindowplotter.h"
#include "viewers/childwindowterminalobject.h"
#include "viewers/childwindowtraceviewer.h"
#include "tests/childwindowtestobject.h"
#include "translation/childwindowtranslatorobject.h"
#include "scene/configitem.h"
#include "devices/comobject.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextStream>

#include <utility>

namespace {

struct WindowKindInfo
{
    const char* pszName;     // as logged by slotCloseChildWindow
    const char* pszTreeText; // column "Type" of the window's row
    const char* pszIcon;
};

WindowKindInfo kindInfo(Project::WindowKind eKind)
{
    switch (eKind) {
    case Project::WindowKind::LogViewer:
        return {"LogViewer", "LogViewer", "./images/logviewer.png"};
    case Project::WindowKind::TraceViewer:
        return {"TraceViewer", "TraceViewer", "./images/logviewer.png"};
    case Project::WindowKind::UserInterface:
        return {"UserInterface", "UserInterface", "./images/userinterface.png"};
    case Project::WindowKind::Plotter:
        return {"Plotter", "PlotterObject", "./images/plotter.png"};
    case Project::WindowKind::TerminalObject:
        return {"TerminalObject", "TerminalObject", "./images/terminal.png"};
    case Project::WindowKind::TestObject:
        return {"TestObject", "TestObject", "./images/testobject.png"};
    case Project::WindowKind::TranslatorObject:
        return {"TranslatorObject", "TranslatorObject", "./images/translatorobject.png"};
    }
    return {"", "", ""};
}

// The order in which the project walks its windows.
constexpr Project::WindowKind g_aWindowKinds[] = {
    Project::WindowKind::LogViewer,      Project::WindowKind::TraceViewer, Project::WindowKind::UserInterface,
    Project::WindowKind::Plotter,        Project::WindowKind::TerminalObject, Project::WindowKind::TestObject,
    Project::WindowKind::TranslatorObject,
};

QMessageBox::StandardButton askRestoreQuestion(QWidget* pParent, const QString& strTitle, const QString& strText)
{
    return QMessageBox::information(pParent, strTitle, strText, QMessageBox::Yes | QMessageBox::No);
}

bool readWhole(const QString& strFile, QByteArray* pbaContent)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *pbaContent = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// Replaces strTarget by baContent through a temporary file renamed over it.
bool writeWhole(const QString& strTarget, const QByteArray& baContent, QString* pstrError)
{
    QSaveFile target(strTarget);
    if (!target.open(QIODevice::WriteOnly) || target.write(baContent) != baContent.size() || !target.commit()) {
        *pstrError = QStringLiteral("cannot write %1: %2").arg(strTarget, target.errorString());
        return false;
    }
    return true;
}

// Replaces strTarget by a copy of strSource through a temporary file beside the target that is renamed over
// it, so the target is either the old file or the complete copy, never missing or half written.
bool copyOver(const QString& strSource, const QString& strTarget, QString* pstrError)
{
    QFile source(strSource);
    if (!source.open(QIODevice::ReadOnly)) {
        *pstrError = QStringLiteral("cannot read %1: %2").arg(strSource, source.errorString());
        return false;
    }
    QSaveFile target(strTarget);
    if (!target.open(QIODevice::WriteOnly)) {
        *pstrError = QStringLiteral("cannot write %1: %2").arg(strTarget, target.errorString());
        return false;
    }
    // A project that holds a secret (a Telnet password) is readable by its owner only; so are its copies,
    // from before the first byte is written.
    if (!(source.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
        target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    char buffer[65536];
    for (;;) {
        const qint64 iRead = source.read(buffer, sizeof buffer);
        if (iRead < 0) {
            *pstrError = QStringLiteral("cannot read %1: %2").arg(strSource, source.errorString());
            target.cancelWriting();
            target.commit();
            return false;
        }
        if (iRead == 0)
            break;
        if (target.write(buffer, iRead) != iRead)
            break; // the failed write is reported by commit
    }
    if (!target.commit()) {
        *pstrError = QStringLiteral("cannot write %1: %2").arg(strTarget, target.errorString());
        return false;
    }
    return true;
}

} // namespace

Project::RestoreQuestion Project::s_pfnRestoreQuestion = askRestoreQuestion;
Project::SimObjectCreator Project::s_pfnCreateSimObject = nullptr;

Project::Project(const QString& strFileName, MainWindow* pMainWindow, ProjectExplorer* pProjectExplorer)
    : m_strProjectName(strFileName)
    , m_strFileName(strFileName)
    , m_pMainWindow(pMainWindow)
    , m_pProjectExplorer(pProjectExplorer)
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);

    // Daemon mode has nobody to ask and keeps no backup.
    if (!g_bDaemon) {
        const QString strBackup = backupFileName(m_strFileName);
        if (QFile::exists(strBackup)) {
            qDebug().noquote() << QStringLiteral("Project::Project: asking whether to restore") << strBackup;
            const QMessageBox::StandardButton answer = s_pfnRestoreQuestion(
                m_pMainWindow, QStringLiteral("Open Project"),
                QStringLiteral("A backup file exists:\n") + strBackup + QStringLiteral("\nDo you want to restore it?"));
            // The user has seen this backup and decided: from now on it stands for the last saved state.
            m_bOwnsBackup = true;
            if (answer == QMessageBox::Yes) {
                qDebug().noquote() << QStringLiteral("Project::Project: restore from Backup");
                restoreFromBackup("Project::Project");
            } else {
                qDebug().noquote() << QStringLiteral("Project::Project: keep Backup");
            }
        } else {
            qDebug().noquote() << QStringLiteral("Project::Project: Make a new backup");
            QString strError;
            if (copyOver(m_strFileName, strBackup, &strError))
                m_bOwnsBackup = true;
            else
                qWarning().noquote() << QStringLiteral("Project::Project: no backup made:") << strError;
        }
    }
    m_bOpenedContentKnown = readWhole(m_strFileName, &m_baOpenedContent);
    readSettings();
}

Project::~Project()
{
    // Records that still name this project (it was not disconnected) must not point at it afterwards.
    for (ThreadObjectHandle& handle : g_lThreadObjectHandles) {
        if (handle.m_pProject == this) {
            qWarning().noquote() << QStringLiteral("Project::~Project: thread object still registered:")
                                 << handle.m_strItemName;
            handle.m_pProject = nullptr;
        }
    }
    // The explorer deletes the project row before the project; the windows must not reach it any more.
    m_pTreeWidgetItem = nullptr;
    delete std::exchange(m_pConfigViewer, nullptr);
    // The objects delete their windows with them; a window no object took must not outlive its frame.
    for (WindowKind eKind : g_aWindowKinds) {
        const QList<ChildWindow*> lLeft = windowList(eKind);
        for (ChildWindow* pWindow : lLeft)
            delete pWindow;
    }

    const QString strBackup = backupFileName(m_strFileName);
    // A backup this project did not make (a daemon run finds one of a crashed run) is not ours to remove.
    if (m_bOwnsBackup && QFile::exists(strBackup)) {
        if (m_bKeepBackup)
            qWarning().noquote() << QStringLiteral("Project::~Project: backup kept, it holds the last saved state:")
                                 << strBackup;
        else
            QFile::remove(strBackup);
    }
    qDebug().noquote() << QStringLiteral("Project::~Project: project closed");
}

QString Project::backupFileName(const QString& strFileName)
{
    return QStringLiteral("%1%2").arg(strFileName, QStringLiteral("~"));
}

bool Project::copyFile(const QString& strSource, const QString& strTarget, QString* pstrError)
{
    return copyOver(strSource, strTarget, pstrError);
}

bool Project::openConfigViewer(QTreeWidgetItem* pItem)
{
    m_pTreeWidgetItem = pItem;
    setConfigViewer(ChildWindowConfigViewer::create(this));
    return true;
}

void Project::setConfigViewer(ChildWindowConfigViewer* pConfigViewer)
{
    m_pConfigViewer = pConfigViewer;
    if (!pConfigViewer)
        return;
    connect(pConfigViewer, &QObject::destroyed, this, [this, pConfigViewer]() {
        if (m_pConfigViewer == pConfigViewer)
            m_pConfigViewer = nullptr;
    });
    if (pConfigViewer->m_strTitle.isEmpty())
        pConfigViewer->setTitle(QStringLiteral("ConfigViewer"));
    if (!m_pTreeWidgetItem)
        return;
    auto* pRow = new TreeWidgetItem({pConfigViewer->m_strTitle, QStringLiteral("ConfigViewer")}, this,
                                    pConfigViewer->getSubWindow(), QStringLiteral("./images/configviewer.png"));
    m_pTreeWidgetItem->addChild(pRow);
    pConfigViewer->m_pTreeWidgetItem = pRow;
}

void Project::closeConfigViewer()
{
    if (m_pConfigViewer)
        m_pConfigViewer->cleanUp();
    // Cleared first: while the window goes, its frame leaves the work area and another window becomes
    // active, which reaches every project's scene window; this one must not be among them any more.
    delete std::exchange(m_pConfigViewer, nullptr);
}

QList<ChildWindow*>& Project::windowList(WindowKind eKind)
{
    switch (eKind) {
    case WindowKind::LogViewer:
        return m_lLogViewers;
    case WindowKind::TraceViewer:
        return m_lTraceViewers;
    case WindowKind::UserInterface:
        return m_lUserInterfaces;
    case WindowKind::Plotter:
        return m_lPlotters;
    case WindowKind::TerminalObject:
        return m_lTerminalObjects;
    case WindowKind::TestObject:
        return m_lTestObjects;
    case WindowKind::TranslatorObject:
        return m_lTranslatorObjects;
    }
    return m_lLogViewers;
}

ChildWindow* Project::addChildWindow(WindowKind eKind, ChildWindow* pChildWindow, const QString& strTitle)
{
    if (!pChildWindow)
        return nullptr;
    windowList(eKind).append(pChildWindow);
    // A window may be deleted by its scene object on paths the project does not see; the lists must only
    // ever hold live windows, because the project walks them.
    connect(pChildWindow, &QObject::destroyed, this, [this, pChildWindow]() {
        for (WindowKind e : g_aWindowKinds)
            windowList(e).removeAll(pChildWindow);
    });
    if (m_pTreeWidgetItem) {
        const WindowKindInfo info = kindInfo(eKind);
        auto* pRow = new TreeWidgetItem({pChildWindow->m_strSettingsKey, QLatin1String(info.pszTreeText)}, this,
                                        pChildWindow->getSubWindow(), QLatin1String(info.pszIcon));
        m_pTreeWidgetItem->addChild(pRow);
        pChildWindow->m_pTreeWidgetItem = pRow;
    }
    pChildWindow->setTitle(strTitle);
    if (pChildWindow->m_pTreeWidgetItem)
        pChildWindow->m_pTreeWidgetItem->setText(0, strTitle);
    return pChildWindow;
}

ChildWindow* Project::openViewerWindow(const char* pszCaller, ConfigItem* pConfigItem)
{
    if (!pConfigItem)
        return nullptr;
    qDebug().noquote() << QStringLiteral("Project::%1: strKey=").arg(QLatin1String(pszCaller))
                              + pConfigItem->m_strItemName;
    // A viewer kind opens its window in its own operation above: create(this, pConfigItem, m_strItemName),
    // handed to addChildWindow with the object's title. A kind without a window class gets none.
    return nullptr;
}

ChildWindow* Project::openLogViewer(ConfigItem* pConfigItem)
{
    if (!pConfigItem)
        return nullptr;
    openViewerWindow("openLogViewer", pConfigItem);
    // An object has one window: opening it again (by number from the scene) gives the one it has, under the
    // object group the scene has just named.
    if (ChildWindow* pWindow = pConfigItem->m_pChildWindow) {
        if (pWindow->m_strSettingsKey.isEmpty())
            pWindow->m_strSettingsKey = pConfigItem->m_strItemName;
        return pWindow;
    }
    return addChildWindow(WindowKind::LogViewer,
                          ChildWindowLogViewer::create(this, pConfigItem, pConfigItem->m_strItemName),
                          pConfigItem->m_strTitle);
}

ChildWindow* Project::openLogViewer(int n)
{
    return m_pConfigViewer ? m_pConfigViewer->slotOpenLogViewer(n) : nullptr;
}

ChildWindow* Project::openTraceViewer(ConfigItem* pConfigItem)
{
    if (!pConfigItem)
        return nullptr;
    openViewerWindow("openTraceViewer", pConfigItem);
    // An object has one window: opening it again (by number from the scene) gives the one it has, under the
    // object group the scene has just named.
    if (ChildWindow* pWindow = pConfigItem->m_pChildWindow) {
        if (pWindow->m_strSettingsKey.isEmpty())
            pWindow->m_strSettingsKey = pConfigItem->m_strItemName;
        return pWindow;
    }
    return addChildWindow(WindowKind::TraceViewer,
                          ChildWindowTraceViewer::create(this, pConfigItem, pConfigItem->m_strItemName),
                          pConfigItem->m_strTitle);
}

ChildWindow* Project::openTraceViewer(int n)
{
    return m_pConfigViewer ? m_pConfigViewer->slotOpenTraceViewer(n) : nullptr;
}

ChildWindow* Project::openUserInterface(ConfigItem* pConfigItem)
{
    if (!pConfigItem)
        return nullptr;
    openViewerWindow("openUserInterface", pConfigItem);
    // An object has one window: opening it again (by number from the scene) gives the one it has, under the
    // object group the scene has just named.
    if (ChildWindow* pWindow = pConfigItem->m_pChildWindow) {
        if (pWindow->m_strSettingsKey.isEmpty())
            pWindow->m_strSettingsKey = pConfigItem->m_strItemName;
        return pWindow;
    }
    return addChildWindow(WindowKind::UserInterface,
                          ChildWindowUi::create(this, pConfigItem, pConfigItem->m_strItemName),
                          pConfigItem->m_strTitle);
}

ChildWindow* Project::openUserInterface(int n)
{
    return m_pConfigViewer ? m_pConfigViewer->slotOpenUserInterface(n) : nullptr;
}

ChildWindow* Project::openTerminalObject(ConfigItem* pConfigItem)
{
    if (!pConfigItem)
        return nullptr;
    openViewerWindow("openTerminalObject", pConfigItem);
    // An object has one window: opening it again (by number from the scene) gives the one it has, under the
    // object group the scene has just named.
    if (ChildWindow* pWindow = pConfigItem->m_pChildWindow) {
        if (pWindow->m_strSettingsKey.isEmpty())
            pWindow->m_strSettingsKey = pConfigItem->m_strItemName;
        return pWindow;
    }
    return addChildWindow(WindowKind::TerminalObject,
                          ChildWindowTerminalObject::create(this, pConfigItem, pConfigItem->m_strItemName),
                          pConfigItem->m_strTitle);
}

ChildWindow* Project::openTerminalObject(int n)
{
    return m_pConfigViewer ? m_pConfigViewer->slotOpenTerminalObject(n) : nullptr;
}

ChildWindow* Project::openTestObject(ConfigItem* pConfigItem)
{
    if (!pConfigItem)
        return nullptr;
    openViewerWindow("openTestObject", pConfigItem);
    // An object has one window: opening it again (by number from the scene) gives the one it has, under the
    // object group the scene has just named.
    if (ChildWindow* pWindow = pConfigItem->m_pChildWindow) {
        if (pWindow->m_strSettingsKey.isEmpty())
            pWindow->m_strSettingsKey = pConfigItem->m_strItemName;
        return pWindow;
    }
    return addChildWindow(WindowKind::TestObject,
                          ChildWindowTestObject::create(this, pConfigItem, pConfigItem->m_strItemName),
                          pConfigItem->m_strTitle);
}

ChildWindow* Project::openTestObject(int n)
{
    return m_pConfigViewer ? m_pConfigViewer->slotOpenTestObject(n) : nullptr;
}

ChildWindow* Project::openTranslatorObject(ConfigItem* pConfigItem)
{
    if (!pConfigItem)
        return nullptr;
    openViewerWindow("openTranslatorObject", pConfigItem);
    // An object has one window: opening it again (by number from the scene) gives the one it has.
    if (ChildWindow* pWindow = pConfigItem->m_pChildWindow) {
        if (pWindow->m_strSettingsKey.isEmpty())
            pWindow->m_strSettingsKey = pConfigItem->m_strItemName;
        return pWindow;
    }
    return addChildWindow(WindowKind::TranslatorObject,
                          ChildWindowTranslatorObject::create(this, pConfigItem, pConfigItem->m_strItemName),
                          pConfigItem->m_strTitle);
}

ChildWindow* Project::openTranslatorObject(int n)
{
    return m_pConfigViewer ? m_pConfigViewer->slotOpenTranslatorObject(n) : nullptr;
}

ChildWindow* Project::openPlotter(ConfigItem* pConfigItem)
{
    if (!pConfigItem)
        return nullptr;
    openViewerWindow("openPlotter", pConfigItem);
    // An object has one window: opening it again (by number from the scene) gives the one it has, under the
    // object group the scene has just named.
    if (ChildWindow* pWindow = pConfigItem->m_pChildWindow) {
        if (pWindow->m_strSettingsKey.isEmpty())
            pWindow->m_strSettingsKey = pConfigItem->m_strItemName;
        return pWindow;
    }
    return addChildWindow(WindowKind::Plotter,
                          ChildWindowPlotter::create(this, pConfigItem, pConfigItem->m_strItemName),
                          pConfigItem->m_strTitle);
}

ChildWindow* Project::openPlotter(int n)
{
    return m_pConfigViewer ? m_pConfigViewer->slotOpenPlotter(n) : nullptr;
}

QList<ChildWindow*> Project::allWindows() const
{
    QList<ChildWindow*> lWindows;
    for (WindowKind eKind : g_aWindowKinds)
        lWindows += const_cast<Project*>(this)->windowList(eKind);
    lWindows.removeAll(nullptr);
    if (m_pConfigViewer)
        lWindows.append(m_pConfigViewer);
    return lWindows;
}

void Project::readSettings()
{
    {
        Settings settings(m_strFileName);
        settings.beginGroup(QStringLiteral("Project"));
        m_strProjectName = settings.value(QStringLiteral("ProjectName"), m_strProjectName).toString();
        if (m_pTreeWidgetItem)
            m_pTreeWidgetItem->setExpanded(settings.value(QStringLiteral("ProjectTreeExpanded"), false).toBool());
        settings.endGroup();
    }
    for (ChildWindow* pWindow : allWindows())
        pWindow->readSettings();
}

void Project::writeSettings()
{
    qDebug().noquote() << QStringLiteral("Project::writeSettings: to: ") + m_strFileName;
    {
        Settings settings(m_strFileName);
        settings.beginGroup(QStringLiteral("Project"));
        qDebug().noquote() << QStringLiteral("Project::writeSettings: m_strProjectName=") + m_strProjectName;
        settings.setValue(QStringLiteral("ProjectName"), m_strProjectName);
        settings.setValue(QStringLiteral("ProjectTreeExpanded"), m_pTreeWidgetItem && m_pTreeWidgetItem->isExpanded());
        settings.endGroup();
    }
    if (m_pConfigViewer)
        m_pConfigViewer->writeSettings();
}

void Project::store()
{
    const QString strBackup = backupFileName(m_strFileName);
    qDebug().noquote() << QStringLiteral("Project::store: copy the project to ") + strBackup;
    QString strError;
    if (!copyOver(m_strFileName, strBackup, &strError)) {
        qWarning().noquote() << QStringLiteral("Project::store: backup not written:") << strError;
        return;
    }
    m_bKeepBackup = false;
    m_bOwnsBackup = true;
    m_bOpenedContentKnown = readWhole(m_strFileName, &m_baOpenedContent);
    m_baWrittenState = m_bOpenedContentKnown ? m_baOpenedContent : QByteArray();
}

void Project::restore()
{
    qDebug().noquote() << QStringLiteral("Project::restore");
    // A backup this project did not make (daemon mode makes none) may be stale: it is never copied over the file.
    if (!m_bOwnsBackup) {
        qWarning().noquote() << QStringLiteral("Project::restore: no backup of this project, the project file is "
                                               "left as it is:")
                             << m_strFileName;
        return;
    }
    const QString strBackup = backupFileName(m_strFileName);
    QByteArray baBackup;
    if (QFile::exists(strBackup) && readWhole(strBackup, &baBackup) && !fileDiffersFrom(baBackup))
        return;
    restoreFromBackup("Project::restore");
}

bool Project::fileDiffersFrom(const QByteArray& baContent) const
{
    QByteArray baFile;
    return !readWhole(m_strFileName, &baFile) || baFile != baContent;
}

bool Project::putBackOpenedContent()
{
    if (!m_bOpenedContentKnown || !fileDiffersFrom(m_baOpenedContent))
        return true;
    qDebug().noquote() << QStringLiteral("Project::putBackOpenedContent: the file is put back as it was opened:")
                       << m_strFileName;
    QString strError;
    if (writeWhole(m_strFileName, m_baOpenedContent, &strError))
        return true;
    qWarning().noquote() << QStringLiteral("Project::putBackOpenedContent:") << strError;
    return false;
}

// The program writes the project into a copy beside the file (same directory, so that names relative to it come
// out the same); the user's file is not touched.
void Project::rememberWrittenState()
{
    m_baWrittenState.clear();
    if (!m_bOpenedContentKnown)
        return;
    QTemporaryFile copy(QFileInfo(m_strFileName).absolutePath() + QStringLiteral("/.vorantis-XXXXXX.vop"));
    if (!copy.open() || copy.write(m_baOpenedContent) != m_baOpenedContent.size() || !copy.flush()) {
        qWarning().noquote() << QStringLiteral("Project::rememberWrittenState: no copy beside the project file:")
                             << copy.errorString();
        return;
    }
    copy.close();
    const QString strOwnFile = m_strFileName;
    setFileName(copy.fileName());
    writeSettings();
    setFileName(strOwnFile);
    if (!readWhole(copy.fileName(), &m_baWrittenState))
        m_baWrittenState.clear();
}

// Without a backup (daemon mode makes none, or it could not be made) there is nothing to go back to, and the
// project file is the only copy: it is left alone. A failed copy leaves the project file as it was and keeps
// the backup beyond the project's life.
bool Project::restoreFromBackup(const char* pszCaller)
{
    const QString strBackup = backupFileName(m_strFileName);
    if (!QFile::exists(strBackup)) {
        qWarning().noquote() << QString::fromLatin1(pszCaller)
                                    + QStringLiteral(": no backup, the project file is left as it is:")
                             << m_strFileName;
        return false;
    }
    QString strError;
    if (!copyOver(strBackup, m_strFileName, &strError)) {
        m_bKeepBackup = true;
        qWarning().noquote() << QString::fromLatin1(pszCaller) + QStringLiteral(": restoring from the backup failed:")
                             << strError << QStringLiteral("- the backup is kept:") << strBackup;
        return false;
    }
    return true;
}

bool Project::changed()
{
    const QString strBackup = backupFileName(m_strFileName);
    // The file may differ from a byte copy of a hand-written file only by the program's own way of writing it
    // (key order, no comments): that is no change the user made.
    QByteArray baFile;
    if (!m_baWrittenState.isEmpty() && readWhole(m_strFileName, &baFile) && baFile == m_baWrittenState) {
        qDebug().noquote() << QStringLiteral("Project::changed: written as when opened or saved: false");
        return false;
    }
    if (QFileInfo(m_strFileName).size() != QFileInfo(strBackup).size()) {
        qDebug().noquote() << QStringLiteral("Project::changed: sizes are different: return true");
        return true;
    }
    QFile project(m_strFileName);
    if (!project.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << QStringLiteral("Project::changed: cannot open ") + m_strFileName;
        return true;
    }
    QFile backup(strBackup);
    if (!backup.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << QStringLiteral("Project::changed: cannot open ") + strBackup;
        return true;
    }
    QTextStream streamProject(&project);
    QTextStream streamBackup(&backup);
    int iLine = 0;
    while (!streamProject.atEnd() && !streamBackup.atEnd()) {
        ++iLine;
        const QString strProject = streamProject.readLine();
        const QString strBackupLine = streamBackup.readLine();
        if (strProject != strBackupLine) {
            qDebug().noquote() << QStringLiteral("Project::changed: iLine =") << iLine;
            qDebug().noquote() << QStringLiteral("Project::changed: strProject =") << strProject;
            qDebug().noquote() << QStringLiteral("Project::changed: strBackup  =") << strBackupLine;
            qDebug().noquote() << QStringLiteral("Project::changed: true");
            return true;
        }
    }
    qDebug().noquote() << QStringLiteral("Project::changed: false");
    return false;
}

void Project::removeProjectFile()
{
    QFile::remove(m_strFileName);
}

QString Project::showRenameDialog(const QString& strTitle)
{
    qDebug().noquote() << QStringLiteral("Project::showRenameDialog");
    DialogRename dialog(strTitle, QString(), m_strProjectName, QString(), QString());
    // Cancelled (also by a signal that ends the program): the name stays. A project closed meanwhile (by a
    // script) is not touched.
    const QPointer<Project> pThis(this);
    if (dialog.exec() != QDialog::Accepted || !pThis)
        return pThis ? m_strProjectName : QString();
    m_strProjectName = dialog.m_strText1;
    if (m_pTreeWidgetItem)
        m_pTreeWidgetItem->setText(0, m_strProjectName);
    return m_strProjectName;
}

void Project::hideWindows()
{
    for (ChildWindow* pWindow : allWindows())
        pWindow->hideWindow();
}

void Project::showWindows()
{
    for (ChildWindow* pWindow : allWindows())
        pWindow->showWindow();
}

void Project::hideConfigViewerToolBar()
{
    if (m_pConfigViewer)
        m_pConfigViewer->showToolBar(false);
}

void Project::activate()
{
    if (m_pProjectExplorer)
        m_pProjectExplorer->projectActivated(this);
}

void Project::slotCloseChildWindow(ChildWindow* pChildWindow)
{
    qDebug().noquote() << QStringLiteral("Project::slotCloseChildWindow: pChildWindow=")
                       << static_cast<const void*>(pChildWindow);
    qDebug().noquote() << QStringLiteral("Project::slotCloseChildWindow: ConfigViewer=")
                       << static_cast<const void*>(pChildWindow && pChildWindow == m_pConfigViewer ? pChildWindow
                                                                                                    : nullptr);
    for (WindowKind eKind : g_aWindowKinds) {
        const bool bOfKind = pChildWindow && windowList(eKind).contains(pChildWindow);
        qDebug().noquote() << QStringLiteral("Project::slotCloseChildWindow: %1=").arg(kindInfo(eKind).pszName)
                           << static_cast<const void*>(bOfKind ? pChildWindow : nullptr);
    }
    if (!pChildWindow)
        return;
    // The window's script may run further down the stack: it is stopped, and the window closes after it.
    QPointer<ChildWindow> pWindow(pChildWindow);
    if (pChildWindow->m_pConfigItem
        && RunningScriptCalls::deferUntilReturned(
            [pThis = QPointer<Project>(this), pWindow]() {
                if (pThis && pWindow)
                    pThis->slotCloseChildWindow(pWindow);
            },
            RunningScriptCalls::Scope{nullptr, pChildWindow->m_pConfigItem}))
        return;
    if (pChildWindow == m_pConfigViewer) {
        closeConfigViewer();
        return;
    }
    for (WindowKind eKind : g_aWindowKinds) {
        QList<ChildWindow*>& lWindows = windowList(eKind);
        if (!lWindows.contains(pChildWindow))
            continue;
        lWindows.removeAll(pChildWindow);
        // The row would otherwise point at a frame that no longer exists.
        delete pChildWindow->m_pTreeWidgetItem;
        pChildWindow->m_pTreeWidgetItem = nullptr;
        pChildWindow->cleanUp();
        delete pChildWindow;
        return;
    }
}

void Project::setFileName(const QString& strFileName)
{
    m_strFileName = strFileName;
    if (m_pTreeWidgetItem)
        m_pTreeWidgetItem->setText(2, strFileName);
    for (ChildWindow* pWindow : allWindows())
        pWindow->setFileName(strFileName);
}

void Project::setProjectName(const QString& strName)
{
    m_strProjectName = strName;
    if (m_pTreeWidgetItem)
        m_pTreeWidgetItem->setText(0, strName);
    for (ChildWindow* pWindow : allWindows())
        pWindow->setProjectName(strName);
}

// ---- devices, simulations and messages ------------------------------------------------------------------------

void Project::openComObjects()
{
    QStringList lGroups;
    // An audio object's own group ("AudioObject" and a number) holds its audio device.
    for (const QString& strPrefix : {QStringLiteral("ComDevice"), QStringLiteral("TelmCanObject"),
                                     QStringLiteral("OptolyzerObject"), QStringLiteral("AudioObject")})
        lGroups += getChildGroups(m_strFileName, strPrefix);
    const QList<QVariant> lNames = readGroupValues(m_strFileName, lGroups, QStringLiteral("DeviceName"));
    const QList<QVariant> lActive = readGroupValues(m_strFileName, lGroups, QStringLiteral("Active"));
    const QList<QVariant> lTypes = readGroupValues(m_strFileName, lGroups, QStringLiteral("DeviceType"));
    for (qsizetype i = 0; i < lGroups.size(); ++i) {
        if (!isGroupActive(lGroups.at(i), lActive.at(i)))
            continue;
        // Process devices never share a thread, neither lending nor borrowing one.
        const bool bMayShare = deviceTypeFromText(lTypes.at(i).toString()) != DT_PROCESS;
        openComObject(lGroups.at(i), lNames.at(i).toString(), bMayShare);
    }
}

// A group's "Active" key mirrors the state of its scene object, which writes it whenever it writes its settings.
// A hand-written file may lack the mirror, and opening no longer writes the file: the scene object then answers
// as the key would once written. Without key and object the group is inactive.
bool Project::isGroupActive(const QString& strGroup, const QVariant& vActive) const
{
    if (vActive.isValid())
        return vActive.toBool();
    if (!m_pConfigViewer)
        return false;
    for (const ConfigItem* pItem : std::as_const(m_pConfigViewer->m_lConfigItems)) {
        if (pItem && pItem->m_strItemName == strGroup)
            return pItem->m_bActive;
    }
    return false;
}

void Project::openComObject(const QString& strGroup, const QString& strDeviceName, bool bMayShare)
{
    ThreadObjectHandle handle;
    handle.m_pProject = this;
    handle.setNames(m_strFileName, strGroup, strDeviceName);
    const ThreadObjectHandle* pShared = bMayShare ? ThreadObjectHandle::getShareableDevice(strDeviceName) : nullptr;
    auto* pObject = pShared ? new ComObject(m_strFileName, strGroup, pShared->comThread())
                            : new ComObject(m_strFileName, strGroup);
    handle.m_pObject = pObject;
    handle.m_eDeviceType = int(pObject->m_eDeviceType);
    if (handle.open()) {
        g_lThreadObjectHandles.append(handle);
        handle.startDevice();
        return;
    }
    reportOpenFailure(pObject->m_strTitle, handle.getErrorString());
    handle.close();
    // Never registered, so nobody else would delete it.
    delete pObject;
}

void Project::reportOpenFailure(const QString& strTitle, const QString& strError)
{
    // A quit that stopped the opening is no failure of the device: a box would only hold the quit up.
    if (ProgramQuit::isQuitting()) {
        qDebug().noquote() << QStringLiteral("Project: opening of device '%1' ended, the program quits: %2")
                                  .arg(strTitle, strError);
        return;
    }
    MsgBox::warning(m_pMainWindow, QStringLiteral("Error on opening device"),
                    QStringLiteral("Opening of device '%1' failed:\n%2").arg(strTitle, strError));
}

void Project::openSimObjects()
{
    const QStringList lGroups = getChildGroups(m_strFileName, QStringLiteral("SimObject"));
    if (lGroups.isEmpty())
        return;
    if (!s_pfnCreateSimObject) {
        qDebug().noquote() << QStringLiteral("Project::openSimObjects: simulations are not available");
        return;
    }
    const QList<QVariant> lFiles = readGroupValues(m_strFileName, lGroups, QStringLiteral("FileName"));
    const QList<QVariant> lActive = readGroupValues(m_strFileName, lGroups, QStringLiteral("Active"));
    for (qsizetype i = 0; i < lGroups.size(); ++i) {
        if (!isGroupActive(lGroups.at(i), lActive.at(i)))
            continue;
        ThreadObjectHandle handle;
        handle.m_pProject = this;
        handle.setNames(m_strFileName, lGroups.at(i), lFiles.at(i).toString());
        handle.m_pObject = s_pfnCreateSimObject(this, m_strFileName, lGroups.at(i));
        if (handle.simObject() && handle.open()) {
            g_lThreadObjectHandles.append(handle);
            continue;
        }
        // Left unregistered like a device that fails to open; its scene object finds no thread object.
        if (const SimObjectInterface* pSimObject = handle.simObject())
            reportOpenFailure(pSimObject->getTitle(), handle.getErrorString());
        delete handle.m_pObject;
    }
}

void Project::connectConfigItems()
{
    if (m_pConfigViewer && !m_bConnected)
        m_pConfigViewer->connectConfigItems();
}

void Project::disconnectConfigItems()
{
    if (m_pConfigViewer && m_bConnected)
        m_pConfigViewer->disconnectConfigItems();
}

void Project::startDevice()
{
    if (m_pConfigViewer && !m_bConnected)
        m_pConfigViewer->startDevice();
}

void Project::stopDevice()
{
    if (m_pConfigViewer)
        m_pConfigViewer->stopDevice();
}

void Project::startSimulation()
{
    if (m_pConfigViewer)
        m_pConfigViewer->startSimulation();
    const QList<ChildWindow*> lWindows = m_lUserInterfaces;
    for (ChildWindow* pWindow : lWindows)
        pWindow->startSimulation();
    m_bStarted = true;
}

void Project::stopSimulation()
{
    if (m_pConfigViewer)
        m_pConfigViewer->stopSimulation();
    const QList<ChildWindow*> lWindows = m_lUserInterfaces;
    for (ChildWindow* pWindow : lWindows)
        pWindow->stopSimulation();
    m_bStarted = false;
}

void Project::sendMessage(Message mMsg)
{
    mMsg.m_strSourceProject = m_strProjectName;
    if (m_pProjectExplorer)
        m_pProjectExplorer->sendMessage(mMsg);
}

void Project::receiveMessage(Message mMsg)
{
    if (m_pConfigViewer)
        m_pConfigViewer->receiveMessage(mMsg);
}
