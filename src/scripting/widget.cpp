// Searches the loaded form for a widget of the given name.
#include "scripting/widget.h"

namespace {

QWidget* findWidget(const QObject* pParent, const QString& strName)
{
    for (QObject* pChild : pParent->children()) {
        auto* pWidget = qobject_cast<QWidget*>(pChild);
        if (pWidget && pWidget->objectName() == strName)
            return pWidget;
        if (QWidget* pFound = findWidget(pChild, strName))
            return pFound;
    }
    return nullptr;
}

} // namespace

QWidget* Widget::findChild(QString strChild)
{
    const QObject* pForm = parent();
    return pForm ? findWidget(pForm, strChild) : nullptr;
}
