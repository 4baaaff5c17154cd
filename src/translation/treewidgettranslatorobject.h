// The translator window's tree: double clicks and key releases go to the window instead of
// expanding rows.
#pragma once

#include <QTreeWidget>

// The translator window's tree. A double click only tells the window (rows neither expand nor collapse), and
// a released key reports the current row.
class TreeWidgetTranslatorObject : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TreeWidgetTranslatorObject(QWidget* pParent);

Q_SIGNALS:
    void treeWidgetDoubleClicked();
    void itemReleased(QTreeWidgetItem* pItem);

protected:
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyReleaseEvent(QKeyEvent* pEvent) override;
};
