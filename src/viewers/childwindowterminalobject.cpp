// Builds the output view and the input field, refreshes the view under a time budget, and sends keys
// and lines through the object.
#include "viewers/childwindowterminalobject.h"

#include "app/settings.h"
#include "devices/comthread.h"
#include "scene/configitem.h"
#include "scene/plaintextedit.h"
#include "viewers/terminalviewbuffer.h"
#include "viewers/viewertoolbar.h"

#include <QDateTime>
#include <QDebug>
#include <QFont>
#include <QPalette>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

namespace {

// The view shows text and can be selected but is not typed into as an editor. Keys reach the
// window through keyPressed.
PlainTextEdit* createOutputView(ChildWindow* pWindow, int iMaxLines)
{
    auto* pView = new PlainTextEdit(pWindow, true);
    QPalette palette = pView->palette();
    palette.setBrush(QPalette::All, QPalette::Highlight, QBrush(Qt::blue));
    palette.setBrush(QPalette::All, QPalette::HighlightedText, QBrush(Qt::white));
    pView->setPalette(palette);
    pView->setWordWrapMode(QTextOption::NoWrap);
    pView->setLineWrapMode(QPlainTextEdit::NoWrap);
    pView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without a text cursor of its own the view would not take the keyboard focus.
    pView->setFocusPolicy(Qt::StrongFocus);
    pView->setCenterOnScroll(true);
    pView->setUndoRedoEnabled(false);
    // The document drops its oldest lines once it holds more than iMaxLines, for example 10,000.
    pView->document()->setMaximumBlockCount(iMaxLines);
    pView->setFont(QFont(QStringLiteral("Courier New"), 8));
    return pView;
}

// The field is between 50 and 100 pixels high. Echo and line mode are fixed here; readSettings
// sets only its delimiter and visibility.
PlainTextEdit* createInputField(ChildWindow* pWindow)
{
    auto* pField = new PlainTextEdit(pWindow, true);
    pField->setFont(QFont(QStringLiteral("Courier New"), 8));
    pField->setMinimumHeight(50);
    pField->setMaximumHeight(100);
    pField->m_bEcho = true;
    pField->m_bLineMode = true;
    return pField;
}

} // namespace

ChildWindowTerminalObject* ChildWindowTerminalObject::create(Project* pProject, ConfigItem* pConfigItem,
                                                             const QString& strKey)
{
    return new ChildWindowTerminalObject(pProject, pConfigItem, strKey);
}

ChildWindowTerminalObject::ChildWindowTerminalObject(Project* pProject, ConfigItem* pConfigItem, const QString& strKey)
    : ChildWindow(pProject, pConfigItem, strKey)
{
    createToolBar();
    m_pPlainTextEdit = createOutputView(this, s_iMaxLines);
    addWidget(m_pPlainTextEdit);
    // Both widgets feed the one slot, and keyPressed tells them apart by sender().
    connect(m_pPlainTextEdit, &PlainTextEdit::keyPressed, this, &ChildWindowTerminalObject::keyPressed);
    m_pPlainTextEditInput = createInputField(this);
    addWidget(m_pPlainTextEditInput);
    connect(m_pPlainTextEditInput, &PlainTextEdit::keyPressed, this, &ChildWindowTerminalObject::keyPressed);
    // Both were added to a layout only when the window has a frame; otherwise the window owns them.
    if (!m_pPlainTextEdit->parent())
        m_pPlainTextEdit->setParent(this);
    if (!m_pPlainTextEditInput->parent())
        m_pPlainTextEditInput->setParent(this);

    // The buffer writes into the output view, so it is built after the view exists.
    m_pBuffer = std::make_unique<TerminalViewBuffer>(m_pPlainTextEdit, s_iMaxLines);
    m_pRefreshTimer = new QTimer(this);
    m_pRefreshTimer->setSingleShot(true);
    connect(m_pRefreshTimer, &QTimer::timeout, this, &ChildWindowTerminalObject::refresh);

    // readSettings sets fields on both text widgets, so it comes last.
    readSettings();
    windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
}

ChildWindowTerminalObject::~ChildWindowTerminalObject()
{
    // Resumes every device this window held, so none stays held by a window that is gone.
    resumeSources();
}

void ChildWindowTerminalObject::createToolBar()
{
    if (m_pToolBar || !m_pMainWindow || !m_pConfigItem)
        return;
    m_pToolBar = ViewerToolBar::create(this, m_pConfigItem, m_pMainWindow, QStringLiteral("TerminalObject"),
                                       m_strTitle, this,
                                       {{QStringLiteral(": clear"), QStringLiteral("./images/clear.png"),
                                         SLOT(slotDelete())}});
}

void ChildWindowTerminalObject::showToolBar(bool bShow)
{
    if (m_pToolBar)
        m_pToolBar->setVisible(bShow);
}

void ChildWindowTerminalObject::readSettings()
{
    qDebug().noquote() << QStringLiteral("ChildWindowTerminalObject::readSettings: m_strSettingsFile=")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    ChildWindow::readSettings();
    {
        Settings settings(m_strSettingsFile);
        settings.beginGroup(m_strSettingsKey);
        // Missing keys give an empty delimiter, echo off and a hidden input field.
        m_strLineDelimiterSend = settings.value(QStringLiteral("LineDelimiterSend")).toString();
        m_bEchoMode = settings.value(QStringLiteral("EchoMode"), false).toBool();
        m_bInputField = settings.value(QStringLiteral("InputField"), false).toBool();
        settings.endGroup();
    }
    // The echo setting applies to the output view only; the input field keeps the echo set in
    // createInputField.
    m_pPlainTextEdit->m_bEcho = m_bEchoMode;
    m_pPlainTextEdit->m_strLineDelimiter = m_strLineDelimiterSend;
    m_pPlainTextEditInput->m_strLineDelimiter = m_strLineDelimiterSend;
    m_pPlainTextEditInput->setVisible(m_bInputField);
}

void ChildWindowTerminalObject::writeSettings()
{
    ChildWindow::writeSettings(QString());
}

void ChildWindowTerminalObject::connectSignalToDevice() {}

void ChildWindowTerminalObject::disconnectSignalToDevice() {}

void ChildWindowTerminalObject::connectSignalFromDevice()
{
    m_bConnected = true;
}

void ChildWindowTerminalObject::disconnectSignalFromDevice()
{
    m_bConnected = false;
}

void ChildWindowTerminalObject::startDevice() {}

void ChildWindowTerminalObject::stopDevice() {}

void ChildWindowTerminalObject::startSimulation() {}

void ChildWindowTerminalObject::stopSimulation() {}

void ChildWindowTerminalObject::processCommand(Message) {}

void ChildWindowTerminalObject::processMessage(Message mMsg)
{
    m_input.append(mMsg.m_strPayload);
    // Processes only what fits in the turn's budget, with no slice forced. The rest waits for the
    // refresh.
    processInput(false);
    if (m_input.size() > s_iMaxWaitingChars)
        holdSource(ComThread::delivering());
    scheduleRefresh();
}

void ChildWindowTerminalObject::processInput(bool bFirst)
{
    const TurnBudget::Charge charge(m_turn);
    // Slices are up to 65,536 characters each. For example, 200,000 waiting characters need four
    // slices, the budget being checked before each one but the forced first.
    while (!m_input.isEmpty() && (bFirst || !m_turn.spent(s_iTurnBudgetMs))) {
        m_pBuffer->take(TerminalText::process(m_input.take(s_iInputSliceChars), m_textState, *m_pBuffer));
        bFirst = false;
    }
}

// The device is held instead of the text piling up here; what it reads meanwhile waits at the device.
void ChildWindowTerminalObject::holdSource(ComThread* pSource)
{
    // A null source or one already held is ignored, so each device is held once per window.
    if (!pSource || m_lHeldSources.contains(pSource))
        return;
    m_lHeldSources.append(pSource);
    pSource->holdDelivery(this);
}

void ChildWindowTerminalObject::resumeSources()
{
    // The list is emptied before any device is resumed. A device already deleted shows as null
    // through QPointer and is skipped.
    const QList<QPointer<ComThread>> lHeld = std::exchange(m_lHeldSources, {});
    for (const QPointer<ComThread>& pSource : lHeld) {
        if (pSource)
            pSource->resumeDelivery(this);
    }
}

void ChildWindowTerminalObject::processResponse(Message) {}

void ChildWindowTerminalObject::scheduleRefresh()
{
    if (m_pRefreshTimer->isActive())
        return;
    // For example, if the last refresh ended 20 ms ago the timer waits 30 ms. After 60 ms, or
    // before any refresh, it fires on the next turn.
    const qint64 iSince = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : s_iRefreshMs;
    m_pRefreshTimer->start(int(qMax<qint64>(0, s_iRefreshMs - iSince)));
}

void ChildWindowTerminalObject::refresh()
{
    // A long text is processed and goes into the view over several turns of the event loop; the next turn goes
    // on with it.
    processInput(true);
    // Resuming only at half the limit keeps a device from being held and resumed on every message.
    if (m_input.size() <= s_iMaxWaitingChars / 2)
        resumeSources();
    // Work left in the view buffer or the input takes the next turn. The 50 ms spacing counts only
    // from a refresh that finished everything.
    if (m_pBuffer->flush(s_iTurnBudgetMs) || !m_input.isEmpty()) {
        m_pRefreshTimer->start(0);
        return;
    }
    m_sinceRefresh.start();
}

void ChildWindowTerminalObject::sendCommand(Message mMsg)
{
    // Without a config item the message is dropped.
    if (m_pConfigItem)
        m_pConfigItem->sendCommand(mMsg);
}

void ChildWindowTerminalObject::sendMessage(Message mMsg)
{
    if (m_pConfigItem)
        m_pConfigItem->sendMessage(mMsg);
}

void ChildWindowTerminalObject::sendResponse(Message mMsg)
{
    if (m_pConfigItem)
        m_pConfigItem->sendResponse(mMsg);
}

void ChildWindowTerminalObject::keyPressed(QString strKey)
{
    // What is typed may be a password: the log gets its length only.
    qDebug().noquote() << QStringLiteral("ChildWindowTerminalObject::keyPressed: %1 characters").arg(strKey.size());
    // The two characters backslash and n become a newline, and likewise for r. For example, "ls\n"
    // typed as text is sent ending in a real newline.
    strKey.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    strKey.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    qDebug().noquote() << QStringLiteral("ChildWindowTerminalObject::keyPressed: send %1 characters").arg(strKey.size());
    // Only the time and the typed text are set in the message.
    sendMessage(Message(QString(), QString(), QDateTime::currentDateTime(), strKey, QString()));
    if (sender() == m_pPlainTextEditInput)
        m_pPlainTextEditInput->clear();
}

void ChildWindowTerminalObject::slotDelete()
{
    // The refresh is stopped first, so no pending turn inserts text after the clear. Input that is
    // no longer waiting also releases the held devices.
    m_pRefreshTimer->stop();
    m_input.clear();
    resumeSources();
    m_pBuffer->clear();
    m_pPlainTextEdit->clear();
}

void ChildWindowTerminalObject::slotPause() {}

void ChildWindowTerminalObject::slotPlay() {}

void ChildWindowTerminalObject::slotStop() {}
