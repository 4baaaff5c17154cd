// The table cells the adapter dialog's form set-up and its service panels share.
#include "adapter/telmcandialogcells.h"

QTableWidgetItem* readOnlyItem(const QString& strText)
{
    auto* pItem = new QTableWidgetItem(strText);
    pItem->setFlags(pItem->flags() & ~Qt::ItemIsEditable);
    return pItem;
}
