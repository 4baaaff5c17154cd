// The scene window of a project: the canvas of its objects and lines, and the place through which the
// project drives all of its objects.
#pragma once

#include "scene/childwindow.h"

#include <QGraphicsItem>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <QVariantList>

class ConfigItem;
class ConfigLine;
class ConfigScene;
class ConfigView;
class QMenu;

// The scene window of a project: a view on the project's scene of objects and lines. It owns the list of the
// project's objects and of all lines; the project drives every object through it (connect and disconnect,
// start and stop, a new project file, settings) and hands it the messages other projects address to it.
// Its own group "ConfigViewer" holds only the window keys; every object keeps its own groups.
class ChildWindowConfigViewer : public ChildWindow
{
    Q_OBJECT

public:
    static ChildWindowConfigViewer* create(Project* pProject);
    ~ChildWindowConfigViewer() override;

    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void startDevice() override;
    void stopDevice() override;
    void startSimulation() override;
    void stopSimulation() override;
    virtual void createToolBar();
    void writeSettings() override;
    using ChildWindow::writeSettings;

    // Builds the object of the item group strKey (its "ItemType" names the kind) and puts it on the scene at
    // its stored position; null when that kind has no class.
    ConfigItem* openConfigItem(const QString& strKey);
    ConfigItem* openConfigItem(int n);
    // Every top-level group whose name begins with "ConfigItem".
    void openConfigItems();
    // A new object of the kind strType under the next free "ConfigItem" key, at the last right-press position.
    ConfigItem* newConfigItem(const QString& strType);
    void connectConfigItems();
    void disconnectConfigItems();
    // Runs the context menu for the last clicked object or line, or the scene menu, at the screen position.
    void openContextMenu(QPoint pos);
    // The menu openContextMenu runs, built but not shown; the caller owns it.
    QMenu* createContextMenu(QPoint pos);

    // Editing of objects and lines; each does nothing for a null argument.
    void deleteConfigLine(ConfigLine* pLine);
    void deleteConfigItem(ConfigItem* pItem);
    // Fills the copy buffer with the type and both groups of pItem as they stand in its project file.
    void copyConfigItem(ConfigItem* pItem);
    // A new object copied from the live pSource, without its title and connections, at the last mouse position.
    ConfigItem* cloneConfigItem(ConfigItem* pSource);
    // Writes the groups of a new object from the copy buffer and returns its key; empty when nothing is copied.
    QString pasteConfigItem();
    void renameConfigItem(ConfigItem* pItem);
    void setConfigItemPixmap(ConfigItem* pItem);
    void delConfigItemPixmap(ConfigItem* pItem);

    ConfigScene* m_pConfigScene = nullptr; // owned
    ConfigView* m_pConfigView = nullptr;   // owned
    QList<ConfigItem*> m_lConfigItems;     // owned; in creation order
    QList<ConfigLine*> m_lConfigLines;     // owned by the scene
    ConfigItem* m_pSingleConnectSender = nullptr;
    ConfigItem* m_pSingleConnectReceiver = nullptr;
    QString m_strCopiedItemType;
    QStringList m_lCopiedItemKeys;
    QVariantList m_lCopiedItemValues;
    QStringList m_lCopiedObjectKeys;
    QVariantList m_lCopiedObjectValues;

public Q_SLOTS:
    void slotNewComObject();
    void slotNewPluginObject();
    void slotNewAudioObject();
    void slotNewTelmCanObject();
    void slotNewOptolyzerObject();
    void slotNewMostObject();
    void slotNewDltObject();
    void slotNewFilterObject();
    void slotNewEditorObject();
    void slotNewScriptObject();
    void slotNewLogViewer();
    void slotNewTraceViewer();
    void slotNewUserInterface();
    void slotNewTerminalObject();
    void slotNewTestObject();
    void slotNewTranslatorObject();
    void slotNewPlotter();
    ChildWindow* slotOpenLogViewer(int n);
    ChildWindow* slotOpenTraceViewer(int n);
    ChildWindow* slotOpenUserInterface(int n);
    ChildWindow* slotOpenPlotter(int n);
    ChildWindow* slotOpenTerminalObject(int n);
    ChildWindow* slotOpenTestObject(int n);
    ChildWindow* slotOpenTranslatorObject(int n);
    void slotRenameConfigViewer();
    void slotMoveConfigViewer();
    void slotAttachChildWindow();
    void slotDetachChildWindow();
    void slotActivateObject();
    void slotRenameObject();
    void slotSetObjectPixmap();
    void slotDelObjectPixmap();
    void slotCopyObject();
    void slotDeleteObject();
    void slotPasteObject();
    void slotActivateLine();
    void slotDeleteLine();
    void slotConnectReceivers();
    void slotDisconnectReceivers();
    void slotConnectSenders();
    void slotDisconnectSenders();
    void singleConnectSender(ConfigItem* pItem);
    void singleConnectReceiver(ConfigItem* pItem);
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    // A message from another project: every object whose title equals the target exactly gets a copy.
    void receiveMessage(Message mMsg);
    void showToolBar(bool bShow) override;
    virtual void slotKeyReleased(QString strKey, QList<QGraphicsItem*> lSelected);
    virtual void slotConfigure();
    virtual void slotHelp();

protected:
    // bStoredFrame: the project file holds the frame's geometry; a new scene window gets a usable size.
    ChildWindowConfigViewer(Project* pProject, bool bStoredFrame);

private:
    // A new viewer object named and titled with the next free name of strPrefix.
    void newViewerObject(const char* pszSlot, const QString& strType, const QString& strPrefix);
    // The object of a viewer window stored under strPrefix + n; null when it cannot be built.
    ConfigItem* openViewerObject(const char* pszSlot, int n, const QString& strType, const QString& strPrefix);
    void newObjectAndWrite(const char* pszSlot, const QString& strType);
    void placeNewItem(ConfigItem* pItem);
    // Selected objects other than the last clicked one; lines and titles are passed over.
    QList<ConfigItem*> selectedOthers() const;
    void addObjectMenuEntries(QMenu* pMenu, ConfigItem* pItem);
    void addLineMenuEntries(QMenu* pMenu, ConfigLine* pLine);
    void addSceneMenuEntries(QMenu* pMenu);
};
