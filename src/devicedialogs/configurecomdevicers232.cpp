// Reads and writes one channel's serial keys, switches to the adapter's layout, shows a configuration the
// adapter reports, and opens the port picker.
#include "devicedialogs/configurecomdevicers232.h"

#include "app/settings.h"
#include "devicedialogs/dialogchoosers232device.h"

#include "ui_configurecomdevicers232.h"

#include <QDebug>

namespace {

// The rates the serial driver accepts, in the order of the box.
const char* const g_aszBaudRates[] = {"300",   "600",   "1200",   "2400",   "4800",   "9600",  "19200",
                                      "38400", "57600", "115200", "230400", "460800", "921600"};

} // namespace

// The steps run in this order: the form is built before the button is connected, the rate box is
// filled before 115200 is selected, and setMode(2) runs before readSettings, so the rate box is
// visible when the stored rate is loaded and the rate goes into the box rather than the typed
// field.
ConfigureComDeviceRs232::ConfigureComDeviceRs232(const QString& strSettingsFile, const QString& strSettingsKey,
                                                 const QString& strKeySuffix, QWidget* pParent)
    : ConfigureComDevicePage(strSettingsFile, strSettingsKey, pParent)
    , m_strKeySuffix(strKeySuffix)
    , ui(new Ui::ConfigureComDeviceRs232Class)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceRs232::ConfigureComDeviceRs232: m_strSettingsFile= ")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    ui->setupUi(this);
    connect(ui->pushButtonDeviceName, &QPushButton::clicked, this, &ConfigureComDeviceRs232::slotOpenDeviceDialog);
    for (const char* pszRate : g_aszBaudRates)
        ui->comboBoxBaudrate->addItem(QString::fromLatin1(pszRate));
    // This stays the selection whenever the stored rate is missing or is not one of the listed
    // rates.
    ui->comboBoxBaudrate->setCurrentText(QStringLiteral("115200"));
    // Mode 2 only hides widgets, so the typed-rate field and the delay time stay out of view until
    // an owner calls setMode(1).
    setMode(2);
    readSettings();
}

ConfigureComDeviceRs232::~ConfigureComDeviceRs232()
{
    delete ui;
}

// With the suffix "-RS232_1", key("BaudRate") gives "BaudRate-RS232_1". With an empty suffix the
// plain name is used, so the device dialog and each adapter channel read separate keys in the same
// group.
QString ConfigureComDeviceRs232::key(const char* pszName) const
{
    return QString::fromLatin1(pszName) + m_strKeySuffix;
}

// Missing keys fall back to fixed choices: 8 data bits, no parity, 1 stop bit, no handshake and a
// delay of 0. The rate box keeps its current selection.
void ConfigureComDeviceRs232::readSettings()
{
    Settings settings(m_strSettingsFile);
    // Without an object name the keys are looked up at the top level of the file.
    settings.beginGroup(itemName(settings));

    ui->lineEditDeviceName->setText(settings.value(key("DeviceName")).toString());
    const QString strBaudRate = settings.value(key("BaudRate")).toString();
    // Only the adapter layout hides the box; the rate is then typed.
    if (!ui->comboBoxBaudrate->isVisibleTo(this)) {
        ui->lineEditBaudrate->setText(strBaudRate);
    } else {
        // The match is exact and case sensitive. A stored rate of "14400" matches no entry and
        // leaves the box as it was.
        const int iIndex = ui->comboBoxBaudrate->findText(strBaudRate, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (iIndex >= 0)
            ui->comboBoxBaudrate->setCurrentIndex(iIndex);
    }

    // Any value other than "7", including a missing key, selects 8 data bits.
    const QString strDataBits = settings.value(key("DataBits")).toString();
    (strDataBits == QLatin1String("7") ? ui->radioButtonDataBits7 : ui->radioButtonDataBits8)->setChecked(true);

    const QString strParity = settings.value(key("Parity")).toString();
    if (strParity == QLatin1String("Even"))
        ui->radioButtonParityEven->setChecked(true);
    else if (strParity == QLatin1String("Odd"))
        ui->radioButtonParityOdd->setChecked(true);
    else
        ui->radioButtonParityNone->setChecked(true);

    // Any value other than "2" selects one stop bit.
    const QString strStopBits = settings.value(key("StopBits")).toString();
    (strStopBits == QLatin1String("2") ? ui->radioButtonStopBits2 : ui->radioButtonStopBits1)->setChecked(true);

    const QString strHandshake = settings.value(key("Handshake")).toString();
    if (strHandshake == QLatin1String("Hardware"))
        ui->radioButtonHandshakeHardware->setChecked(true);
    else if (strHandshake == QLatin1String("Software"))
        ui->radioButtonHandshakeSoftware->setChecked(true); // also while hidden: it is written back unchanged
    else
        ui->radioButtonHandshakeNone->setChecked(true);

    // A missing key reads as 0, and the spin box clamps the value into its own range.
    ui->spinBoxDelayTime->setValue(settings.value(key("DelayTime")).toInt());
    settings.endGroup();
}

void ConfigureComDeviceRs232::writeSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceRs232::writeSettings: m_strSettingsFile= ")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    Settings settings(m_strSettingsFile);
    const QString strTitle = beginObjectGroup(settings, true);

    settings.setValue(key("Title"), strTitle);
    settings.setValue(key("DeviceName"), ui->lineEditDeviceName->text());
    // A typed rate wins over the box. For example, "250000" typed in is stored as is, and an empty
    // field stores the box's current text, such as "115200".
    const QString strTyped = ui->lineEditBaudrate->text();
    settings.setValue(key("BaudRate"), strTyped.isEmpty() ? ui->comboBoxBaudrate->currentText() : strTyped);

    // These are two separate checks. If neither button is checked, no DataBits key is written and
    // the value already in the file stays.
    if (ui->radioButtonDataBits7->isChecked())
        settings.setValue(key("DataBits"), QStringLiteral("7"));
    if (ui->radioButtonDataBits8->isChecked())
        settings.setValue(key("DataBits"), QStringLiteral("8"));

    if (ui->radioButtonParityNone->isChecked())
        settings.setValue(key("Parity"), QStringLiteral("None"));
    else if (ui->radioButtonParityEven->isChecked())
        settings.setValue(key("Parity"), QStringLiteral("Even"));
    else if (ui->radioButtonParityOdd->isChecked())
        settings.setValue(key("Parity"), QStringLiteral("Odd"));

    // As with the other groups, nothing is written for stop bits when no button in the group is
    // checked.
    if (ui->radioButtonStopBits1->isChecked())
        settings.setValue(key("StopBits"), QStringLiteral("1"));
    else if (ui->radioButtonStopBits2->isChecked())
        settings.setValue(key("StopBits"), QStringLiteral("2"));

    if (ui->radioButtonHandshakeNone->isChecked())
        settings.setValue(key("Handshake"), QStringLiteral("None"));
    else if (ui->radioButtonHandshakeHardware->isChecked())
        settings.setValue(key("Handshake"), QStringLiteral("Hardware"));
    else if (ui->radioButtonHandshakeSoftware->isChecked())
        settings.setValue(key("Handshake"), QStringLiteral("Software"));

    // The delay time is written in every layout, including the one that hides its spin box.
    settings.setValue(key("DelayTime"), ui->spinBoxDelayTime->value());
    settings.endGroup();
}

// Mode 1 shows and hides widgets in both directions. Mode 2 only hides, so a call with 2 after 1
// does not bring back the port, the handshake box or the rate box.
void ConfigureComDeviceRs232::setMode(int iMode)
{
    if (iMode == 1) {
        ui->labelDeviceName->hide();
        ui->lineEditDeviceName->hide();
        ui->pushButtonDeviceName->hide();
        ui->groupBoxHandshake->hide();
        ui->comboBoxBaudrate->hide();
        ui->labelDelayTime->show();
        ui->spinBoxDelayTime->show();
        ui->lineEditBaudrate->show();
    } else if (iMode == 2) {
        // Only the Software button is hidden, not its group, so a stored "Software" stays checked
        // and is written back.
        ui->radioButtonHandshakeSoftware->hide();
        ui->labelDelayTime->hide();
        ui->spinBoxDelayTime->hide();
        ui->lineEditBaudrate->hide();
    }
}

// For example, (9600, 8, 2, 1, 10) gives the typed rate "9600", 8 data bits, even parity, 1 stop
// bit and a delay of 10. writeSettings then stores "9600", because a typed rate takes precedence.
void ConfigureComDeviceRs232::setConfiguration(quint32 uBaudRate, quint8 uDataBits, quint8 uParity,
                                               quint8 uStopBits, quint16 uDelayTime)
{
    ui->lineEditBaudrate->setText(QString::number(uBaudRate));
    // A data bit count other than 7 or 8 leaves the current choice unchanged. Any parity other
    // than 1 or 2 selects none, and any stop bit count other than 2 selects one.
    if (uDataBits == 7)
        ui->radioButtonDataBits7->setChecked(true);
    else if (uDataBits == 8)
        ui->radioButtonDataBits8->setChecked(true);
    if (uParity == 1)
        ui->radioButtonParityOdd->setChecked(true);
    else if (uParity == 2)
        ui->radioButtonParityEven->setChecked(true);
    else
        ui->radioButtonParityNone->setChecked(true);
    (uStopBits == 2 ? ui->radioButtonStopBits2 : ui->radioButtonStopBits1)->setChecked(true);
    ui->spinBoxDelayTime->setValue(uDelayTime);
}

void ConfigureComDeviceRs232::slotOpenDeviceDialog()
{
    // The current port name is handed to the picker so that it can preselect that entry. The
    // picker has no parent widget.
    DialogChooseRs232Device dialog(ui->lineEditDeviceName->text(), nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An accepted dialog with an empty location leaves the port name as it was.
    if (!dialog.m_strSystemLocation.isEmpty())
        ui->lineEditDeviceName->setText(dialog.m_strSystemLocation);
}
