// What every device kind's settings page has in common: the project file it works on and the object group
// its keys go into.
#pragma once

#include <QString>
#include <QWidget>

class Settings;

// Base of the device pages of the device configuration dialog. A page reads its keys once, when it is built,
// and writes them when the dialog writes its settings; it works in the object group named by "ItemName" of
// the owner's item group.
class ConfigureComDevicePage : public QWidget
{
    Q_OBJECT

public:
    ConfigureComDevicePage(const QString& strSettingsFile, const QString& strSettingsKey, QWidget* pParent);

    // The project file was saved under a new name.
    virtual void setFileName(const QString& strSettingsFile);
    // Writes the page's keys into the device's object group.
    virtual void writeSettings() = 0;

    QString m_strSettingsFile;
    QString m_strSettingsKey;

protected:
    // "ItemName" of the item group, empty when missing.
    QString itemName(Settings& settings) const;
    // Enters the object group to write the page's keys and returns the item's title, which every page copies
    // into the group. Without an object name the keys go into the item group itself (bItemGroupWithoutName) or
    // to the top level of the file.
    QString beginObjectGroup(Settings& settings, bool bItemGroupWithoutName) const;
};
