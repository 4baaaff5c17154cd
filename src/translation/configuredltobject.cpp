// Maps the DLT dialog's check boxes and choices to their keys, and picks the FIBEX file or directory.
#include "translation/configuredltobject.h"

#include "app/settings.h"

#include "ui_configuredltobject.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Each entry binds one check box in the generated UI, through a member pointer, to its settings
// key and default. readSettings and writeSettings both loop over the same table, so a new box
// needs only one new entry.
struct CheckKey
{
    QCheckBox* Ui::ConfigureDltObject::*pBox;
    const char* pszKey;
    bool bDefault;
};

// These defaults are the same as the initial values of the matching fields in ConfigItemDltObject.
const CheckKey g_aCheckKeys[] = {
    {&Ui::ConfigureDltObject::checkBoxTimingPakets, "TimingPakets", false},
    {&Ui::ConfigureDltObject::checkBoxGetLogInfo, "GetLogInfo", false},
    {&Ui::ConfigureDltObject::checkBoxGetSwVersion, "GetSwVersion", true},
    {&Ui::ConfigureDltObject::checkBoxSetLogLevel, "SetLogLevel", true},
    {&Ui::ConfigureDltObject::checkBoxUpdateData, "UpdateData", true},
    {&Ui::ConfigureDltObject::checkBoxSendSerialHeader, "SendSerialHeader", false},
    {&Ui::ConfigureDltObject::checkBoxSyncToSerialHeader, "SyncToSerialHeader", false},
    {&Ui::ConfigureDltObject::checkBoxAutoReconnect, "AutoReconnect", false},
};

// Combo boxes are stored by index, not by text, so reordering a box's items changes what the
// stored values select.
struct ComboKey
{
    QComboBox* Ui::ConfigureDltObject::*pBox;
    const char* pszKey;
    int iDefault;
};

// The defaults 4, 0 and 1 match m_iDefaultLogLevel, m_iDefaultTraceStatus and m_iVerboseMode in
// ConfigItemDltObject.
const ComboKey g_aComboKeys[] = {
    {&Ui::ConfigureDltObject::comboBoxDefaultLogLevel, "DefaultLogLevel", 4},
    {&Ui::ConfigureDltObject::comboBoxDefaultTraceStatus, "DefaultTraceStatus", 0},
    {&Ui::ConfigureDltObject::comboBoxVerboseMode, "VerboseMode", 1},
    {&Ui::ConfigureDltObject::comboBoxFibex, "FibexMode", 0},
};

} // namespace

ConfigureDltObject::ConfigureDltObject(QString strSettingsFile, QString strSettingsKey, ConfigItem* owner)
    : ConfigureDialog(strSettingsFile, strSettingsKey, owner)
    , ui(new Ui::ConfigureDltObject)
{
    qDebug().noquote() << QStringLiteral("ConfigureDlt::ConfigureDlt");
    ui->setupUi(this);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureDltObject::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureDltObject::slotCancel);
    connect(ui->pushButtonChooseFileName, &QPushButton::clicked, this, &ConfigureDltObject::slotFibex);
    // readSettings fills widgets, so it can only run after setupUi has created them.
    readSettings();
}

ConfigureDltObject::~ConfigureDltObject()
{
    qDebug().noquote() << QStringLiteral("ConfigureDlt::~ConfigureDlt");
    delete ui;
}

void ConfigureDltObject::setName(const QString& strName)
{
    m_strName = strName;
    ui->lineEditAliasName->setText(strName);
}

void ConfigureDltObject::setFileName(const QString& strSettingsFile)
{
    ConfigureDialog::setFileName(strSettingsFile);
}

void ConfigureDltObject::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    // Title and ItemName are read from the settings key's own group. The DLT values themselves are
    // read from the group that ItemName names.
    const QString strTitle = settings.value(QStringLiteral("Title"), m_strSettingsKey).toString();
    const QString strItemName = settings.value(QStringLiteral("ItemName")).toString();
    settings.endGroup();
    setName(strTitle);
    setWindowTitle(strTitle);
    settings.beginGroup(strItemName);
    for (const CheckKey& key : g_aCheckKeys)
        (ui->*key.pBox)->setChecked(settings.value(QLatin1String(key.pszKey), key.bDefault).toBool());
    for (const ComboKey& key : g_aComboKeys)
        (ui->*key.pBox)->setCurrentIndex(settings.value(QLatin1String(key.pszKey), key.iDefault).toInt());
    ui->spinBoxReconnectTimeout->setValue(settings.value(QStringLiteral("AutoReconnectTimeout"), 5).toInt());
    ui->lineEditFibexFile->setText(settings.value(QStringLiteral("FibexFile")).toString());
    settings.endGroup();
}

void ConfigureDltObject::writeSettings(const QString& strSettingsFile, const QString& strSettingsKey)
{
    // The base class writes first. Nothing more is written when there is no settings file.
    ConfigureDialog::writeSettings(strSettingsFile, strSettingsKey);
    if (m_strSettingsFile.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ConfigureDltObject::writeSettings: m_strSettingsFile is empty");
        return;
    }
    Settings settings(m_strSettingsFile);
    // The group name returned for the alias text and the kind "Dlt" is where every value below is
    // written.
    const QString strItemName = writeItemGroup(settings, ui->lineEditAliasName->text(), QStringLiteral("Dlt"));
    settings.beginGroup(strItemName);
    for (const CheckKey& key : g_aCheckKeys)
        settings.setValue(QLatin1String(key.pszKey), (ui->*key.pBox)->isChecked());
    for (const ComboKey& key : g_aComboKeys)
        settings.setValue(QLatin1String(key.pszKey), (ui->*key.pBox)->currentIndex());
    settings.setValue(QStringLiteral("AutoReconnectTimeout"), ui->spinBoxReconnectTimeout->value());
    settings.setValue(QStringLiteral("FibexFile"), ui->lineEditFibexFile->text());
    settings.endGroup();
    syncSettings(settings, QStringLiteral("ConfigureDltObject::writeSettings"));
}

void ConfigureDltObject::slotOk()
{
    runOk();
}

void ConfigureDltObject::slotCancel()
{
    reject();
}

void ConfigureDltObject::slotFibex()
{
    // Only the exact text "File" opens the file chooser; any other choice opens the directory
    // chooser.
    if (ui->comboBoxFibex->currentText() == QLatin1String("File"))
        slotFibexFile();
    else
        slotFibexDir();
}

void ConfigureDltObject::slotFibexFile()
{
    const QString strFile = QFileDialog::getOpenFileName(this, QStringLiteral("Open FIBEX file"),
                                                         m_dirProjectPath.absolutePath(),
                                                         QStringLiteral("XML files (*.xml)"));
    // Cancelling the dialog returns an empty string, and the field keeps its old text.
    if (strFile.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("ConfigureScriptObject::slotFibexFile: ") + strFile;
    // The path is stored relative to the project, so /p/fibex/a.xml with project /p becomes
    // fibex/a.xml.
    ui->lineEditFibexFile->setText(m_dirProjectPath.relativeFilePath(strFile));
}

void ConfigureDltObject::slotFibexDir()
{
    const QString strDir = QFileDialog::getExistingDirectory(this, QString(), m_dirProjectPath.absolutePath(),
                                                             QFileDialog::ShowDirsOnly);
    if (strDir.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("ConfigureScriptObject::slotFibexFile: ") + strDir;
    // The directory is stored relative to the project in the same way as a single file.
    ui->lineEditFibexFile->setText(m_dirProjectPath.relativeFilePath(strDir));
}
