// What the settings windows of the script object and the control panel do alike with the item group, the
// title and file names.
#pragma once

#include <QString>

class ConfigureDialog;
class QLineEdit;
class Settings;

// Steps the script object's and the panel's dialogs take alike on the item group and on file names.
class ObjectDialog
{
public:
    // Item group: "Title" (default the item key) becomes the dialog's name, the name field's text and the
    // window title. Returns "ItemName", the object group.
    static QString readItemGroup(ConfigureDialog* pDialog, Settings& settings, QLineEdit* pNameEdit);
    // Item group: "Title" = strTitle; a missing "ItemName" becomes the next free group of strPrefix, written
    // there and taken by an owner without one. Returns the object group.
    static QString writeItemGroup(ConfigureDialog* pDialog, Settings& settings, const QString& strTitle,
                                  const QString& strPrefix);
    // OK renames the owner first (scene, window, tree row), so that the item group and the object group agree.
    static void takeTitle(ConfigureDialog* pDialog, const QString& strTitle);
    // strPath relative to the project directory; empty stays empty.
    static QString relativePath(const ConfigureDialog* pDialog, const QString& strPath);
};
