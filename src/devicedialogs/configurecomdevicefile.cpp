// Reads and writes the file device's keys (the program's own log format or expressions for a foreign one),
// and lets the user choose the file relative to the project or open it in the editor.
#include "devicedialogs/configurecomdevicefile.h"

#include "app/globals.h"
#include "app/settings.h"

#include "ui_configurecomdevicefile.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

const QString ConfigureComDeviceFile::s_strDefaultTimeStampRegExp =
    QStringLiteral("[0-9]{4,4}.[0-9]{2,2}.[0-9]{2,2} [0-9]{2,2}:[0-9]{2,2}:[0-9]{2,2}.[0-9]{3,3}");

// The project directory is the folder of the settings file, for example /proj for /proj/demo.ini.
// File names chosen on this page are stored relative to it.
ConfigureComDeviceFile::ConfigureComDeviceFile(const QString& strSettingsFile, const QString& strSettingsKey,
                                               QWidget* pParent)
    : ConfigureComDevicePage(strSettingsFile, strSettingsKey, pParent)
    , m_dirProjectPath(QFileInfo(strSettingsFile).absolutePath())
    , ui(new Ui::ConfigureComDeviceFileClass)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceFile::ConfigureComDeviceFile");
    ui->setupUi(this);
    // The default is shown before the keys are read; readSettings then sets the field again and
    // falls back to the same default when the key is missing.
    ui->lineEditTimeStampRegExp->setText(s_strDefaultTimeStampRegExp);
    connect(ui->pushButtonChooseFileName, &QPushButton::clicked, this, &ConfigureComDeviceFile::slotOpenFileDialog);
    connect(ui->pushButtonEdit, &QPushButton::clicked, this, &ConfigureComDeviceFile::slotEditFileDialog);
    // The connections are made before readSettings, so loading a checked IsVorantisFile box
    // already fires slotVorantisFile and disables the three expression fields.
    connect(ui->checkBoxVorantisFile, &QCheckBox::stateChanged, this, &ConfigureComDeviceFile::slotVorantisFile);
    readSettings();
}

ConfigureComDeviceFile::~ConfigureComDeviceFile()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceFile::~ConfigureComDeviceFile");
    delete ui;
}

void ConfigureComDeviceFile::setFileName(const QString& strSettingsFile)
{
    ConfigureComDevicePage::setFileName(strSettingsFile);
    // Keeps the project directory in step with the renamed settings file. A name already in the
    // file-name field is not rewritten, so a relative name now resolves against the new directory.
    m_dirProjectPath = QDir(QFileInfo(strSettingsFile).absolutePath());
}

void ConfigureComDeviceFile::readSettings()
{
    Settings settings(m_strSettingsFile);
    // Keys are read from the object group named by ItemName. The title is not read here, because
    // writeSettings copies it from the item group.
    settings.beginGroup(itemName(settings));

    ui->lineEditFileName->setText(settings.value(QStringLiteral("DeviceName")).toString());
    // The box is only checked here, never cleared, so a false or missing key leaves it as the form
    // set it.
    if (settings.value(QStringLiteral("IsVorantisFile"), false).toBool())
        ui->checkBoxVorantisFile->setChecked(true);
    ui->lineEditTimeStampRegExp->setText(
        settings.value(QStringLiteral("TimeStampRegExp"), s_strDefaultTimeStampRegExp).toString());
    ui->lineEditPayloadRegExp->setText(settings.value(QStringLiteral("PayloadRegExp")).toString());
    ui->lineEditMetadataRegExp->setText(settings.value(QStringLiteral("MetadataRegExp")).toString());
    ui->lineEditBreakRegExp->setText(settings.value(QStringLiteral("BreakRegExp")).toString());
    ui->checkBoxAutostart->setChecked(settings.value(QStringLiteral("StartWithSimulation"), false).toBool());

    // An unknown StartMode leaves both start buttons as the form set them; a missing one counts as
    // Immediately.
    const QString strStartMode = settings.value(QStringLiteral("StartMode"), QStringLiteral("Immediately")).toString();
    if (strStartMode == QLatin1String("Immediately"))
        ui->radioButtonImmediately->setChecked(true);
    else if (strStartMode == QLatin1String("Retarding"))
        ui->radioButtonStartRetarding->setChecked(true);
    ui->spinBoxStartRetarding->setValue(settings.value(QStringLiteral("RetardingTime"), 0).toInt());
    ui->checkBoxRepeat->setChecked(settings.value(QStringLiteral("Repeat"), false).toBool());

    // The same holds for SendMode, whose missing value counts as RealTime; the four names match
    // those that writeSettings stores.
    const QString strSendMode = settings.value(QStringLiteral("SendMode"), QStringLiteral("RealTime")).toString();
    if (strSendMode == QLatin1String("RealTime"))
        ui->radioButtonRealtime->setChecked(true);
    else if (strSendMode == QLatin1String("SingleStep"))
        ui->radioButtonSingleStep->setChecked(true);
    else if (strSendMode == QLatin1String("ConstTime"))
        ui->radioButtonConstTime->setChecked(true);
    else if (strSendMode == QLatin1String("Multiplied"))
        ui->radioButtonmultiplied->setChecked(true);
    // Both times and the multiplier default to zero when absent.
    ui->spinBoxConstTime->setValue(settings.value(QStringLiteral("ConstTimeValue"), 0).toInt());
    ui->doubleSpinBoxMultipledTime->setValue(settings.value(QStringLiteral("Multiplier"), 0.0).toDouble());
    settings.endGroup();
    // Long expressions are read from their start.
    for (QLineEdit* pEdit : {ui->lineEditFileName, ui->lineEditTimeStampRegExp, ui->lineEditPayloadRegExp,
                             ui->lineEditMetadataRegExp, ui->lineEditBreakRegExp})
        pEdit->setCursorPosition(0);
}

void ConfigureComDeviceFile::writeSettings()
{
    Settings settings(m_strSettingsFile);
    // With false, an item without ItemName writes its keys to the top level of the file rather
    // than into the item group.
    const QString strTitle = beginObjectGroup(settings, false);

    settings.setValue(QStringLiteral("Title"), strTitle);
    settings.setValue(QStringLiteral("DeviceName"), ui->lineEditFileName->text());
    settings.setValue(QStringLiteral("IsVorantisFile"), ui->checkBoxVorantisFile->isChecked());
    settings.setValue(QStringLiteral("TimeStampRegExp"), ui->lineEditTimeStampRegExp->text());
    settings.setValue(QStringLiteral("PayloadRegExp"), ui->lineEditPayloadRegExp->text());
    settings.setValue(QStringLiteral("MetadataRegExp"), ui->lineEditMetadataRegExp->text());
    settings.setValue(QStringLiteral("BreakRegExp"), ui->lineEditBreakRegExp->text());
    settings.setValue(QStringLiteral("StartWithSimulation"), ui->checkBoxAutostart->isChecked());
    // The two start modes are tested separately; if neither button is checked, StartMode keeps
    // whatever value the file held.
    if (ui->radioButtonImmediately->isChecked())
        settings.setValue(QStringLiteral("StartMode"), QStringLiteral("Immediately"));
    if (ui->radioButtonStartRetarding->isChecked())
        settings.setValue(QStringLiteral("StartMode"), QStringLiteral("Retarding"));
    // The retarding time is stored whichever mode is chosen, so it survives switching to
    // Immediately and back.
    settings.setValue(QStringLiteral("RetardingTime"), ui->spinBoxStartRetarding->value());
    settings.setValue(QStringLiteral("Repeat"), ui->checkBoxRepeat->isChecked());
    // Likewise, with no send button checked, SendMode is left unchanged.
    if (ui->radioButtonRealtime->isChecked())
        settings.setValue(QStringLiteral("SendMode"), QStringLiteral("RealTime"));
    else if (ui->radioButtonSingleStep->isChecked())
        settings.setValue(QStringLiteral("SendMode"), QStringLiteral("SingleStep"));
    else if (ui->radioButtonConstTime->isChecked())
        settings.setValue(QStringLiteral("SendMode"), QStringLiteral("ConstTime"));
    else if (ui->radioButtonmultiplied->isChecked())
        settings.setValue(QStringLiteral("SendMode"), QStringLiteral("Multiplied"));
    settings.setValue(QStringLiteral("ConstTimeValue"), ui->spinBoxConstTime->value());
    settings.setValue(QStringLiteral("Multiplier"), ui->doubleSpinBoxMultipledTime->value());
    settings.endGroup();
}

void ConfigureComDeviceFile::slotVorantisFile(int iState)
{
    // The state is read from the box rather than from iState, so the slot gives the same result
    // whatever signal value arrives.
    Q_UNUSED(iState)
    // The own format has a fixed layout; the break expression serves both formats.
    const bool bOwnFormat = ui->checkBoxVorantisFile->isChecked();
    ui->lineEditTimeStampRegExp->setEnabled(!bOwnFormat);
    ui->lineEditPayloadRegExp->setEnabled(!bOwnFormat);
    ui->lineEditMetadataRegExp->setEnabled(!bOwnFormat);
}

void ConfigureComDeviceFile::slotOpenFileDialog()
{
    // The dialog opens in the project directory; cancelling returns an empty name, which leaves
    // the field as it was.
    const QString strFile = QFileDialog::getOpenFileName(this, QStringLiteral("Open file"),
                                                         m_dirProjectPath.absolutePath(), QStringLiteral("any files (*)"));
    if (strFile.isEmpty())
        return;
    // Stores the choice relative to the project directory. With /proj, a pick of /proj/logs/a.log
    // becomes logs/a.log and a pick of /data/b.log becomes ../data/b.log.
    ui->lineEditFileName->setText(m_dirProjectPath.relativeFilePath(strFile));
}

// The file is found as the driver finds it: the project directory and the name, joined as they are.
void ConfigureComDeviceFile::slotEditFileDialog()
{
    const QString strPath = m_dirProjectPath.absolutePath() + QLatin1Char('/') + ui->lineEditFileName->text();
    // A configured editor in g_strEditor gets the path as its only argument and runs in the
    // program directory; otherwise the system's default handler opens the file as a local URL.
    if (!g_strEditor.isEmpty()) {
        QProcess process;
        process.setProgram(g_strEditor);
        process.setArguments({strPath});
        process.setWorkingDirectory(g_strProgramPath);
        // The program is started detached, so it keeps running after the local QProcess is
        // destroyed when the slot returns; the debug lines record what was tried.
        process.startDetached();
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceFile::slotEditFileDialog: try to open ") << g_strEditor
                           << process.arguments();
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceFile::slotEditFileDialog: working dir ")
                           << g_strProgramPath;
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceFile::slotEditFileDialog: error ")
                           << process.errorString();
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(strPath));
}
