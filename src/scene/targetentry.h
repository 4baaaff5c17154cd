// One outgoing connection of a scene object as the project file stores it: the receiver and whether the line
// is on.
#pragma once

#include <QString>

// One outgoing connection of a scene object: the item-group key of the receiving object and whether the line
// to it is on. An object holds at most one entry per key.
struct TargetEntry
{
    QString strKey;
    bool bActive = true;

    bool operator==(const TargetEntry& other) const { return strKey == other.strKey && bActive == other.bActive; }
};
