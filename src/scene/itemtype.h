// The kinds of scene object, with the type names and group-name prefixes that project files store for them.
#pragma once

#include <QString>

// The kinds of scene object. The number is what the object stores as its kind, the type name is the value of
// "ItemType" in its item group and the factory's argument, and the prefix followed by the lowest free number
// names a new object's own group.
enum item_t {
    IT_INVALID = 0,
    IT_COMOBJECT = 1,
    IT_FILTEROBJECT = 2,
    IT_EDITOROBJECT = 3,
    IT_SIMOBJECT = 4,
    IT_LOGVIEWER = 5,
    IT_TRACEVIEWER = 6,
    IT_USERINTERFACE = 7,
    IT_PLOTTER = 8,
    IT_OPTOLYZER = 9,
    IT_MOST = 10,
    IT_TELMCAN = 11,
    IT_DLT = 12,
    IT_AUDIO = 13,
    IT_TESTOBJECT = 14,
    IT_TRANSLATOR = 15,
    IT_TERMINAL = 16,
};

constexpr int g_iItemTypeCount = 16;

// Empty for IT_INVALID and for numbers outside 1 to 16.
QString itemTypeName(item_t eType);
QString itemNamePrefix(item_t eType);
// IT_INVALID for a name that is not in the table; names compare case-sensitively.
item_t itemTypeFromName(const QString& strTypeName);
