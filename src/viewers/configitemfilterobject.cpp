// The AND- or OR-wired match decision, and the script's expression list, replaced whole under a lock so
// that messages can be searched from any thread.
#include "viewers/configitemfilterobject.h"

#include "app/settings.h"
#include "viewers/configurefilterobject.h"
#include "viewers/viewerobject.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QToolBar>

namespace {

const QString g_strClass = QStringLiteral("ConfigItemFilterObject");

// How the search of one list ended: decided, or every expression looked at.
enum class Outcome { Open, Pass, Drop };

// Walks the expressions until the mode's outcome is known. OR-wired: the first expression that matches decides;
// AND-wired: the first one that does not. An expression counts once, whether it matches in the text, in the
// metadata or in both; the metadata is searched only when the text has no match.
Outcome decide(const QList<MessageExpression>& lExpressions, const QString& strText, const QString& strMetadata,
               bool bPassThrough, bool bWireAnd)
{
    for (const MessageExpression& expression : lExpressions) {
        const bool bHit = expression.isFoundIn(strText) || expression.isFoundIn(strMetadata);
        if (bHit != bWireAnd)
            return bHit == bPassThrough ? Outcome::Pass : Outcome::Drop;
    }
    return Outcome::Open;
}

// Element by element, with room for iExtra more: the copy shares no buffer that a searching thread may still
// read, so it can be changed before it is published.
QList<MessageExpression> copied(const QList<MessageExpression>& lList, qsizetype iExtra)
{
    QList<MessageExpression> lCopy;
    lCopy.reserve(lList.size() + iExtra);
    for (const MessageExpression& expression : lList)
        lCopy.append(expression);
    return lCopy;
}

} // namespace

ConfigItemFilterObject::ConfigItemFilterObject(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                               const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    m_eItemType = IT_FILTEROBJECT;
    readSettings();
    ViewerObject::ensureTitle(this, QStringLiteral("Filter"));
    ViewerObject::createToolBar(this, QStringLiteral("FilterObject"), nullptr);
}

ConfigItemFilterObject::~ConfigItemFilterObject()
{
    delete std::exchange(m_pConfigureDialog, nullptr);
    delete std::exchange(m_pToolBar, nullptr);
}

void ConfigItemFilterObject::restoreDefaultPicture()
{
    m_strDefaultPicture = QStringLiteral("./images/filter.png");
    setPixmap(m_strDefaultPicture);
}

void ConfigItemFilterObject::setFileName(const QString& strSettingsFile)
{
    ViewerObject::setFileName(this, g_strClass, strSettingsFile);
}

void ConfigItemFilterObject::readSettings()
{
    // The default first, so that a picture stored for the object wins.
    restoreDefaultPicture();
    ConfigItem::readSettings();
    ViewerObject::readDialogSettings(this);
    readObjectGroup();
}

void ConfigItemFilterObject::readObjectGroup()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strItemName);
    m_bModePassThrough = settings.value(QStringLiteral("ModePassThrough"), true).toBool();
    m_bModeWireAnd = settings.value(QStringLiteral("ModeWireAnd"), false).toBool();
    m_lExpressions.clear();
    const QString strCaller = g_strClass + QStringLiteral("::readSettings");
    for (int n : getKeyNumbers(settings, QStringLiteral("Expression")))
        m_lExpressions.append(MessageExpression(
            settings.value(QStringLiteral("Expression%1").arg(n)).toString(), strCaller));
}

void ConfigItemFilterObject::writeSettings()
{
    ViewerObject::takeStoredItemName(this);
    ConfigItem::writeSettings();
    ViewerObject::writeSettings(this, nullptr);
}

void ConfigItemFilterObject::stopDevice()
{
    clear();
}

std::shared_ptr<const ConfigItemFilterObject::ExpressionList> ConfigItemFilterObject::internalExpressions() const
{
    QMutexLocker locker(&m_mutexInternal);
    return m_pInternalExpressions;
}

void ConfigItemFilterObject::append(QString expression)
{
    // Compiled outside the lock: a long pattern does not hold up the messages.
    const MessageExpression compiled(expression, g_strClass + QStringLiteral("::append"));
    qsizetype iSize = 0;
    {
        QMutexLocker locker(&m_mutexInternal);
        auto pNew = std::make_shared<ExpressionList>(copied(*m_pInternalExpressions, 1));
        pNew->append(compiled);
        iSize = pNew->size();
        m_pInternalExpressions = std::move(pNew);
    }
    qDebug().noquote() << QStringLiteral("ConfigItemFilterObject::append: m_lInternalExpressions.size") << iSize;
}

void ConfigItemFilterObject::clear()
{
    QMutexLocker locker(&m_mutexInternal);
    m_pInternalExpressions = std::make_shared<const ExpressionList>();
}

QString ConfigItemFilterObject::get(int index)
{
    const std::shared_ptr<const ExpressionList> pList = internalExpressions();
    if (index < 0 || index >= pList->size())
        return QString();
    return pList->at(index).patternCopy();
}

void ConfigItemFilterObject::remove(int index)
{
    QMutexLocker locker(&m_mutexInternal);
    if (index < 0 || index >= m_pInternalExpressions->size())
        return;
    auto pNew = std::make_shared<ExpressionList>(copied(*m_pInternalExpressions, 0));
    pNew->removeAt(index);
    m_pInternalExpressions = std::move(pNew);
}

int ConfigItemFilterObject::length()
{
    return int(internalExpressions()->size());
}

void ConfigItemFilterObject::receiveCommand(Message) {}

void ConfigItemFilterObject::receiveMessage(Message mMsg)
{
    processMessage(std::move(mMsg));
}

void ConfigItemFilterObject::receiveResponse(Message mMsg)
{
    processResponse(std::move(mMsg));
}

void ConfigItemFilterObject::processCommand(Message) {}

bool ConfigItemFilterObject::passes(const QString& strText, const QString& strMetadata) const
{
    // A reference, no copy of an expression; the slots replace the list rather than change it.
    const std::shared_ptr<const ExpressionList> pInternal = internalExpressions();
    if (m_lExpressions.isEmpty() && pInternal->isEmpty())
        return true;
    Outcome outcome = decide(m_lExpressions, strText, strMetadata, m_bModePassThrough, m_bModeWireAnd);
    if (outcome == Outcome::Open)
        outcome = decide(*pInternal, strText, strMetadata, m_bModePassThrough, m_bModeWireAnd);
    if (outcome == Outcome::Open) // OR-wired: nothing matched; AND-wired: everything did
        return m_bModeWireAnd == m_bModePassThrough;
    return outcome == Outcome::Pass;
}

void ConfigItemFilterObject::processMessage(Message mMsg)
{
    // Addressed to the filter itself: on to every target (the routing drops a target equal to the sender).
    if (mMsg.m_strTarget == m_strTitle)
        mMsg.m_strTarget.clear();
    if (passes(mMsg.m_strPayload, mMsg.m_strMetadata))
        sendMessage(std::move(mMsg));
}

void ConfigItemFilterObject::processResponse(Message mMsg)
{
    sendResponse(std::move(mMsg));
}

void ConfigItemFilterObject::slotConfigure()
{
    ViewerObject::configure(
        this, [this]() { return new ConfigureFilterObject(m_strSettingsFile, m_strSettingsKey, this); });
}

void ConfigItemFilterObject::slotHelp()
{
    ViewerObject::openHelp(g_strClass, QStringLiteral("pageFilterObject.html"));
}

void ConfigItemFilterObject::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    pEvent->accept();
    slotConfigure();
}
