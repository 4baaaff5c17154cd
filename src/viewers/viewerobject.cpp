#include "viewers/viewerobject.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/settings.h"
#include "scene/configitem.h"
#include "viewers/viewertoolbar.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void ViewerObject::ensureTitle(ConfigItem* pItem, const QString& strPrefix)
{
    if (pItem->m_strTitle.isEmpty())
        pItem->setTitle(getNextUnusedGroup(pItem->m_strSettingsFile, strPrefix));
}

void ViewerObject::createToolBar(ConfigItem* pItem, const QString& strKind, QObject* pWindow)
{
    QMainWindow* pMainWindow = pItem->m_pProject ? pItem->m_pProject->m_pMainWindow : nullptr;
    pItem->m_pToolBar = ViewerToolBar::create(pItem, pItem, pMainWindow, strKind, pItem->m_strTitle, pWindow);
}

void ViewerObject::openHelp(const QString& strClass, const QString& strPage)
{
    const QString strUrl = QStringLiteral("file:///") + g_strProgramPath + QStringLiteral("/doc/html/") + strPage;
    qDebug().noquote() << strClass + QStringLiteral("::slotHelp:") << strUrl;
    QDesktopServices::openUrl(QUrl(strUrl));
}

void ViewerObject::setFileName(ConfigItem* pItem, const QString& strClass, const QString& strSettingsFile)
{
    pItem->m_strSettingsFile = strSettingsFile;
    pItem->m_dirProjectPath = QDir(QFileInfo(strSettingsFile).absolutePath());
    qDebug().noquote() << strClass + QStringLiteral("::setFileName: m_strSettingsFile=") + strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + pItem->m_strSettingsKey;
}
