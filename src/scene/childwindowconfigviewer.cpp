// The scene window's frame: creation, settings, its tool bar, starting and stopping devices and simulations,
// and the keys and messages it handles.
#include "scene/childwindowconfigviewer.h"

#include "app/globals.h"
#include "app/msgbox.h"
#include "app/project.h"
#include "app/settings.h"
#include "app/subwindow.h"
#include "scene/childwindowconfigviewer_common.h"
#include "scene/configitem.h"
#include "scene/configline.h"
#include "scene/configscene.h"
#include "scene/configview.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMdiArea>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QUrl>

namespace {

constexpr int g_iDefaultWidth = 640;
constexpr int g_iDefaultHeight = 420;

} // namespace

ChildWindowConfigViewer* ChildWindowConfigViewer::create(Project* pProject)
{
    // Asked before the window base writes its keys, which it does as soon as it has its frame.
    const bool bStoredFrame =
        pProject && Settings(pProject->m_strFileName).contains(QStringLiteral("ConfigViewer/Geometry"));
    return new ChildWindowConfigViewer(pProject, bStoredFrame);
}

ChildWindowConfigViewer::ChildWindowConfigViewer(Project* pProject, bool bStoredFrame)
    : ChildWindow(pProject, nullptr, QStringLiteral("ConfigViewer"))
{
    createToolBar();

    m_pConfigScene = new ConfigScene(this);
    m_pConfigView = new ConfigView(m_pConfigScene, this, m_pMainWindow);
    addWidget(m_pConfigView);
    // Without a stored frame the window base gives a token size; a project's canvas needs room to be used.
    if (m_pSubWindow && !bStoredFrame) {
        m_pSubWindow->resize(g_iDefaultWidth, g_iDefaultHeight);
        ChildWindow::writeSettings(QString());
    }

    openConfigItems();
    // Targets are found by key among all objects, so the lines wait until every object exists.
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->createTargetLines();
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->updateTargetLines();

    if (m_pSubWindow && m_pSubWindow->mdiArea())
        m_pSubWindow->mdiArea()->setActiveSubWindow(m_pSubWindow);
    windowStateChanged(Qt::WindowStates(), Qt::WindowStates());
}

ChildWindowConfigViewer::~ChildWindowConfigViewer()
{
    // The frame goes with the window base; on its way out of the work area it must not report to a window
    // that is half destroyed.
    if (m_pSubWindow)
        disconnect(m_pSubWindow, nullptr, this, nullptr);
    g_pLastClickedItem = nullptr;
    // The objects have one owner: this window. They go now, while the scene they stand on and the list they
    // look each other up in still exist; the scene then holds none of them when it is deleted.
    while (!m_lConfigItems.isEmpty())
        delete m_lConfigItems.takeFirst();
    m_lConfigLines.clear();
    delete m_pConfigView;
    m_pConfigView = nullptr;
    delete m_pConfigScene;
    m_pConfigScene = nullptr;
}

void ChildWindowConfigViewer::setFileName(const QString& strSettingsFile)
{
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::setFileName: old name=") + m_strSettingsFile
                              + QStringLiteral(", new name=") + strSettingsFile;
    ChildWindow::setFileName(strSettingsFile);
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->setFileName(strSettingsFile);
}

void ChildWindowConfigViewer::readSettings()
{
    ChildWindow::readSettings();
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->readSettings();
}

void ChildWindowConfigViewer::writeSettings()
{
    ChildWindow::writeSettings(QString());
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->writeSettings();
}

void ChildWindowConfigViewer::startDevice()
{
    for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
        pItem->startDevice();
        pItem->m_bDeviceStarted = true;
    }
}

void ChildWindowConfigViewer::stopDevice()
{
    for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
        pItem->m_bDeviceStarted = false;
        pItem->stopDevice();
    }
}

void ChildWindowConfigViewer::startSimulation()
{
    for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
        pItem->startSimulation();
        pItem->m_bSimulationStarted = true;
    }
}

void ChildWindowConfigViewer::stopSimulation()
{
    for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
        pItem->m_bSimulationStarted = false;
        pItem->stopSimulation();
    }
}

void ChildWindowConfigViewer::createToolBar()
{
    if (m_pToolBar || !m_pMainWindow)
        return;
    m_pToolBar = new QToolBar(QStringLiteral("ConfigViewer"));
    m_pToolBar->setObjectName(QStringLiteral("ConfigViewer"));
    QAction* pHelp = m_pToolBar->addAction(
        QIcon(ConfigItem::createOverlayIcon(QStringLiteral("./images/help.png"),
                                            QStringLiteral("./images/configviewer.png"))),
        QStringLiteral("ConfigViewer Help"));
    connect(pHelp, &QAction::triggered, this, &ChildWindowConfigViewer::slotHelp);
    m_pMainWindow->addToolBar(m_pToolBar);
    m_pToolBar->hide();
}

void ChildWindowConfigViewer::slotMoveConfigViewer()
{
    logSlot("slotMoveConfigViewer");
    moveSubWindow();
}

void ChildWindowConfigViewer::slotAttachChildWindow()
{
    logSlot("slotAttachChildWindow");
    if (g_pLastClickedItem && g_pLastClickedItem->m_pChildWindow)
        g_pLastClickedItem->m_pChildWindow->attach();
}

void ChildWindowConfigViewer::slotDetachChildWindow()
{
    logSlot("slotDetachChildWindow");
    if (g_pLastClickedItem && g_pLastClickedItem->m_pChildWindow)
        g_pLastClickedItem->m_pChildWindow->detach();
}

// ---- keys ------------------------------------------------------------------------------------------------------

void ChildWindowConfigViewer::slotKeyReleased(QString strKey, QList<QGraphicsItem*> lSelected)
{
    if (strKey == QString(QChar(0x7f))) {
        if (lSelected.size() == 1) {
            for (ConfigLine* pLine : std::as_const(m_lConfigLines)) {
                if (static_cast<QGraphicsItem*>(pLine) != lSelected.first())
                    continue;
                deleteConfigLine(pLine);
                if (g_pLastClickedLine == pLine)
                    g_pLastClickedLine = nullptr;
                return;
            }
            return;
        }
        // Compared by address only: lines among the selection go with their objects and are not touched.
        for (QGraphicsItem* pGraphics : std::as_const(lSelected)) {
            for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
                if (static_cast<QGraphicsItem*>(pItem) != pGraphics)
                    continue;
                copyConfigItem(pItem);
                deleteConfigItem(pItem);
                if (g_pLastClickedItem == pItem)
                    g_pLastClickedItem = nullptr;
                break;
            }
        }
    } else if (strKey == QString(QChar(0x03))) {
        if (lSelected.size() > 1) {
            MsgBox::information(this, QStringLiteral("Copy ConfigItem"),
                                QStringLiteral("You can't copy multiple items at once!"), QMessageBox::Ok);
            return;
        }
        if (lSelected.size() != 1)
            return;
        for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
            if (static_cast<QGraphicsItem*>(pItem) == lSelected.first()) {
                copyConfigItem(pItem);
                g_pCopiedItem = pItem;
                return;
            }
        }
    } else if (strKey == QString(QChar(0x16))) {
        if (g_pCopiedItem)
            cloneConfigItem(g_pCopiedItem);
    }
}

// The scene window shows no messages.
void ChildWindowConfigViewer::processCommand(Message mMsg)
{
    Q_UNUSED(mMsg)
}

void ChildWindowConfigViewer::processMessage(Message mMsg)
{
    Q_UNUSED(mMsg)
}

void ChildWindowConfigViewer::processResponse(Message mMsg)
{
    Q_UNUSED(mMsg)
}

void ChildWindowConfigViewer::receiveMessage(Message mMsg)
{
    // By index, with the count read anew each time: a receiver may change the list.
    for (int i = 0; i < m_lConfigItems.size(); ++i) {
        ConfigItem* pItem = m_lConfigItems.at(i);
        if (pItem->m_strTitle == mMsg.m_strTarget)
            pItem->receiveMessage(mMsg);
    }
}

void ChildWindowConfigViewer::showToolBar(bool bShow)
{
    if (m_pToolBar)
        m_pToolBar->setVisible(bShow);
    if (bShow && g_pLastClickedItem) {
        g_pLastClickedItem->showToolBar(true);
        return;
    }
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->showToolBar(false);
}

// The scene window has no configuration dialog.
void ChildWindowConfigViewer::slotConfigure()
{
}

void ChildWindowConfigViewer::slotHelp()
{
    const QUrl url = QUrl::fromLocalFile(g_strProgramPath + QStringLiteral("/doc/html/")
                                         + QStringLiteral("pageConfigViewer.html"));
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotHelp:") << url.toString();
    QDesktopServices::openUrl(url);
}
