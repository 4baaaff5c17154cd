// Builds a viewer's tool bar and connects each window action to its slot by name.
#include "viewers/viewertoolbar.h"

#include "scene/configitem.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QToolBar>

QList<ViewerToolBarAction> ViewerToolBar::transportActions()
{
    return {
        {QStringLiteral(": continue"), QStringLiteral("./images/start.png"), SLOT(slotPlay())},
        {QStringLiteral(": pause"), QStringLiteral("./images/pause.png"), SLOT(slotPause())},
        {QStringLiteral(": stop"), QStringLiteral("./images/stop.png"), SLOT(slotStop())},
        {QStringLiteral(": clear"), QStringLiteral("./images/clear.png"), SLOT(slotDelete())},
    };
}

QToolBar* ViewerToolBar::create(QWidget* pParent, ConfigItem* pConfigItem, QMainWindow* pMainWindow,
                                const QString& strKind, const QString& strTitle, QObject* pWindow,
                                const QList<ViewerToolBarAction>& lActions)
{
    auto* pToolBar = new QToolBar(pParent);
    const QString strPicture = pConfigItem->m_strPicture;
    QAction* pConfigure = pToolBar->addAction(
        QIcon(ConfigItem::createOverlayIcon(QStringLiteral("./images/configure.png"), strPicture)),
        QStringLiteral("Configure %1").arg(strKind));
    QObject::connect(pConfigure, &QAction::triggered, pConfigItem, &ConfigItem::slotConfigure);
    pToolBar->addSeparator();
    QAction* pHelp = pToolBar->addAction(
        QIcon(ConfigItem::createOverlayIcon(QStringLiteral("./images/help.png"), strPicture)),
        QStringLiteral("%1 Help").arg(strKind));
    QObject::connect(pHelp, &QAction::triggered, pConfigItem, &ConfigItem::slotHelp);
    pToolBar->hide();
    if (pMainWindow)
        pMainWindow->addToolBar(pToolBar);
    // The separator only parts the object's actions from the window's.
    if (!pWindow)
        return pToolBar;
    pToolBar->addSeparator();
    // By name, so that every window kind can use the same bar with its own slots.
    for (const ViewerToolBarAction& action : lActions) {
        QAction* pAction = pToolBar->addAction(QIcon(action.m_strIcon), strTitle + action.m_strSuffix);
        QObject::connect(pAction, SIGNAL(triggered()), pWindow, action.m_pszSlot);
    }
    return pToolBar;
}
