// The replay and recording commands that communication and adapter objects take from their lines.
#pragma once

#include <QString>

// The replay and recording commands a communication object and the adapter object take from their lines:
// "play", "pause", "record", "stop" and "clear" call the item's slot of that name (slotFilePlay...). Returns
// whether strCommand was one of them.
template <typename Item>
bool runFileCommand(Item* pItem, const QString& strCommand)
{
    if (strCommand == QLatin1String("play"))
        pItem->slotFilePlay();
    else if (strCommand == QLatin1String("pause"))
        pItem->slotFilePause();
    else if (strCommand == QLatin1String("record"))
        pItem->slotFileRecord();
    else if (strCommand == QLatin1String("stop"))
        pItem->slotFileStop();
    else if (strCommand == QLatin1String("clear"))
        pItem->slotFileClear();
    else
        return false;
    return true;
}
