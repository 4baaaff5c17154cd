// The I/O adapter object on the scene: one script-callable slot per adapter command, and a mirror of what the
// adapter reports, which scripts and the service window read.
#pragma once

#include "adapter/fblock.h"
#include "adapter/firmwareimage.h"
#include "adapter/telmcanflashview.h"
#include "adapter/telmcanstate.h"
#include "app/messagecollector.h"
#include "devices/devicetype.h"
#include "scene/configitem.h"
#include "translation/translator.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>

class ConfigureComDeviceTelmCan;

// The maker's I/O adapter on the scene. Its object group is also the group of its device object, which frames
// the telegrams on the link; the object talks to the adapter only through those telegrams: one public slot per
// block, function and operation sends one, and what the adapter reports fills a mirror that scripts read.
class ConfigItemTelmCan : public ConfigItem
{
    Q_OBJECT

public:
    // One serial channel of the adapter: its framing collector and its stored line settings.
    struct SerialChannel
    {
        qint32 iBaudRate = 0;
        quint8 uDataBits = 0;
        quint8 uParity = 0;
        quint8 uStopBits = 0;
        quint16 uDelayTime = 0;
    };

    ConfigItemTelmCan(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                      const QString& strSettingsKey);
    ~ConfigItemTelmCan() override;

    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;
    void startDevice() override;
    void stopDevice() override;
    void startSimulation() override;
    void stopSimulation() override;

    static QString pictureOf(device_t eDeviceType);
    QString getInstalledFirmwareVersion() const { return m_strInstalledVersion; }
    // Registers FBlock* and QList<FBlock*> with the script hosts; once at start-up.
    static void registerScriptTypes();

    device_t m_eDeviceType = DT_INVALID;
    bool m_bFirstRead = true;
    bool m_bStartPending = false;
    QList<FBlock*> m_lFBlocks; // owned
    QString m_strFBlockActivity;
    QString m_strGpioFunctions;
    QString m_strGpioStates;
    bool m_bI2cMaster = false;
    bool m_bI2cSlave = false;
    bool m_bI2cSpy = false;
    bool m_bI2cHwMode = false;
    bool m_bI2cSwMode = false;
    quint8 m_uI2cAddress = 0;
    quint8 m_uI2cMask = 0;
    quint32 m_uI2cBitRate = 0;
    quint32 m_uI2cPollInterval = 0;
    QStringList m_lI2cSlaveAnswers;
    MessageCollector m_collector1;
    MessageCollector m_collector2;
    SerialChannel m_serial1;
    SerialChannel m_serial2;
    quint16 m_uAdcSampleTime = 0;
    std::array<QString, 8> m_aAdcLabel;
    std::array<float, 8> m_aAdcMaxValue{};
    std::array<bool, 8> m_aAdcTx{};
    QString m_strCanDbcFile;
    QString m_strInstalledVersion;
    QString m_strInstalledSerialNumber;
    TelmCanState m_state;
    Translator m_translator;
    QStringList m_lLoadedCanDbs; // absolute paths loaded since the last close
    QTimer m_answerTimer;
    ConfigureComDeviceTelmCan* m_pTelmCanDialog = nullptr; // owned; also m_pConfigureDialog; made on first request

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
    void slotReconnect(QString strDevice);

    FBlock* controlGetFBlock(ushort uFBlockKey);
    QList<FBlock*> controlGetFBlockList();
    QString controlGetFBlockName(ushort uFBlockKey);
    bool controlIsFBlockActive(ushort uFBlockKey);
    bool controlIsFBlockActive(uchar uFBlockId, uchar uInstId);
    bool controlIsFBlockStartable(ushort uFBlockKey);
    QList<FBlock*> controlGetFBlockBlocker(ushort uFBlockKey);

    // Commands.
    void slotToggleApp();
    void FBControl_OpenConnection_Start(bool bOpen);
    void FBControl_ControlFBlock_Set(uchar FBlockID, uchar InstID, uchar Enable);
    bool FBControl_ControlFBlock_Set(QString strFBlockActivity);
    void FBControl_ControlFBlock_Get(uchar FBlockID, uchar InstID);
    void FBControl_ControlFBlock_Get_All();
    void FBControl_GetVersion();
    void FBControl_TestPerformance_Get(ushort n);
    void FBControl_TestPerformance_SetGet(ushort n);
    void FBControl_Reset_Start();
    void FBControl_Flash_Start();
    void FBControl_SerialNumber_Get();
    void FBGpio_Init_Set(uchar InstID, uchar Pin, uchar Function);
    bool FBGpio_Init_Set(QString strPortFunction);
    void FBGpio_Init_Get(uchar InstID, uchar Pin);
    void FBGpio_CompletePortState_Set(uchar InstID, uchar State);
    void FBGpio_CompletePortStates_Set(QString strPortStates);
    void FBGpio_CompletePortState_Get(uchar InstID);
    void FBGpio_SinglePinState_Set(uchar InstID, uchar Pin, uchar State);
    void FBGpio_SinglePinState_Get(uchar InstID, uchar Pin);
    void FBI2c_Init_Set(uchar I2cMode, uchar HwMode, uchar SwMode, uchar Address, uchar Mask, uint BaudRate,
                        ushort PollingInterval);
    void FBI2c_Init_Get();
    void FBI2c_Message_Set(uchar Address, QString strPayload);
    void FBI2c_Message_Get(uchar Address, uchar Length);
    void FBRs232_Init_Set(uchar InstID, uint BaudRate, uchar Databits, uchar Parity, uchar Stopbits,
                          ushort DelayTime);
    void FBRs232_Init_Set(uchar InstID);
    void FBRs232_Init_Get(uchar InstID);
    void FBRs232_Message_Start(uchar InstID, QString strPayload);
    void FBAdc_Init_Set(ushort uSampleTime);
    void FBAdc_Init_Get();
    void FBAdc_AllAdcValues_Get();
    void FBAdc_SingleAdcValue_Get(uchar uChannel);
    void FBLed_CompleteLedState_Set(uchar uState);
    void FBLed_CompleteLedState_Get();
    void FBLed_SingleLedState_Set(uchar uLed, uchar uState);
    void FBLed_SingleLedState_Get(uchar uLed);
    void FBCan_Init_Set(ushort uBaudRate);
    void FBCan_Init_Get();
    void FBCan_Message_Start(bool Extended, uint ID, uchar DLC, QString Payload);
    void FBCan_DefineTxMessage_Set(bool Active, uchar SequenceOffset, uchar SequenceLength, ushort Cycle,
                                   bool Extended, uint ID, uchar DLC, QString Payload);
    void FBCan_DefineTxMessage_Get(uint ID);
    void FBCan_DeleteTxMessage_Start(uint ID);
    void FBCan_DefineRxMessage_Set(bool Active, bool Extended, uint ID);
    void FBCan_DefineRxMessage_Get(uint ID);
    void FBCan_DeleteRxMessage_Start(uint ID);
    void FBCan_Modes_Set(bool EchoModeTx, bool ReceiveAllRx);
    void FBCan_Modes_Get();
    void FBPwm_Init_Set(uint uFrequency, uchar uPercent);
    void FBPwm_Init_Get();
    void FBPwm_Value_Set(uchar uPercent);
    void FBPwm_Value_Get();

    // Received telegrams.
    bool processMessageTelmCan(Message mMsg);
    bool processMessageFBControl(Message mMsg);
    void processMessageFBControlFlashing(Message mMsg);
    void processMessageFBGpio(Message mMsg);
    bool processMessageFBI2c(Message mMsg);
    bool processMessageFBRs232(Message mMsg);
    void processMessageFBAdc(Message mMsg);
    void processMessageFBLed(Message mMsg);
    bool processMessageFBCan(Message mMsg);
    void processMessageFBPwm(Message mMsg);
    void processMessageFBSpi(Message mMsg);
    void processMessageFBEcl(Message mMsg);
    void processMessageFBLin(Message mMsg);
    bool processResponseTelmCan(Message mMsg);

    // Script getters.
    uchar gpioGetPortState(uchar InstID, uchar Pin);
    uchar gpioGetSinglePinState(uchar InstID, uchar Pin);
    uchar gpioGetPortMode(uchar InstID, uchar Pin);
    uchar gpioGetCompletePortState(uchar InstID);
    uchar gpioGetPortInterruptCapabilities(uchar InstID, uchar Pin);
    int i2cGetMode();
    int i2cGetHwMode();
    int i2cGetAddress();
    int i2cGetMask();
    int i2cGetBaudrate();
    int i2cGetIntervall();
    ushort adcGetSampleTime();
    bool adcGetTx(uchar uChannel);
    float adcGetMaxValue(uchar uChannel);
    float adcGetFactor(uchar uChannel);
    QString adcGetLabel(uchar uChannel);
    ushort adcGetRawValue(uchar uChannel);
    float adcGetValue(uchar uChannel);
    uchar ledGetCompleteState();
    bool ledGetSingleState(uchar uLed);
    ushort canGetBaudrate();
    bool canGetTxMode();
    bool canGetRxMode();
    uint pwmGetFrequency();
    uchar pwmGetValue();

    // CAN database and replay.
    void slotLoadCanDb(QString strFile);
    void slotCloseCanDb();
    void slotFileRecord();
    void slotFilePlay();
    void slotFilePause();
    void slotFileStop();
    void slotFileClear();
    void slotRestartFlashing();

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    void buildToolBar(const QString& strConfigureText, const QString& strHelpText);
    void buildFBlocks();
    void clearFBlocks();
    void readSerialChannel(const QString& strSuffix, MessageCollector& collector, SerialChannel& channel);
    // Emits one telegram towards the device.
    void sendTelegram(const QString& strTelegram);
    void restoreStoredConfiguration();
    void sendAdcValue(int iChannel, const QDateTime& tTime);
    // The places where the dialog follows the object; nothing happens while no dialog exists.
    void showFBlocksInDialog();
    void showGpioInDialog(bool bConfiguration, bool bClear);
    void showLedsInDialog();
    void showAdcInDialog();
    void showPwmInDialog();
    void showCanInDialog();
    void showRs232ConfigurationInDialog(uchar uInst, uint uBaudRate, uchar uDataBits, uchar uParity, uchar uStopBits,
                                        ushort uDelayTime);
    void showI2cMessageInDialog(const QString& strPayload);
    // The Firmware tab of the dialog; null before the first configure request.
    TelmCanFlashView* flashView() const { return m_pFlashView; }

    // Firmware flashing
public:
    // Where a run reports; the dialog sets itself, tests set a recorder. The view must outlive the object or
    // be unset first.
    void setFlashView(TelmCanFlashView* pView) { m_pFlashView = pView; }
    // The answer timer's interval, 2000 ms; tests shorten it.
    void setFlashAnswerInterval(int iMs) { m_iFlashAnswerMs = iMs; }
    // Why the last slotLoadFile or slotFlashFile did nothing; empty after a success.
    QString flashRefusal() const { return m_strFlashRefusal; }
    // The object told the user itself (the invalid-file warning); callers need not say it again.
    bool flashRefusalShown() const { return m_bFlashRefusalShown; }
    bool isFlashing() const { return m_bFlashing; }
    bool isFlashImageHeld() const { return !m_aFlashImage.isEmpty(); }
    const QByteArray& flashImage() const { return m_aFlashImage; }
    // The installed serial number as text: UTF-16LE in groups of four hex digits, at most 13 characters.
    QString getInstalledSerialNumber() const;
    // Sends the telegram of the current chunk; with no run active it only resets the position.
    void sendFlashTelegram();
    // Asked before an image without the adapter's descriptors is flashed; true goes ahead. Tests replace it.
    using FlashQuestion = bool (*)(const QString& strFile);
    static FlashQuestion s_pfnConfirmForeignImage;

public Q_SLOTS:
    // Reads a HEX file into the image; false (with flashRefusal) when nothing was read.
    bool slotLoadFile(QString strFile);
    // Writes the serial number into the image and starts a run; false (with flashRefusal) when no run started.
    bool slotFlashFile(QString strReplacement);
    void slotStopFlashing();

private:
    void refuseFlashing(const QString& strWhy);
    void dropFlashImage();
    void sendFlashText(const QString& strTelegram);
    void armFlashAnswerTimer();
    void noteFlashAnswer();
    void endFlashingOnDeviceStop();

    QByteArray m_aFlashImage; // empty: no image held
    QString m_strFlashFile;
    FirmwareImage::Identification m_flashIdentification;
    int m_iFlashPage = 0;
    int m_iFlashChunk = 0;
    QString m_strLastFlashTelegram; // upper case; empty when idle
    bool m_bFlashing = false;
    int m_iFlashAnswerMs = 2000;
    // Since the last answer of the run (or its start): how long the adapter has been silent.
    QElapsedTimer m_flashAnswerClock;
    QString m_strFlashRefusal;
    bool m_bFlashRefusalShown = false;
    TelmCanFlashView* m_pFlashView = nullptr;
};
