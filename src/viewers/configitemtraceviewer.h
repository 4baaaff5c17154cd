// The trace viewer object on the scene: the end point that hands trace commands to its window.
#pragma once

#include "scene/configitem.h"

#include <QPointer>

class ChildWindowTraceViewer;
class ConfigureDialog;

// The trace viewer on the scene: an end point that hands every command whose metadata begins with "trace" to
// its window and drops everything else.
class ConfigItemTraceViewer : public ConfigItem
{
public:
    ConfigItemTraceViewer(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                        const QString& strSettingsKey);
    ~ConfigItemTraceViewer() override;

    void restoreDefaultPicture();
    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;
    void connectSignalToDevice() override;
    void disconnectSignalToDevice() override;
    void startDevice() override;
    void stopDevice() override;

    void receiveCommand(Message mMsg) override;
    void receiveMessage(Message mMsg) override;
    void receiveResponse(Message mMsg) override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void slotConfigure() override;
    void slotHelp() override;

    ChildWindowTraceViewer* window() const;

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    // The window may be closed by the project; then it is gone for the object too.
    QPointer<ChildWindowTraceViewer> m_pWindow;
};
