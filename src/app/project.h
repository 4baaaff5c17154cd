// One open project: its file and backup, its scene and viewer windows, its row in the project tree, and the
// opening and wiring of its devices and simulations.
#pragma once

#include "app/message.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QVariant>

class ChildWindow;
class ChildWindowConfigViewer;
class ConfigItem;
class MainWindow;
class ProjectExplorer;
class QTreeWidgetItem;

// One open project: the project file, which always holds the live state, its backup (the file name followed
// by "~"), which holds the state of the last save, the project's windows and its row in the project tree.
// Saving copies the file to the backup, discarding copies the backup back, and "changed" compares the two.
class Project : public QObject
{
    Q_OBJECT

public:
    // The kinds of viewer window a scene object can open, each with its own list.
    enum class WindowKind { LogViewer, TraceViewer, UserInterface, Plotter, TerminalObject, TestObject,
                            TranslatorObject };

    // Asks whether to restore a backup found at opening; returns Yes or No. Replaceable so that tests can
    // answer without a modal box.
    using RestoreQuestion = QMessageBox::StandardButton (*)(QWidget* pParent, const QString& strTitle,
                                                            const QString& strText);
    static RestoreQuestion s_pfnRestoreQuestion;

    // Creates the thread object of a simulation group (strKey) of the project file: a QObject that implements
    // SimObjectInterface. Set by the simulation subsystem; while it is null, simulations are not opened.
    using SimObjectCreator = QObject* (*)(Project* pProject, const QString& strSettingsFile, const QString& strKey);
    static SimObjectCreator s_pfnCreateSimObject;

    Project(const QString& strFileName, MainWindow* pMainWindow, ProjectExplorer* pProjectExplorer);
    ~Project() override;

    static QString backupFileName(const QString& strFileName);
    // Replaces strTarget by a complete copy of strSource or leaves it as it was; false with the reason.
    static bool copyFile(const QString& strSource, const QString& strTarget, QString* pstrError);

    bool openConfigViewer(QTreeWidgetItem* pItem);
    void closeConfigViewer();
    void readSettings();
    void writeSettings();
    void store();
    // Puts the last saved state back over the file from the backup this project made (or accepted at opening);
    // a backup someone else left is never used, and without one the file stays as it is.
    void restore();
    bool changed();
    // Opening leaves the file as the user wrote it: remembers what the program would write of the project as
    // opened, so that the program's own way of writing it alone does not count as a change.
    void rememberWrittenState();
    // Puts the bytes of the file as opened (or last saved) back when something changed them; false when the
    // file had to be and could not be written.
    bool putBackOpenedContent();
    // Whether the backup beside the file was made by this project (or accepted at opening): only such a backup
    // is restored from and removed.
    bool ownsBackup() const { return m_bOwnsBackup; }
    void removeProjectFile();
    QString showRenameDialog(const QString& strTitle);
    void hideWindows();
    void showWindows();
    void hideConfigViewerToolBar();
    void activate();

    // Device and simulation thread objects of the active groups, opened and registered (connect); a device
    // that cannot be opened is reported and left out.
    void openComObjects();
    void openSimObjects();
    // Wires every scene object to its receivers and its thread object, or unwires it (connect, disconnect).
    void connectConfigItems();
    void disconnectConfigItems();

    // Takes a window that a kind's open operation has just created for a scene object: appends it to the
    // kind's list, gives it a row under the project row and the scene object's title. Returns the window.
    ChildWindow* addChildWindow(WindowKind eKind, ChildWindow* pChildWindow, const QString& strTitle);
    // Takes the project's scene window: default title, row under the project row.
    void setConfigViewer(ChildWindowConfigViewer* pConfigViewer);
    QList<ChildWindow*>& windowList(WindowKind eKind);

    QString m_strProjectName;
    QString m_strFileName;
    MainWindow* m_pMainWindow = nullptr;           // not owned
    ProjectExplorer* m_pProjectExplorer = nullptr; // not owned; owns the project
    QTreeWidgetItem* m_pTreeWidgetItem = nullptr;  // owned by the tree
    QList<ChildWindow*> m_lLogViewers;
    QList<ChildWindow*> m_lTraceViewers;
    QList<ChildWindow*> m_lUserInterfaces;
    QList<ChildWindow*> m_lPlotters;
    QList<ChildWindow*> m_lTestObjects;
    QList<ChildWindow*> m_lTranslatorObjects;
    QList<ChildWindow*> m_lTerminalObjects;
    ChildWindowConfigViewer* m_pConfigViewer = nullptr; // owned
    bool m_bConnected = false;
    bool m_bStarted = false;

public Q_SLOTS:
    void slotCloseChildWindow(ChildWindow* pChildWindow);
    // The viewer window of a scene object, added to its kind's list with a row and the object's title; null for
    // a null object. Each viewer kind creates its window here. The variants with a number build the object of
    // a window stored under a numbered name through the scene window first.
    ChildWindow* openLogViewer(ConfigItem* pConfigItem);
    ChildWindow* openLogViewer(int n);
    ChildWindow* openTraceViewer(ConfigItem* pConfigItem);
    ChildWindow* openTraceViewer(int n);
    ChildWindow* openUserInterface(ConfigItem* pConfigItem);
    ChildWindow* openUserInterface(int n);
    ChildWindow* openTerminalObject(ConfigItem* pConfigItem);
    ChildWindow* openTerminalObject(int n);
    ChildWindow* openTestObject(ConfigItem* pConfigItem);
    ChildWindow* openTestObject(int n);
    ChildWindow* openTranslatorObject(ConfigItem* pConfigItem);
    ChildWindow* openTranslatorObject(int n);
    ChildWindow* openPlotter(ConfigItem* pConfigItem);
    ChildWindow* openPlotter(int n);
    void setFileName(const QString& strFileName);
    void setProjectName(const QString& strName);
    void startDevice();
    void stopDevice();
    void startSimulation();
    void stopSimulation();
    // To other projects, through the explorer, with this project's name as the source project.
    void sendMessage(Message mMsg);
    // From another project: to the scene objects whose title is the target.
    void receiveMessage(Message mMsg);
    // The program ends without saving: the backup, the last saved state, stays for the next start to offer.
    void keepBackupAtClose() { m_bKeepBackup = true; }

private:
    void openComObject(const QString& strGroup, const QString& strDeviceName, bool bMayShare);
    void reportOpenFailure(const QString& strTitle, const QString& strError);
    // Logs the key of the object's window; null for a null object.
    ChildWindow* openViewerWindow(const char* pszCaller, ConfigItem* pConfigItem);
    // Every window of the project: the viewer windows in list order, then the scene window.
    QList<ChildWindow*> allWindows() const;
    bool restoreFromBackup(const char* pszCaller);

    bool fileDiffersFrom(const QByteArray& baContent) const;
    bool isGroupActive(const QString& strGroup, const QVariant& vActive) const;

    // Set when restoring from the backup failed: the backup is then the only copy of the saved state.
    bool m_bKeepBackup = false;
    bool m_bOwnsBackup = false;
    // The file's bytes when it was opened or last saved, and whether they could be read.
    QByteArray m_baOpenedContent;
    bool m_bOpenedContentKnown = false;
    // The file as the program writes the project in its opened or last saved state; empty when unknown.
    QByteArray m_baWrittenState;
};
