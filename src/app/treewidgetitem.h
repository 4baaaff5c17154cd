// A row of the project tree: a project, or one of its windows with the frame it is shown in.
#pragma once

#include <QStringList>
#include <QTreeWidgetItem>

class Project;
class SubWindow;

// A row of the project tree: a project row (no frame) or the row of one of the project's windows.
// The tree owns the row; the pointers are not owned.
class TreeWidgetItem : public QTreeWidgetItem
{
public:
    TreeWidgetItem(const QStringList& lTexts, Project* pProject, SubWindow* pSubWindow, const QString& strIcon);
    ~TreeWidgetItem() override;

    // Replaces the column-0 picture; goes through setData so that the tree repaints the row.
    void setIcon(const QString& strIcon);

    Project* m_pProject = nullptr;
    SubWindow* m_pSubWindow = nullptr;
};
