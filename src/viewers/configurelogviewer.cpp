// Maps the dialog's check boxes, size limits and log file name to the keys of the object group.
#include "viewers/configurelogviewer.h"

#include "ui_configurelogviewer.h"

#include <QFileDialog>
#include <QSettings>

namespace {

// The check boxes with their keys, in the order they are written.
struct CheckKey
{
    // A pointer to a member of the UI class, so one table drives both the read and the write.
    QCheckBox* Ui::ConfigureLogViewerClass::*pBox;
    const char* pszKey;
    bool bDefault;
};

// The defaults apply when a key is missing; only "AbsoluteDateAndTime" is on by default.
const CheckKey g_aCheckKeys[] = {
    {&Ui::ConfigureLogViewerClass::checkBoxMetadata, "ShowMetadata", false},
    {&Ui::ConfigureLogViewerClass::checkBoxAbsoluteDateTime, "AbsoluteDateAndTime", true},
    {&Ui::ConfigureLogViewerClass::checkBoxShowGraph, "ShowGraph", false},
    {&Ui::ConfigureLogViewerClass::checkBoxLogFileActive, "WriteSynchronousToFile", false},
    {&Ui::ConfigureLogViewerClass::checkBoxVorantisFile, "IsVorantisFile", false},
    {&Ui::ConfigureLogViewerClass::checkBoxAppend, "AppendToExistingFile", false},
    {&Ui::ConfigureLogViewerClass::checkBoxGenerate, "GenerateFileName", false},
    {&Ui::ConfigureLogViewerClass::checkBoxDate, "IncludeDateInFileName", false},
};

} // namespace

ConfigureLogViewer::ConfigureLogViewer(const QString& strSettingsFile, const QString& strSettingsKey,
                                       ConfigItem* pConfigItem)
    : ViewerConfigureDialog(strSettingsFile, strSettingsKey, pConfigItem, QStringLiteral("ConfigureLogViewer"),
                            QStringLiteral("LogViewer"))
    , ui(new Ui::ConfigureLogViewerClass)
{
    ui->setupUi(this);
    setNameEdit(ui->lineEditAliasName);
    embedHighlighterWidgets(ui->horizontalLayoutSHTable, ui->horizontalLayoutImExport,
                            ui->tabWidgetSyntaxHighlighting, 1);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureLogViewer::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureLogViewer::slotCancel);
    connect(ui->pushButtonFileDialog, &QPushButton::clicked, this, &ConfigureLogViewer::slotLogFile);
    readSettings();
}

ConfigureLogViewer::~ConfigureLogViewer()
{
    delete ui;
}

void ConfigureLogViewer::readObjectGroup(QSettings& settings)
{
    for (const CheckKey& key : g_aCheckKeys)
        (ui->*key.pBox)->setChecked(settings.value(QLatin1String(key.pszKey), key.bDefault).toBool());
    // A missing file name or size shows as an empty field.
    ui->lineEditFileName->setText(settings.value(QStringLiteral("FileName")).toString());
    ui->lineEditFileSize->setText(settings.value(QStringLiteral("MaxFileSize")).toString());
}

void ConfigureLogViewer::writeObjectGroup(QSettings& settings)
{
    for (const CheckKey& key : g_aCheckKeys)
        settings.setValue(QLatin1String(key.pszKey), (ui->*key.pBox)->isChecked());
    settings.setValue(QStringLiteral("FileName"), ui->lineEditFileName->text());
    // As typed: the window reads a text that is no number as 0 (no limit).
    settings.setValue(QStringLiteral("MaxFileSize"), ui->lineEditFileSize->text());
}

void ConfigureLogViewer::slotLogFile()
{
    // The chooser starts in the project folder and shows only .vof files; Cancel returns an empty
    // string.
    const QString strFile =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open a log file"), m_dirProjectPath.absolutePath(),
                                     QStringLiteral("Vorantis log files (*.vof)"));
    // On cancel the field keeps its previous name.
    if (strFile.isEmpty())
        return;
    // The name is stored relative to the project folder. For example, project /p and the file
    // /p/logs/a.vof give "logs/a.vof".
    ui->lineEditFileName->setText(m_dirProjectPath.relativeFilePath(strFile));
}
