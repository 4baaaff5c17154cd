// Fits the window's pages to the chosen variant, reads and writes their settings, fills the service panels
// from the object's mirror and sends what the user changes; the Firmware tab follows the flashing run.
#include "adapter/configurecomdevicetelmcan.h"

#include "ui_configurecomdevicetelmcan.h"

#include "adapter/configitemtelmcan.h"
#include "app/msgbox.h"
#include "app/settings.h"
#include "devicedialogs/configurecomdevicers232.h"
#include "devicedialogs/configurecomdeviceusb.h"
#include "devices/devicetype.h"
#include "scene/ledbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace {

const char* const g_aszDeviceTypes[] = {"unknown", "Varkett", "telmCanV1", "telmCanV2"};
const QString g_strBootloaderSerial = QStringLiteral("0000000000000");
constexpr quint16 g_uVendorId = 0x4711;
constexpr quint16 g_uProductVarkett = 0x0815;
constexpr quint16 g_uProductTelmCanV1 = 0x0816;
// What a serial channel received stays readable without growing for ever on a chatty line.
constexpr int g_iReceivedLines = 10000;

// The tool-box items that stand for function blocks, by title, with their FBlock ids.
const struct
{
    const char* pszTitle;
    int iFBlockId;
} g_aBlockItems[] = {{"GPIO", 1}, {"I2C", 2}, {"SPI", 3}, {"RS232", 4}, {"ADC", 5},
                     {"LED", 6},  {"ECL", 7}, {"LIN", 8}, {"CAN", 9},   {"PWM", 10}};

// The firmware file last chosen in any adapter dialog of the process.
QString& rememberedFirmwareFile()
{
    static QString s_strFile;
    return s_strFile;
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
}

void setColumns(QTableWidget* pTable, const QStringList& lLabels)
{
    pTable->setColumnCount(int(lLabels.size()));
    pTable->setHorizontalHeaderLabels(lLabels);
}

// An empty cell item carrying a key in its user role; the widget standing on it finds its cell through it.
QTableWidgetItem* keyItem(int iKey)
{
    auto* pItem = new QTableWidgetItem;
    pItem->setData(Qt::UserRole, iKey);
    return pItem;
}

QTableWidgetItem* readOnlyItem(const QString& strText)
{
    auto* pItem = new QTableWidgetItem(strText);
    pItem->setFlags(pItem->flags() & ~Qt::ItemIsEditable);
    return pItem;
}

// Puts a device page into its container, top-aligned; the form leaves the containers without a layout.
void placePage(QWidget* pContainer, QWidget* pPage)
{
    auto* pLayout = qobject_cast<QVBoxLayout*>(pContainer->layout());
    if (!pLayout) {
        pLayout = new QVBoxLayout(pContainer);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->addStretch();
    }
    pLayout->insertWidget(pLayout->count() - 1, pPage);
}

LedButton* ledButton(const QColor& colorOn, const QColor& colorOff, bool bState, QTableWidgetItem* pItem)
{
    auto* pButton = new LedButton;
    pButton->setOnColor(colorOn);
    pButton->setOffColor(colorOff);
    pButton->setState(bState);
    pButton->setTableItem(pItem);
    return pButton;
}

bool isHexText(const QString& str)
{
    for (const QChar c : str) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    }
    return true;
}

// Keys the variant does not have give no name; they leave no empty entry between the commas.
QString joinedNames(QStringList lNames)
{
    lNames.removeAll(QString());
    return lNames.join(QStringLiteral(", "));
}

} // namespace

ConfigureComDeviceTelmCan::ConfigureComDeviceTelmCan(const QString& strSettingsFile, const QString& strSettingsKey,
                                                     ConfigItem* pConfigItem)
    : ConfigureDialog(strSettingsFile, strSettingsKey, pConfigItem)
    , ui(new Ui::ConfigureComDeviceTelmCanClass)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::ConfigureComDeviceTelmCan: m_strSettingsFile= ")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    ui->setupUi(this);
    for (const char* pszType : g_aszDeviceTypes)
        ui->comboBoxDeviceType->addItem(QString::fromLatin1(pszType));

    setColumns(ui->tableWidgetFunctionBlocks, {QStringLiteral("Function Block"), QStringLiteral("FBlockID"),
                                               QStringLiteral("InstID"), QStringLiteral("Is active"),
                                               QStringLiteral("Will block FBlock"), QStringLiteral("Is blocked by")});
    setColumns(ui->tableWidgetGpioConfiguration, {QStringLiteral("GPIO"), QStringLiteral("HW-Mode"),
                                                  QStringLiteral("SW-Mode"), QStringLiteral("Parameter")});
    setColumns(ui->tableWidgetGpioStates,
               {QStringLiteral("GPIO"), QStringLiteral("Hex"), QStringLiteral("7"), QStringLiteral("6"),
                QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1"),
                QStringLiteral("0")});
    setColumns(ui->tableWidgetAdcConfiguration, {QStringLiteral("Channel"), QStringLiteral("Label"),
                                                 QStringLiteral("MaxValue"), QStringLiteral("Tx")});
    setColumns(ui->tableWidgetAdcValues, {QStringLiteral("Channel"), QStringLiteral("Label"), QStringLiteral("MaxValue"),
                                          QStringLiteral("RawValue"), QStringLiteral("Value")});
    setColumns(ui->tableWidgetLeds,
               {QStringLiteral("LED"), QStringLiteral("Mode"), QStringLiteral("Parameter"), QStringLiteral("IO")});

    QTableWidget* pAdc = ui->tableWidgetAdcConfiguration;
    pAdc->setRowCount(8);
    for (int i = 0; i < 8; ++i) {
        pAdc->setItem(i, 0, readOnlyItem(QString::number(i)));
        pAdc->setItem(i, 1, new QTableWidgetItem(QString()));
        pAdc->setItem(i, 2, new QTableWidgetItem(QStringLiteral("5")));
        pAdc->setItem(i, 3, new QTableWidgetItem);
        pAdc->setCellWidget(i, 3, new QCheckBox);
    }
    pAdc->resizeColumnsToContents();

    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotCancel);
    connect(ui->comboBoxDeviceType, &QComboBox::currentTextChanged, this,
            qOverload<QString>(&ConfigureComDeviceTelmCan::slotChangeDeviceType));
    connect(ui->pushButtonFile, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotFlashOpenFile);
    connect(ui->pushButtonFlash, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotFlashStart);
    connect(ui->pushButtonStopFlashing, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotFlashStop);
    connect(ui->pushButtonToggleApp, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotToggleApp);
    connect(ui->pushButtonReconnectDevice, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotReconnect);
    connect(ui->pushButtonGet, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotGetVersionClicked);
    connect(ui->pushButtonI2cSetConfiguration, &QPushButton::clicked, this,
            &ConfigureComDeviceTelmCan::slotI2cSetConfigurationClicked);
    connect(ui->pushButtonI2cSendMessage, &QPushButton::clicked, this,
            &ConfigureComDeviceTelmCan::slotI2cSendMessageClicked);
    connect(ui->pushButtonI2cReceiveMessage, &QPushButton::clicked, this,
            &ConfigureComDeviceTelmCan::slotI2cReceiveMessageClicked);
    connect(ui->pushButtonRS232_1SetConfig, &QPushButton::clicked, this,
            &ConfigureComDeviceTelmCan::slotRs232_1SetConfigClicked);
    connect(ui->pushButtonRS232_2SetConfig, &QPushButton::clicked, this,
            &ConfigureComDeviceTelmCan::slotRs232_2SetConfigClicked);
    connect(ui->pushButtonRs232_1SendMessage, &QPushButton::clicked, this,
            &ConfigureComDeviceTelmCan::slotRs232_1SendMessageClicked);
    connect(ui->pushButtonRs232_2SendMessage, &QPushButton::clicked, this,
            &ConfigureComDeviceTelmCan::slotRs232_2SendMessageClicked);
    connect(ui->pushButtonRs232_1Clear, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotRs232_1ClearClicked);
    connect(ui->pushButtonRs232_2Clear, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotRs232_2ClearClicked);
    connect(ui->pushButtonAdcSetConfig, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotAdcSetConfigClicked);
    connect(ui->pushButtonOpenCanDb, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotCanOpenCanDbClicked);
    connect(ui->comboBoxCanBaudRate, &QComboBox::currentIndexChanged, this,
            &ConfigureComDeviceTelmCan::slotCanComboBoxCanBaudRateCurrentIndexChanged);
    connect(ui->checkBoxCanModeRx, &QCheckBox::clicked, this, &ConfigureComDeviceTelmCan::slotCanCheckBoxCanModesClicked);
    connect(ui->checkBoxCanModeTx, &QCheckBox::clicked, this, &ConfigureComDeviceTelmCan::slotCanCheckBoxCanModesClicked);
    connect(ui->pushButtonCanSendMessageSend, &QPushButton::clicked, this,
            &ConfigureComDeviceTelmCan::slotCanSendMessageSendClicked);
    connect(ui->pushButtonPwmSet, &QPushButton::clicked, this, &ConfigureComDeviceTelmCan::slotPwmSetConfigClicked);
    ui->pushButtonCanSendMessageSelectFromDB->hide();
    ui->plainTextEditRs232_1MessageReceived->setMaximumBlockCount(g_iReceivedLines);
    ui->plainTextEditRs232_2MessageReceived->setMaximumBlockCount(g_iReceivedLines);
    ui->plainTextEditRs232_1MessageReceived->setReadOnly(true);
    ui->plainTextEditRs232_2MessageReceived->setReadOnly(true);
    setFlashingButtons(false);

    readSettings();
}

ConfigureComDeviceTelmCan::~ConfigureComDeviceTelmCan()
{
    delete m_pConfigureComDeviceUsb;
    delete m_pConfigureComDeviceRs232;
    delete m_pConfigureComDeviceRs232_1;
    delete m_pConfigureComDeviceRs232_2;
    delete ui;
}

ConfigItemTelmCan* ConfigureComDeviceTelmCan::adapter() const
{
    return qobject_cast<ConfigItemTelmCan*>(m_pConfigItem);
}

void ConfigureComDeviceTelmCan::setName(const QString& strName)
{
    m_strName = strName;
    ui->lineEditAliasName->setText(strName);
}

void ConfigureComDeviceTelmCan::setFileName(const QString& strSettingsFile)
{
    ConfigureDialog::setFileName(strSettingsFile);
    if (m_pConfigureComDeviceUsb)
        m_pConfigureComDeviceUsb->setFileName(strSettingsFile);
    for (ConfigureComDeviceRs232* pPage :
         {m_pConfigureComDeviceRs232, m_pConfigureComDeviceRs232_1, m_pConfigureComDeviceRs232_2}) {
        if (pPage)
            pPage->setFileName(strSettingsFile);
    }
}

// ---- device type

int ConfigureComDeviceTelmCan::deviceTypeOfSelector() const
{
    switch (ui->comboBoxDeviceType->currentIndex()) {
    case 1:
        return DT_VARKETT;
    case 2:
        return DT_TELMCAN_V1;
    case 3:
        return DT_TELMCAN_V2;
    default:
        return DT_INVALID;
    }
}

void ConfigureComDeviceTelmCan::slotChangeDeviceType(QString strDeviceType)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotChangeDeviceType:") << strDeviceType;
    QWidget* pCurrent = ui->toolBox->currentWidget();
    if (strDeviceType == QLatin1String("Varkett"))
        fitToDeviceType(DT_VARKETT);
    else if (strDeviceType == QLatin1String("telmCanV1"))
        fitToDeviceType(DT_TELMCAN_V1);
    else if (strDeviceType == QLatin1String("telmCanV2"))
        fitToDeviceType(DT_TELMCAN_V2);
    else if (strDeviceType == QLatin1String("unknown"))
        fitToDeviceType(DT_INVALID);
    if (ui->toolBox->indexOf(pCurrent) >= 0)
        ui->toolBox->setCurrentWidget(pCurrent);
}

void ConfigureComDeviceTelmCan::slotChangeDeviceType(int iDeviceType)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotChangeDeviceType:") << iDeviceType;
    QWidget* pCurrent = ui->toolBox->currentWidget();
    const int iType = (iDeviceType == DT_VARKETT || iDeviceType == DT_TELMCAN_V1 || iDeviceType == DT_TELMCAN_V2)
                          ? iDeviceType
                          : int(DT_INVALID);
    fitToDeviceType(iType);
    if (m_bFirstOpening) {
        m_bFirstOpening = false;
        ui->toolBox->setCurrentIndex(0);
    } else if (ui->toolBox->indexOf(pCurrent) >= 0) {
        ui->toolBox->setCurrentWidget(pCurrent);
    }
}

ConfigureComDeviceRs232* ConfigureComDeviceTelmCan::makeSerialPage(const QString& strSuffix, QWidget* pContainer,
                                                                   int iMode)
{
    auto* pPage = new ConfigureComDeviceRs232(m_strSettingsFile, m_strSettingsKey, strSuffix, pContainer);
    pPage->setMode(iMode);
    // The mode decides whether the rate is typed or chosen from the list: read again in the final layout.
    pPage->readSettings();
    placePage(pContainer, pPage);
    return pPage;
}

// Both forms of the change end here, so a variant always gets the same pages in the same layout.
void ConfigureComDeviceTelmCan::fitToDeviceType(int iDeviceType)
{
    // The selector follows the number form too; its own change signal must not run the change again.
    const int iEntry = iDeviceType == DT_VARKETT ? 1
                       : iDeviceType == DT_TELMCAN_V1 ? 2
                       : iDeviceType == DT_TELMCAN_V2 ? 3
                                                      : 0;
    {
        const QSignalBlocker blocker(ui->comboBoxDeviceType);
        ui->comboBoxDeviceType->setCurrentIndex(iEntry);
    }
    showPrompt(iDeviceType == DT_INVALID);
    if (iDeviceType == DT_INVALID)
        return;
    refreshPanels();
    const bool bUsb = iDeviceType == DT_VARKETT || iDeviceType == DT_TELMCAN_V1;
    if (bUsb) {
        if (!m_pConfigureComDeviceUsb) {
            m_pConfigureComDeviceUsb = new ConfigureComDeviceUsb(m_strSettingsFile, m_strSettingsKey,
                                                                 ui->widgetSelectDevice);
            placePage(ui->widgetSelectDevice, m_pConfigureComDeviceUsb);
        }
        m_pConfigureComDeviceUsb->setDeviceFilter(
            g_uVendorId, iDeviceType == DT_VARKETT ? g_uProductVarkett : g_uProductTelmCanV1, 0);
    } else if (!m_pConfigureComDeviceRs232) {
        // telmCanV2 reaches the host over a plain serial port: the device-dialog page, keys without suffix.
        m_pConfigureComDeviceRs232 = makeSerialPage(QString(), ui->widgetSelectDevice, 2);
    }
    // Only the page of the variant's own host link shows; a page made for another variant stays hidden.
    if (m_pConfigureComDeviceUsb)
        m_pConfigureComDeviceUsb->setVisible(bUsb);
    if (m_pConfigureComDeviceRs232)
        m_pConfigureComDeviceRs232->setVisible(!bUsb);
    if (iDeviceType == DT_VARKETT)
        return;
    if (!m_pConfigureComDeviceRs232_1)
        m_pConfigureComDeviceRs232_1 = makeSerialPage(QStringLiteral("-RS232_1"), ui->widgetRs232_1, 1);
    if (iDeviceType == DT_TELMCAN_V1 && !m_pConfigureComDeviceRs232_2)
        m_pConfigureComDeviceRs232_2 = makeSerialPage(QStringLiteral("-RS232_2"), ui->widgetRs232_2, 1);
    // telmCanV2 has one serial channel: its tab "2" would show an empty page with a Set button.
    const int iTab2 = ui->tabWidget_3->indexOf(ui->tabRs232_2);
    ui->tabWidget_3->setTabEnabled(iTab2, iDeviceType == DT_TELMCAN_V1);
    if (iDeviceType != DT_TELMCAN_V1 && ui->tabWidget_3->currentIndex() == iTab2)
        ui->tabWidget_3->setCurrentWidget(ui->tabRs232_1);
}

// One prompt at most, shown only while the variant is unknown.
void ConfigureComDeviceTelmCan::showPrompt(bool bShow)
{
    if (bShow && !m_pPromptPage) {
        auto* pLabel = new QLabel(QStringLiteral("Please select a device type"));
        pLabel->setAlignment(Qt::AlignCenter);
        m_pPromptPage = pLabel;
        ui->toolBox->insertItem(0, m_pPromptPage, QStringLiteral("Select Device"));
    } else if (!bShow && m_pPromptPage) {
        ui->toolBox->removeItem(ui->toolBox->indexOf(m_pPromptPage));
        delete std::exchange(m_pPromptPage, nullptr);
    }
}

void ConfigureComDeviceTelmCan::refreshPanels()
{
    slotShowFBlocks();
    slotShowGpioConfiguration();
    slotShowGpioStates(true);
    slotShowLeds();
}

// ---- settings

void ConfigureComDeviceTelmCan::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::readSettings: m_strSettingsFile=")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    QString strItemName;
    QString strDeviceType;
    {
        Settings settings(m_strSettingsFile);
        settings.beginGroup(m_strSettingsKey);
        m_strName = settings.value(QStringLiteral("Title"), m_strSettingsKey).toString();
        strItemName = settings.value(QStringLiteral("ItemName")).toString();
        settings.endGroup();
        if (!strItemName.isEmpty())
            strDeviceType = settings.value(strItemName + QStringLiteral("/DeviceType")).toString();
    }
    ui->lineEditAliasName->setText(m_strName);
    setWindowTitle(m_strName);

    int iEntry = 0;
    for (int i = 1; i < 4; ++i) {
        if (strDeviceType == QLatin1String(g_aszDeviceTypes[i]))
            iEntry = i;
    }
    slotChangeDeviceType(QString::fromLatin1(g_aszDeviceTypes[iEntry]));

    if (m_pConfigureComDeviceUsb)
        m_pConfigureComDeviceUsb->readSettings();
    for (ConfigureComDeviceRs232* pPage :
         {m_pConfigureComDeviceRs232, m_pConfigureComDeviceRs232_1, m_pConfigureComDeviceRs232_2}) {
        if (pPage)
            pPage->readSettings();
    }

    // Without an object group there is nothing of the object's own to read: every key reads as missing.
    Settings file(m_strSettingsFile);
    file.beginGroup(strItemName);
    const struct
    {
        Settings& file;
        bool bGroup;
        QVariant value(const QString& strKey) const { return bGroup ? file.value(strKey) : QVariant(); }
    } settings{file, !strItemName.isEmpty()};
    const uint uSampleTime = settings.value(QStringLiteral("FBAdcSampleTime")).toString().toUInt();
    int iSamples = 6;
    const uint aLimits[] = {0, 5, 10, 50, 100, 500};
    for (int i = 0; i < 6; ++i) {
        if (uSampleTime <= aLimits[i]) {
            iSamples = i;
            break;
        }
    }
    ui->comboBoxAdcSamples->setCurrentIndex(iSamples);
    QTableWidget* pAdc = ui->tableWidgetAdcConfiguration;
    for (int i = 0; i < 8; ++i) {
        pAdc->item(i, 1)->setText(settings.value(QStringLiteral("FBAdcLabel%1").arg(i)).toString());
        pAdc->item(i, 2)->setText(settings.value(QStringLiteral("FBAdcMaxValue%1").arg(i)).toString());
        if (auto* pTx = qobject_cast<QCheckBox*>(pAdc->cellWidget(i, 3)))
            pTx->setChecked(settings.value(QStringLiteral("FBAdcTx%1").arg(i)).toBool());
    }
    pAdc->resizeColumnsToContents();

    const auto hexText = [](int iValue) { return QStringLiteral("%1").arg(iValue, 2, 16, QLatin1Char('0')); };
    ui->lineEditI2cAddress->setText(hexText(settings.value(QStringLiteral("FBI2cAddress")).toInt()));
    ui->lineEditI2cMask->setText(hexText(settings.value(QStringLiteral("FBI2cMask")).toInt()));
    ui->lineEditI2cBitrate->setText(settings.value(QStringLiteral("FBI2cBitRate")).toString());
    ui->lineEditI2cPollIntervall->setText(settings.value(QStringLiteral("FBI2cPollInterval")).toString());
    ui->checkBoxI2cBinaryMode->setChecked(settings.value(QStringLiteral("FBI2cDataModeBinary")).toBool());
    ui->checkBoxI2cRleMode->setChecked(settings.value(QStringLiteral("FBI2cDataModeRle")).toBool());
    ui->checkBoxI2cIgnoreAck->setChecked(settings.value(QStringLiteral("FBI2cDataModeIgnoreAck")).toBool());
    const QString strMode = settings.value(QStringLiteral("FBI2cMode")).toString();
    if (strMode == QLatin1String("Master"))
        ui->radioButtonMaster->setChecked(true);
    else if (strMode == QLatin1String("Slave"))
        ui->radioButtonSlave->setChecked(true);
    else
        ui->radioButtonSpy->setChecked(true);
    ui->checkBoxI2cInternalPullup->setChecked(settings.value(QStringLiteral("FBI2cInternalPullup")).toBool());

    ui->lineEditCanDb->setText(settings.value(QStringLiteral("FBCanDbcFile")).toString());
    selectCanBaudRate(quint16(settings.value(QStringLiteral("FBCanBaudRate")).toInt()));
    const int iModes = settings.value(QStringLiteral("FBCanTxRxModes")).toInt();
    ui->checkBoxCanModeTx->setChecked(iModes > 255);
    ui->checkBoxCanModeRx->setChecked((iModes & 0xFF) != 0);
}

void ConfigureComDeviceTelmCan::writeSettings(const QString& strSettingsFile, const QString& strSettingsKey)
{
    ConfigureDialog::writeSettings(strSettingsFile, strSettingsKey);
    if (m_strSettingsFile.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::writeSettings: m_strSettingsFile is empty");
        return;
    }
    QString strGroup;
    {
        Settings settings(m_strSettingsFile);
        strGroup = writeItemGroup(settings, ui->lineEditAliasName->text(), QStringLiteral("TelmCanObject"));
    }
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::writeSettings: beginGroup =") << strGroup;

    // A page made for another variant writes first, so the host link of the current variant has the last word
    // on the keys both write ("DeviceName", "Title").
    const int iType = deviceTypeOfSelector();
    const bool bUsb = iType == DT_VARKETT || iType == DT_TELMCAN_V1;
    if (m_pConfigureComDeviceUsb) {
        m_pConfigureComDeviceUsb->m_uConfiguration = 1;
        m_pConfigureComDeviceUsb->m_uInterface = 0;
        m_pConfigureComDeviceUsb->m_uReadEndpoint = 0x81;
        m_pConfigureComDeviceUsb->m_uWriteEndpoint = 0x02;
    }
    if (m_pConfigureComDeviceUsb && !bUsb)
        m_pConfigureComDeviceUsb->writeSettings();
    if (m_pConfigureComDeviceRs232 && bUsb)
        m_pConfigureComDeviceRs232->writeSettings();
    if (m_pConfigureComDeviceRs232_1)
        m_pConfigureComDeviceRs232_1->writeSettings();
    if (m_pConfigureComDeviceRs232_2)
        m_pConfigureComDeviceRs232_2->writeSettings();
    if (m_pConfigureComDeviceUsb && bUsb)
        m_pConfigureComDeviceUsb->writeSettings();
    if (m_pConfigureComDeviceRs232 && !bUsb)
        m_pConfigureComDeviceRs232->writeSettings();

    Settings settings(m_strSettingsFile);
    settings.beginGroup(strGroup);
    const int iEntry = ui->comboBoxDeviceType->currentIndex();
    settings.setValue(QStringLiteral("DeviceType"),
                      QString::fromLatin1(g_aszDeviceTypes[iEntry >= 0 && iEntry < 4 ? iEntry : 0]));
    settings.setValue(QStringLiteral("BinaryMode"), true);
    settings.setValue(QStringLiteral("RunLengthEncodedMode"), true);
    settings.setValue(QStringLiteral("ByteStuffingMode"), true);
    settings.setValue(QStringLiteral("LineMode"), false);
    settings.setValue(QStringLiteral("LineDelimiterReceive"), QStringLiteral("FC"));
    settings.setValue(QStringLiteral("LineDelimiterSend"), QStringLiteral("FDFE"));
    settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
    settings.setValue(QStringLiteral("MetaDataReceive"), QString());
    settings.setValue(QStringLiteral("CreateTimeStamp"), true);
    settings.setValue(QStringLiteral("TimeStampFormat"), QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
    settings.setValue(QStringLiteral("AppendMessages"), true);
    settings.setValue(QStringLiteral("MaxMessagesSizeTx"), 64);
    settings.setValue(QStringLiteral("Configuration"), 1);
    settings.setValue(QStringLiteral("Interface"), 0);
    settings.setValue(QStringLiteral("ReadEndpoint"), 0x81);
    settings.setValue(QStringLiteral("WriteEndpoint"), 2);

    settings.setValue(QStringLiteral("FBAdcSampleTime"), ui->comboBoxAdcSamples->currentText());
    QTableWidget* pAdc = ui->tableWidgetAdcConfiguration;
    for (int i = 0; i < 8; ++i) {
        settings.setValue(QStringLiteral("FBAdcLabel%1").arg(i), pAdc->item(i, 1)->text());
        settings.setValue(QStringLiteral("FBAdcMaxValue%1").arg(i), pAdc->item(i, 2)->text());
        const auto* pTx = qobject_cast<QCheckBox*>(pAdc->cellWidget(i, 3));
        settings.setValue(QStringLiteral("FBAdcTx%1").arg(i), pTx && pTx->isChecked());
    }
    // toInt gives 0 for a text that is no number or lies outside the int range.
    settings.setValue(QStringLiteral("FBI2cAddress"), ui->lineEditI2cAddress->text().toInt(nullptr, 16));
    settings.setValue(QStringLiteral("FBI2cMask"), ui->lineEditI2cMask->text().toInt(nullptr, 16));
    settings.setValue(QStringLiteral("FBI2cBitRate"), ui->lineEditI2cBitrate->text().toInt());
    settings.setValue(QStringLiteral("FBI2cPollInterval"), ui->lineEditI2cPollIntervall->text().toInt());
    settings.setValue(QStringLiteral("FBI2cDataModeBinary"), ui->checkBoxI2cBinaryMode->isChecked());
    settings.setValue(QStringLiteral("FBI2cDataModeRle"), ui->checkBoxI2cRleMode->isChecked());
    settings.setValue(QStringLiteral("FBI2cDataModeIgnoreAck"), ui->checkBoxI2cIgnoreAck->isChecked());
    settings.setValue(QStringLiteral("FBI2cMode"), ui->radioButtonMaster->isChecked()  ? QStringLiteral("Master")
                                                   : ui->radioButtonSlave->isChecked() ? QStringLiteral("Slave")
                                                                                       : QStringLiteral("Spy"));
    settings.setValue(QStringLiteral("FBI2cInternalPullup"), ui->checkBoxI2cInternalPullup->isChecked());
    settings.setValue(QStringLiteral("FBCanDbcFile"), ui->lineEditCanDb->text());
    settings.setValue(QStringLiteral("FBCanBaudRate"), ui->comboBoxCanBaudRate->currentText().toInt());
    settings.setValue(QStringLiteral("FBCanTxRxModes"),
                      (ui->checkBoxCanModeRx->isChecked() ? 1 : 0) + (ui->checkBoxCanModeTx->isChecked() ? 256 : 0));
}

void ConfigureComDeviceTelmCan::slotOk()
{
    runOk();
    // The object takes a new variant only after the dialog has read the file again: the panels follow it now.
    if (deviceTypeOfSelector() != DT_INVALID)
        refreshPanels();
}

void ConfigureComDeviceTelmCan::slotCancel()
{
    reject();
}

void ConfigureComDeviceTelmCan::reject()
{
    if (ConfigItemTelmCan* pAdapter = adapter(); pAdapter && pAdapter->isFlashing())
        return;
    ConfigureDialog::reject();
}

void ConfigureComDeviceTelmCan::storeAndReload()
{
    writeSettings(QString(), QString());
    if (ConfigItemTelmCan* pAdapter = adapter())
        pAdapter->readSettings();
}

// ---- firmware tab

void ConfigureComDeviceTelmCan::setFlashingButtons(bool bFlashing)
{
    ui->pushButtonOk->setEnabled(!bFlashing);
    ui->pushButtonCancel->setEnabled(!bFlashing);
    ui->pushButtonFlash->setEnabled(!bFlashing);
    ui->pushButtonStopFlashing->setEnabled(bFlashing);
    // A new run, or none: nothing is awaited from the adapter yet.
    ui->labelFlashAnswer->hide();
}

void ConfigureComDeviceTelmCan::slotFlashClearFile()
{
    ui->lineEditFlashFile->clear();
}

void ConfigureComDeviceTelmCan::slotFlashShowFileVersion(QString strVersion)
{
    ui->lineEditFileVersion->setText(strVersion);
}

void ConfigureComDeviceTelmCan::slotFlashProgress(int iPercent)
{
    ui->progressBarFlashing->setValue(iPercent);
}

void ConfigureComDeviceTelmCan::slotFlashFinished()
{
    ui->progressBarFlashing->setValue(100);
    setFlashingButtons(false);
}

// The run ended unfinished (the device stopped): back to idle, the bar keeps what was confirmed.
void ConfigureComDeviceTelmCan::slotFlashStopped()
{
    setFlashingButtons(false);
}

void ConfigureComDeviceTelmCan::slotFlashNotAnswering(qint64 iMsSinceAnswer)
{
    ui->labelFlashAnswer->setText(QStringLiteral("The adapter is not answering: no answer for %1 s. The chunk is sent "
                                                 "again until it answers; press \"Stop Flashing\" to give up.")
                                      .arg((iMsSinceAnswer + 500) / 1000));
    ui->labelFlashAnswer->show();
}

void ConfigureComDeviceTelmCan::slotFlashAnswered()
{
    ui->labelFlashAnswer->hide();
}

// A cancelled chooser changes nothing: the file shown and the image held stay.
void ConfigureComDeviceTelmCan::slotFlashOpenFile()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    const QString strFile = QFileDialog::getOpenFileName(this, QStringLiteral("Open Firmware File"),
                                                         rememberedFirmwareFile(), QStringLiteral("Hex files (*.hex)"));
    if (strFile.isEmpty())
        return;
    rememberedFirmwareFile() = strFile;
    ui->progressBarFlashing->setValue(0);
    ui->lineEditFileVersion->clear();
    ui->lineEditFlashFile->setText(strFile);
    if (!pAdapter->slotLoadFile(strFile) && !pAdapter->flashRefusalShown())
        MsgBox::warning(this, QStringLiteral("Open Firmware File"), pAdapter->flashRefusal());
}

// The buttons show a run only when the object has started one; otherwise the user learns why not.
void ConfigureComDeviceTelmCan::slotFlashStart()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    ui->progressBarFlashing->setValue(0);
    if (pAdapter->m_bSimulationStarted) {
        MsgBox::warning(this, QStringLiteral("Flash File"),
                        QStringLiteral("The project is started. Stop it before flashing the adapter."));
        return;
    }
    // The image is read from the file named now, so what is flashed is what the tab shows.
    const QString strFile = ui->lineEditFlashFile->text();
    const QString strReplacement = ui->lineEditReplace->text();
    if (!pAdapter->isFlashing() && !strFile.isEmpty() && !pAdapter->slotLoadFile(strFile)) {
        if (!pAdapter->flashRefusalShown())
            MsgBox::warning(this, QStringLiteral("Flash File"), pAdapter->flashRefusal());
        return;
    }
    if (pAdapter->slotFlashFile(strReplacement)) {
        setFlashingButtons(true);
        return;
    }
    MsgBox::warning(this, QStringLiteral("Flash File"), pAdapter->flashRefusal());
}

void ConfigureComDeviceTelmCan::slotFlashStop()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    pAdapter->slotStopFlashing();
    setFlashingButtons(false);
}

void ConfigureComDeviceTelmCan::slotToggleApp()
{
    if (ConfigItemTelmCan* pAdapter = adapter())
        pAdapter->slotToggleApp();
}

void ConfigureComDeviceTelmCan::slotReconnect()
{
    if (ConfigItemTelmCan* pAdapter = adapter())
        pAdapter->slotReconnect(g_strBootloaderSerial);
}

void ConfigureComDeviceTelmCan::slotGetVersionClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    ui->lineEditFound->clear();
    ui->lineEditInstalledVersion->clear();
    const QString strVersion = pAdapter->getInstalledFirmwareVersion();
    if (strVersion.isEmpty())
        MsgBox::information(this, QStringLiteral("Get Version"),
                            QStringLiteral("Received an empty string.\nPlease check the hardware connection\nand the "
                                           "connection button."));
    else
        ui->lineEditInstalledVersion->setText(strVersion);
    ui->lineEditFound->setText(pAdapter->getInstalledSerialNumber());
}

// ---- function blocks

void ConfigureComDeviceTelmCan::slotShowFBlocks()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    QTableWidget* pTable = ui->tableWidgetFunctionBlocks;
    disconnect(pTable, &QTableWidget::itemClicked, this, &ConfigureComDeviceTelmCan::slotFBlockClicked);
    const QList<FBlock*> lBlocks = pAdapter->controlGetFBlockList();
    pTable->setRowCount(0);
    pTable->setRowCount(int(lBlocks.size()));

    QList<int> lItemBlockIds(ui->toolBox->count(), -1);
    for (int i = 0; i < ui->toolBox->count(); ++i) {
        for (const auto& blockItem : g_aBlockItems) {
            if (ui->toolBox->itemText(i) == QLatin1String(blockItem.pszTitle)) {
                lItemBlockIds[i] = blockItem.iFBlockId;
                ui->toolBox->setItemEnabled(i, false);
            }
        }
    }

    for (int r = 0; r < lBlocks.size(); ++r) {
        const FBlock* pBlock = lBlocks[r];
        pTable->setItem(r, 0, readOnlyItem(pBlock->m_strName));
        pTable->setItem(r, 1, readOnlyItem(QString::number(pBlock->m_uFBlockId)));
        pTable->setItem(r, 2, readOnlyItem(QString::number(pBlock->m_uInstId)));
        auto* pActive = new QTableWidgetItem;
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
        if (pAdapter->controlIsFBlockStartable(pBlock->m_uKey))
            flags |= Qt::ItemIsEnabled;
        pActive->setFlags(flags);
        pActive->setCheckState(pBlock->m_bActive ? Qt::Checked : Qt::Unchecked);
        pActive->setData(Qt::UserRole, r);
        pTable->setItem(r, 3, pActive);
        QStringList lBlocked;
        for (const quint16 uKey : pBlock->m_lConflictKeys)
            lBlocked.append(pAdapter->controlGetFBlockName(uKey));
        pTable->setItem(r, 4, readOnlyItem(joinedNames(lBlocked)));
        QStringList lBlockers;
        for (const FBlock* pBlocker : pAdapter->controlGetFBlockBlocker(pBlock->m_uKey))
            lBlockers.append(pBlocker->m_strName);
        pTable->setItem(r, 5, readOnlyItem(joinedNames(lBlockers)));
        if (!pBlock->m_bActive)
            continue;
        for (int i = 0; i < lItemBlockIds.size(); ++i) {
            if (lItemBlockIds[i] == pBlock->m_uFBlockId)
                ui->toolBox->setItemEnabled(i, true);
        }
    }
    pTable->resizeColumnsToContents();
    connect(pTable, &QTableWidget::itemClicked, this, &ConfigureComDeviceTelmCan::slotFBlockClicked);
}

void ConfigureComDeviceTelmCan::slotFBlockClicked(QTableWidgetItem* pItem)
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter || !pItem || pItem->column() != 3 || !(pItem->flags() & Qt::ItemIsEnabled))
        return;
    const QList<FBlock*> lBlocks = pAdapter->controlGetFBlockList();
    const int iRow = pItem->data(Qt::UserRole).toInt();
    if (iRow < 0 || iRow >= lBlocks.size())
        return;
    const FBlock* pBlock = lBlocks[iRow];
    // A row that no longer shows the object's block (its variant changed meanwhile) switches nothing.
    const QTableWidgetItem* pName = ui->tableWidgetFunctionBlocks->item(pItem->row(), 0);
    if (!pName || pName->text() != pBlock->m_strName) {
        slotShowFBlocks();
        return;
    }
    const uchar uEnable = pItem->checkState() == Qt::Checked ? 1 : 0;
    // The block is switched only when the click changed the cell; the table follows the adapter's answer.
    if (bool(uEnable) == pBlock->m_bActive)
        return;
    pAdapter->FBControl_ControlFBlock_Set(pBlock->m_uFBlockId, pBlock->m_uInstId, uEnable);
    pAdapter->FBControl_ControlFBlock_Get_All();
}

// ---- GPIO

namespace {

QList<const FBlock*> activeGpioBlocks(ConfigItemTelmCan* pAdapter)
{
    QList<const FBlock*> lBlocks;
    for (ushort uKey = 0x0101; uKey <= 0x0106; ++uKey) {
        const FBlock* pBlock = pAdapter->controlGetFBlock(uKey);
        if (pBlock && pBlock->m_bActive)
            lBlocks.append(pBlock);
    }
    return lBlocks;
}

QComboBox* modeSelector(const QStringList& lEntries, int iKey, int iIndex)
{
    auto* pBox = new QComboBox;
    pBox->addItems(lEntries);
    pBox->setItemData(0, iKey, Qt::UserRole);
    pBox->setCurrentIndex(iIndex);
    return pBox;
}

} // namespace

void ConfigureComDeviceTelmCan::slotShowGpioConfiguration()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    QTableWidget* pTable = ui->tableWidgetGpioConfiguration;
    const int iCurrentRow = pTable->currentRow();
    const int iCurrentColumn = pTable->currentColumn();
    const QList<const FBlock*> lBlocks = activeGpioBlocks(pAdapter);
    int iRows = 0;
    for (const FBlock* pBlock : lBlocks)
        iRows += pBlock->m_uPinCount;
    pTable->setRowCount(0);
    pTable->setRowCount(iRows);
    int iRow = 0;
    for (const FBlock* pBlock : lBlocks) {
        const uchar uInst = pBlock->m_uInstId;
        for (int p = 0; p < pBlock->m_uPinCount && p < 8; ++p, ++iRow) {
            const int iKey = uInst * 256 + p;
            const uchar uFunction = pAdapter->gpioGetPortMode(uInst, uchar(p));
            pTable->setItem(iRow, 0, readOnlyItem(pBlock->m_strName + QLatin1Char('.') + QString::number(p)));
            pTable->setItem(iRow, 1, keyItem(iKey));
            QComboBox* pHw = modeSelector({QStringLiteral("Input"), QStringLiteral("Input with Pullup"),
                                           QStringLiteral("Output")},
                                          iKey, uFunction & 3);
            pTable->setCellWidget(iRow, 1, pHw);
            connect(pHw, &QComboBox::currentIndexChanged, this, &ConfigureComDeviceTelmCan::slotGpioConfigurationClicked);
            if ((pBlock->m_uInterruptMask >> p) & 1) {
                pTable->setItem(iRow, 2, keyItem(iKey));
                QComboBox* pSw = modeSelector({QStringLiteral("No Interrupt"), QStringLiteral("Any Edge"),
                                               QStringLiteral("Falling Edge"), QStringLiteral("Rising Edge")},
                                              iKey, uFunction >> 2);
                pTable->setCellWidget(iRow, 2, pSw);
                connect(pSw, &QComboBox::currentIndexChanged, this,
                        &ConfigureComDeviceTelmCan::slotGpioConfigurationClicked);
            } else {
                pTable->setItem(iRow, 2, readOnlyItem(QStringLiteral("-")));
            }
            pTable->setItem(iRow, 3, readOnlyItem(QStringLiteral("-")));
        }
    }
    pTable->resizeColumnsToContents();
    if (iCurrentRow >= 0 && iCurrentRow < iRows)
        pTable->setCurrentCell(iCurrentRow, iCurrentColumn);
}

void ConfigureComDeviceTelmCan::slotGpioConfigurationClicked(int iCurrentIndex)
{
    ConfigItemTelmCan* pAdapter = adapter();
    auto* pSender = qobject_cast<QComboBox*>(sender());
    if (!pAdapter || !pSender)
        return;
    const int iKey = pSender->itemData(0, Qt::UserRole).toInt();
    QTableWidget* pTable = ui->tableWidgetGpioConfiguration;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotGpioConfigurationClicked:") << pSender
                       << iKey << pTable->currentRow() << pTable->currentColumn() << iCurrentIndex;
    for (int iRow = 0; iRow < pTable->rowCount(); ++iRow) {
        auto* pHw = qobject_cast<QComboBox*>(pTable->cellWidget(iRow, 1));
        auto* pSw = qobject_cast<QComboBox*>(pTable->cellWidget(iRow, 2));
        if (pSender != pHw && pSender != pSw)
            continue;
        const int iHw = pHw ? pHw->currentIndex() : 0;
        const int iSw = pSw ? pSw->currentIndex() : 0;
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotGpioConfigurationClicked: found at row")
                           << iRow << QStringLiteral("hwMode") << iHw << QStringLiteral(", swMode=") << iSw;
        const uchar uInst = uchar(iKey >> 8);
        pAdapter->FBGpio_Init_Set(uInst, uchar(iKey & 0xFF), uchar(iSw * 4 + iHw));
        pAdapter->FBGpio_Init_Get(uInst, 0xFF);
        pAdapter->FBGpio_CompletePortState_Get(uInst);
        return;
    }
}

void ConfigureComDeviceTelmCan::slotShowGpioStates(bool bClear)
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    QTableWidget* pTable = ui->tableWidgetGpioStates;
    const QList<const FBlock*> lBlocks = activeGpioBlocks(pAdapter);
    const auto stateText = [pAdapter](uchar uInst) {
        return QStringLiteral("%1").arg(pAdapter->gpioGetCompletePortState(uInst), 2, 16, QLatin1Char('0')).toUpper();
    };
    // A refresh only updates what exists; the buttons and their connections stay, so a click acts once.
    if (!bClear && pTable->rowCount() > 0 && pTable->rowCount() == lBlocks.size()) {
        for (int k = 0; k < lBlocks.size(); ++k) {
            const uchar uInst = lBlocks[k]->m_uInstId;
            if (QTableWidgetItem* pHex = pTable->item(k, 1))
                pHex->setText(stateText(uInst));
            for (int p = 0; p < lBlocks[k]->m_uPinCount && p < 8; ++p) {
                if (auto* pButton = qobject_cast<LedButton*>(pTable->cellWidget(k, 9 - p)))
                    pButton->setState(pAdapter->gpioGetPortState(uInst, uchar(p)) != 0);
            }
        }
        return;
    }
    pTable->setRowCount(0);
    pTable->setRowCount(int(lBlocks.size()));
    for (int k = 0; k < lBlocks.size(); ++k) {
        const FBlock* pBlock = lBlocks[k];
        const uchar uInst = pBlock->m_uInstId;
        pTable->setItem(k, 0, readOnlyItem(pBlock->m_strName));
        pTable->setItem(k, 1, readOnlyItem(stateText(uInst)));
        for (int p = 0; p < pBlock->m_uPinCount && p < 8; ++p) {
            QTableWidgetItem* pItem = keyItem(uInst * 256 + p);
            pItem->setFlags(pItem->flags() & ~Qt::ItemIsEditable);
            pTable->setItem(k, 9 - p, pItem);
            const bool bInput = !(pAdapter->gpioGetPortMode(uInst, uchar(p)) & 2);
            LedButton* pButton =
                ledButton(bInput ? QColor(Qt::green) : QColor(Qt::red), bInput ? QColor(Qt::darkGreen) : QColor(Qt::darkRed),
                          pAdapter->gpioGetPortState(uInst, uchar(p)) != 0, pItem);
            pTable->setCellWidget(k, 9 - p, pButton);
            connect(pButton, &LedButton::clicked, this, qOverload<>(&ConfigureComDeviceTelmCan::slotGpioStateClicked));
        }
    }
    pTable->resizeColumnsToContents();
    if (pTable->rowCount() > 0) {
        for (int c = 2; c < 10; ++c)
            pTable->setColumnWidth(c, pTable->rowHeight(0));
    }
}

void ConfigureComDeviceTelmCan::slotGpioStateClicked()
{
    if (auto* pButton = qobject_cast<LedButton*>(sender()))
        slotGpioStateClicked(pButton->m_pTableItem);
}

void ConfigureComDeviceTelmCan::slotGpioStateClicked(QTableWidgetItem* pItem)
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter || !pItem)
        return;
    const int iKey = pItem->data(Qt::UserRole).toInt();
    const uchar uInst = uchar(iKey >> 8);
    const uchar uPin = uchar(iKey & 0xFF);
    // Only a plain output without interrupt mode can be set from here.
    if (pAdapter->gpioGetPortMode(uInst, uPin) != 2)
        return;
    const auto* pButton = qobject_cast<LedButton*>(ui->tableWidgetGpioStates->cellWidget(pItem->row(), pItem->column()));
    const bool bState = pButton && pButton->m_bState;
    pAdapter->FBGpio_SinglePinState_Set(uInst, uPin, bState ? 0 : 1);
}

// ---- LED

void ConfigureComDeviceTelmCan::slotShowLeds()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    QTableWidget* pTable = ui->tableWidgetLeds;
    const uchar uLeds = pAdapter->ledGetCompleteState();
    pTable->setRowCount(0);
    pTable->setRowCount(7);
    for (int k = 0; k < 7; ++k) {
        pTable->setItem(k, 0, readOnlyItem(QString::number(k + 1)));
        pTable->setItem(k, 1, readOnlyItem(QStringLiteral("constant")));
        pTable->setItem(k, 2, readOnlyItem(QStringLiteral("-")));
        QTableWidgetItem* pItem = keyItem(256 + k);
        pItem->setFlags(pItem->flags() & ~Qt::ItemIsEditable);
        pTable->setItem(k, 3, pItem);
        LedButton* pButton = ledButton(QColor(Qt::red), QColor(Qt::darkRed), (uLeds >> k) & 1, pItem);
        pTable->setCellWidget(k, 3, pButton);
        connect(pButton, &LedButton::clicked, this, qOverload<>(&ConfigureComDeviceTelmCan::slotActivateLedClicked));
    }
    pTable->setColumnWidth(3, pTable->rowHeight(3));
}

void ConfigureComDeviceTelmCan::slotActivateLedClicked()
{
    if (auto* pButton = qobject_cast<LedButton*>(sender()))
        slotActivateLedClicked(pButton->m_pTableItem);
}

void ConfigureComDeviceTelmCan::slotActivateLedClicked(QTableWidgetItem* pItem)
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter || !pItem)
        return;
    const uchar uLed = uchar(pItem->data(Qt::UserRole).toInt() & 0xFF);
    const auto* pButton = qobject_cast<LedButton*>(ui->tableWidgetLeds->cellWidget(pItem->row(), pItem->column()));
    const bool bState = pButton && pButton->m_bState;
    pAdapter->FBLed_SingleLedState_Set(uLed, bState ? 0 : 1);
    pAdapter->FBLed_CompleteLedState_Get();
}

// ---- ADC and PWM

void ConfigureComDeviceTelmCan::slotShowAdcValues()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    QTableWidget* pTable = ui->tableWidgetAdcValues;
    const bool bBuild = pTable->rowCount() == 0;
    pTable->setRowCount(8);
    // A label set since, or a value longer than any before, must not end up cut off in a cell fitted earlier.
    bool bWider = bBuild;
    for (int c = 0; c < 8; ++c) {
        const uchar uChannel = uchar(c);
        const ushort uRaw = pAdapter->adcGetRawValue(uChannel);
        const float fValue = pAdapter->adcGetFactor(uChannel) * float(uRaw);
        const QString aTexts[] = {QString::number(c), pAdapter->adcGetLabel(uChannel),
                                  QString::number(double(pAdapter->adcGetMaxValue(uChannel)), 'g', 6),
                                  QString::number(uRaw), QString::number(double(fValue), 'g', 6)};
        for (int iColumn = bBuild ? 0 : 1; iColumn < 5; ++iColumn) {
            if (QTableWidgetItem* pItem = pTable->item(c, iColumn)) {
                bWider = bWider || aTexts[iColumn].size() > pItem->text().size();
                pItem->setText(aTexts[iColumn]);
            } else {
                pTable->setItem(c, iColumn, readOnlyItem(aTexts[iColumn]));
                bWider = true;
            }
        }
    }
    if (bWider)
        pTable->resizeColumnsToContents();
}

void ConfigureComDeviceTelmCan::slotAdcSetConfigClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    storeAndReload();
    pAdapter->FBAdc_Init_Set(ushort(ui->comboBoxAdcSamples->currentText().toUInt()));
}

void ConfigureComDeviceTelmCan::slotShowPwmValue()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    ui->lineEditPwmFrequency->setText(QString::number(pAdapter->pwmGetFrequency()));
    ui->lineEditPwmRelValue->setText(QString::number(pAdapter->pwmGetValue()));
}

// A relative value is a percentage: anything else would reach the adapter cut to its low byte.
void ConfigureComDeviceTelmCan::slotPwmSetConfigClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    bool bOk = false;
    const uint uPercent = ui->lineEditPwmRelValue->text().trimmed().toUInt(&bOk);
    if (!bOk || uPercent > 100) {
        MsgBox::warning(this, QStringLiteral("PWM"),
                        QStringLiteral("The relative value \"%1\" is not a number from 0 to 100.")
                            .arg(ui->lineEditPwmRelValue->text()));
        return;
    }
    storeAndReload();
    pAdapter->FBPwm_Init_Set(ui->lineEditPwmFrequency->text().toUInt(), uchar(uPercent));
}

// ---- I2C

void ConfigureComDeviceTelmCan::slotI2cShowConfiguration()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    const int iMode = pAdapter->i2cGetMode();
    ui->radioButtonMaster->setChecked(iMode & 1);
    ui->radioButtonSlave->setChecked(iMode & 2);
    ui->radioButtonSpy->setChecked(iMode & 4);
    ui->checkBoxI2cInternalPullup->setChecked(pAdapter->i2cGetHwMode() & 1);
    ui->lineEditI2cAddress->setText(QStringLiteral("%1").arg(pAdapter->i2cGetAddress(), 2, 16, QLatin1Char('0')).toUpper());
    ui->lineEditI2cMask->setText(QStringLiteral("%1").arg(pAdapter->i2cGetMask(), 2, 16, QLatin1Char('0')).toUpper());
    ui->lineEditI2cBitrate->setText(QString::number(pAdapter->i2cGetBaudrate()));
    ui->lineEditI2cPollIntervall->setText(QString::number(pAdapter->i2cGetIntervall()));
}

void ConfigureComDeviceTelmCan::slotI2cSetConfigurationClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotI2cSetConfigurationClicked at") << nowText();
    const uchar uMode = uchar((ui->radioButtonMaster->isChecked() ? 1 : 0) + (ui->radioButtonSlave->isChecked() ? 2 : 0)
                              + (ui->radioButtonSpy->isChecked() ? 4 : 0));
    pAdapter->FBI2c_Init_Set(uMode, ui->checkBoxI2cInternalPullup->isChecked() ? 1 : 0,
                             ui->checkBoxI2cIgnoreAck->isChecked() ? 1 : 0,
                             uchar(ui->lineEditI2cAddress->text().toUInt(nullptr, 16)),
                             uchar(ui->lineEditI2cMask->text().toUInt(nullptr, 16)),
                             ui->lineEditI2cBitrate->text().toUInt(),
                             ushort(ui->lineEditI2cPollIntervall->text().toUInt()));
    pAdapter->FBI2c_Init_Get();
}

void ConfigureComDeviceTelmCan::slotI2cSendMessageClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotI2cSendMessageClicked at") << nowText();
    pAdapter->FBI2c_Message_Set(uchar(ui->lineEditI2cTargetAddress->text().toUInt(nullptr, 16)),
                                ui->lineEditI2cMessage->text());
}

void ConfigureComDeviceTelmCan::slotI2cReceiveMessageClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotI2cReceiveMessageClicked at") << nowText();
    pAdapter->FBI2c_Message_Get(uchar(ui->lineEditI2cTargetAddress->text().toUInt(nullptr, 16)),
                                uchar(ui->lineEditI2cRxLength->text().toUInt()));
}

void ConfigureComDeviceTelmCan::slotI2cMessageReceived(QString strPayload)
{
    if (adapter())
        ui->lineEditI2cMessageReceived->setText(strPayload);
}

// ---- RS-232 channels

void ConfigureComDeviceTelmCan::slotRs232ShowConfiguration(uchar InstID, uint BaudRate, uchar Databits, uchar Parity,
                                                           uchar Stopbits, ushort DelayTime)
{
    if (!adapter())
        return;
    ConfigureComDeviceRs232* pPage = InstID == 1   ? m_pConfigureComDeviceRs232_1
                                     : InstID == 2 ? m_pConfigureComDeviceRs232_2
                                                   : nullptr;
    if (pPage)
        pPage->setConfiguration(BaudRate, Databits, Parity, Stopbits, DelayTime);
}

void ConfigureComDeviceTelmCan::setRs232Config(int iChannel)
{
    ConfigItemTelmCan* pAdapter = adapter();
    ConfigureComDeviceRs232* pPage = iChannel == 1 ? m_pConfigureComDeviceRs232_1 : m_pConfigureComDeviceRs232_2;
    if (!pAdapter || !pPage)
        return;
    pPage->writeSettings();
    pAdapter->readSettings();
    pAdapter->FBRs232_Init_Set(uchar(iChannel));
}

void ConfigureComDeviceTelmCan::slotRs232_1SetConfigClicked()
{
    setRs232Config(1);
}

void ConfigureComDeviceTelmCan::slotRs232_2SetConfigClicked()
{
    setRs232Config(2);
}

void ConfigureComDeviceTelmCan::slotRs232_1SendMessageClicked()
{
    if (ConfigItemTelmCan* pAdapter = adapter()) {
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotRs232_1SendMessageClicked at") << nowText();
        pAdapter->FBRs232_Message_Start(1, ui->lineEditRs232_1Message->text());
    }
}

void ConfigureComDeviceTelmCan::slotRs232_2SendMessageClicked()
{
    if (ConfigItemTelmCan* pAdapter = adapter()) {
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotRs232_2SendMessageClicked at") << nowText();
        pAdapter->FBRs232_Message_Start(2, ui->lineEditRs232_2Message->text());
    }
}

void ConfigureComDeviceTelmCan::appendReceived(int iChannel, const Message& mMsg)
{
    if (!adapter())
        return;
    (iChannel == 1 ? ui->plainTextEditRs232_1MessageReceived : ui->plainTextEditRs232_2MessageReceived)
        ->appendPlainText(mMsg.m_strPayload);
}

void ConfigureComDeviceTelmCan::slotRs232_1MessageReceived(Message mMsg)
{
    appendReceived(1, mMsg);
}

void ConfigureComDeviceTelmCan::slotRs232_2MessageReceived(Message mMsg)
{
    appendReceived(2, mMsg);
}

void ConfigureComDeviceTelmCan::slotRs232_1ClearClicked()
{
    ui->plainTextEditRs232_1MessageReceived->clear();
}

void ConfigureComDeviceTelmCan::slotRs232_2ClearClicked()
{
    ui->plainTextEditRs232_2MessageReceived->clear();
}

// ---- CAN

// Showing a rate is no choice of the user: the selector's change signal, which sends, stays quiet.
void ConfigureComDeviceTelmCan::selectCanBaudRate(int iBaudRate)
{
    int iEntry = 0;
    switch (iBaudRate) {
    case 125:
        iEntry = 1;
        break;
    case 200:
        iEntry = 2;
        break;
    case 250:
        iEntry = 3;
        break;
    case 500:
        iEntry = 4;
        break;
    case 1000:
        iEntry = 5;
        break;
    default:
        break;
    }
    const QSignalBlocker blocker(ui->comboBoxCanBaudRate);
    ui->comboBoxCanBaudRate->setCurrentIndex(iEntry);
}

void ConfigureComDeviceTelmCan::slotShowCanConfiguration()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotShowCanConfiguration");
    selectCanBaudRate(pAdapter->canGetBaudrate());
    ui->checkBoxCanModeTx->setChecked(pAdapter->canGetTxMode());
    ui->checkBoxCanModeRx->setChecked(pAdapter->canGetRxMode());
}

void ConfigureComDeviceTelmCan::slotCanComboBoxCanBaudRateCurrentIndexChanged(int currentIndex)
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotCanComboBoxCanBaudRateCurrentIndexChanged")
                       << currentIndex;
    pAdapter->FBCan_Init_Set(ushort(ui->comboBoxCanBaudRate->currentText().toUInt()));
    pAdapter->FBCan_Init_Get();
}

void ConfigureComDeviceTelmCan::slotCanCheckBoxCanModesClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotCanCheckBoxCanModesClicked");
    pAdapter->FBCan_Modes_Set(ui->checkBoxCanModeTx->isChecked(), ui->checkBoxCanModeRx->isChecked());
    pAdapter->FBCan_Modes_Get();
}

// The payload is whole bytes of hex digits, at most 8 of them; a half byte would leave the adapter a frame
// shorter than its DLC.
void ConfigureComDeviceTelmCan::slotCanSendMessageSendClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotCanSendMessageSendClicked");
    const QString strPayload = ui->lineEditCanSendMessagePayload->text();
    if (strPayload.size() % 2 != 0 || !isHexText(strPayload)) {
        MsgBox::warning(this, QStringLiteral("Send CAN Message"),
                        QStringLiteral("The payload \"%1\" is not an even number of hex digits.").arg(strPayload));
        return;
    }
    const QString strData = strPayload.left(16);
    const uint uId = uint(ui->lineEditCanSendMessageID->text().toInt(nullptr, 16));
    pAdapter->FBCan_Message_Start(ui->checkBoxCanSendMessageExtendend->isChecked(), uId, uchar(strData.size() / 2),
                                  strData);
}

// The database is loaded at the adapter's next connection answer, from the key the dialog writes.
void ConfigureComDeviceTelmCan::slotCanOpenCanDbClicked()
{
    if (!adapter())
        return;
    const QString strFile = QFileDialog::getOpenFileName(this, QStringLiteral("Open CAN Database File"),
                                                         m_dirProjectPath.absolutePath(),
                                                         QStringLiteral("CAN database files (*.dbc)"));
    if (strFile.isEmpty())
        return;
    ui->lineEditCanDb->setText(m_dirProjectPath.relativeFilePath(strFile));
}
