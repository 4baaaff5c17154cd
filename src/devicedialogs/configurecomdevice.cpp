// Builds the device kind's page, shows the framing fields that apply, converts typed delimiters and frame
// bytes to their stored form, and reads and writes it all through the project file.
#include "devicedialogs/configurecomdevice.h"

#include "app/msgbox.h"
#include "app/settings.h"
#include "devicedialogs/configurecomdevicecan.h"
#include "devicedialogs/configurecomdevicefile.h"
#include "devicedialogs/configurecomdevicepipe.h"
#include "devicedialogs/configurecomdeviceprocess.h"
#include "devicedialogs/configurecomdevicerawsocket.h"
#include "devicedialogs/configurecomdevicers232.h"
#include "devicedialogs/configurecomdevicesocket.h"
#include "devices/configitemcomobject.h"
#include "devices/devicetype.h"
#include "scene/configitem.h"

#include "ui_configurecomdevice.h"

#include <QDebug>
#include <QIcon>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>

namespace {

// The default of both delimiters as typed text, a backslash and an n: sendDelimiterStored turns it
// into a newline for the send key, while the receive key keeps the text.
const QString g_strDefaultDelimiter = QStringLiteral("\\n");
// The open-mode names are stored as text and found again in readSettings by exact, case-sensitive
// match.
const QString g_strReadOnly = QStringLiteral("ReadOnly");
const QString g_strWriteOnly = QStringLiteral("WriteOnly");
const QString g_strReadWrite = QStringLiteral("ReadWrite");

// The device types the dialog offers, in the order of the box.
const char* const g_aszDeviceTypes[] = {"unknown", "RS232", "File", "Can", "Socket", "RawSocket", "Pipe", "Process"};

// CAN frames and captured packets are bytes: their framing is always binary.
bool forcesBinaryMode(int iDeviceType)
{
    // Both types get the framing widgets hidden and binary mode checked, by slotChangeDeviceType
    // and again by readSettings.
    return iDeviceType == DT_CAN || iDeviceType == DT_RAWSOCKET;
}

} // namespace

ConfigureComDevice::ConfigureComDevice(QObject* pReceiver, const QString& strSettingsFile,
                                       const QString& strSettingsKey, ConfigItem* pOwner)
    : ConfigureDialog(strSettingsFile, strSettingsKey, pOwner)
    , m_pReceiver(pReceiver)
    , ui(new Ui::ConfigureComDeviceClass)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
    // Filled before the signals are connected: adding the first entry selects it, and that
    // selection must build no page; the type read below is what builds one.
    for (const char* pszType : g_aszDeviceTypes)
        ui->comboBoxDeviceType->addItem(QString::fromLatin1(pszType));
    ui->comboBoxDeviceType->setCurrentIndex(0);

    // qOverload picks the text overload, which maps the text to a type number and calls the int
    // overload.
    connect(ui->comboBoxDeviceType, &QComboBox::currentTextChanged, this,
            qOverload<const QString&>(&ConfigureComDevice::slotChangeDeviceType));
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureComDevice::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureComDevice::slotCancel);
    // The three toggles share one slot, which reads all three states afresh, so the argument each
    // signal carries does not matter.
    connect(ui->radioButtonBinaryMode, &QRadioButton::toggled, this, &ConfigureComDevice::modeChanged);
    connect(ui->checkBoxByteStuffingMode, &QCheckBox::toggled, this, &ConfigureComDevice::modeChanged);
    connect(ui->checkBoxRleMode, &QCheckBox::toggled, this, &ConfigureComDevice::modeChanged);
    // Last, once the signals are connected: selecting the stored type then builds its page and
    // open modes through the slot.
    readSettings();
}

ConfigureComDevice::~ConfigureComDevice()
{
    // The page is found through ui's scroll area, so it has to go before ui is deleted.
    delete getDevicePage();
    delete ui;
}

ConfigureComDevicePage* ConfigureComDevice::getDevicePage() const
{
    // Null when the scroll area holds nothing, which slotChangeDeviceType leaves behind for a type
    // without a page.
    return qobject_cast<ConfigureComDevicePage*>(ui->scrollAreaDeviceSpecific->widget());
}

void ConfigureComDevice::setDevicePage(ConfigureComDevicePage* pPage)
{
    // A null page (a type without one) leaves the scroll area empty, since slotChangeDeviceType
    // already took out the old widget.
    if (!pPage)
        return;
    // The scroll area takes ownership of the page; it is deleted again either by takeWidget plus
    // delete or by the destructor.
    ui->scrollAreaDeviceSpecific->setWidget(pPage);
    pPage->show();
    ui->scrollAreaDeviceSpecific->show();
    fitPage(pPage);
}

// Grows the dialog so that the page shows without scrolling, as far as the screen allows; a dialog the user
// made larger is never made smaller.
void ConfigureComDevice::fitPage(ConfigureComDevicePage* pPage)
{
    const QScrollArea* pArea = ui->scrollAreaDeviceSpecific;
    const QMargins margins = layout()->contentsMargins();
    const QSize pageSize = pPage->sizeHint();
    const int iFrame = 2 * pArea->frameWidth();
    // The left column, the gap between the columns, the page and both sides of the scroll-area
    // frame, inside the layout margins: margins of 9, a column of 200, spacing of 6, a page of 400
    // and a frame of 1 give 9 + 200 + 6 + 400 + 2 + 9 = 626.
    int iWidth = margins.left() + ui->verticalLayout_8->sizeHint().width() + ui->horizontalLayout_5->spacing()
                 + pageSize.width() + iFrame + margins.right();
    int iHeight = margins.top() + pageSize.height() + iFrame + margins.bottom();
    if (const QScreen* pScreen = screen()) {
        const QRect available = pScreen->availableGeometry();
        iWidth = qMin(iWidth, available.width());
        iHeight = qMin(iHeight, available.height());
    }
    // Each side grows on its own: wanting 626 by 500 from a dialog of 700 by 300 gives 700 by 500.
    if (iWidth > width() || iHeight > height())
        resize(qMax(iWidth, width()), qMax(iHeight, height()));
}

QString ConfigureComDevice::getDeviceType() const
{
    return ui->comboBoxDeviceType->currentText();
}

void ConfigureComDevice::setName(const QString& strName)
{
    m_strName = strName;
    // writeSettings takes the title from the field, not from m_strName.
    ui->lineEditAliasName->setText(strName);
}

void ConfigureComDevice::setFileName(const QString& strSettingsFile)
{
    m_strSettingsFile = strSettingsFile;
    m_dirProjectPath = QDir(QFileInfo(strSettingsFile).absolutePath());
    // The page gets the same file, so its keys are written to the file the dialog writes.
    if (ConfigureComDevicePage* pPage = getDevicePage())
        pPage->setFileName(strSettingsFile);
}

// Any text that names no type with a page (also "unknown") leaves the object without a page: nothing of a
// page is then written that its type does not read.
void ConfigureComDevice::slotChangeDeviceType(const QString& strDeviceType)
{
    slotChangeDeviceType(ConfigItemComObject::deviceTypeOf(strDeviceType));
}

void ConfigureComDevice::slotChangeDeviceType(int iDeviceType)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDevice::slotChangeDeviceType: ") + QString::number(iDeviceType);
    // takeWidget gives up ownership without deleting, so the old page is deleted here before the
    // new one is built.
    if (QWidget* pOld = ui->scrollAreaDeviceSpecific->takeWidget())
        delete pOld;
    ui->comboBoxOpenMode->clear();

    if (forcesBinaryMode(iDeviceType)) {
        setFramingWidgetsVisible(false);
        // Remembers the user's choice before forcing binary, so that choosing a line-capable type
        // again restores it: line mode, then CAN, then RS232 ends in line mode again.
        m_bBinaryModeBackup = ui->radioButtonBinaryMode->isChecked();
        ui->radioButtonBinaryMode->setChecked(true);
    } else {
        setFramingWidgetsVisible(true);
        // Exclusive buttons: checking one unchecks the other.
        (m_bBinaryModeBackup ? ui->radioButtonBinaryMode : ui->radioButtonLineMode)->setChecked(true);
    }

    // A file offers no ReadWrite; a stored ReadWrite then finds no entry in readSettings, and the
    // box stays at ReadOnly.
    if (iDeviceType == DT_FILE)
        ui->comboBoxOpenMode->addItems({g_strReadOnly, g_strWriteOnly});
    else
        ui->comboBoxOpenMode->addItems({g_strReadOnly, g_strWriteOnly, g_strReadWrite});
    ui->comboBoxOpenMode->setCurrentIndex(0);
    setDevicePage(createPage(iDeviceType));
}

ConfigureComDevicePage* ConfigureComDevice::createPage(int iDeviceType)
{
    QWidget* pParent = ui->scrollAreaDeviceSpecific;
    // Pages are built with the scroll area as parent; "unknown" and any value not listed give
    // null, so no page is shown.
    switch (iDeviceType) {
    case DT_RS232:
        return new ConfigureComDeviceRs232(m_strSettingsFile, m_strSettingsKey, QString(), pParent);
    case DT_CAN:
        return new ConfigureComDeviceCan(m_pReceiver, m_strSettingsFile, m_strSettingsKey, QString(), pParent);
    case DT_FILE:
        return new ConfigureComDeviceFile(m_strSettingsFile, m_strSettingsKey, pParent);
    case DT_PROCESS:
        return new ConfigureComDeviceProcess(m_strSettingsFile, m_strSettingsKey, pParent);
    case DT_PIPE:
        return new ConfigureComDevicePipe(m_strSettingsFile, m_strSettingsKey, pParent);
    case DT_SOCKET:
        return new ConfigureComDeviceSocket(m_strSettingsFile, m_strSettingsKey, pParent);
    case DT_RAWSOCKET:
        return new ConfigureComDeviceRawSocket(m_strSettingsFile, m_strSettingsKey, pParent);
    default:
        return nullptr;
    }
}

// The binary button and the metadata and open-mode fields are not in the list and stay visible for
// every type.
void ConfigureComDevice::setFramingWidgetsVisible(bool bVisible)
{
    for (QWidget* pWidget : {static_cast<QWidget*>(ui->radioButtonLineMode),
                             static_cast<QWidget*>(ui->checkBoxByteStuffingMode),
                             static_cast<QWidget*>(ui->checkBoxRleMode),
                             static_cast<QWidget*>(ui->lineEditReceiveLineDelimiter),
                             static_cast<QWidget*>(ui->labelReceiveLineDelimiter),
                             static_cast<QWidget*>(ui->lineEditSendLineDelimiter),
                             static_cast<QWidget*>(ui->labelSendLineDelimiter)})
        pWidget->setVisible(bVisible);
}

void ConfigureComDevice::modeChanged(bool bChecked)
{
    Q_UNUSED(bChecked)
    const bool bBinary = ui->radioButtonBinaryMode->isChecked();
    ui->checkBoxByteStuffingMode->setEnabled(bBinary);
    ui->checkBoxRleMode->setEnabled(bBinary);
    if (bBinary && ui->checkBoxByteStuffingMode->isChecked()) {
        ui->labelReceiveLineDelimiter->setText(QStringLiteral("Stuffing Byte (Escape)"));
        ui->labelSendLineDelimiter->setText(QStringLiteral("FrameStart,FrameEnd"));
    } else if (bBinary && ui->checkBoxRleMode->isChecked()) {
        ui->labelReceiveLineDelimiter->setText(QStringLiteral("Offset for RL"));
        ui->labelSendLineDelimiter->setText(QStringLiteral("Length for RL"));
    } else {
        ui->labelReceiveLineDelimiter->setText(QStringLiteral("Receive Line-Delimiter (RegExp)"));
        ui->labelSendLineDelimiter->setText(QStringLiteral("Send Line-Delimiter"));
    }
}

void ConfigureComDevice::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDevice::readSettings: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    Settings settings(m_strSettingsFile);
    // Two groups are read: the item's key group gives its title (the key itself when missing) and
    // the name of the group that holds the device keys.
    settings.beginGroup(m_strSettingsKey);
    const QString strTitle = settings.value(QStringLiteral("Title"), m_strSettingsKey).toString();
    const QString strItemName = settings.value(QStringLiteral("ItemName")).toString();
    settings.endGroup();
    m_strName = strTitle;
    ui->lineEditAliasName->setText(strTitle);
    setWindowTitle(strTitle);

    settings.beginGroup(strItemName);
    const QString strDeviceType = settings.value(QStringLiteral("DeviceType"), QStringLiteral("unknown")).toString();
    // Exact and case-sensitive, so "rs232" finds no entry.
    int iIndex = ui->comboBoxDeviceType->findText(strDeviceType, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A type the box does not offer leaves the box at "unknown" (after a cancel the box holds no entry).
    if (iIndex < 0 && ui->comboBoxDeviceType->currentIndex() < 0)
        iIndex = 0;
    // Selecting another type builds its page and open modes before the keys below are shown.
    if (iIndex >= 0)
        ui->comboBoxDeviceType->setCurrentIndex(iIndex);

    // The two buttons exclude each other: binary mode wins when both keys are set, line mode is left when
    // neither is ("LineMode" itself therefore decides nothing).
    const bool bBinaryMode = settings.value(QStringLiteral("BinaryMode"), false).toBool();
    (bBinaryMode ? ui->radioButtonBinaryMode : ui->radioButtonLineMode)->setChecked(true);
    // A CAN or capture device frames in binary mode whatever the file says (a group written by hand may lack
    // the key); its line-mode widgets are hidden and could not be set otherwise.
    if (forcesBinaryMode(ConfigItemComObject::deviceTypeOf(ui->comboBoxDeviceType->currentText())))
        ui->radioButtonBinaryMode->setChecked(true);
    // Read in every mode; modeChanged at the end disables both boxes when line mode is checked.
    ui->checkBoxRleMode->setChecked(settings.value(QStringLiteral("RunLengthEncodedMode"), false).toBool());
    ui->checkBoxByteStuffingMode->setChecked(settings.value(QStringLiteral("ByteStuffingMode"), false).toBool());

    ui->lineEditMetaDataReceive->setText(settings.value(QStringLiteral("MetaDataReceive")).toString());
    ui->lineEditReceiveLineDelimiter->setText(
        settings.value(QStringLiteral("LineDelimiterReceive"), g_strDefaultDelimiter).toString());
    // Stored control characters are shown as typed escapes again: a stored carriage return and
    // newline show as backslash-r backslash-n.
    ui->lineEditSendLineDelimiter->setText(
        sendDelimiterShown(settings.value(QStringLiteral("LineDelimiterSend"), g_strDefaultDelimiter).toString()));

    // ReadWrite when missing; a mode the type does not offer leaves the first entry selected.
    const QString strOpenMode = settings.value(QStringLiteral("OpenMode"), g_strReadWrite).toString();
    const int iOpenMode = ui->comboBoxOpenMode->findText(strOpenMode, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (iOpenMode >= 0)
        ui->comboBoxOpenMode->setCurrentIndex(iOpenMode);
    settings.endGroup();
    // Called directly because setChecked with an unchanged state emits no toggled, and the labels
    // and enabled states must match what was loaded.
    modeChanged(true);
}

// isVisibleTo(this) is false while a CAN or capture type hides the field, even before the dialog
// is shown; the field is then treated as a plain delimiter.
bool ConfigureComDevice::editsFrameBytes() const
{
    return ui->radioButtonBinaryMode->isChecked() && ui->checkBoxByteStuffingMode->isChecked()
           && ui->lineEditSendLineDelimiter->isVisibleTo(this);
}

void ConfigureComDevice::writeSettings(const QString& strSettingsFile, const QString& strSettingsKey)
{
    if (!strSettingsFile.isEmpty())
        m_strSettingsFile = strSettingsFile;
    if (!strSettingsKey.isEmpty())
        m_strSettingsKey = strSettingsKey;
    // Without a file nothing is written, and the page's keys are not written either.
    if (m_strSettingsFile.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ConfigureComDevice::writeSettings: m_strSettingsFile is empty");
        return;
    }

    {
        // In its own scope, so that this access has ended before the page writes its keys to the
        // same file through its own.
        Settings settings(m_strSettingsFile);
        // The device keys go under the group whose name writeItemGroup returns for the alias.
        const QString strItemName =
            writeItemGroup(settings, ui->lineEditAliasName->text(), QStringLiteral("ComDevice"));

        settings.beginGroup(strItemName);
        settings.setValue(QStringLiteral("Title"), ui->lineEditAliasName->text());
        settings.setValue(QStringLiteral("DeviceType"), ui->comboBoxDeviceType->currentText());
        settings.setValue(QStringLiteral("LineMode"), ui->radioButtonLineMode->isChecked());
        settings.setValue(QStringLiteral("BinaryMode"), ui->radioButtonBinaryMode->isChecked());
        settings.setValue(QStringLiteral("RunLengthEncodedMode"), ui->checkBoxRleMode->isChecked());
        settings.setValue(QStringLiteral("ByteStuffingMode"), ui->checkBoxByteStuffingMode->isChecked());
        settings.setValue(QStringLiteral("MetaDataReceive"), ui->lineEditMetaDataReceive->text());
        settings.setValue(QStringLiteral("LineDelimiterReceive"), ui->lineEditReceiveLineDelimiter->text());
        // Three cases: a plain delimiter goes through sendDelimiterStored; valid frame bytes are
        // stored normalised, " 02 , 03 " as "0203"; anything else keeps the key the file had.
        if (!editsFrameBytes()) {
            settings.setValue(QStringLiteral("LineDelimiterSend"),
                              sendDelimiterStored(ui->lineEditSendLineDelimiter->text()));
        } else if (const QString strFrame = frameBytesStored(ui->lineEditSendLineDelimiter->text());
                   !strFrame.isEmpty()) {
            settings.setValue(QStringLiteral("LineDelimiterSend"), strFrame);
        } else {
            // OK refuses such a text; a write by the object keeps what the file holds.
            qWarning().noquote() << QStringLiteral("ConfigureComDevice::writeSettings: frame bytes")
                                 << ui->lineEditSendLineDelimiter->text()
                                 << QStringLiteral("are neither \"02,03\" nor \"0203\"; LineDelimiterSend is kept");
        }
        settings.setValue(QStringLiteral("OpenMode"), ui->comboBoxOpenMode->currentText());
        settings.endGroup();
    }
    if (ConfigureComDevicePage* pPage = getDevicePage())
        pPage->writeSettings();
}

void ConfigureComDevice::slotOk()
{
    // Checked before anything is written, so a refused text leaves the file and the page
    // unchanged, and runOk is not reached.
    if (editsFrameBytes() && frameBytesStored(ui->lineEditSendLineDelimiter->text()).isEmpty()) {
        MsgBox::warning(this, QStringLiteral("Configure ComDevice"),
                        QStringLiteral("FrameStart,FrameEnd must be two bytes in hex digits,\n"
                                       "for example 02,03 or 0203.\nNothing was stored."),
                        QMessageBox::Ok);
        return;
    }
    runOk();
}

void ConfigureComDevice::slotCancel()
{
    reject();
}

// Pages read their keys only when they are built: dropping the type makes reading build the page afresh, so
// that the dialog shows again what the file holds and the next write stores nothing that was discarded.
void ConfigureComDevice::reject()
{
    {
        // Blocked so that the slot does not run for the empty selection now; the old page stays
        // until the box is set again, as readSettings does, which then differs from the cleared
        // index and rebuilds the page.
        const QSignalBlocker blocker(ui->comboBoxDeviceType);
        ui->comboBoxDeviceType->setCurrentIndex(-1);
    }
    ConfigureDialog::reject();
}

QString ConfigureComDevice::sendDelimiterStored(const QString& strTyped)
{
    // \r is replaced first, then \n; each is typed as a backslash plus a letter, so the four typed
    // characters of "\r\n" become two control characters.
    QString strText = strTyped;
    strText.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    strText.replace(QStringLiteral("\\n"), QStringLiteral("\n"));

    // Exactly four hex digits after backslash-x: "\x0007" becomes the one character with code 7,
    // "\x7" stays as typed, and in "\x00071" only the first four digits are taken.
    static const QRegularExpression reUnicode(QStringLiteral("\\\\x[0-9a-fA-F]{4,4}"));
    QRegularExpressionMatchIterator it = reUnicode.globalMatch(strText);
    if (!it.hasNext())
        return strText;
    qDebug().noquote() << QStringLiteral("ConfigureComDevice::writeSettings: A unicode character was found");
    QString strResult;
    qsizetype iFrom = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString strDigits = match.captured().mid(2);
        // The pattern allows only four hex digits, so the conversion cannot fail or overflow a
        // ushort.
        const ushort uCode = strDigits.toUShort(nullptr, 16);
        qDebug().noquote() << QStringLiteral("ConfigureComDevice::writeSettings: l[i]") << strDigits;
        qDebug().noquote() << QStringLiteral("ConfigureComDevice::writeSettings: c=") << uCode;
        // Copies the text between the previous escape and this one, then appends the character the
        // escape stands for.
        strResult += QStringView(strText).mid(iFrom, match.capturedStart() - iFrom);
        strResult += QChar(uCode);
        iFrom = match.capturedEnd();
    }
    strResult += QStringView(strText).mid(iFrom);
    return strResult;
}

QString ConfigureComDevice::sendDelimiterShown(const QString& strStored)
{
    // Only carriage return and newline are turned back into escapes; characters stored from a
    // backslash-x escape show as themselves.
    QString strText = strStored;
    strText.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    strText.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return strText;
}

QString ConfigureComDevice::frameBytesStored(const QString& strTyped)
{
    // Two hex pairs with optional whitespace and at most one comma between them: "02,03", "0203"
    // and " 0a , 0b " match, "02,3" and "020304" do not.
    static const QRegularExpression reFrame(QStringLiteral("^\\s*([0-9A-Fa-f]{2})\\s*,?\\s*([0-9A-Fa-f]{2})\\s*$"));
    const QRegularExpressionMatch match = reFrame.match(strTyped);
    // An empty result is what slotOk refuses, and what makes writeSettings keep the stored key.
    if (!match.hasMatch())
        return QString();
    // Upper case: the receive framing looks for the bytes in upper-case hex text.
    return (match.captured(1) + match.captured(2)).toUpper();
}
