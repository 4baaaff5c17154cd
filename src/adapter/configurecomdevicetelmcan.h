// The adapter object's window: the settings it keeps in the project file, live panels that operate each
// function block of the connected adapter, and the Firmware tab.
#pragma once

#include "adapter/telmcanflashview.h"
#include "app/message.h"
#include "scene/configuredialog.h"

#include <QString>

class ConfigItemTelmCan;
class ConfigureComDeviceRs232;
class ConfigureComDeviceUsb;
class QTableWidgetItem;
class QToolBox;
class QWidget;

namespace Ui {
class ConfigureComDeviceTelmCanClass;
}

// Configuration and service window of the adapter object. It edits what the object and its device keep in the
// project file (variant, host link, the two serial channels, ADC, I2C, CAN) and operates the connected adapter
// live through one panel per function block and the Firmware tab. The object makes it once and keeps it; the
// panels show the object's state and send every change to the adapter, whose answer refreshes them.
class ConfigureComDeviceTelmCan : public ConfigureDialog, public TelmCanFlashView
{
    Q_OBJECT

public:
    ConfigureComDeviceTelmCan(const QString& strSettingsFile, const QString& strSettingsKey,
                              ConfigItem* pConfigItem);
    ~ConfigureComDeviceTelmCan() override;

    void readSettings() override;
    void writeSettings(const QString& strSettingsFile, const QString& strSettingsKey) override;
    void setFileName(const QString& strSettingsFile) override;
    // Escape and the close button do what Cancel does, and Cancel is off while a flashing run is active.
    void reject() override;

    Ui::ConfigureComDeviceTelmCanClass* ui;
    // The host link: USB for telmCanV1 and Varkett, a plain serial port for telmCanV2. Made when a variant
    // first needs them, kept until the dialog goes.
    ConfigureComDeviceUsb* m_pConfigureComDeviceUsb = nullptr;
    ConfigureComDeviceRs232* m_pConfigureComDeviceRs232 = nullptr;
    // The adapter's serial channels, in the tabs "1" and "2" of the RS232 item.
    ConfigureComDeviceRs232* m_pConfigureComDeviceRs232_1 = nullptr;
    ConfigureComDeviceRs232* m_pConfigureComDeviceRs232_2 = nullptr;
    bool m_bFirstOpening = true;

public Q_SLOTS:
    void setName(const QString& strName) override;

    void slotChangeDeviceType(QString strDeviceType);
    void slotChangeDeviceType(int iDeviceType);
    void slotOk();
    void slotCancel();

    // Firmware tab.
    void slotFlashClearFile() override;
    void slotFlashOpenFile();
    void slotFlashShowFileVersion(QString strVersion) override;
    void slotFlashStart();
    void slotFlashStop();
    void slotToggleApp();
    void slotReconnect();
    void slotFlashProgress(int iPercent) override;
    void slotFlashFinished() override;
    void slotFlashStopped() override;
    void slotFlashNotAnswering(qint64 iMsSinceAnswer) override;
    void slotFlashAnswered() override;
    void slotGetVersionClicked();

    // Service panels.
    void slotFBlockClicked(QTableWidgetItem* pItem);
    void slotShowFBlocks();
    void slotGpioConfigurationClicked(int iCurrentIndex);
    void slotShowGpioConfiguration();
    void slotGpioStateClicked();
    void slotGpioStateClicked(QTableWidgetItem* pItem);
    void slotShowGpioStates(bool bClear);
    void slotActivateLedClicked();
    void slotActivateLedClicked(QTableWidgetItem* pItem);
    void slotShowLeds();
    void slotI2cSendMessageClicked();
    void slotI2cSetConfigurationClicked();
    void slotI2cShowConfiguration();
    void slotI2cReceiveMessageClicked();
    void slotI2cMessageReceived(QString strPayload);
    void slotRs232ShowConfiguration(uchar InstID, uint BaudRate, uchar Databits, uchar Parity, uchar Stopbits,
                                    ushort DelayTime);
    void slotRs232_1SetConfigClicked();
    void slotRs232_2SetConfigClicked();
    void slotRs232_1SendMessageClicked();
    void slotRs232_2SendMessageClicked();
    void slotRs232_1ClearClicked();
    void slotRs232_2ClearClicked();
    void slotRs232_1MessageReceived(Message mMsg);
    void slotRs232_2MessageReceived(Message mMsg);
    void slotAdcSetConfigClicked();
    void slotShowAdcValues();
    void slotCanOpenCanDbClicked();
    void slotCanComboBoxCanBaudRateCurrentIndexChanged(int currentIndex);
    void slotCanCheckBoxCanModesClicked();
    void slotCanSendMessageSendClicked();
    void slotShowCanConfiguration();
    void slotPwmSetConfigClicked();
    void slotShowPwmValue();

private:
    ConfigItemTelmCan* adapter() const;
    // Fits the pages and the prompt to a variant (0 none, else its device_t number).
    void fitToDeviceType(int iDeviceType);
    void refreshPanels();
    void showPrompt(bool bShow);
    ConfigureComDeviceRs232* makeSerialPage(const QString& strSuffix, QWidget* pContainer, int iMode);
    void setFlashingButtons(bool bFlashing);
    // Sends the stored channel configuration after the channel's page wrote it.
    void setRs232Config(int iChannel);
    void appendReceived(int iChannel, const Message& mMsg);
    void selectCanBaudRate(int iBaudRate);
    // Writes the widgets and lets the object read them; the ADC and PWM "Set" send what is stored.
    void storeAndReload();
    int deviceTypeOfSelector() const;

    QWidget* m_pPromptPage = nullptr; // the "Select Device" item while the variant is unknown; owned by the tool box
};
