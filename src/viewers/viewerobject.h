#pragma once

#include <QString>

class ConfigItem;
class QObject;

// Steps every viewer object takes alike, apart from the kind's values.
class ViewerObject
{
public:
    // Title from the first free group of the prefix when the object has none.
    static void ensureTitle(ConfigItem* pItem, const QString& strPrefix);
    // The object's own tool bar: configure, help, and the transport actions of its window (when there is one).
    static void createToolBar(ConfigItem* pItem, const QString& strKind, QObject* pWindow);
    // Opens "doc/html/<page>" of the program directory in the browser.
    static void openHelp(const QString& strClass, const QString& strPage);
    static void setFileName(ConfigItem* pItem, const QString& strClass, const QString& strSettingsFile);
};
