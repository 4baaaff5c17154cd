// The serial-port page: line settings of one serial channel, used by the device settings and, once per
// channel, by the adapter's window.
#pragma once

#include "devicedialogs/configurecomdevicepage.h"

namespace Ui {
class ConfigureComDeviceRs232Class;
}

// The serial-port page: port, rate, data bits, parity, stop bits and handshake of one serial channel. The
// device dialog uses it without key suffix; the adapter dialog embeds one per channel with the suffixes
// "-RS232_1" and "-RS232_2" and switches it to its own layout (setMode(1)).
class ConfigureComDeviceRs232 : public ConfigureComDevicePage
{
    Q_OBJECT

public:
    ConfigureComDeviceRs232(const QString& strSettingsFile, const QString& strSettingsKey,
                            const QString& strKeySuffix, QWidget* pParent);
    ~ConfigureComDeviceRs232() override;

    void readSettings();
    void writeSettings() override;
    // 1: the adapter-channel layout (typed rate, delay time, no port and no handshake); 2: the device-dialog
    // layout as the constructor leaves it; any other value changes nothing.
    void setMode(int iMode);
    // Shows a channel configuration reported by the adapter (parity 0 none, 1 odd, 2 even); writes nothing.
    void setConfiguration(quint32 uBaudRate, quint8 uDataBits, quint8 uParity, quint8 uStopBits, quint16 uDelayTime);

    QString m_strKeySuffix;
    Ui::ConfigureComDeviceRs232Class* ui;

public Q_SLOTS:
    void slotOpenDeviceDialog();

private:
    QString key(const char* pszName) const;
};
