// Turns double clicks and key releases on the test tree into signals for the window.
#include "tests/treewidgettestobject.h"

#include <QDebug>

TreeWidgetTestObject::TreeWidgetTestObject(QWidget* pParent)
    : QTreeWidget(pParent)
{
}

void TreeWidgetTestObject::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    Q_UNUSED(pEvent)
    qDebug().noquote() << QStringLiteral("TreeWidgetTestObject::mouseDoubleClickEvent");
    Q_EMIT treeWidgetDoubleClicked();
}

void TreeWidgetTestObject::keyReleaseEvent(QKeyEvent* pEvent)
{
    Q_UNUSED(pEvent)
    Q_EMIT itemReleased(currentItem());
}
