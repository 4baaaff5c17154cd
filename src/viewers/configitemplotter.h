// The plotter object on the scene: feeds its window with messages and takes PNG snapshots for scripts.
#pragma once

#include "scene/configitem.h"

#include <QPointer>

class ChildWindowPlotter;

// The plotter on the scene: hands every message and command reaching it to its window, which takes numbers
// out of the messages and draws them; responses stop here. Scripts ask it for PNG snapshots by name.
class ConfigItemPlotter : public ConfigItem
{
    Q_OBJECT

public:
    ConfigItemPlotter(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                      const QString& strSettingsKey);
    ~ConfigItemPlotter() override;

    void restoreDefaultPicture();
    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;
    void connectSignalToDevice() override;
    void disconnectSignalToDevice() override;
    void startDevice() override;
    void stopDevice() override;

    ChildWindowPlotter* window() const;

public Q_SLOTS:
    void receiveCommand(Message mMsg) override;
    void receiveMessage(Message mMsg) override;
    void receiveResponse(Message mMsg) override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void slotConfigure() override;
    void slotHelp() override;
    QString takeSnapshot();
    QString takeSnapshot(uint uLastMs);
    QString takeSnapshot(QString strFileName, uint uLastMs, int iWidth, int iHeight);

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    // The window may be closed by the project; then it is gone for the object too.
    QPointer<ChildWindowPlotter> m_pWindow;
};
