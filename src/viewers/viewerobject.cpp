// The shared viewer steps: creating and showing the dialog, taking over its group name, and writing the
// settings.
#include "viewers/viewerobject.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/settings.h"
#include "scene/childwindow.h"
#include "scene/configitem.h"
#include "scene/configuredialog.h"
#include "viewers/viewertoolbar.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void ViewerObject::ensureTitle(ConfigItem* pItem, const QString& strPrefix)
{
    // Only an object without a title gets one, the first group of strPrefix still unused in its
    // settings file.
    if (pItem->m_strTitle.isEmpty())
        pItem->setTitle(getNextUnusedGroup(pItem->m_strSettingsFile, strPrefix));
}

void ViewerObject::createToolBar(ConfigItem* pItem, const QString& strKind, QObject* pWindow)
{
    // An item outside a project has no main window; its tool bar is then built but added to none.
    QMainWindow* pMainWindow = pItem->m_pProject ? pItem->m_pProject->m_pMainWindow : nullptr;
    pItem->m_pToolBar = ViewerToolBar::create(pItem, pItem, pMainWindow, strKind, pItem->m_strTitle, pWindow);
}

void ViewerObject::openHelp(const QString& strClass, const QString& strPage)
{
    // Found relative to the program directory, not the working directory.
    const QUrl url = QUrl::fromLocalFile(g_strProgramPath + QStringLiteral("/doc/html/") + strPage);
    qDebug().noquote() << strClass + QStringLiteral("::slotHelp:") << url.toString();
    QDesktopServices::openUrl(url);
}

void ViewerObject::setFileName(ConfigItem* pItem, const QString& strClass, const QString& strSettingsFile)
{
    pItem->m_strSettingsFile = strSettingsFile;
    // The project path follows the directory of the settings file.
    pItem->m_dirProjectPath = QDir(QFileInfo(strSettingsFile).absolutePath());
    qDebug().noquote() << strClass + QStringLiteral("::setFileName: m_strSettingsFile=") + strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + pItem->m_strSettingsKey;
    // An open dialog is told too, so it writes to the same file as the object.
    if (pItem->m_pConfigureDialog)
        pItem->m_pConfigureDialog->setFileName(strSettingsFile);
}

void ViewerObject::configure(ConfigItem* pItem, const std::function<ConfigureDialog*()>& fnCreate)
{
    // Made once; when fnCreate returns null nothing is shown and the next call tries again.
    if (!pItem->m_pConfigureDialog)
        pItem->m_pConfigureDialog = fnCreate();
    ConfigureDialog* pDialog = pItem->m_pConfigureDialog;
    if (!pDialog)
        return;
    pDialog->setName(pItem->m_strTitle);
    pDialog->setVisible(true);
    pDialog->raise();
    pDialog->activateWindow();
    // The dialog is shown without waiting, so result() is that of its previous close.
    if (pDialog->result() == QDialog::Accepted)
        pItem->readSettings();
}

void ViewerObject::takeStoredItemName(ConfigItem* pItem)
{
    // An existing name is kept, and without a file there is nothing to read.
    if (!pItem->m_strItemName.isEmpty() || pItem->m_strSettingsFile.isEmpty())
        return;
    Settings settings(pItem->m_strSettingsFile);
    // A missing key gives an empty name, so the object stays unnamed.
    pItem->m_strItemName = settings.value(pItem->m_strSettingsKey + QStringLiteral("/ItemName")).toString();
}

void ViewerObject::readDialogSettings(ConfigItem* pItem)
{
    if (pItem->m_pConfigureDialog)
        pItem->m_pConfigureDialog->readSettings();
}

void ViewerObject::writeSettings(ConfigItem* pItem, ChildWindow* pWindow)
{
    // Only the dialog's OK stores what the dialog holds; a drag or a rename meanwhile stores no edit.
    if (pItem->m_pConfigureDialog && pItem->m_pConfigureDialog->isRunningOk())
        pItem->m_pConfigureDialog->writeSettings(QString(), QString());
    // The window writes its base keys under the item name just settled.
    if (pWindow)
        pWindow->writeSettings(pItem->m_strItemName);
}
