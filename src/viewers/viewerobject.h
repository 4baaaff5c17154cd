// Steps that every viewer object shares: its title, tool bar, help page, dialog and settings.
#pragma once

#include <QString>

#include <functional>

class ChildWindow;
class ConfigItem;
class ConfigureDialog;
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
    // Also tells the dialog when there is one.
    static void setFileName(ConfigItem* pItem, const QString& strClass, const QString& strSettingsFile);

    // Shows the object's dialog, made by fnCreate at the first request and kept in m_pConfigureDialog, with the
    // object's current title; after an earlier OK the object reads its settings again.
    static void configure(ConfigItem* pItem, const std::function<ConfigureDialog*()>& fnCreate);
    // An object still without a group name takes the one its dialog has just stored, so that both write to
    // the same group.
    static void takeStoredItemName(ConfigItem* pItem);
    // The dialog, when there is one, reads the file again with the object.
    static void readDialogSettings(ConfigItem* pItem);
    // After the item group: the dialog's values only while its OK runs (the typed title replaces the one just
    // written), then the window's base keys.
    static void writeSettings(ConfigItem* pItem, ChildWindow* pWindow);
};
