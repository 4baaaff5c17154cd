// The row's texts and picture, and the links to its project and window frame.
#include "app/treewidgetitem.h"

#include <QIcon>

TreeWidgetItem::TreeWidgetItem(const QStringList& lTexts, Project* pProject, SubWindow* pSubWindow,
                               const QString& strIcon)
    : QTreeWidgetItem(lTexts)
    , m_pProject(pProject)
    , m_pSubWindow(pSubWindow)
{
    setIcon(strIcon);
}

TreeWidgetItem::~TreeWidgetItem() = default;

void TreeWidgetItem::setIcon(const QString& strIcon)
{
    setData(0, Qt::DecorationRole, QIcon(strIcon));
}
