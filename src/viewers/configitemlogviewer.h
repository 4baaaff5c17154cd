// The log viewer object on the scene: the end point that hands messages, responses and log commands to
// its window.
#pragma once

#include "scene/configitem.h"

#include <QPointer>

class ChildWindowLogViewer;
class ConfigureDialog;

// The log viewer on the scene: an end point that hands every message and response, and every command whose
// metadata begins with "log", to its window, which shows, counts and writes them. It sends nothing on.
class ConfigItemLogViewer : public ConfigItem
{
public:
    ConfigItemLogViewer(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                        const QString& strSettingsKey);
    ~ConfigItemLogViewer() override;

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

    ChildWindowLogViewer* window() const;

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    // The window may be closed by the project; then it is gone for the object too.
    QPointer<ChildWindowLogViewer> m_pWindow;
};
