// Reads and writes the CAN keys, opens the interface picker, and checks and sends a typed test frame.
#include "devicedialogs/configurecomdevicecan.h"

#include "app/msgbox.h"
#include "app/settings.h"
#include "devicedialogs/dialogchoosecandevice.h"

#include "ui_configurecomdevicecan.h"

#include <QDebug>

namespace {

// Without a stored rate the page offers the common one rather than an empty text, which the driver reads as 0.
const QString g_strDefaultBaudRate = QStringLiteral("500000");
// Eight data bytes of a classic frame.
constexpr int g_iMaxPayloadDigits = 16;

// Returns true for an empty text, so callers check emptiness themselves. Only the ASCII digits and
// the letters A to F in either case count, e.g. "1f" passes and "1g" fails.
bool isHexText(const QString& strText)
{
    for (const QChar c : strText) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

} // namespace

// When a receiver is given, test frames reach it through a signal-to-signal connection. The
// default rate is put in before readSettings, which also falls back to that value when no rate is
// stored.
ConfigureComDeviceCan::ConfigureComDeviceCan(QObject* pReceiver, const QString& strSettingsFile,
                                             const QString& strSettingsKey, const QString& strKeySuffix,
                                             QWidget* pParent)
    : ConfigureComDevicePage(strSettingsFile, strSettingsKey, pParent)
    , m_strKeySuffix(strKeySuffix)
    , ui(new Ui::ConfigureComDeviceCanClass)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceCan::ConfigureComDeviceCan: m_strSettingsFile= ")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    ui->setupUi(this);
    if (pReceiver)
        connect(this, SIGNAL(signalVMessage(Message)), pReceiver, SIGNAL(signalVMessage(Message)));
    connect(ui->pushButtonDeviceName, &QPushButton::clicked, this, &ConfigureComDeviceCan::slotOpenDeviceDialog);
    connect(ui->pushButtonCanSendMessageSend, &QPushButton::clicked, this,
            &ConfigureComDeviceCan::slotSendCanMessageSendClicked);
    ui->checkBoxLoopback->setText(QStringLiteral("Loopback (will receive own messages too)"));
    // There is no message database to choose from yet.
    ui->pushButtonCanSendMessageSelectFromDB->setEnabled(false);
    hideUnusedWidgets();
    ui->lineEditBaudrate->setText(g_strDefaultBaudRate);
    readSettings();
}

ConfigureComDeviceCan::~ConfigureComDeviceCan()
{
    delete ui;
}

// Appends the page's suffix to a key name, e.g. suffix "2" turns "BaudRate" into "BaudRate2".
// Loopback, CanFD and DataBaudrate are stored without it.
QString ConfigureComDeviceCan::key(const char* pszName) const
{
    return QString::fromLatin1(pszName) + m_strKeySuffix;
}

// Only hidden: the delay-time spin box is still read and written.
void ConfigureComDeviceCan::hideUnusedWidgets()
{
    ui->comboBoxBaudrate->hide();
    ui->labelDelayTime->hide();
    ui->spinBoxDelayTime->hide();
}

void ConfigureComDeviceCan::setValues(quint32 uBaudRate, quint16 uDelayTime)
{
    ui->lineEditBaudrate->setText(QString::number(uBaudRate));
    ui->spinBoxDelayTime->setValue(uDelayTime);
}

// Reads from the item's group; missing keys give an empty device name, a delay of 0, and loopback
// and CAN FD off.
void ConfigureComDeviceCan::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(itemName(settings));
    ui->lineEditDeviceName->setText(settings.value(key("DeviceName")).toString());
    ui->lineEditBaudrate->setText(settings.value(key("BaudRate"), g_strDefaultBaudRate).toString());
    ui->spinBoxDelayTime->setValue(settings.value(key("DelayTime")).toInt());
    ui->checkBoxLoopback->setChecked(settings.value(QStringLiteral("Loopback"), false).toBool());
    ui->checkBoxCanFd->setChecked(settings.value(QStringLiteral("CanFD"), false).toBool());
    ui->lineEditDataBaudrate->setText(settings.value(QStringLiteral("DataBaudrate")).toString());
    settings.endGroup();
}

void ConfigureComDeviceCan::writeSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceCan::writeSettings: m_strSettingsFile= ")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    Settings settings(m_strSettingsFile);
    // beginObjectGroup opens the group and returns the title, which is stored under the suffixed
    // Title key; the single endGroup closes that group.
    const QString strTitle = beginObjectGroup(settings, true);
    settings.setValue(key("Title"), strTitle);
    settings.setValue(key("DeviceName"), ui->lineEditDeviceName->text());
    settings.setValue(key("BaudRate"), ui->lineEditBaudrate->text());
    settings.setValue(key("DelayTime"), ui->spinBoxDelayTime->value());
    settings.setValue(QStringLiteral("Loopback"), ui->checkBoxLoopback->isChecked());
    settings.setValue(QStringLiteral("CanFD"), ui->checkBoxCanFd->isChecked());
    settings.setValue(QStringLiteral("DataBaudrate"), ui->lineEditDataBaudrate->text());
    settings.endGroup();
}

// On acceptance the chosen plugin and name form a path, e.g. plugin socketcan and name can0 give
// "/socketcan/can0"; on cancel the field keeps its text.
void ConfigureComDeviceCan::slotOpenDeviceDialog()
{
    DialogChooseCanDevice dialog(ui->lineEditDeviceName->text(), nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString strDevice = QStringLiteral("/%1/%2").arg(dialog.m_strPlugin, dialog.m_strName);
    if (!strDevice.isEmpty())
        ui->lineEditDeviceName->setText(strDevice);
}

// Returns the frame text, or an empty text with *pstrError set, so pstrError must not be null. The
// frame is eight hex digits of ID, two of byte count and the payload as typed: standard ID "123"
// with payload "DEADBEEF" gives "0000012304DEADBEEF". An extended ID sets the top bit, so "1ABC"
// becomes "80001abc", in lower case.
QString ConfigureComDeviceCan::testFrame(const QString& strId, bool bExtended, const QString& strPayload,
                                         QString* pstrError)
{
    bool bOk = false;
    quint32 uId = strId.toUInt(&bOk, 16);
    if (!bOk) {
        *pstrError = QStringLiteral("Wrong CAN ID.\nUse HEX digits.");
        return QString();
    }
    // A standard ID has 11 bits and an extended one 29.
    if (!bExtended && uId > 0x7FF) {
        *pstrError = QStringLiteral("CAN ID is to big (max. 7FF).");
        return QString();
    }
    if (bExtended && uId > 0x1FFFFFFF) {
        *pstrError = QStringLiteral("CAN ID is to big (max. 1FFFFFFF).");
        return QString();
    }
    // The payload goes into the frame as typed, so it must be nothing but hex digits, and no more than a
    // classic frame carries: a longer text (leading zeros read as a small number) would make a frame whose
    // two-digit byte count no longer fits.
    if (strPayload.isEmpty() || strPayload.size() > g_iMaxPayloadDigits || !isHexText(strPayload)) {
        *pstrError = QStringLiteral("Wrong CAN Payload.\nUse up to 16 HEX digits (8 Bytes).");
        return QString();
    }
    if (strPayload.size() % 2 != 0) {
        *pstrError = QStringLiteral("Odd number of HEX digits in the CAN Payload.\nUse up to 16 HEX digits (8 Bytes).");
        return QString();
    }
    if (bExtended)
        uId |= 0x80000000U;
    return QStringLiteral("%1%2%3")
        .arg(uId, 8, 16, QLatin1Char('0'))
        .arg(strPayload.size() / 2, 2, 16, QLatin1Char('0'))
        .arg(strPayload);
}

// An invalid entry shows the reason and sends nothing. A valid frame goes out as the text of a
// message stamped with the current time, with its other fields empty.
void ConfigureComDeviceCan::slotSendCanMessageSendClicked()
{
    QString strError;
    const QString strFrame = testFrame(ui->lineEditCanSendMessageID->text(),
                                       ui->checkBoxCanSendMessageExtendend->isChecked(),
                                       ui->lineEditCanSendMessagePayload->text(), &strError);
    if (strFrame.isEmpty()) {
        MsgBox::warning(this, QStringLiteral("Send CAN message"), strError, QMessageBox::Ok);
        return;
    }
    Q_EMIT signalVMessage(Message(QString(), QString(), QDateTime::currentDateTime(), strFrame, QString()));
}
