// The scene object of a communication device: where the scene meets a device, passing messages down to its
// device object and what that frames on along its lines.
#pragma once

#include "devices/devicetype.h"
#include "scene/configitem.h"

#include <QJSValue>
#include <QString>

class ComObject;
class ConfigureComDevice;

// The scene object of a communication device: a picture of its device type with a tool bar (and, for a file
// device, the replay actions) and the place where the scene meets the device. What other objects send to it
// goes down to its device object; what the device object frames comes up through it and on along its lines.
// The device object is not owned: the project creates it on connect under the object's item name and the base
// binds the two.
class ConfigItemComObject : public ConfigItem
{
    Q_OBJECT

public:
    ConfigItemComObject(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                        const QString& strSettingsKey);
    ~ConfigItemComObject() override;

    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;

    // The picture that stands for a device type on the scene.
    static QString pictureOf(device_t eDeviceType);
    // The types the device dialog configures, by their stored text (compared exactly); every other text is 0.
    static device_t deviceTypeOf(const QString& strDeviceType);

    device_t m_eDeviceType = DT_INVALID;
    ConfigureComDevice* m_pConfigureComDevice = nullptr; // owned; created on the first configure request

public Q_SLOTS:
    void receiveCommand(Message mMsg) override;
    void receiveMessage(Message mMsg) override;
    void receiveResponse(Message mMsg) override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void slotConfigure() override;
    void slotHelp() override;
    void setDeviceType(const QString& strDeviceType);
    void setDeviceType(device_t eDeviceType);
    void slotFileRecord();
    void slotFilePlay();
    void slotFilePause();
    void slotFileStop();
    void slotFileClear();
    // Every key of the object group as "key=value", joined with ",".
    virtual QString getConfiguration();
    // The value of one key of the object group; the empty string when the group has no such key.
    virtual QJSValue getConfiguration(QString strKey);
    virtual void setBinMode(bool bBinMode);
    virtual void handleCommand(QString strCommand);
    virtual void RS232_setBaudRate(int BaudRate);

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    void buildToolBar(const QString& strConfigureText, const QString& strHelpText);
    // Hands the device's stream-end mark to the receivers that decode a stream (slot "receiveStreamEnd").
    void passStreamEnd(const Message& mMsg);
    // The device object of this object while its project is connected; null otherwise.
    ComObject* deviceObject() const;
};
