// The base of every object on a project's scene: its picture and title, its settings in the project file,
// its lines to other objects, and the signals along which messages travel between objects and devices.
#pragma once

#include "app/message.h"
#include "scene/itemtype.h"
#include "scene/targetentry.h"

#include <QDir>
#include <QGraphicsPixmapItem>
#include <QJSValue>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class CallbackHost;
class ChildWindow;
class ConfigLine;
class ConfigScene;
class ConfigureDialog;
class Project;
class QGraphicsSceneMouseEvent;
class QGraphicsSimpleTextItem;
class QToolBar;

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
    // Makes strPicture the default picture and shows it, unless the item group holds a picture of the user's
    // that the item shows: a kind or variant chosen later never covers the user's picture.
    void setDefaultPicture(const QString& strPicture);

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

    // Bookkeeping of senders and receivers. Callers keep both ends in step: B is among A's receivers exactly
    // when A is among B's senders.
    void addReceiver(ConfigItem* pReceiver);
    void addSender(ConfigItem* pSender);
    void removeReceiver(ConfigItem* pReceiver);
    void removeSender(ConfigItem* pSender);
    void removeAllSenders();
    void removeAllReceivers();
    // Lines: created on the scene and listed at both ends and in the scene window's list.
    ConfigLine* connectSenderWithLine(ConfigItem* pSender);
    void connectReceiverWithLine(ConfigItem* pReceiver, bool bActive);
    // Receivers and lines from the stored target entries, once every object of the scene exists.
    void createTargetLines();
    void updateSourceLines();
    void updateTargetLines();
    void deleteTargetLines();
    void deleteSourceLines();
    void deleteSourceLine(ConfigItem* pSender);
    void deleteTargetLine(ConfigItem* pReceiver);
    void removeSourceLine(ConfigLine* pLine);
    void removeTargetLine(ConfigLine* pLine);
    void setTargetActive(ConfigItem* pTarget, bool bActive);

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
    CallbackHost* m_pSimTypeScript = nullptr;     // script host of the bound simulation; not owned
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
    // Asks the script of every receiver to call its function strCallback. The arguments are copied free of
    // their engine first: the receiving script runs in another engine, and maybe in another thread.
    void callTargetCallBack(QString strCallback, const QJSValueList& args, QStringList argNames = QStringList(),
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
    // The state of the line to the receiver whose key is exactly strKey; false when there is none.
    bool isLineActiveTo(const QString& strKey) const;
    // The simulation's script host while the thread object it belongs to is wired to this object.
    CallbackHost* simulationHost() const;
    QList<ConfigLine*>* sceneLines() const;
    void dropLine(ConfigLine* pLine);
    void sendToMatchingReceivers(const Message& msg, void (ConfigItem::*pfnReceive)(Message));
    void releaseThreadObjectUse();
    // True when the caller runs in another thread; fnCall then runs later in this object's thread.
    bool hopToOwnThread(std::function<void()> fnCall);

    // The thread object this object receives from and counts its use on, while wired.
    QPointer<QObject> m_pThreadObject;
};

// Shared by every scene of every project; none of them owns what it points to.
extern ConfigItem* g_pLastClickedItem; // the object a mouse button was last released on; its tool bar is shown
extern ConfigLine* g_pLastClickedLine; // the line a mouse button was last released on
extern ConfigItem* g_pCopiedItem;      // the object last copied, for paste
