// Table cells the adapter dialog's pages and panels share.
#pragma once

#include <QString>
#include <QTableWidgetItem>

// A table cell of the adapter dialog that shows a text the user does not edit.
QTableWidgetItem* readOnlyItem(const QString& strText);
