// The terminal object on the scene: shows received text in its window and sends what the user types
// there.
#pragma once

#include "scene/configitem.h"

#include <QPointer>

class ChildWindowTerminalObject;

// The terminal on the scene: the text of the messages and responses that reach it is shown in its window, and
// what the user types there leaves through this object's sendMessage along its lines. It passes nothing on.
class ConfigItemTerminalObject : public ConfigItem
{
    Q_OBJECT

public:
    ConfigItemTerminalObject(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                             const QString& strSettingsKey);
    ~ConfigItemTerminalObject() override;

    void restoreDefaultPicture();
    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;
    void connectSignalFromDevice() override;
    void connectSignalToDevice() override;
    void disconnectSignalFromDevice() override;
    void disconnectSignalToDevice() override;
    void startDevice() override;
    void stopDevice() override;

    ChildWindowTerminalObject* window() const;
    // What the window is given for a received message: the text, else the bytes as Latin-1, from this object.
    Message messageToShow(const Message& mMsg) const;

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
    // The window may be closed by the project; then it is gone for the object too.
    QPointer<ChildWindowTerminalObject> m_pWindow;
};
