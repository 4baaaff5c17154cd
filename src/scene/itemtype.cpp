// The table of object kinds with their stored names and prefixes, and look-ups in both directions.
#include "scene/itemtype.h"

namespace {

// Both texts are plain C strings read through QLatin1String, so they must stay within Latin-1.
struct ItemTypeRow
{
    const char* pszTypeName;
    const char* pszNamePrefix;
};

// Indexed by item_t; row 0 is IT_INVALID.
constexpr ItemTypeRow g_aItemTypes[g_iItemTypeCount + 1] = {
    {"", ""},
    {"ComObject", "ComDevice"},
    {"FilterObject", "Filter"},
    {"EditorObject", "Editor"},
    {"SimObject", "SimObject"},
    {"LogViewerObject", "LogViewer"},
    {"TraceViewerObject", "TraceViewer"},
    {"UserInterfaceObject", "UserInterface"},
    {"PlotterObject", "PlotterObject"},
    {"OptolyzerObject", "OptolyzerObject"},
    {"MostObject", "MostObject"},
    {"TelmCanObject", "TelmCanObject"},
    {"DltObject", "Dlt"},
    {"AudioObject", "AudioObject"},
    {"TestObject", "TestObject"},
    {"TranslatorObject", "TranslatorObject"},
    {"TerminalObject", "TerminalObject"},
};

// Guards every index into g_aItemTypes, which has exactly g_iItemTypeCount + 1 rows.
bool isKnown(item_t eType)
{
    return eType > IT_INVALID && eType <= g_iItemTypeCount;
}

} // namespace

QString itemTypeName(item_t eType)
{
    // For example, IT_DLT (12) gives "DltObject", and itemNamePrefix gives "Dlt" for the same
    // kind.
    return isKnown(eType) ? QLatin1String(g_aItemTypes[eType].pszTypeName) : QString();
}

QString itemNamePrefix(item_t eType)
{
    return isKnown(eType) ? QLatin1String(g_aItemTypes[eType].pszNamePrefix) : QString();
}

item_t itemTypeFromName(const QString& strTypeName)
{
    if (strTypeName.isEmpty())
        return IT_INVALID;
    // The search starts at 1 to skip the empty row of IT_INVALID, and the first match wins;
    // "DltObject" stops at 12.
    for (int i = 1; i <= g_iItemTypeCount; ++i) {
        if (strTypeName == QLatin1String(g_aItemTypes[i].pszTypeName))
            return static_cast<item_t>(i);
    }
    return IT_INVALID;
}
