// Colours a row of the test tree by the state of its test or condition.
#pragma once

#include <QBrush>
#include <QColor>
#include <QTreeWidgetItem>

// Colours a row of the test tree for a state: a solid background in every column, white text on red.
inline void colourRow(QTreeWidgetItem* pRow, const QColor& colour)
{
    const QBrush text(colour == QColor(Qt::red) ? Qt::white : Qt::black);
    for (int i = 0; i < pRow->columnCount(); ++i) {
        pRow->setBackground(i, QBrush(colour));
        pRow->setForeground(i, text);
    }
}
