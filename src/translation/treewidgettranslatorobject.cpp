// Turns double clicks and key releases on the translator tree into signals for the window.
#include "translation/treewidgettranslatorobject.h"

#include <QDebug>

TreeWidgetTranslatorObject::TreeWidgetTranslatorObject(QWidget* pParent)
    : QTreeWidget(pParent)
{
}

void TreeWidgetTranslatorObject::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    Q_UNUSED(pEvent)
    qDebug().noquote() << QStringLiteral("TreeWidgetTranslatorObject::mouseDoubleClickEvent");
    emit treeWidgetDoubleClicked();
}

void TreeWidgetTranslatorObject::keyReleaseEvent(QKeyEvent* pEvent)
{
    Q_UNUSED(pEvent)
    emit itemReleased(currentItem());
}
