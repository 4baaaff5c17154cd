// Turns each trace command into a line, keeps the pending lines bounded and hands them to the view
// every 333 ms.
#include "viewers/childwindowtraceviewer.h"

#include "app/globals.h"
#include "app/settings.h"
#include "scene/configitem.h"
#include "scene/plaintextedit.h"
#include "viewers/syntaxhighlighter.h"
#include "viewers/viewerinsertion.h"
#include "viewers/viewerline.h"
#include "viewers/viewertextview.h"
#include "viewers/viewertoolbar.h"

#include <QDateTime>
#include <QDebug>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

// Interval in milliseconds for the view refresh. The timer is single-shot and slotActualize
// restarts it at its end, so each interval counts from the end of the previous refresh, not at a
// fixed rate.
constexpr int g_iRefreshMs = 333;

} // namespace

ChildWindowTraceViewer* ChildWindowTraceViewer::create(Project* pProject, ConfigItem* pConfigItem,
                                                       const QString& strSettingsKey)
{
    return new ChildWindowTraceViewer(pProject, pConfigItem, strSettingsKey);
}

ChildWindowTraceViewer::ChildWindowTraceViewer(Project* pProject, ConfigItem* pConfigItem,
                                               const QString& strSettingsKey)
    : ChildWindow(pProject, pConfigItem, strSettingsKey)
{
    // The toolbar comes first. createToolBar returns without one when the main window or the
    // config item is missing, and showToolBar checks for that case.
    createToolBar();
    m_pPlainTextEdit = createViewerTextView(this, m_iMaxWidgetSize, 8);
    addWidget(m_pPlainTextEdit);
    // Pending lines reach the view only through this object, and only in slotActualize.
    m_pInsertion = new ViewerInsertion(m_pPlainTextEdit, this);

    m_pTimer = new QTimer(this);
    // Single-shot, so a refresh that runs long never has another queued behind it; the first
    // refresh follows 333 ms after construction.
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &ChildWindowTraceViewer::slotActualize);
    m_pTimer->start(g_iRefreshMs);

    // Kept so that connectSignalToDevice can build the highlighter from it; it stays empty without
    // a config item.
    if (m_pConfigItem)
        m_strConfigItemKey = m_pConfigItem->m_strSettingsKey;
    windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
}

ChildWindowTraceViewer::~ChildWindowTraceViewer()
{
    // The highlighter is made by connectSignalToDevice and deleted here.
    delete std::exchange(m_pSyntaxHighlighter, nullptr);
}

void ChildWindowTraceViewer::createToolBar()
{
    // Only one toolbar per window, and none while the main window or config item is missing.
    if (m_pToolBar || !m_pMainWindow || !m_pConfigItem)
        return;
    m_pToolBar = ViewerToolBar::create(this, m_pConfigItem, m_pMainWindow, QStringLiteral("TraceViewer"),
                                       m_strTitle, this);
}

void ChildWindowTraceViewer::showToolBar(bool bShow)
{
    if (m_pToolBar)
        m_pToolBar->setVisible(bShow);
}

void ChildWindowTraceViewer::readSettings()
{
    qDebug().noquote() << QStringLiteral("ChildWindowTraceViewer::readSettings: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    ChildWindow::readSettings();
    // The base settings are read first; a missing key gives absolute times.
    m_bAbsoluteDateAndTime =
        Settings(m_strSettingsFile).value(m_strSettingsKey + QStringLiteral("/AbsoluteDateAndTime"), true).toBool();
}

void ChildWindowTraceViewer::writeSettings()
{
    // The base overload is called with an empty QString; the header's using-declaration keeps that
    // overload visible beside this override.
    ChildWindow::writeSettings(QString());
}

void ChildWindowTraceViewer::connectSignalToDevice()
{
    // Lines from an earlier connection are dropped before anything new arrives.
    m_lPendingLines.clear();
    // The old highlighter is deleted before the new one is made, so only one is attached to the
    // document, built from the current settings file and key.
    delete std::exchange(m_pSyntaxHighlighter, nullptr);
    m_pSyntaxHighlighter = new SyntaxHighlighter(m_pPlainTextEdit->document(), m_strSettingsFile, m_strConfigItemKey);
}

void ChildWindowTraceViewer::disconnectSignalToDevice()
{
    // Lines not yet shown are dropped.
    m_lPendingLines.clear();
}

void ChildWindowTraceViewer::startDevice()
{
    qDebug().noquote() << QStringLiteral("ChildWindowTraceViewer::startDevice");
    // With relative times the heads are offsets from m_iStartTime, reset below, so lines from a
    // run measured against an older start are cleared. Absolute times keep earlier lines.
    if (!m_bAbsoluteDateAndTime) {
        m_lPendingLines.clear();
        m_pInsertion->clear();
        m_pPlainTextEdit->clear();
    }
    m_iStartTime = QDateTime::currentMSecsSinceEpoch();
}

void ChildWindowTraceViewer::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ChildWindowTraceViewer::stopDevice");
}

void ChildWindowTraceViewer::processMessage(Message mMsg)
{
    // Stopped (3): messages are dropped at once. Paused (2) still collects them; only
    // slotActualize holds them back.
    if (m_iState == 3)
        return;
    if (g_bDaemon)
        ViewerLine::logInformation(mMsg);
    QString strLine;
    // The head is built first, so the cut length counts head and payload together.
    ViewerLine::appendHead(strLine, mMsg, m_bAbsoluteDateAndTime, m_iStartTime);
    strLine += mMsg.m_strPayload;
    // Whether to cut is the sender's choice, in the metadata; the batch then keeps the line as it is.
    if (strLine.size() >= ViewerLine::s_iCutLength && !mMsg.m_strMetadata.contains(QStringLiteral("donotcut"))) {
        // The line is cut at the position wholeCharacters gives for s_iCutLength, and the
        // three-character marker follows it.
        strLine.truncate(ViewerLine::wholeCharacters(strLine, ViewerLine::s_iCutLength));
        strLine += QStringLiteral("...");
    }
    // A long pause keeps only what the next refresh can show.
    ViewerLine::appendBounded(m_lPendingLines, std::move(strLine), m_iMaxWidgetSize);
}

// Commands and responses are not shown by this window.
void ChildWindowTraceViewer::processCommand(Message) {}

void ChildWindowTraceViewer::processResponse(Message) {}

void ChildWindowTraceViewer::slotActualize()
{
    // Only the running state hands lines to the view. Paused lines wait in m_lPendingLines, kept
    // bounded by processMessage.
    if (m_iState == 1) {
        m_pInsertion->take(m_lPendingLines, m_iMaxWidgetSize, false);
        // Cleared after the hand-over, so each line reaches the view once.
        m_lPendingLines.clear();
    }
    // Any state other than 1 or 2 reads as stopped.
    const QString strState = m_iState == 1   ? QStringLiteral("    State: running")
                             : m_iState == 2 ? QStringLiteral("    State: paused")
                                             : QStringLiteral("    State: stopped");
    if (m_pStatusBar)
        m_pStatusBar->showMessage(m_strStatus + strState);
    // Restarted in every state, so the status text stays current even while paused or stopped.
    m_pTimer->start(g_iRefreshMs);
}

void ChildWindowTraceViewer::slotDelete()
{
    // All three are cleared, so nothing queued earlier reappears at the next refresh.
    m_lPendingLines.clear();
    m_pInsertion->clear();
    m_pPlainTextEdit->clear();
}

void ChildWindowTraceViewer::slotPause()
{
    // The states are 1 running, 2 paused and 3 stopped; processMessage and slotActualize read
    // them.
    m_iState = 2;
}

void ChildWindowTraceViewer::slotPlay()
{
    m_iState = 1;
}

void ChildWindowTraceViewer::slotStop()
{
    m_iState = 3;
}
