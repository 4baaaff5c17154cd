// Reads the replacement pairs from the project file and applies them in order to every message that
// passes through.
#include "viewers/configitemeditorobject.h"

#include "app/settings.h"
#include "viewers/configureeditorobject.h"
#include "viewers/viewerobject.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QToolBar>

namespace {

// Names the settings class, the help lookup and, with "::readSettings", the caller reported for a
// bad expression.
const QString g_strClass = QStringLiteral("ConfigItemEditorObject");

} // namespace

ConfigItemEditorObject::ConfigItemEditorObject(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                               const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    m_eItemType = IT_EDITOROBJECT;
    setScale(0.75);
    // readSettings runs before ensureTitle, so ensureTitle sees the title read from the file.
    readSettings();
    ViewerObject::ensureTitle(this, QStringLiteral("Editor"));
    ViewerObject::createToolBar(this, QStringLiteral("EditorObject"), nullptr);
}

ConfigItemEditorObject::~ConfigItemEditorObject()
{
    // The dialog and toolbar are deleted here; std::exchange leaves the pointers null.
    delete std::exchange(m_pConfigureDialog, nullptr);
    delete std::exchange(m_pToolBar, nullptr);
}

void ConfigItemEditorObject::restoreDefaultPicture()
{
    m_strDefaultPicture = QStringLiteral("./images/editor.png");
    setPixmap(m_strDefaultPicture);
}

void ConfigItemEditorObject::setFileName(const QString& strSettingsFile)
{
    ViewerObject::setFileName(this, g_strClass, strSettingsFile);
}

void ConfigItemEditorObject::readSettings()
{
    // The default first, so that a picture stored for the object wins.
    restoreDefaultPicture();
    ConfigItem::readSettings();
    ViewerObject::readDialogSettings(this);
    readObjectGroup();
}

void ConfigItemEditorObject::readObjectGroup()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strItemName);
    // Both lists are cleared and appended together, so they stay the same length and index i of
    // one matches index i of the other.
    m_lExpressions.clear();
    m_lReplacements.clear();
    const QString strCaller = g_strClass + QStringLiteral("::readSettings");
    // Example: Expression1, Expression3 and Replacement1 give one pair, number 1. Number 3 has no
    // replacement, and a Replacement2 without Expression2 is never looked at.
    for (int n : getKeyNumbers(settings, QStringLiteral("Expression"))) {
        const QString strReplacementKey = QStringLiteral("Replacement%1").arg(n);
        // Presence is tested, not content, so an empty replacement is kept and deletes what its
        // expression matches.
        if (!settings.contains(strReplacementKey))
            continue;
        MessageExpression expression(settings.value(QStringLiteral("Expression%1").arg(n)).toString(), strCaller);
        // A pattern that does not compile drops its row, not the whole list.
        if (!expression.isValid())
            continue;
        m_lExpressions.append(std::move(expression));
        m_lReplacements.append(settings.value(strReplacementKey).toString());
    }
}

void ConfigItemEditorObject::writeSettings()
{
    ViewerObject::takeStoredItemName(this);
    ConfigItem::writeSettings();
    ViewerObject::writeSettings(this, nullptr);
}

void ConfigItemEditorObject::receiveCommand(Message) {}

void ConfigItemEditorObject::receiveMessage(Message mMsg)
{
    // Moved on, not copied.
    processMessage(std::move(mMsg));
}

void ConfigItemEditorObject::receiveResponse(Message mMsg)
{
    processResponse(std::move(mMsg));
}

void ConfigItemEditorObject::processCommand(Message) {}

void ConfigItemEditorObject::processMessage(Message mMsg)
{
    // Addressed to the editor itself: on to every target (the routing drops a target equal to the sender).
    if (mMsg.m_strTarget == m_strTitle)
        mMsg.m_strTarget.clear();
    // Each pair works on the result of the one before.
    for (qsizetype i = 0; i < m_lExpressions.size(); ++i)
        mMsg.m_strPayload.replace(m_lExpressions.at(i).regularExpression(), m_lReplacements.at(i));
    // With the pairs a→b, then b→c, the payload "ab" becomes "bb", then "cc". The message is sent
    // even when nothing matched.
    sendMessage(std::move(mMsg));
}

void ConfigItemEditorObject::processResponse(Message mMsg)
{
    qDebug().noquote() << QStringLiteral("ConfigItemEditorObject::processResponse:") << mMsg.m_strPayload;
    // Responses are only logged and passed back unchanged.
    sendResponse(std::move(mMsg));
}

void ConfigItemEditorObject::slotConfigure()
{
    // The dialog is built by the lambda when configure calls it, with this object's file and key.
    ViewerObject::configure(
        this, [this]() { return new ConfigureEditorObject(m_strSettingsFile, m_strSettingsKey, this); });
}

void ConfigItemEditorObject::slotHelp()
{
    ViewerObject::openHelp(g_strClass, QStringLiteral("pageEditorObject.html"));
}

void ConfigItemEditorObject::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // Accepted first, so the scene does not treat the double click further.
    pEvent->accept();
    slotConfigure();
}
