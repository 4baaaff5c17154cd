// The project explorer as scripts see it: its commands without the tree widget, and with the commands that
// would remove the script's own host put off until the script call has returned.
#pragma once

#include "app/message.h"

#include <QModelIndex>
#include <QObject>
#include <QString>

class Project;
class QTreeWidgetItem;
class Script;

// What a script gets for the project explorer: the explorer's own script slots, forwarded to
// g_pProjectExplorer, and nothing of the tree widget (clear() would delete rows that projects point to,
// deleteLater() the explorer itself). Connecting, disconnecting and closing the script's own project reload or
// delete the script's host, so those run once the script call that asked has returned.
class ScriptExplorer : public QObject
{
    Q_OBJECT

public:
    explicit ScriptExplorer(Script* pScript);

public Q_SLOTS:
    void slotItemDoubleClicked(QTreeWidgetItem* pItem, int column);
    void slotItemClicked(QModelIndex iItemIndex);
    void slotRenameProject();
    void slotSaveProject();
    void slotSaveProjectAs();
    void slotCloseProject();
    void slotHideProjectWindows();
    void slotShowProjectWindows();
    void slotHelp();
    void sendMessage(Message msg);
    Project* openProject(QString strProject);
    bool closeProject(Project* pProject);
    void removeProject(Project* pProject);
    void startProject(Project* pProject);
    void stopProject(Project* pProject);
    int connectProject(Project* pProject);
    int disconnectProject(Project* pProject);

private:
    bool isOwnProject(Project* pProject) const;

    Script* m_pScript = nullptr; // the host; parent
};
