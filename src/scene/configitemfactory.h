// Builds a scene object of a kind named in the project file, so that the scene does not need to know every
// object class.
#pragma once

#include "scene/itemtype.h"

#include <QList>
#include <QString>

class ConfigItem;
class ConfigScene;

using ConfigItemConstructor = ConfigItem* (*)(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                              const QString& strSettingsFile, const QString& strSettingsKey);

// Builds an object of kind T with the arguments every object constructor takes.
template <class T>
ConfigItem* constructConfigItem(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                                const QString& strSettingsKey)
{
    return new T(pScene, plItems, strSettingsFile, strSettingsKey);
}

// The table from object kind to constructor behind ConfigItem::create. It holds a row only for the kinds whose
// class exists; each kind adds its row to the table in configitemfactory.cpp.
class ConfigItemFactory
{
public:
    // Null when the name is not in the item-type table or its kind has no class.
    static ConfigItem* construct(const QString& strType, ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                 const QString& strSettingsFile, const QString& strSettingsKey);
    static ConfigItemConstructor constructorFor(item_t eType);
    // Puts a constructor in the row of a kind (null empties the row) and returns what was there, so that a
    // caller can put it back. For tests that bring a kind of their own.
    static ConfigItemConstructor setConstructor(item_t eType, ConfigItemConstructor pfnConstructor);
};
