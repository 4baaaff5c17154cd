// The script object on the scene: stands for a simulated device in the project and passes messages between
// its simulation and the objects it is connected to.
#pragma once

#include "scene/configitem.h"

// The script object on the scene: places a simulated device in a project. It owns no script; when the project
// connects, the project makes a simulation for its object group and this object attaches to it like to a
// device: what the simulation sends is passed on along the lines, what reaches the object goes down to it.
class ConfigItemScriptObject : public ConfigItem
{
    Q_OBJECT

public:
    ConfigItemScriptObject(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                           const QString& strSettingsKey);
    ~ConfigItemScriptObject() override;

    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;
    void startDevice() override;
    void stopDevice() override;
    void startSimulation() override;
    void stopSimulation() override;

public Q_SLOTS:
    void receiveCommand(Message mMsg) override;
    void receiveMessage(Message mMsg) override;
    void receiveResponse(Message mMsg) override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void slotConfigure() override;
    void slotHelp() override;

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;
};
