// Creating objects from the project file, reading and writing their item groups, keeping the lines in step
// with their connections, wiring objects to each other and to their device, and routing targeted sends.
#include "scene/configitem.h"

#include "app/project.h"
#include "app/settings.h"
#include "app/simobjectinterface.h"
#include "app/threadobjecthandle.h"
#include "scene/callbackhost.h"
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
#include <QHash>
#include <QJSEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>
#include <QToolBar>

ConfigItem* g_pLastClickedItem = nullptr;
ConfigLine* g_pLastClickedLine = nullptr;
ConfigItem* g_pCopiedItem = nullptr;

namespace {

const QString g_strTitle = QStringLiteral("Title");
const QString g_strPosition = QStringLiteral("Position");
const QString g_strTitlePosition = QStringLiteral("TitlePosition");
const QString g_strPictureKey = QStringLiteral("Picture");
const QString g_strActive = QStringLiteral("Active");
const QString g_strTargetItem = QStringLiteral("TargetItem");
const QString g_strItemType = QStringLiteral("ItemType");
const QString g_strItemName = QStringLiteral("ItemName");
const QString g_strInactiveSuffix = QStringLiteral(".inactive");

constexpr int g_iMaxPictureHeight = 48;
// Targets are regular expressions that scripts and objects send again and again; compiled ones are kept.
constexpr qsizetype g_iMaxCachedExpressions = 64;

QRegularExpression cachedExpression(const QString& strPattern)
{
    // Per thread: a simulation's script may call an object's lookups from its own thread.
    static thread_local QHash<QString, QRegularExpression> s_hExpressions;
    const auto it = s_hExpressions.constFind(strPattern);
    if (it != s_hExpressions.cend())
        return it.value();
    if (s_hExpressions.size() >= g_iMaxCachedExpressions)
        s_hExpressions.clear();
    QRegularExpression re(strPattern);
    if (re.isValid())
        re.optimize();
    else
        qWarning().noquote() << QStringLiteral("ConfigItem: the target expression") << strPattern
                             << QStringLiteral("is invalid and matches nothing:") << re.errorString();
    s_hExpressions.insert(strPattern, re);
    return re;
}

// A match anywhere in strText; an invalid expression matches nothing.
bool matches(const QRegularExpression& re, const QString& strText)
{
    return re.isValid() && re.match(strText).hasMatch();
}

// Kinds bound to a device or simulation thread object: they receive from it, and most also send to it.
bool receivesFromDevice(item_t eType)
{
    return eType == IT_COMOBJECT || eType == IT_SIMOBJECT || eType == IT_OPTOLYZER || eType == IT_TELMCAN
           || eType == IT_AUDIO;
}

bool sendsToDevice(item_t eType)
{
    return eType == IT_COMOBJECT || eType == IT_SIMOBJECT || eType == IT_OPTOLYZER || eType == IT_TELMCAN;
}

bool hasSlot(const QObject* pObject, const char* pszSignature)
{
    return pObject->metaObject()->indexOfSlot(pszSignature) >= 0;
}

} // namespace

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
    m_dirProjectPath = QDir(QFileInfo(strSettingsFile).absolutePath());
    QGraphicsPixmapItem::setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
    qDebug().noquote() << QStringLiteral("ConfigItem::ConfigItem: m_strSettingsFile=") + strSettingsFile
                       << QStringLiteral("m_strSettingsKey=") + strSettingsKey;

    // Beside a 64-unit picture; the title can be dragged on its own and its place is stored.
    m_pTitleItem = new QGraphicsSimpleTextItem(m_strTitle, this);
    m_pTitleItem->setPos(64 * QGraphicsPixmapItem::scale(), 1.0);
    m_pTitleItem->setBrush(QBrush(QApplication::palette().color(QPalette::WindowText), Qt::SolidPattern));
    m_pTitleItem->setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
}

ConfigItem::~ConfigItem()
{
    delete m_pPixmap;
    m_pPixmap = nullptr;
    // No other object may keep this one as sender or receiver, nor a line to it.
    if (!m_lTargets.isEmpty())
        removeAllReceivers();
    if (!m_lSources.isEmpty())
        removeAllSenders();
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

ConfigItem* ConfigItem::createFromSettings(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                           const QString& strSettingsFile, const QString& strSettingsKey)
{
    QString strType;
    {
        Settings settings(strSettingsFile);
        settings.beginGroup(strSettingsKey);
        strType = settings.value(g_strItemType, QString()).toString();
        settings.endGroup();
    }
    return create(pScene, plItems, strSettingsFile, strSettingsKey, strType);
}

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

void ConfigItem::setPixmap(const QString& strPicture)
{
    qDebug().noquote() << QStringLiteral("ConfigItem::setPixmap:") << strPicture;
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

void ConfigItem::setFileName(const QString& strSettingsFile)
{
    m_strSettingsFile = strSettingsFile;
    m_dirProjectPath = QDir(QFileInfo(strSettingsFile).absolutePath());
}

void ConfigItem::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    setTitle(settings.value(g_strTitle, m_strTitle).toString());
    m_strItemName = settings.value(g_strItemName, QString()).toString();
    m_bActive = settings.value(g_strActive, true).toBool();
    applyActiveState();
    readTargetEntries(settings.value(g_strTargetItem).toStringList());
    if (settings.contains(g_strPosition))
        setPos(settings.value(g_strPosition).toPointF());
    if (settings.contains(g_strTitlePosition) && m_pTitleItem)
        m_pTitleItem->setPos(settings.value(g_strTitlePosition).toPointF());
    const QString strPicture = settings.value(g_strPictureKey, QString()).toString();
    if (!strPicture.isEmpty())
        setPixmap(strPicture);
    settings.endGroup();

    if (!m_strItemName.isEmpty()) {
        settings.beginGroup(m_strItemName);
        m_strDeviceName = settings.value(QStringLiteral("DeviceName"), QString()).toString();
        settings.endGroup();
    }
}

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
    if (!m_strPicture.isEmpty() && m_strPicture != m_strDefaultPicture)
        settings.setValue(g_strPictureKey, m_strPicture);
    else
        settings.remove(g_strPictureKey);
    settings.setValue(g_strActive, m_bActive);
    applyActiveState();
    settings.setValue(g_strTargetItem, storedTargetEntries());

    QString strCandidate;
    const QString strTypeName = itemTypeName(m_eItemType);
    if (!strTypeName.isEmpty()) {
        settings.setValue(g_strItemType, strTypeName);
        strCandidate = getNextUnusedGroup(m_strSettingsFile, itemNamePrefix(m_eItemType));
    }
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
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    if (settings.contains(g_strItemName))
        m_strItemName = settings.value(g_strItemName).toString();
    settings.endGroup();
    settings.remove(m_strSettingsKey);
    if (m_strItemName.isEmpty())
        return;
    if (!isRemovableObjectGroup(m_strItemName)) {
        qWarning().noquote() << QStringLiteral("ConfigItem::removeSettings: the object group")
                             << m_strItemName << QStringLiteral("of") << m_strSettingsKey
                             << QStringLiteral("is not removed: that name is not this object's own group");
        return;
    }
    if (settings.childGroups().contains(m_strItemName))
        settings.remove(m_strItemName);
}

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
    setOpacity(m_bActive ? 1.0 : 0.25);
}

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

QStringList ConfigItem::storedTargetEntries() const
{
    QStringList lStored;
    lStored.reserve(m_lTargetEntries.size());
    for (const TargetEntry& entry : m_lTargetEntries)
        lStored.append(entry.bActive ? entry.strKey : entry.strKey + g_strInactiveSuffix);
    return lStored;
}

// ---- senders, receivers and lines ----------------------------------------------------------------------------

QList<ConfigLine*>* ConfigItem::sceneLines() const
{
    return m_pScene && m_pScene->m_pConfigViewer ? &m_pScene->m_pConfigViewer->m_lConfigLines : nullptr;
}

void ConfigItem::addReceiver(ConfigItem* pReceiver)
{
    if (!pReceiver || m_lTargets.contains(pReceiver))
        return;
    m_lTargets.append(pReceiver);
    const QString& strKey = pReceiver->m_strSettingsKey;
    const bool bKnown = std::any_of(m_lTargetEntries.cbegin(), m_lTargetEntries.cend(),
                                    [&strKey](const TargetEntry& entry) { return entry.strKey == strKey; });
    if (!bKnown)
        m_lTargetEntries.append(TargetEntry{strKey, true});
}

void ConfigItem::addSender(ConfigItem* pSender)
{
    if (pSender && !m_lSources.contains(pSender))
        m_lSources.append(pSender);
}

void ConfigItem::removeReceiver(ConfigItem* pReceiver)
{
    if (!pReceiver)
        return;
    const QString strKey = pReceiver->m_strSettingsKey;
    m_lTargetEntries.removeIf([&strKey](const TargetEntry& entry) { return entry.strKey == strKey; });
    m_lTargets.removeAll(pReceiver);
}

void ConfigItem::removeSender(ConfigItem* pSender)
{
    m_lSources.removeAll(pSender);
}

void ConfigItem::removeAllSenders()
{
    const QList<ConfigItem*> lSenders = std::exchange(m_lSources, {});
    for (ConfigItem* pSender : lSenders)
        pSender->removeReceiver(this);
}

void ConfigItem::removeAllReceivers()
{
    const QList<ConfigItem*> lReceivers = std::exchange(m_lTargets, {});
    for (ConfigItem* pReceiver : lReceivers)
        pReceiver->m_lSources.removeAll(this);
    m_lTargetEntries.clear();
}

ConfigLine* ConfigItem::connectSenderWithLine(ConfigItem* pSender)
{
    if (!pSender)
        return nullptr;
    for (ConfigLine* pLine : std::as_const(m_lSourceLines)) {
        if (pLine->m_pSource == pSender)
            return pLine;
    }
    auto* pLine = new ConfigLine(pSender->x() + 32, pSender->y() + 32, x() + 32, y() + 32, pSender, this, true);
    if (m_pScene)
        m_pScene->addItem(pLine);
    if (!pSender->m_lTargetLines.contains(pLine))
        pSender->m_lTargetLines.append(pLine);
    if (!m_lSourceLines.contains(pLine))
        m_lSourceLines.append(pLine);
    pSender->updateTargetLines();
    if (QList<ConfigLine*>* plLines = sceneLines())
        plLines->append(pLine);
    return pLine;
}

void ConfigItem::connectReceiverWithLine(ConfigItem* pReceiver, bool bActive)
{
    if (!pReceiver)
        return;
    for (ConfigLine* pLine : std::as_const(m_lTargetLines)) {
        if (pLine->m_pTarget == pReceiver)
            return;
    }
    auto* pLine =
        new ConfigLine(x() + 32, y() + 32, pReceiver->x() + 32, pReceiver->y() + 32, this, pReceiver, bActive);
    pLine->setFlag(QGraphicsItem::ItemIsMovable, true);
    if (m_pScene)
        m_pScene->addItem(pLine);
    if (!pReceiver->m_lSourceLines.contains(pLine))
        pReceiver->m_lSourceLines.append(pLine);
    if (!m_lTargetLines.contains(pLine))
        m_lTargetLines.append(pLine);
    if (QList<ConfigLine*>* plLines = sceneLines())
        plLines->append(pLine);
}

void ConfigItem::createTargetLines()
{
    if (!m_plItems)
        return;
    const QList<TargetEntry> lEntries = m_lTargetEntries;
    for (const TargetEntry& entry : lEntries) {
        const QList<ConfigItem*> lItems = *m_plItems;
        for (ConfigItem* pItem : lItems) {
            if (pItem->m_strSettingsKey != entry.strKey)
                continue;
            addReceiver(pItem);
            pItem->addSender(this);
            connectReceiverWithLine(pItem, entry.bActive);
        }
    }
}

void ConfigItem::updateSourceLines()
{
    for (ConfigLine* pLine : std::as_const(m_lSourceLines)) {
        if (ConfigItem* pSource = pLine->m_pSource)
            pLine->setLine(ConfigLine::fittedLine(pSource->pos(), pSource->m_dScale, pos(), m_dScale));
    }
}

void ConfigItem::updateTargetLines()
{
    for (ConfigLine* pLine : std::as_const(m_lTargetLines)) {
        if (ConfigItem* pTarget = pLine->m_pTarget)
            pLine->setLine(ConfigLine::fittedLine(pos(), m_dScale, pTarget->pos(), pTarget->m_dScale));
    }
}

// Takes the line out of the lists at both of its ends and the scene window's list, then deletes it.
void ConfigItem::dropLine(ConfigLine* pLine)
{
    if (pLine->m_pSource)
        pLine->m_pSource->m_lTargetLines.removeAll(pLine);
    if (pLine->m_pTarget)
        pLine->m_pTarget->m_lSourceLines.removeAll(pLine);
    if (QList<ConfigLine*>* plLines = sceneLines())
        plLines->removeAll(pLine);
    pLine->m_pSource = nullptr;
    pLine->m_pTarget = nullptr;
    delete pLine;
}

void ConfigItem::deleteTargetLines()
{
    const QList<ConfigLine*> lLines = m_lTargetLines;
    for (ConfigLine* pLine : lLines)
        dropLine(pLine);
    m_lTargetLines.clear();
}

void ConfigItem::deleteSourceLines()
{
    const QList<ConfigLine*> lLines = m_lSourceLines;
    for (ConfigLine* pLine : lLines)
        dropLine(pLine);
    m_lSourceLines.clear();
}

void ConfigItem::deleteSourceLine(ConfigItem* pSender)
{
    const auto it = std::find_if(m_lSourceLines.cbegin(), m_lSourceLines.cend(),
                                 [pSender](const ConfigLine* pLine) { return pLine->m_pSource == pSender; });
    if (it != m_lSourceLines.cend())
        dropLine(*it);
}

void ConfigItem::deleteTargetLine(ConfigItem* pReceiver)
{
    const auto it = std::find_if(m_lTargetLines.cbegin(), m_lTargetLines.cend(),
                                 [pReceiver](const ConfigLine* pLine) { return pLine->m_pTarget == pReceiver; });
    if (it != m_lTargetLines.cend())
        dropLine(*it);
}

void ConfigItem::removeSourceLine(ConfigLine* pLine)
{
    m_lSourceLines.removeOne(pLine);
}

void ConfigItem::removeTargetLine(ConfigLine* pLine)
{
    m_lTargetLines.removeOne(pLine);
}

void ConfigItem::setTargetActive(ConfigItem* pTarget, bool bActive)
{
    if (!pTarget)
        return;
    for (TargetEntry& entry : m_lTargetEntries) {
        if (entry.strKey != pTarget->m_strSettingsKey)
            continue;
        entry.bActive = bActive;
        if (m_pScene)
            m_pScene->update();
        return;
    }
}

bool ConfigItem::checkConfigLine(QString strTarget)
{
    const QRegularExpression re = cachedExpression(strTarget);
    for (const TargetEntry& entry : std::as_const(m_lTargetEntries)) {
        if (matches(re, entry.strKey))
            return entry.bActive;
    }
    return false;
}

bool ConfigItem::isLineActiveTo(const QString& strKey) const
{
    for (const TargetEntry& entry : m_lTargetEntries) {
        if (entry.strKey == strKey)
            return entry.bActive;
    }
    return false;
}

// ---- wiring ----------------------------------------------------------------------------------------------------

void ConfigItem::connectTargets()
{
    if (!m_bActive || !m_plItems)
        return;
    for (const TargetEntry& entry : std::as_const(m_lTargetEntries)) {
        for (ConfigItem* pItem : std::as_const(*m_plItems)) {
            if (pItem->m_strSettingsKey != entry.strKey)
                continue;
            if (!entry.bActive || !pItem->m_bActive || pItem->m_strSettingsKey == m_strSettingsKey)
                continue;
            connect(this, "2signalHCommand(Message)", pItem, "1receiveCommand(Message)");
            connect(this, "2signalHMessage(Message)", pItem, "1receiveMessage(Message)");
            connect(pItem, "2signalHResponse(Message)", this, "1receiveResponse(Message)");
        }
    }
}

// Also when the object was made inactive after it was wired: its connections must not outlive the project's.
void ConfigItem::disconnectTargets()
{
    if (!m_plItems)
        return;
    for (const TargetEntry& entry : std::as_const(m_lTargetEntries)) {
        for (ConfigItem* pItem : std::as_const(*m_plItems)) {
            if (pItem->m_strSettingsKey != entry.strKey)
                continue;
            disconnect(this, "2signalHCommand(Message)", pItem, "1receiveCommand(Message)");
            disconnect(this, "2signalHMessage(Message)", pItem, "1receiveMessage(Message)");
            disconnect(pItem, "2signalHResponse(Message)", this, "1receiveResponse(Message)");
        }
    }
}

void ConfigItem::connectSignalFromDevice()
{
    if (!m_bActive || !receivesFromDevice(m_eItemType) || m_pThreadObject)
        return;
    QObject* pObject = ThreadObjectHandle::getObject(m_pProject, m_strItemName);
    if (!pObject)
        return;
    connect(pObject, "2signalVCommand(Message)", this, "1processCommand(Message)");
    connect(pObject, "2signalVMessage(Message)", this, "1processMessage(Message)");
    connect(pObject, "2signalVResponse(Message)", this, "1processResponse(Message)");
    if (auto* pSimObject = dynamic_cast<SimObjectInterface*>(pObject))
        m_pSimTypeScript = pSimObject->bindScriptHost(this);
    m_pThreadObject = pObject;
    // The use is counted on this object's own record, so that objects of other projects bound to the same
    // device by name keep counts of their own.
    if (ThreadObjectHandle* pHandle = ThreadObjectHandle::getObjectHandle(pObject)) {
        ++pHandle->m_iUsageCount;
        qDebug().noquote() << QStringLiteral("ConfigItem::connectSignalFromDevice: new usage count of ThreadObject =")
                           << pHandle->m_iUsageCount;
    }
}

void ConfigItem::connectSignalToDevice()
{
    if (!m_bActive || !sendsToDevice(m_eItemType))
        return;
    QObject* pObject = ThreadObjectHandle::getObject(m_pProject, m_strItemName);
    if (!pObject)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItem::connectSignalToDevice: connecting the ThreadObject ")
                              + m_strDeviceName;
    // A simulation takes no commands; asking first spares the refused connection its warning.
    if (hasSlot(pObject, "sendCommand(Message)"))
        connect(this, "2signalVCommand(Message)", pObject, "1sendCommand(Message)");
    connect(this, "2signalVMessage(Message)", pObject, "1sendMessage(Message)");
    // Responses travel down to the device as messages.
    connect(this, "2signalVResponse(Message)", pObject, "1sendMessage(Message)");
}

void ConfigItem::disconnectSignalToDevice()
{
    if (!sendsToDevice(m_eItemType))
        return;
    QObject* pObject = ThreadObjectHandle::getObject(m_pProject, m_strItemName);
    if (!pObject)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItem::disconnectSignalToDevice: disconnecting the ThreadObject")
                       << static_cast<const void*>(pObject) << m_strDeviceName;
    if (hasSlot(pObject, "sendCommand(Message)"))
        disconnect(this, "2signalVCommand(Message)", pObject, "1sendCommand(Message)");
    disconnect(this, "2signalVMessage(Message)", pObject, "1sendMessage(Message)");
    disconnect(this, "2signalVResponse(Message)", pObject, "1sendMessage(Message)");
}

// Undoes what connectSignalFromDevice did, also when the object was made inactive in between.
void ConfigItem::disconnectSignalFromDevice()
{
    QObject* pObject = m_pThreadObject;
    if (!pObject) {
        m_pSimTypeScript = nullptr;
        return;
    }
    qDebug().noquote() << QStringLiteral("ConfigItem::disconnectSignalFromDevice: disconnecting the ThreadObject")
                       << static_cast<const void*>(pObject) << m_strDeviceName;
    disconnect(pObject, "2signalVCommand(Message)", this, "1processCommand(Message)");
    disconnect(pObject, "2signalVMessage(Message)", this, "1processMessage(Message)");
    disconnect(pObject, "2signalVResponse(Message)", this, "1processResponse(Message)");
    releaseThreadObjectUse();
}

void ConfigItem::releaseThreadObjectUse()
{
    // The simulation's script host may go when the simulation is closed.
    m_pSimTypeScript = nullptr;
    QObject* pObject = std::exchange(m_pThreadObject, nullptr);
    ThreadObjectHandle* pHandle = ThreadObjectHandle::getObjectHandle(pObject);
    if (!pHandle)
        return;
    if (pHandle->m_iUsageCount > 0)
        --pHandle->m_iUsageCount;
    qDebug().noquote() << QStringLiteral("ConfigItem::disconnectSignalFromDevice: new usage count of ThreadObject =")
                       << pHandle->m_iUsageCount;
}

CallbackHost* ConfigItem::simulationHost() const
{
    return m_pThreadObject ? m_pSimTypeScript : nullptr;
}

// A simulation's script calls an object's slots from its worker thread: the call is carried into the object's
// thread, queued, and the worker never waits for it.
bool ConfigItem::hopToOwnThread(std::function<void()> fnCall)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::move(fnCall), Qt::QueuedConnection);
    return true;
}

// ---- routing ---------------------------------------------------------------------------------------------------

// A targeted send: every active receiver whose title the target matches, over a line that is on, in list order.
void ConfigItem::sendToMatchingReceivers(const Message& msg, void (ConfigItem::*pfnReceive)(Message))
{
    const QRegularExpression re = cachedExpression(msg.m_strTarget);
    const QList<ConfigItem*> lReceivers = m_lTargets;
    for (ConfigItem* pReceiver : lReceivers) {
        if (matches(re, pReceiver->m_strTitle) && pReceiver->m_bActive && isLineActiveTo(pReceiver->m_strSettingsKey))
            (pReceiver->*pfnReceive)(msg);
    }
}

void ConfigItem::sendCommand(Message msg)
{
    if (hopToOwnThread([this, msg]() { sendCommand(msg); }))
        return;
    if (!m_bActive)
        return;
    if (msg.m_strTarget.isEmpty()) {
        Q_EMIT signalHCommand(msg);
        return;
    }
    if (msg.m_strTarget != m_strTitle)
        sendToMatchingReceivers(msg, &ConfigItem::receiveCommand);
}

void ConfigItem::sendMessage(Message msg)
{
    if (hopToOwnThread([this, msg]() { sendMessage(msg); }))
        return;
    if (!m_bActive)
        return;
    if (!msg.m_strTargetProject.isEmpty() && m_pProject) {
        // Delivery inside the own project happens here, never through the explorer; another project needs a
        // named target.
        if (msg.m_strTargetProject == m_pProject->m_strProjectName || msg.m_strTarget.isEmpty())
            return;
        m_pProject->sendMessage(msg);
        return;
    }
    if (msg.m_strTarget.isEmpty()) {
        Q_EMIT signalHMessage(msg);
        return;
    }
    if (msg.m_strTarget != m_strTitle)
        sendToMatchingReceivers(msg, &ConfigItem::receiveMessage);
}

void ConfigItem::sendResponse(Message msg)
{
    if (hopToOwnThread([this, msg]() { sendResponse(msg); }))
        return;
    if (!m_bActive)
        return;
    if (msg.m_strTarget.isEmpty()) {
        Q_EMIT signalHResponse(msg);
        return;
    }
    const QRegularExpression re = cachedExpression(msg.m_strTarget);
    const QList<ConfigItem*> lSenders = m_lSources;
    for (ConfigItem* pSender : lSenders) {
        if (matches(re, pSender->m_strTitle) && pSender->m_bActive
            && pSender->isLineActiveTo(m_strSettingsKey))
            pSender->receiveResponse(msg);
    }
}

void ConfigItem::trace(QString strMessage)
{
    sendCommand(Message(m_strTitle, QString(), QDateTime::currentDateTime(), strMessage, QStringLiteral("trace")));
}

void ConfigItem::callTargetCallBack(QString strCallback, const QJSValueList& args, QStringList argNames, bool bTrace)
{
    const QJSValueList lArgs = toEngineFreeList(args);
    if (hopToOwnThread([this, strCallback, lArgs, argNames, bTrace]() {
            callTargetCallBack(strCallback, lArgs, argNames, bTrace);
        }))
        return;
    if (!m_bActive)
        return;
    const QList<ConfigItem*> lReceivers = m_lTargets;
    for (ConfigItem* pReceiver : lReceivers) {
        CallbackHost* pHost = pReceiver->simulationHost();
        if (!pHost || !pHost->isCallbackReady())
            pHost = dynamic_cast<CallbackHost*>(pReceiver->m_pChildWindow);
        if (pHost && pHost->isCallbackReady())
            pHost->callCallback(m_strTitle, strCallback, lArgs, argNames, bTrace);
    }
}

unsigned ConfigItem::countTargets(QString strTarget)
{
    const QRegularExpression re = cachedExpression(strTarget);
    return unsigned(std::count_if(m_lTargets.cbegin(), m_lTargets.cend(), [&re](const ConfigItem* pItem) {
        return pItem->m_bActive && matches(re, pItem->m_strTitle);
    }));
}

unsigned ConfigItem::countSources(QString strTarget)
{
    const QRegularExpression re = cachedExpression(strTarget);
    return unsigned(std::count_if(m_lSources.cbegin(), m_lSources.cend(), [&re](const ConfigItem* pItem) {
        return pItem->m_bActive && matches(re, pItem->m_strTitle);
    }));
}

ConfigItem* ConfigItem::findTarget(QString strTarget)
{
    const QRegularExpression re = cachedExpression(strTarget);
    for (ConfigItem* pItem : std::as_const(m_lTargets)) {
        if (matches(re, pItem->m_strTitle))
            return pItem;
    }
    return nullptr;
}

ConfigItem* ConfigItem::findSource(QString strSource)
{
    const QRegularExpression re = cachedExpression(strSource);
    for (ConfigItem* pItem : std::as_const(m_lSources)) {
        if (matches(re, pItem->m_strTitle))
            return pItem;
    }
    return nullptr;
}

// Kinds with a device or a simulation start and stop it.
void ConfigItem::startDevice()
{
}

void ConfigItem::stopDevice()
{
}

void ConfigItem::startSimulation()
{
}

void ConfigItem::stopSimulation()
{
}

void ConfigItem::openContextMenu()
{
    qDebug().noquote() << QStringLiteral("ConfigItem::openContextMenu");
}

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
    if (m_pScene)
        m_pScene->update();
}

void ConfigItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent)
{
    if (m_pScene)
        m_pScene->update();
    QGraphicsPixmapItem::mouseReleaseEvent(pEvent);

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
    if (pViewer->m_pSingleConnectReceiver) {
        pViewer->singleConnectReceiver(this);
        pViewer->writeSettings();
    }
}
