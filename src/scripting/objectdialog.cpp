// Reads and writes the item group for those windows, passes a new title to the object, and stores file names
// relative to the project.
#include "scripting/objectdialog.h"

#include "app/settings.h"
#include "scene/configitem.h"
#include "scene/configuredialog.h"

#include <QLineEdit>

QString ObjectDialog::readItemGroup(ConfigureDialog* pDialog, Settings& settings, QLineEdit* pNameEdit)
{
    settings.beginGroup(pDialog->m_strSettingsKey);
    pDialog->m_strName = settings.value(QStringLiteral("Title"), pDialog->m_strSettingsKey).toString();
    const QString strGroup = settings.value(QStringLiteral("ItemName")).toString();
    settings.endGroup();
    pNameEdit->setText(pDialog->m_strName);
    pDialog->setWindowTitle(pDialog->m_strName);
    return strGroup;
}

QString ObjectDialog::writeItemGroup(ConfigureDialog* pDialog, Settings& settings, const QString& strTitle,
                                     const QString& strPrefix)
{
    bool bMade = false;
    const QString strGroup = pDialog->writeItemGroup(settings, strTitle, strPrefix, &bMade);
    // The owner writes its item group next: it must not pick a group of its own.
    if (bMade && pDialog->m_pConfigItem && pDialog->m_pConfigItem->m_strItemName.isEmpty())
        pDialog->m_pConfigItem->m_strItemName = strGroup;
    return strGroup;
}

void ObjectDialog::takeTitle(ConfigureDialog* pDialog, const QString& strTitle)
{
    ConfigItem* pOwner = pDialog->m_pConfigItem;
    if (pOwner && !strTitle.isEmpty() && strTitle != pOwner->m_strTitle)
        pOwner->setTitle(strTitle);
}

QString ObjectDialog::relativePath(const ConfigureDialog* pDialog, const QString& strPath)
{
    return strPath.isEmpty() ? QString() : pDialog->m_dirProjectPath.relativeFilePath(strPath);
}
