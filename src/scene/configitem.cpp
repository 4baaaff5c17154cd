// The scene object itself: creating it from the project file, its title, picture and scale, reading and
// writing its item group, and mouse handling.
#include "scene/configitem.h"

#include "app/project.h"
#include "app/settings.h"
#include "scene/childwindow.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configitemfactory.h"
#include "scene/configline.h"
#include "scene/configscene.h"
#include "scene/configuredialog.h"
#include "scene/scriptvalues.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QJSEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QToolBar>

// Shared by all scene windows. mouseReleaseEvent sets g_pLastClickedItem and clears
// g_pLastClickedLine, and the context menu reads both. The destructor clears g_pLastClickedItem
// and g_pCopiedItem when they point at the dying object.
ConfigItem* g_pLastClickedItem = nullptr;
ConfigLine* g_pLastClickedLine = nullptr;
ConfigItem* g_pCopiedItem = nullptr;

namespace {

// Key names inside an object's item group.
const QString g_strTitle = QStringLiteral("Title");
const QString g_strPosition = QStringLiteral("Position");
const QString g_strTitlePosition = QStringLiteral("TitlePosition");
const QString g_strPictureKey = QStringLiteral("Picture");
const QString g_strActive = QStringLiteral("Active");
const QString g_strTargetItem = QStringLiteral("TargetItem");
const QString g_strItemType = QStringLiteral("ItemType");
const QString g_strItemName = QStringLiteral("ItemName");
// Appended to a stored target key that is inactive, e.g. "ConfigItem3.inactive".
const QString g_strInactiveSuffix = QStringLiteral(".inactive");

// Pictures taller than this are scaled to fit a 48 by 48 box.
constexpr int g_iMaxPictureHeight = 48;

// Whether a picture path names no file, neither as given nor beside the project.
bool namesMissingFile(const QDir& dirProject, const QString& strPicture)
{
    return !strPicture.isEmpty() && !QFileInfo::exists(strPicture)
           && !QFileInfo::exists(dirProject.absolutePath() + QLatin1Char('/') + strPicture);
}

} // namespace

// The title starts as the settings key until the kind reads its own. The project is taken from the
// scene's viewer only when the scene and its viewer exist.
ConfigItem::ConfigItem(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                       const QString& strSettingsKey)
    : QWidget(nullptr, Qt::WindowFlags())
    , QGraphicsPixmapItem(nullptr)
    , m_pScene(pScene)
    , m_plItems(plItems)
    , m_strSettingsFile(strSettingsFile)
    , m_strSettingsKey(strSettingsKey)
    , m_strTitle(strSettingsKey)
{
    if (pScene && pScene->m_pConfigViewer)
        m_pProject = pScene->m_pConfigViewer->m_pProject;
    // Scripts reach objects but never delete them.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    // Relative picture names resolve here, e.g. "/p/proj.ini" gives /p.
    m_dirProjectPath = QDir(QFileInfo(strSettingsFile).absolutePath());
    QGraphicsPixmapItem::setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
    qDebug().noquote() << QStringLiteral("ConfigItem::ConfigItem: m_strSettingsFile=") + strSettingsFile
                       << QStringLiteral("m_strSettingsKey=") + strSettingsKey;

    // Beside a 64-unit picture; the title can be dragged on its own and its place is stored.
    m_pTitleItem = new QGraphicsSimpleTextItem(m_strTitle, this);
    // QGraphicsItem scale starts at 1.0, so the title sits 64 units to the right. As a child item
    // it moves with the object.
    m_pTitleItem->setPos(64 * QGraphicsPixmapItem::scale(), 1.0);
    // Uses the palette's window text colour so the title follows the application palette.
    m_pTitleItem->setBrush(QBrush(QApplication::palette().color(QPalette::WindowText), Qt::SolidPattern));
    m_pTitleItem->setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
}

// Cleanup runs in order: the pixmap, then the connections and lines of both directions, the thread
// object use, and finally any global that still points here.
ConfigItem::~ConfigItem()
{
    delete m_pPixmap;
    m_pPixmap = nullptr;
    // No other object may keep this one as sender or receiver, nor a line to it.
    if (!m_lTargets.isEmpty())
        removeAllReceivers();
    if (!m_lSources.isEmpty())
        removeAllSenders();
    // Lines are deleted after the connections are removed.
    deleteTargetLines();
    deleteSourceLines();
    // An object deleted while its project is connected gives its use of the thread object back, so that the
    // device can be closed when the project disconnects.
    releaseThreadObjectUse();
    if (g_pLastClickedItem == this)
        g_pLastClickedItem = nullptr;
    if (g_pCopiedItem == this)
        g_pCopiedItem = nullptr;
}

// The factory builds the kind named by strType and returns null for a kind it does not know. The
// string is kept in m_strItemType.
ConfigItem* ConfigItem::create(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                               const QString& strSettingsKey, const QString& strType)
{
    qDebug().noquote() << QStringLiteral("ConfigItem::create: strTmp = ") + strType;
    ConfigItem* pItem = ConfigItemFactory::construct(strType, pScene, plItems, strSettingsFile, strSettingsKey);
    if (!pItem)
        return nullptr;
    pItem->m_strItemType = strType;
    // The kind has read its settings by now: title item, window and dialog show the title it read.
    pItem->setTitle(pItem->m_strTitle);
    return pItem;
}

// A missing ItemType gives an empty kind string, which is passed on to the factory.
ConfigItem* ConfigItem::createFromSettings(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                           const QString& strSettingsFile, const QString& strSettingsKey)
{
    QString strType;
    {
        // Scoped so the Settings object is gone before create runs.
        Settings settings(strSettingsFile);
        settings.beginGroup(strSettingsKey);
        strType = settings.value(g_strItemType, QString()).toString();
        settings.endGroup();
    }
    return create(pScene, plItems, strSettingsFile, strSettingsKey, strType);
}

// Draws onto a transparent 64 by 64 canvas. The base is drawn unscaled at the top left, so
// anything beyond 64 is cut off. The overlay is stretched to 48 by 48 at (16,16), filling down to
// the bottom right corner. A file that does not load leaves out its layer; if both are missing the
// icon is fully transparent.
QPixmap ConfigItem::createOverlayIcon(const QString& strBase, const QString& strOverlay)
{
    QPixmap icon(64, 64);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    const QPixmap base(strBase);
    if (!base.isNull())
        painter.drawPixmap(0, 0, base);
    const QPixmap overlay(strOverlay);
    if (!overlay.isNull())
        painter.drawPixmap(16, 16, overlay.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    painter.end();
    return icon;
}

// Keeps the title item, the child window and the configure dialog showing the same text, for
// whichever of them exist.
void ConfigItem::setTitle(const QString& strTitle)
{
    m_strTitle = strTitle;
    if (m_pTitleItem)
        m_pTitleItem->setText(strTitle);
    if (m_pChildWindow)
        m_pChildWindow->setTitle(strTitle);
    if (m_pConfigureDialog)
        m_pConfigureDialog->setName(strTitle);
}

// Tries the name as given, then under the project directory, e.g. "pic.png" with the project in /p
// tries "/p/pic.png". m_strPicture keeps the name as given, not the resolved path. A 96 by 64
// picture is taller than 48, so it becomes 48 by 32. A 200 by 40 picture is kept as it is, since
// only the height is checked.
void ConfigItem::setPixmap(const QString& strPicture)
{
    qDebug().noquote() << QStringLiteral("ConfigItem::setPixmap:") << strPicture;
    // The old pixmap and name are dropped before loading, so a failed load leaves m_strPicture
    // empty.
    delete m_pPixmap;
    m_pPixmap = nullptr;
    m_strPicture.clear();

    QPixmap pixmap(strPicture);
    if (pixmap.isNull())
        pixmap = QPixmap(m_dirProjectPath.absolutePath() + QLatin1Char('/') + strPicture);
    if (pixmap.isNull()) {
        // The picture on the scene stays as it was; with m_strPicture empty the next write drops the key.
        qDebug().noquote() << QStringLiteral("ConfigItem::setPixmap: m_pPixmap is null pixmap");
        return;
    }
    if (pixmap.height() > g_iMaxPictureHeight) {
        const QPixmap scaled =
            pixmap.scaled(g_iMaxPictureHeight, g_iMaxPictureHeight, Qt::KeepAspectRatio, Qt::FastTransformation);
        if (!scaled.isNull())
            pixmap = scaled;
    }
    m_pPixmap = new QPixmap(pixmap);
    QGraphicsPixmapItem::setPixmap(*m_pPixmap);
    m_strPicture = strPicture;
}

// Applies the default unless the file stores a picture equal to the current one. So a picture that
// readSettings already loaded wins over the default. With no file or key, strStored is empty and
// the default is used.
void ConfigItem::setDefaultPicture(const QString& strPicture)
{
    m_strDefaultPicture = strPicture;
    QString strStored;
    if (!m_strSettingsFile.isEmpty() && !m_strSettingsKey.isEmpty()) {
        Settings settings(m_strSettingsFile);
        settings.beginGroup(m_strSettingsKey);
        strStored = settings.value(g_strPictureKey).toString();
    }
    if (strStored.isEmpty() || strStored != m_strPicture)
        setPixmap(strPicture);
}

// The title's scale is divided by the picture's so their product stays the same. For example, with
// the title at 1 and dScale 2, the title becomes 0.5 and is shown at 1. A zero scale leaves the
// title alone to avoid dividing by zero.
void ConfigItem::setScale(double dScale)
{
    m_dScale = dScale;
    QGraphicsPixmapItem::setScale(dScale);
    // The title keeps its natural size whatever the picture's scale.
    if (m_pTitleItem && dScale != 0.0)
        m_pTitleItem->setScale(m_pTitleItem->scale() / dScale);
}

void ConfigItem::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    QGraphicsPixmapItem::paint(pPainter, pOption, pWidget);
}

// The project directory follows the file, so relative pictures resolve against the new location.
void ConfigItem::setFileName(const QString& strSettingsFile)
{
    m_strSettingsFile = strSettingsFile;
    m_dirProjectPath = QDir(QFileInfo(strSettingsFile).absolutePath());
}

// Every value falls back when absent. The title keeps its current text, the name becomes empty and
// the state becomes active. Position and title position are set only when stored. The picture is
// loaded only when named, so an unnamed one keeps whatever is shown.
void ConfigItem::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    setTitle(settings.value(g_strTitle, m_strTitle).toString());
    m_strItemName = settings.value(g_strItemName, QString()).toString();
    m_bActive = settings.value(g_strActive, true).toBool();
    applyActiveState();
    // Targets are merged into the existing list: keys already present are not added again.
    readTargetEntries(settings.value(g_strTargetItem).toStringList());
    if (settings.contains(g_strPosition))
        setPos(settings.value(g_strPosition).toPointF());
    if (settings.contains(g_strTitlePosition) && m_pTitleItem)
        m_pTitleItem->setPos(settings.value(g_strTitlePosition).toPointF());
    const QString strPicture = settings.value(g_strPictureKey, QString()).toString();
    if (!strPicture.isEmpty())
        setPixmap(strPicture);
    settings.endGroup();

    // DeviceName comes from the top-level group named by ItemName, read after the item group has
    // been closed.
    if (!m_strItemName.isEmpty()) {
        settings.beginGroup(m_strItemName);
        m_strDeviceName = settings.value(QStringLiteral("DeviceName"), QString()).toString();
        settings.endGroup();
    }
}

// Nothing is written without both a file and a key. Besides the item group, the active state is
// mirrored into the object's own group named by ItemName.
void ConfigItem::writeSettings()
{
    if (m_strSettingsFile.isEmpty() || m_strSettingsKey.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ConfigItem::writeSettings: m_strSettingsKey.isEmpty() || "
                                             "m_strItemName.isEmpty() || (m_eItemType == IT_INVALID)");
        return;
    }
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    settings.setValue(g_strTitle, m_strTitle);
    settings.setValue(g_strPosition, pos());
    if (m_pTitleItem)
        settings.setValue(g_strTitlePosition, m_pTitleItem->pos());
    // A picture the project names but that is not there (not yet copied, on another machine) could not be shown:
    // its name stays as the project gave it.
    const bool bKeepMissing =
        m_strPicture.isEmpty() && namesMissingFile(m_dirProjectPath, settings.value(g_strPictureKey).toString());
    // A default or empty picture removes the key, so the default is not stored in the file.
    if (!m_strPicture.isEmpty() && m_strPicture != m_strDefaultPicture)
        settings.setValue(g_strPictureKey, m_strPicture);
    else if (!bKeepMissing)
        settings.remove(g_strPictureKey);
    settings.setValue(g_strActive, m_bActive);
    applyActiveState();
    settings.setValue(g_strTargetItem, storedTargetEntries());

    QString strCandidate;
    // The kind name comes from m_eItemType, not from m_strItemType. A free name under its prefix
    // is computed on every write, even when a name already exists.
    const QString strTypeName = itemTypeName(m_eItemType);
    if (!strTypeName.isEmpty()) {
        settings.setValue(g_strItemType, strTypeName);
        strCandidate = getNextUnusedGroup(m_strSettingsFile, itemNamePrefix(m_eItemType));
    }
    // Name order: the stored or given name, then the free prefixed group, then the title.
    if (m_strItemName.isEmpty() && !strCandidate.isEmpty())
        m_strItemName = strCandidate;
    if (m_strItemName.isEmpty() && !m_strTitle.isEmpty())
        m_strItemName = m_strTitle;
    if (!m_strItemName.isEmpty())
        settings.setValue(g_strItemName, m_strItemName);
    settings.endGroup();

    if (!m_strItemName.isEmpty()) {
        settings.beginGroup(m_strItemName);
        settings.setValue(g_strActive, m_bActive);
        settings.endGroup();
    }
}

// The object group is named by "ItemName", which anybody can edit in the file. Removing a group that belongs
// to something else (the project, the scene window, another object) would lose data, so such a name takes
// only the item group with it.
void ConfigItem::removeSettings()
{
    // The name in the file wins over the one in memory.
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    if (settings.contains(g_strItemName))
        m_strItemName = settings.value(g_strItemName).toString();
    settings.endGroup();
    // The item group itself is always removed.
    settings.remove(m_strSettingsKey);
    if (m_strItemName.isEmpty())
        return;
    if (!isRemovableObjectGroup(m_strItemName)) {
        qWarning().noquote() << QStringLiteral("ConfigItem::removeSettings: the object group")
                             << m_strItemName << QStringLiteral("of") << m_strSettingsKey
                             << QStringLiteral("is not removed: that name is not this object's own group");
        return;
    }
    // A name with no group of its own leaves nothing more to remove.
    if (settings.childGroups().contains(m_strItemName))
        settings.remove(m_strItemName);
}

// A name is refused if it is empty, or if it holds a slash or backslash, which would reach a
// nested group. Names of project, viewer or item groups are refused too. So is a name that any
// other item group also stores as ItemName. For example, if ConfigItem1 and ConfigItem4 both name
// "LogViewer1", removing either keeps that group.
bool ConfigItem::isRemovableObjectGroup(const QString& strName) const
{
    if (strName.isEmpty() || strName.contains(QLatin1Char('/')) || strName.contains(QLatin1Char('\\')))
        return false;
    if (strName == QLatin1String("Project") || strName == QLatin1String("ConfigViewer")
        || strName.startsWith(QLatin1String("ConfigItem")))
        return false;
    const QStringList lItemGroups = getChildGroups(m_strSettingsFile, QStringLiteral("ConfigItem"));
    QStringList lOtherGroups;
    for (const QString& strGroup : lItemGroups) {
        if (strGroup != m_strSettingsKey)
            lOtherGroups.append(strGroup);
    }
    const QList<QVariant> lNames = readGroupValues(m_strSettingsFile, lOtherGroups, g_strItemName);
    for (const QVariant& name : lNames) {
        if (name.toString() == strName)
            return false;
    }
    return true;
}

void ConfigItem::applyActiveState()
{
    // Inactive objects are drawn at a quarter opacity.
    setOpacity(m_bActive ? 1.0 : 0.25);
}

// Each stored entry ending in "inactive" after any one character loses those nine characters and
// is marked inactive. For example, "ConfigItem3.inactive" becomes key ConfigItem3, inactive. The
// first entry for a key wins, and later duplicates are skipped.
void ConfigItem::readTargetEntries(const QStringList& lStored)
{
    // The dot matches any character, as it always has in stored files.
    static const QRegularExpression reInactive(QStringLiteral(".inactive$"));
    for (const QString& strStored : lStored) {
        TargetEntry entry;
        const QRegularExpressionMatch match = reInactive.match(strStored);
        if (match.hasMatch()) {
            entry.strKey = strStored.left(match.capturedStart());
            entry.bActive = false;
        } else {
            entry.strKey = strStored;
        }
        const bool bKnown = std::any_of(m_lTargetEntries.cbegin(), m_lTargetEntries.cend(),
                                        [&entry](const TargetEntry& other) { return other.strKey == entry.strKey; });
        if (bKnown)
            continue;
        m_lTargetEntries.append(entry);
        qDebug().noquote() << QStringLiteral("ConfigItem::readSettings: m_strSettingsKey=") + m_strSettingsKey
                                  + QStringLiteral(", ConnectTo=") + entry.strKey;
    }
}

// This is the inverse of readTargetEntries, so entries survive a write and read unchanged: an
// inactive ConfigItem3 is stored as "ConfigItem3.inactive".
QStringList ConfigItem::storedTargetEntries() const
{
    QStringList lStored;
    lStored.reserve(m_lTargetEntries.size());
    for (const TargetEntry& entry : m_lTargetEntries)
        lStored.append(entry.bActive ? entry.strKey : entry.strKey + g_strInactiveSuffix);
    return lStored;
}

// Kinds with a device or a simulation start and stop it.
void ConfigItem::startDevice()
{
}

// The base kind has no device, so this does nothing.
void ConfigItem::stopDevice()
{
}

void ConfigItem::startSimulation()
{
}

void ConfigItem::stopSimulation()
{
}

// The base hook only logs. ChildWindowConfigViewer::openContextMenu calls it before showing the
// menu.
void ConfigItem::openContextMenu()
{
    qDebug().noquote() << QStringLiteral("ConfigItem::openContextMenu");
}

// mouseReleaseEvent calls this with false on the previous object and with true on the newly
// clicked one. The child window's tool bar is hidden in both cases.
void ConfigItem::showToolBar(bool bShow)
{
    if (m_pToolBar)
        m_pToolBar->setVisible(bShow);
    // The object's own tool bar stands for its window's while the object is the current one.
    if (m_pChildWindow)
        m_pChildWindow->showToolBar(false);
}

void ConfigItem::slotMove()
{
    qDebug().noquote() << QStringLiteral("ConfigItem::slotMove");
    if (m_pChildWindow)
        m_pChildWindow->moveSubWindow();
}

void ConfigItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    QGraphicsPixmapItem::mouseDoubleClickEvent(pEvent);
}

void ConfigItem::mouseMoveEvent(QGraphicsSceneMouseEvent* pEvent)
{
    QGraphicsPixmapItem::mouseMoveEvent(pEvent);
    // Fitted after the move, so that the lines end where the object is when the mouse lets go.
    updateSourceLines();
    updateTargetLines();
    // Repaints so the moved lines leave no trace.
    if (m_pScene)
        m_pScene->update();
}

// The base release runs first and ends any drag. Then this object becomes the last clicked one:
// the previous object hides its tool bar, this one shows its own, and the line choice is cleared.
// A right button opens the scene's menu and stops. A left button completes any pending single
// connect with this object as the other end and writes the viewer's settings.
void ConfigItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent)
{
    if (m_pScene)
        m_pScene->update();
    QGraphicsPixmapItem::mouseReleaseEvent(pEvent);

    // If the previous object is this one, its tool bar is hidden and then shown again.
    if (g_pLastClickedItem)
        g_pLastClickedItem->showToolBar(false);
    g_pLastClickedItem = this;
    g_pLastClickedLine = nullptr;
    showToolBar(true);

    if (pEvent->button() == Qt::RightButton) {
        if (m_pScene)
            m_pScene->openContextMenu(pEvent);
        return;
    }
    ChildWindowConfigViewer* pViewer = m_pScene ? m_pScene->m_pConfigViewer : nullptr;
    if (pEvent->button() != Qt::LeftButton || !pViewer)
        return;
    if (pViewer->m_pSingleConnectSender) {
        pViewer->singleConnectSender(this);
        pViewer->writeSettings();
    }
    // Sender and receiver are checked independently, so both can complete on one click.
    if (pViewer->m_pSingleConnectReceiver) {
        pViewer->singleConnectReceiver(this);
        pViewer->writeSettings();
    }
}
