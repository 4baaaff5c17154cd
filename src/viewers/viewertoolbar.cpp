#include "viewers/viewertoolbar.h"

#include "scene/configitem.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QToolBar>

QToolBar* ViewerToolBar::create(QWidget* pParent, ConfigItem* pConfigItem, QMainWindow* pMainWindow,
                                const QString& strKind, const QString& strTitle, QObject* pTransport)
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
    pToolBar->addSeparator();
    if (!pTransport)
        return pToolBar;
    // By name, so that every window kind with these four slots can use the same bar.
    const struct
    {
        const char* pszText;
        const char* pszIcon;
        const char* pszSlot;
    } aActions[] = {
        {": continue", "./images/start.png", SLOT(slotPlay())},
        {": pause", "./images/pause.png", SLOT(slotPause())},
        {": stop", "./images/stop.png", SLOT(slotStop())},
        {": clear", "./images/clear.png", SLOT(slotDelete())},
    };
    for (const auto& action : aActions) {
        QAction* pAction =
            pToolBar->addAction(QIcon(QLatin1String(action.pszIcon)), strTitle + QLatin1String(action.pszText));
        QObject::connect(pAction, SIGNAL(triggered()), pTransport, action.pszSlot);
    }
    return pToolBar;
}
