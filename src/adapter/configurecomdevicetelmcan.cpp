// The adapter dialog's frame: setting the form up for the chosen variant, reading and writing its settings,
// and OK and Cancel.
#include "adapter/configurecomdevicetelmcan.h"

#include "ui_configurecomdevicetelmcan.h"

#include "adapter/configitemtelmcan.h"
#include "adapter/telmcandialogcells.h"
#include "app/settings.h"
#include "devicedialogs/configurecomdevicers232.h"
#include "devicedialogs/configurecomdeviceusb.h"
#include "devices/devicetype.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>

namespace {

// The entry order here is the combo box order, because the constructor adds the entries in this
// sequence, so a combo index is also an index into this array. readSettings maps a stored
// "DeviceType" text back to an index, and writeSettings maps the current index to its text.
const char* const g_aszDeviceTypes[] = {"unknown", "Varkett", "telmCanV1", "telmCanV2"};
// What a serial channel received stays readable without growing for ever on a chatty line.
constexpr int g_iReceivedLines = 10000;

// The column count follows the label list, so a table ends up with exactly as many columns as
// labels and any columns beyond them are dropped.
void setColumns(QTableWidget* pTable, const QStringList& lLabels)
{
    pTable->setColumnCount(int(lLabels.size()));
    pTable->setHorizontalHeaderLabels(lLabels);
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
    // The entries are added before currentTextChanged is connected. The first addItem makes
    // "unknown" current without calling slotChangeDeviceType, and readSettings then selects the
    // stored variant in a single call.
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

    // The ADC table has eight fixed rows. Column 0 is a read-only channel number, column 1 the
    // label, column 2 the maximum value (default "5"), and column 3 an empty item under a check
    // box. readSettings and writeSettings call item(i, 1) and item(i, 2) without a null check, so
    // every row must be filled here first.
    QTableWidget* pAdc = ui->tableWidgetAdcConfiguration;
    pAdc->setRowCount(8);
    for (int i = 0; i < 8; ++i) {
        pAdc->setItem(i, 0, readOnlyItem(QString::number(i)));
        pAdc->setItem(i, 1, new QTableWidgetItem(QString()));
        pAdc->setItem(i, 2, new QTableWidgetItem(QStringLiteral("5")));
        pAdc->setItem(i, 3, new QTableWidgetItem);
        // The check box becomes the cell widget, and both readSettings and writeSettings find it
        // again through qobject_cast on cellWidget(i, 3).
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
    // This is the idle state: OK, Cancel and Flash are enabled, Stop is disabled, and the
    // adapter-answer label is hidden.
    setFlashingButtons(false);

    // Settings are read last, once every widget and connection exists, so the variant change
    // triggered by the read finds the dialog complete.
    readSettings();
}

// The pages are made only when a variant needs them, so any of these pointers may still be null,
// which delete accepts.
ConfigureComDeviceTelmCan::~ConfigureComDeviceTelmCan()
{
    delete m_pConfigureComDeviceUsb;
    delete m_pConfigureComDeviceRs232;
    delete m_pConfigureComDeviceRs232_1;
    delete m_pConfigureComDeviceRs232_2;
    delete ui;
}

// This yields null when the dialog has no item or the item is not a ConfigItemTelmCan, so every
// caller checks the result before use.
ConfigItemTelmCan* ConfigureComDeviceTelmCan::adapter() const
{
    return qobject_cast<ConfigItemTelmCan*>(m_pConfigItem);
}

// The name goes into both the member and the line edit, because writeSettings takes the object
// name from the line edit rather than from m_strName.
void ConfigureComDeviceTelmCan::setName(const QString& strName)
{
    m_strName = strName;
    ui->lineEditAliasName->setText(strName);
}

// Only pages that already exist are pointed at the new file; the base class keeps the dialog's own
// file name.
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

// ---- settings

void ConfigureComDeviceTelmCan::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::readSettings: m_strSettingsFile=")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    QString strItemName;
    QString strDeviceType;
    {
        // The braces end this Settings object before the pages and the object group below read the
        // same file.
        Settings settings(m_strSettingsFile);
        settings.beginGroup(m_strSettingsKey);
        // A missing "Title" falls back to the settings key, so the window always gets a title.
        m_strName = settings.value(QStringLiteral("Title"), m_strSettingsKey).toString();
        // "ItemName" names the object's own group. The group is closed before "DeviceType" is
        // read, so the key is read from the root: an ItemName of X reads "X/DeviceType".
        strItemName = settings.value(QStringLiteral("ItemName")).toString();
        settings.endGroup();
        // With no ItemName, strDeviceType stays empty and the variant below resolves to "unknown".
        if (!strItemName.isEmpty())
            strDeviceType = settings.value(strItemName + QStringLiteral("/DeviceType")).toString();
    }
    ui->lineEditAliasName->setText(m_strName);
    setWindowTitle(m_strName);

    // Only entries 1 to 3 are compared, so an empty or unrecognised text leaves entry 0. For
    // example, "telmCanV2" gives 3 and "TelmCanV2" gives 0, since the match is case-sensitive.
    int iEntry = 0;
    for (int i = 1; i < 4; ++i) {
        if (strDeviceType == QLatin1String(g_aszDeviceTypes[i]))
            iEntry = i;
    }
    // The pages are read only after this call and only where they are not null, so whatever this
    // variant creates gets its stored values.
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
    // Every read below goes through this wrapper. Without a group, each key yields an invalid
    // QVariant, which turns into an empty text, 0 or false. The ADC labels and maximum values then
    // become empty (not the constructor's "5"), the check boxes go off, and the I2C address shows
    // "00".
    const struct
    {
        Settings& file;
        bool bGroup;
        QVariant value(const QString& strKey) const { return bGroup ? file.value(strKey) : QVariant(); }
    } settings{file, !strItemName.isEmpty()};
    // A missing or non-numeric value reads as 0. The chosen index is that of the first limit not
    // below the value: 30 passes 0, 5 and 10 and stops at 50, giving index 3. Anything above 500
    // keeps index 6.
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
        // The table items filled in the constructor are reused and only their texts change.
        pAdc->item(i, 1)->setText(settings.value(QStringLiteral("FBAdcLabel%1").arg(i)).toString());
        pAdc->item(i, 2)->setText(settings.value(QStringLiteral("FBAdcMaxValue%1").arg(i)).toString());
        if (auto* pTx = qobject_cast<QCheckBox*>(pAdc->cellWidget(i, 3)))
            pTx->setChecked(settings.value(QStringLiteral("FBAdcTx%1").arg(i)).toBool());
    }
    pAdc->resizeColumnsToContents();

    // The text is at least two digits of lower-case hex, zero-padded: 5 gives "05" and 80 gives
    // "50". writeSettings parses it back with base 16.
    const auto hexText = [](int iValue) { return QStringLiteral("%1").arg(iValue, 2, 16, QLatin1Char('0')); };
    ui->lineEditI2cAddress->setText(hexText(settings.value(QStringLiteral("FBI2cAddress")).toInt()));
    ui->lineEditI2cMask->setText(hexText(settings.value(QStringLiteral("FBI2cMask")).toInt()));
    ui->lineEditI2cBitrate->setText(settings.value(QStringLiteral("FBI2cBitRate")).toString());
    ui->lineEditI2cPollIntervall->setText(settings.value(QStringLiteral("FBI2cPollInterval")).toString());
    ui->checkBoxI2cBinaryMode->setChecked(settings.value(QStringLiteral("FBI2cDataModeBinary")).toBool());
    ui->checkBoxI2cRleMode->setChecked(settings.value(QStringLiteral("FBI2cDataModeRle")).toBool());
    ui->checkBoxI2cIgnoreAck->setChecked(settings.value(QStringLiteral("FBI2cDataModeIgnoreAck")).toBool());
    // Any text other than "Master" or "Slave", including a missing key, selects Spy; writeSettings
    // writes back only these three strings.
    const QString strMode = settings.value(QStringLiteral("FBI2cMode")).toString();
    if (strMode == QLatin1String("Master"))
        ui->radioButtonMaster->setChecked(true);
    else if (strMode == QLatin1String("Slave"))
        ui->radioButtonSlave->setChecked(true);
    else
        ui->radioButtonSpy->setChecked(true);
    ui->checkBoxI2cInternalPullup->setChecked(settings.value(QStringLiteral("FBI2cInternalPullup")).toBool());

    ui->lineEditCanDb->setText(settings.value(QStringLiteral("FBCanDbcFile")).toString());
    // A missing baud rate reaches selectCanBaudRate as 0.
    selectCanBaudRate(quint16(settings.value(QStringLiteral("FBCanBaudRate")).toInt()));
    // The low byte carries Rx and the values from 256 up carry Tx, matching the sum writeSettings
    // stores. For 257 both boxes are checked, 1 checks only Rx, and 256 checks only Tx.
    const int iModes = settings.value(QStringLiteral("FBCanTxRxModes")).toInt();
    ui->checkBoxCanModeTx->setChecked(iModes > 255);
    ui->checkBoxCanModeRx->setChecked((iModes & 0xFF) != 0);
}

// The base class receives the arguments first, and the empty-file check follows it. With no file
// name, neither the pages nor the object's group are written.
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
        // writeItemGroup gives the group that holds the object's own keys. Closing this Settings
        // object before the pages write keeps their writes separate from it.
        strGroup = writeItemGroup(settings, ui->lineEditAliasName->text(), QStringLiteral("TelmCanObject"));
    }
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::writeSettings: beginGroup =") << strGroup;

    // A page made for another variant writes first, so the host link of the current variant has the last word
    // on the keys both write ("DeviceName", "Title").
    const int iType = deviceTypeOfSelector();
    // Varkett and telmCanV1 use the USB page as their host link; telmCanV2 and an invalid
    // selection use the serial page. For telmCanV2, the USB page writes first, then the two
    // channels, and the serial host page writes last.
    const bool bUsb = iType == DT_VARKETT || iType == DT_TELMCAN_V1;
    if (m_pConfigureComDeviceUsb) {
        // The USB page is given fixed interface values before it writes in either position; they
        // match the "Configuration", "Interface" and endpoint keys written into the object group
        // below.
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
    // An empty combo gives index -1, which is stored as "unknown", like any index outside 0 to 3.
    const int iEntry = ui->comboBoxDeviceType->currentIndex();
    settings.setValue(QStringLiteral("DeviceType"),
                      QString::fromLatin1(g_aszDeviceTypes[iEntry >= 0 && iEntry < 4 ? iEntry : 0]));
    // These link keys come from no widget, so each write puts back the same constants over
    // whatever the file held.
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

    // The combo text is stored, and readSettings parses it with toUInt. A text that is no number
    // therefore reads back as 0 and selects index 0.
    settings.setValue(QStringLiteral("FBAdcSampleTime"), ui->comboBoxAdcSamples->currentText());
    QTableWidget* pAdc = ui->tableWidgetAdcConfiguration;
    for (int i = 0; i < 8; ++i) {
        settings.setValue(QStringLiteral("FBAdcLabel%1").arg(i), pAdc->item(i, 1)->text());
        settings.setValue(QStringLiteral("FBAdcMaxValue%1").arg(i), pAdc->item(i, 2)->text());
        const auto* pTx = qobject_cast<QCheckBox*>(pAdc->cellWidget(i, 3));
        // A missing check box writes false.
        settings.setValue(QStringLiteral("FBAdcTx%1").arg(i), pTx && pTx->isChecked());
    }
    // toInt gives 0 for a text that is no number or lies outside the int range.
    settings.setValue(QStringLiteral("FBI2cAddress"), ui->lineEditI2cAddress->text().toInt(nullptr, 16));
    settings.setValue(QStringLiteral("FBI2cMask"), ui->lineEditI2cMask->text().toInt(nullptr, 16));
    // The bit rate and poll interval are parsed as decimal and shown again through toString, so
    // "100" round-trips while any non-number becomes 0.
    settings.setValue(QStringLiteral("FBI2cBitRate"), ui->lineEditI2cBitrate->text().toInt());
    settings.setValue(QStringLiteral("FBI2cPollInterval"), ui->lineEditI2cPollIntervall->text().toInt());
    settings.setValue(QStringLiteral("FBI2cDataModeBinary"), ui->checkBoxI2cBinaryMode->isChecked());
    settings.setValue(QStringLiteral("FBI2cDataModeRle"), ui->checkBoxI2cRleMode->isChecked());
    settings.setValue(QStringLiteral("FBI2cDataModeIgnoreAck"), ui->checkBoxI2cIgnoreAck->isChecked());
    // When several radio buttons could be checked, Master wins over Slave, and Spy is the
    // fallback.
    settings.setValue(QStringLiteral("FBI2cMode"), ui->radioButtonMaster->isChecked()  ? QStringLiteral("Master")
                                                   : ui->radioButtonSlave->isChecked() ? QStringLiteral("Slave")
                                                                                       : QStringLiteral("Spy"));
    settings.setValue(QStringLiteral("FBI2cInternalPullup"), ui->checkBoxI2cInternalPullup->isChecked());
    settings.setValue(QStringLiteral("FBCanDbcFile"), ui->lineEditCanDb->text());
    // A combo text that is no number stores 0.
    settings.setValue(QStringLiteral("FBCanBaudRate"), ui->comboBoxCanBaudRate->currentText().toInt());
    // Rx adds 1 and Tx adds 256, so both boxes checked give 257, which readSettings splits back
    // into both boxes.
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

// While the object reports a flashing run, Escape, the close button and Cancel all return without
// closing. With no adapter the base reject runs as usual.
void ConfigureComDeviceTelmCan::reject()
{
    if (ConfigItemTelmCan* pAdapter = adapter(); pAdapter && pAdapter->isFlashing())
        return;
    ConfigureDialog::reject();
}

// Passing empty arguments writes to the dialog's current file and key, and the object then reads
// that file, so it sees exactly what was just stored. Without an adapter only the write happens.
void ConfigureComDeviceTelmCan::storeAndReload()
{
    writeSettings(QString(), QString());
    if (ConfigItemTelmCan* pAdapter = adapter())
        pAdapter->readSettings();
}
