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
    settings.beginGroup(m_strSettingsKey);
    const QString strItemName = settings.value(QStringLiteral("ItemName"), QString()).toString();
    settings.endGroup();
    return strItemName;
}

void ConfigureComDevicePage::readItemGroup(Settings& settings, QString* pstrTitle, QString* pstrItemName) const
{
    settings.beginGroup(m_strSettingsKey);
    *pstrTitle = settings.value(QStringLiteral("Title"), QString()).toString();
    *pstrItemName = settings.value(QStringLiteral("ItemName"), QString()).toString();
    settings.endGroup();
}
