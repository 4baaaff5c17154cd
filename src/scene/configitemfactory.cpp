// The table of object kinds and their constructors, with one row per kind that has a class.
#include "scene/configitemfactory.h"

#include "adapter/configitemtelmcan.h"
#include "devices/configitemaudio.h"
#include "devices/configitemcomobject.h"
#include "scripting/configitemscriptobject.h"
#include "scripting/configitemui.h"
#include "tests/configitemtestobject.h"
#include "translation/configitemdltobject.h"
#include "translation/configitemtranslatorobject.h"
#include "viewers/configitemeditorobject.h"
#include "viewers/configitemfilterobject.h"
#include "viewers/configitemlogviewer.h"
#include "viewers/configitemplotter.h"
#include "viewers/configitemterminalobject.h"
#include "viewers/configitemtraceviewer.h"

#include <array>
#include <initializer_list>

namespace {

// One kind and the constructor that builds it; table() spreads these rows into an array indexed by
// the kind's number.
struct FactoryRow
{
    item_t eType;
    ConfigItemConstructor pfnConstructor;
};

// One row per object kind whose class exists, for example
//     {IT_FILTEROBJECT, &constructConfigItem<ConfigItemFilterObject>},
// Kinds without a row (among them "OptolyzerObject" and "MostObject", which have no class) are not built.
constexpr std::initializer_list<FactoryRow> g_lFactoryRows = {
    {IT_COMOBJECT, &constructConfigItem<ConfigItemComObject>},
    {IT_FILTEROBJECT, &constructConfigItem<ConfigItemFilterObject>},
    {IT_EDITOROBJECT, &constructConfigItem<ConfigItemEditorObject>},
    {IT_LOGVIEWER, &constructConfigItem<ConfigItemLogViewer>},
    {IT_TRACEVIEWER, &constructConfigItem<ConfigItemTraceViewer>},
    {IT_AUDIO, &constructConfigItem<ConfigItemAudio>},
    {IT_PLOTTER, &constructConfigItem<ConfigItemPlotter>},
    {IT_SIMOBJECT, &constructConfigItem<ConfigItemScriptObject>},
    {IT_USERINTERFACE, &constructConfigItem<ConfigItemUi>},
    {IT_TERMINAL, &constructConfigItem<ConfigItemTerminalObject>},
    {IT_TESTOBJECT, &constructConfigItem<ConfigItemTestObject>},
    {IT_DLT, &constructConfigItem<ConfigItemDltObject>},
    {IT_TRANSLATOR, &constructConfigItem<ConfigItemTranslatorObject>},
    {IT_TELMCAN, &constructConfigItem<ConfigItemTelmCan>},
};

// Built once, on the first call, from g_lFactoryRows and kept for the rest of the process; it is
// returned by reference so that setConstructor's changes reach every later construct. The array
// has g_iItemTypeCount + 1 slots so that kind 16 is a valid index; slot 0 and every kind without a
// row stay null from the value-initialisation.
std::array<ConfigItemConstructor, g_iItemTypeCount + 1>& table()
{
    static std::array<ConfigItemConstructor, g_iItemTypeCount + 1> s_aTable = [] {
        std::array<ConfigItemConstructor, g_iItemTypeCount + 1> aTable{};
        for (const FactoryRow& row : g_lFactoryRows) {
            // A row whose kind is out of range is skipped rather than written past the array; if
            // two rows named the same kind, the later one would win.
            if (row.eType > IT_INVALID && row.eType <= g_iItemTypeCount)
                aTable[row.eType] = row.pfnConstructor;
        }
        return aTable;
    }();
    return s_aTable;
}

// The same bounds as the item-type table: 0, negative numbers and anything above 16 are rejected
// before any array index.
bool isKnown(item_t eType)
{
    return eType > IT_INVALID && eType <= g_iItemTypeCount;
}

} // namespace

// Name to kind to constructor: an unknown name gives IT_INVALID, which constructorFor turns into
// null. "OptolyzerObject" gives kind 9, whose slot has no row and so is null, and the result is
// nullptr as well.
ConfigItem* ConfigItemFactory::construct(const QString& strType, ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                         const QString& strSettingsFile, const QString& strSettingsKey)
{
    const ConfigItemConstructor pfnConstructor = constructorFor(itemTypeFromName(strType));
    return pfnConstructor ? pfnConstructor(pScene, plItems, strSettingsFile, strSettingsKey) : nullptr;
}

ConfigItemConstructor ConfigItemFactory::constructorFor(item_t eType)
{
    // The bounds check comes first, so table() is never indexed with an out-of-range kind.
    return isKnown(eType) ? table()[eType] : nullptr;
}

ConfigItemConstructor ConfigItemFactory::setConstructor(item_t eType, ConfigItemConstructor pfnConstructor)
{
    // An unknown kind also returns null, just as an empty row does, so the caller cannot tell the
    // two apart from the result.
    if (!isKnown(eType))
        return nullptr;
    const ConfigItemConstructor pfnOld = table()[eType];
    table()[eType] = pfnConstructor;
    return pfnOld;
}
