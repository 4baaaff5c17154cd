// The base of every project window but the main window: the scene window and the viewer windows, shown in a
// frame that can sit in the MDI area or float, with their state kept live in the project file.
#pragma once

#include "app/message.h"

#include <QDir>
#include <QString>
#include <QWidget>

#include <functional>

class ConfigItem;
class Project;
class QMainWindow;
class QMdiArea;
class QStatusBar;
class QToolBar;
class QTreeView;
class QTreeWidgetItem;
class QVBoxLayout;
class SubWindow;

// Base of every project window other than the main window: the scene window and the viewer windows of the
// scene objects. The window itself is never shown; the user sees its frame (a SubWindow), attached to the
// main window's MDI area or detached as a top-level window. The frame holds a content widget with a vertical
// layout and a status bar at the bottom; window kinds insert their widgets above it with addWidget.
// Title, hidden and detached state and frame geometry live in the window's group of the project file and are
// written back at every change, so the file always holds the live state.
class ChildWindow : public QWidget
{
    Q_OBJECT

public:
    ChildWindow(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey);
    ~ChildWindow() override;

    // Called by the project right before it deletes a window.
    virtual void cleanUp();
    virtual void setFileName(const QString& strFileName);
    // Every window kind overrides it and calls this first.
    virtual void readSettings();
    // Writes the window keys; a non-empty key moves the window to that group for all later reads and writes.
    virtual void writeSettings(const QString& strSettingsKey);
    // Writes everything the window keeps in the project file; window kinds with keys of their own override it
    // and call ChildWindow::writeSettings(QString()) first.
    virtual void writeSettings();
    virtual void connectSignalToDevice();
    virtual void disconnectSignalToDevice();
    virtual void connectSignalFromDevice();
    virtual void disconnectSignalFromDevice();
    virtual void startDevice();
    virtual void stopDevice();
    virtual void startSimulation();
    virtual void stopSimulation();
    virtual QToolBar* getToolBar();

    // Reads project name, title, hidden and detached state; with bApply also applies geometry and visibility.
    void readWindowSettings(bool bApply);
    void setTitle(const QString& strTitle);
    void setProjectName(const QString& strProjectName);
    void showWindow();
    void hideWindow();
    // Inserts a widget into the content layout above the status bar, in the order of the calls.
    void addWidget(QWidget* pWidget);
    // Makes the widget the frame's widget instead of the content widget.
    void setMainWidget(QWidget* pWidget);
    SubWindow* getSubWindow() const;
    // Selects the window's row in the project tree, alone.
    void focusIn();
    // Lets the user edit the title; writing the settings is the caller's job. Returns the new title, or an empty
    // text when the dialog was cancelled (the title stays) or the window went while it waited.
    QString showRenameDialog(const QString& strDialogTitle);
    // Takes the title of the window's object when it has one: a window keeps the name of its object, also where
    // the window's group has no title of its own yet.
    void takeItemTitle();
    // The widths of a tree's first iColumns columns, kept as "Column0Width", "Column1Width"... in the window's
    // group; a column without a stored width gets defaultWidth(column).
    void readColumnWidths(QTreeView* pTree, int iColumns, const std::function<int(int)>& defaultWidth) const;
    // Writes them; nothing without a tree, a file or a group. strCaller names the writer in a failure's log line.
    void writeColumnWidths(const QTreeView* pTree, int iColumns, const QString& strCaller) const;

    QString m_strSettingsKey;
    QString m_strTitle;
    bool m_bConnected = false;
    bool m_bHidden = false;
    bool m_bDetached = false;
    QString m_strSettingsFile;
    QDir m_dirProjectPath;
    QString m_strProjectName;
    bool m_bActive = true;
    QWidget* m_pWidget = nullptr;
    QMainWindow* m_pMainWindow = nullptr;
    QToolBar* m_pToolBar = nullptr;           // owned; created by the window kinds
    QStatusBar* m_pStatusBar = nullptr;
    QVBoxLayout* m_pLayout = nullptr;
    QWidget* m_pCentralWidget = nullptr;
    QTreeWidgetItem* m_pTreeWidgetItem = nullptr; // not owned; set by the project
    ConfigItem* m_pConfigItem = nullptr;      // not owned; null for the scene window
    Project* m_pProject = nullptr;            // not owned
    SubWindow* m_pSubWindow = nullptr;        // owned
    QString m_strStatus;
    int m_iWidgetCount = 0;

Q_SIGNALS:
    void signalCloseChildWindow(ChildWindow* pChildWindow);

public Q_SLOTS:
    virtual void processCommand(Message mMsg) = 0;
    virtual void processMessage(Message mMsg) = 0;
    virtual void processResponse(Message mMsg) = 0;
    virtual void showToolBar(bool bShow);
    virtual void windowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    virtual void attach();
    virtual void detach();
    virtual void moveSubWindow();

private:
    QMdiArea* mdiArea() const;
    QString frameTitle() const;
};

// The window that last became the active one; only compared with, never dereferenced.
extern ChildWindow* g_pActiveChildWindow;
