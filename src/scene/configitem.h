#pragma once

#include "app/message.h"
#include "scene/itemtype.h"
#include "scene/targetentry.h"

#include <QDir>
#include <QGraphicsPixmapItem>
#include <QJSValue>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class ChildWindow;
class ConfigLine;
class ConfigScene;
class ConfigureDialog;
class Project;
class QGraphicsSceneMouseEvent;
class QGraphicsSimpleTextItem;
class QToolBar;
class SimTypeScript;

// Base of every object on a project's scene: a picture with a title beside it that can be dragged, selected
// and joined to other objects by lines. The widget base gives the object its identity, signals and slots and
// makes it reachable from scripts; the pixmap-item base is the picture on the scene.
//
// Each object keeps two groups in the project file: the item group (m_strSettingsKey, "ConfigItem" and a
// number) with position, title, picture, active state, kind, object name and connections, and the object group
// (m_strItemName) with the kind's own keys. Values pass between an object and its dialog only through the file.
//
// Messages travel in two directions with their own signal names: the H signals join objects with each other
// (commands and messages along a line, responses back), the V signals join an object with the worker-thread
// object of its device. Connections are made by normalised signatures, so the names, argument types and
// counts of the signals and slots below are part of the interface every kind is written against.
class ConfigItem : public QWidget, public QGraphicsPixmapItem
{
    Q_OBJECT

public:
    // Called only by the constructors of the kinds; the caller of the factory adds the object to the scene
    // and to the list.
    ConfigItem(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
               const QString& strSettingsKey);
    ~ConfigItem() override;

    // The factory: an object of the kind named by strType, or null when that kind has no class.
    static ConfigItem* create(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                              const QString& strSettingsKey, const QString& strType);
    // The factory with the "ItemType" of the group strSettingsKey.
    static ConfigItem* createFromSettings(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                          const QString& strSettingsFile, const QString& strSettingsKey);
    // A 64 x 64 tool-bar icon: strBase unscaled at (0, 0), strOverlay scaled to 48 x 48 at (16, 16).
    static QPixmap createOverlayIcon(const QString& strBase, const QString& strOverlay);

    // Title under the picture, in the viewer window and in the dialog; writes nothing.
    void setTitle(const QString& strTitle);
    // Loads strPicture as given, else relative to the project directory; keeps the old picture on failure.
    void setPixmap(const QString& strPicture);

    virtual void setScale(double dScale);
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;
    virtual void setFileName(const QString& strSettingsFile);
    virtual void readSettings();
    virtual void removeSettings();
    virtual void writeSettings();
    virtual void connectSignalFromDevice();
    virtual void connectSignalToDevice();
    virtual void disconnectSignalFromDevice();
    virtual void disconnectSignalToDevice();
    virtual void startDevice();
    virtual void stopDevice();
    virtual void startSimulation();
    virtual void stopSimulation();
    virtual void openContextMenu();
    virtual void showToolBar(bool bShow);

    // Signal connections to the receivers along the lines, made when the project connects.
    void connectTargets();
    void disconnectTargets();

    // The picture and the title are graphics items; these names mean the graphics side, not the widget.
    using QGraphicsPixmapItem::pos;
    using QGraphicsPixmapItem::update;
    using QGraphicsPixmapItem::x;
    using QGraphicsPixmapItem::y;

    QString m_strDefaultPicture;
    QString m_strPicture;
    QPixmap* m_pPixmap = nullptr;                 // owned
    ConfigScene* m_pScene = nullptr;              // not owned
    ChildWindow* m_pChildWindow = nullptr;        // deleted by the kinds that have a window
    SimTypeScript* m_pSimTypeScript = nullptr;    // not owned
    ConfigureDialog* m_pConfigureDialog = nullptr;
    Project* m_pProject = nullptr;                // not owned
    QToolBar* m_pToolBar = nullptr;               // built by the kind
    QGraphicsSimpleTextItem* m_pTitleItem = nullptr; // child item of the picture
    QList<ConfigItem*>* m_plItems = nullptr;      // the scene window's list of all objects
    QString m_strSettingsFile;
    QString m_strSettingsKey;
    QString m_strTitle;
    QString m_strItemName;
    QString m_strDeviceName;
    item_t m_eItemType = IT_INVALID;
    QString m_strItemType;
    bool m_bActive = true;
    bool m_bDeviceStarted = false;
    bool m_bSimulationStarted = false;
    QList<TargetEntry> m_lTargetEntries;
    QList<ConfigItem*> m_lSources;
    QList<ConfigItem*> m_lTargets;
    QList<ConfigLine*> m_lSourceLines;
    QList<ConfigLine*> m_lTargetLines;
    double m_dScale = 1.0;
    QDir m_dirProjectPath;

Q_SIGNALS:
    void signalHCommand(Message mMsg);
    void signalHMessage(Message mMsg);
    void signalHResponse(Message mMsg);
    void signalVCommand(Message mMsg);
    void signalVMessage(Message mMsg);
    void signalVResponse(Message mMsg);

public Q_SLOTS:
    // Input from the objects that send to this one.
    virtual void receiveCommand(Message mMsg) = 0;
    virtual void receiveMessage(Message mMsg) = 0;
    virtual void receiveResponse(Message mMsg) = 0;
    // Input from the object's device or simulation.
    virtual void processCommand(Message mMsg) = 0;
    virtual void processMessage(Message mMsg) = 0;
    virtual void processResponse(Message mMsg) = 0;
    // Output to the connected objects or to another project.
    virtual void sendCommand(Message msg);
    virtual void sendMessage(Message msg);
    virtual void sendResponse(Message msg);
    virtual void slotConfigure() = 0;
    virtual void slotHelp() = 0;
    virtual void slotMove();
    void trace(QString strMessage);
    void callTargetCallBack(QString strCallback, QJSValueList& args, QStringList argNames = QStringList(),
                            bool bTrace = true);
    unsigned countTargets(QString strTarget);
    unsigned countSources(QString strTarget);
    bool checkConfigLine(QString strTarget);
    ConfigItem* findTarget(QString strTarget);
    ConfigItem* findSource(QString strSource);

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    void applyActiveState();
    void readTargetEntries(const QStringList& lStored);
    QStringList storedTargetEntries() const;
    // Whether strName may be removed as the object group of this object.
    bool isRemovableObjectGroup(const QString& strName) const;
};

// Shared by every scene of every project; none of them owns what it points to.
extern ConfigItem* g_pLastClickedItem; // the object a mouse button was last released on; its tool bar is shown
extern ConfigLine* g_pLastClickedLine; // the line a mouse button was last released on
extern ConfigItem* g_pCopiedItem;      // the object last copied, for paste
