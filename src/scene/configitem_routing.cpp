// The scene's routing: commands, messages and responses sent on to the objects a target expression matches, and
// the lookups of targets and sources that scripts call.
#include "scene/configitem.h"

#include "app/project.h"
#include "scene/callbackhost.h"
#include "scene/childwindow.h"
#include "scene/scriptvalues.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QJSEngine>
#include <QRegularExpression>

namespace {

// Targets are regular expressions that scripts and objects send again and again; compiled ones are kept.
constexpr qsizetype g_iMaxCachedExpressions = 64;

// Kept per thread, up to 64 patterns. When the cache is full it is emptied as a whole, so the 65th
// distinct pattern leaves a cache of one. Invalid patterns are cached as well, so their warning
// repeats only after such a reset.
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
    // The match is unanchored: target Lamp matches the titles Lamp2 and DeskLamp.
    return re.isValid() && re.match(strText).hasMatch();
}
} // namespace

// ---- routing ---------------------------------------------------------------------------------------------------

// A targeted send: every active receiver whose title the target matches, over a line that is on, in list order.
void ConfigItem::sendToMatchingReceivers(const Message& msg, void (ConfigItem::*pfnReceive)(Message))
{
    // The receivers are iterated from a copy, and each receiver's slot is called directly rather
    // than through a signal. A receiver with no target entry counts as a line that is off and gets
    // nothing.
    const QRegularExpression re = cachedExpression(msg.m_strTarget);
    const QList<ConfigItem*> lReceivers = m_lTargets;
    for (ConfigItem* pReceiver : lReceivers) {
        if (matches(re, pReceiver->m_strTitle) && pReceiver->m_bActive && isLineActiveTo(pReceiver->m_strSettingsKey))
            (pReceiver->*pfnReceive)(msg);
    }
}

void ConfigItem::sendCommand(Message msg)
{
    // The hop comes first, so the active check and the routing below always run in the object's
    // own thread.
    if (hopToOwnThread([this, msg]() { sendCommand(msg); }))
        return;
    if (!m_bActive)
        return;
    // An empty target goes to whatever connectTargets joined to the signal.
    if (msg.m_strTarget.isEmpty()) {
        Q_EMIT signalHCommand(msg);
        return;
    }
    // A target equal to the sender's own title sends nothing at all, even to receivers it would
    // match: from Lamp, target Lamp does not reach Lamp2.
    if (msg.m_strTarget != m_strTitle)
        sendToMatchingReceivers(msg, &ConfigItem::receiveCommand);
}

void ConfigItem::sendMessage(Message msg)
{
    if (hopToOwnThread([this, msg]() { sendMessage(msg); }))
        return;
    if (!m_bActive)
        return;
    // An empty target project means local routing below; a named one other than the own goes to
    // the project, and only with a target.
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
    // Responses go back up to the senders; the entry checked is the sender's own entry for this
    // object's key.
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
    // Routed through sendCommand, so it takes the same thread hop and is dropped while the object
    // is inactive.
    sendCommand(Message(m_strTitle, QString(), QDateTime::currentDateTime(), strMessage, QStringLiteral("trace")));
}

void ConfigItem::callTargetCallBack(QString strCallback, const QJSValueList& args, QStringList argNames, bool bTrace)
{
    // Converted before the hop, so the queued call carries only the engine-free copies.
    const QJSValueList lArgs = toEngineFreeList(args);
    if (hopToOwnThread([this, strCallback, lArgs, argNames, bTrace]() {
            callTargetCallBack(strCallback, lArgs, argNames, bTrace);
        }))
        return;
    if (!m_bActive)
        return;
    // Every receiver is called, with no title match, no check of the receiver's or the line's
    // active state.
    const QList<ConfigItem*> lReceivers = m_lTargets;
    for (ConfigItem* pReceiver : lReceivers) {
        // The simulation's host is tried first; when it is absent or not ready, the child window
        // is used if it is a CallbackHost.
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
    // Returns the first title match even when that receiver is inactive, unlike countTargets.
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

bool ConfigItem::checkConfigLine(QString strTarget)
{
    const QRegularExpression re = cachedExpression(strTarget);
    // Matches settings keys rather than titles, and the first entry in list order decides:
    // ConfigItem1 also matches ConfigItem12.
    for (const TargetEntry& entry : std::as_const(m_lTargetEntries)) {
        if (matches(re, entry.strKey))
            return entry.bActive;
    }
    return false;
}
