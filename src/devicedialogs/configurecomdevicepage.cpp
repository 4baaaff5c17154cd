// Finds the object group of the owner's item and enters it for a page to write its keys.
#include "devicedialogs/configurecomdevicepage.h"

#include "app/settings.h"

ConfigureComDevicePage::ConfigureComDevicePage(const QString& strSettingsFile, const QString& strSettingsKey,
                                               QWidget* pParent)
    : QWidget(pParent)
    , m_strSettingsFile(strSettingsFile)
    , m_strSettingsKey(strSettingsKey)
{
}

void ConfigureComDevicePage::setFileName(const QString& strSettingsFile)
{
    m_strSettingsFile = strSettingsFile;
}

QString ConfigureComDevicePage::itemName(Settings& settings) const
{
    // The item group is entered and left again, so the caller's settings object is back at its
    // earlier level before it enters the returned group.
    settings.beginGroup(m_strSettingsKey);
    const QString strItemName = settings.value(QStringLiteral("ItemName"), QString()).toString();
    settings.endGroup();
    return strItemName;
}

QString ConfigureComDevicePage::beginObjectGroup(Settings& settings, bool bItemGroupWithoutName) const
{
    settings.beginGroup(m_strSettingsKey);
    const QString strTitle = settings.value(QStringLiteral("Title"), QString()).toString();
    const QString strItemName = settings.value(QStringLiteral("ItemName"), QString()).toString();
    settings.endGroup();
    // For example, ItemName Device1 enters Device1, while an empty ItemName with
    // bItemGroupWithoutName true enters the item group itself. The group is left open, so the
    // caller writes its keys and then calls endGroup.
    settings.beginGroup(strItemName.isEmpty() && bItemGroupWithoutName ? m_strSettingsKey : strItemName);
    return strTitle;
}
