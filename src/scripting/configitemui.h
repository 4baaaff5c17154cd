// A custom control panel on the scene: a Designer form in a project window, driven by a script.
#pragma once

#include "scene/configitem.h"

#include <QPointer>

class ChildWindowUi;

// A custom control panel on the scene: a Designer form in a project window, driven by a script. The object
// forwards the project's connect, disconnect and the messages that reach it to its window.
class ConfigItemUi : public ConfigItem
{
    Q_OBJECT

public:
    ConfigItemUi(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                 const QString& strSettingsKey);
    ~ConfigItemUi() override;

    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;
    void connectSignalFromDevice() override;
    void disconnectSignalFromDevice() override;
    void connectSignalToDevice() override;
    void disconnectSignalToDevice() override;
    void startDevice() override;
    void stopDevice() override;
    void setDefaultPicture();

    ChildWindowUi* window() const;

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

private:
    // The project may close the window; then it is gone for the object too.
    QPointer<ChildWindowUi> m_pWindow;
};
