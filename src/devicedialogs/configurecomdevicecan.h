// The CAN page of the device settings: interface, bit rates, CAN FD and loopback, and a box that sends a
// test frame straight away.
#pragma once

#include "app/message.h"
#include "devicedialogs/configurecomdevicepage.h"

namespace Ui {
class ConfigureComDeviceCanClass;
}

// The CAN page: interface ("/plugin/interface", typed or picked), bit rate, CAN FD with its data bit rate and
// loopback. Its "Send CAN Message" box sends a test frame at once, as a message through the communication
// object that owns the dialog.
class ConfigureComDeviceCan : public ConfigureComDevicePage
{
    Q_OBJECT

public:
    ConfigureComDeviceCan(QObject* pReceiver, const QString& strSettingsFile, const QString& strSettingsKey,
                          const QString& strKeySuffix, QWidget* pParent);
    ~ConfigureComDeviceCan() override;

    void readSettings();
    void writeSettings() override;
    void hideUnusedWidgets();
    void setValues(quint32 uBaudRate, quint16 uDelayTime);

    // The text of a test frame: the identifier in eight hex digits (bit 31 set for an extended one), the
    // number of payload bytes in two and the payload as typed. Empty when the input is refused; the reason,
    // as shown to the user, is then in *pstrError.
    static QString testFrame(const QString& strId, bool bExtended, const QString& strPayload, QString* pstrError);

    QString m_strKeySuffix;
    Ui::ConfigureComDeviceCanClass* ui;

Q_SIGNALS:
    void signalVMessage(Message mMsg);

public Q_SLOTS:
    void slotOpenDeviceDialog();
    void slotSendCanMessageSendClicked();

private:
    QString key(const char* pszName) const;
};
