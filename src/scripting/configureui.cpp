// Reads and writes the panel's settings, creates its form and script from templates, and opens them in the
// Designer tool and the editor.
#include "scripting/configureui.h"

#include "app/globals.h"
#include "app/settings.h"
#include "scene/configitem.h"
#include "scripting/objectdialog.h"
#include "ui_configureui.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>

// Uses the form class that the script object's dialog also builds. The dialog owns ui and frees it
// in the destructor. It keeps m_pOwner without owning it.
ConfigureUi::ConfigureUi(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pOwner)
    : ConfigureDialog(strSettingsFile, strSettingsKey, pOwner)
    , ui(new Ui::ConfigureUiClass)
    , m_pOwner(pOwner)
{
    // setupUi creates every widget that the connects, the hide and readSettings reach through ui,
    // so it has to run first.
    ui->setupUi(this);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureUi::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureUi::slotCancel);
    connect(ui->pushButtonUiFile, &QPushButton::clicked, this, &ConfigureUi::slotUiFile);
    connect(ui->pushButtonEditUi, &QPushButton::clicked, this, &ConfigureUi::slotEditUi);
    connect(ui->pushButtonScriptFile, &QPushButton::clicked, this, &ConfigureUi::slotScriptFile);
    connect(ui->pushButtonEditScript, &QPushButton::clicked, this, &ConfigureUi::slotEditScript);
    // This dialog never reads or writes the debug check box, so it stays hidden.
    ui->checkBoxDebug->hide();
    // The fields are filled before the dialog is shown. When the settings file has no group for
    // this item, they come up empty.
    readSettings();
}

ConfigureUi::~ConfigureUi()
{
    delete ui;
}

// The title field is what slotOk and writeSettings read, so a name set here is the one that gets
// stored.
void ConfigureUi::setName(const QString& strName)
{
    m_strName = strName;
    ui->lineEditAliasName->setText(strName);
}

void ConfigureUi::setFileName(const QString& strSettingsFile)
{
    ConfigureDialog::setFileName(strSettingsFile);
}

// If readItemGroup finds no group, all three values keep their defaults: both file fields empty
// and the check box off. The keys read here are the same ones writeSettings writes.
void ConfigureUi::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureUi::readSettings: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    Settings settings(m_strSettingsFile);
    const QString strGroup = ObjectDialog::readItemGroup(this, settings, ui->lineEditAliasName);
    QString strUiFile;
    QString strScriptFile;
    bool bIntermediate = false;
    if (!strGroup.isEmpty()) {
        settings.beginGroup(strGroup);
        strUiFile = settings.value(QStringLiteral("UserInterfaceFileName"), QString()).toString();
        strScriptFile = settings.value(QStringLiteral("ScriptFileName"), QString()).toString();
        bIntermediate = settings.value(QStringLiteral("WriteIntermediateFiles"), false).toBool();
        settings.endGroup();
    }
    ui->lineEditUiFile->setText(strUiFile);
    ui->lineEditScriptFile->setText(strScriptFile);
    ui->checkBoxIntermediateFiles->setChecked(bIntermediate);
    // No signal of the file fields is connected, so the edit buttons are brought in line by hand
    // after every change to a file field.
    updateEditButtons();
}

// The base class writes first. This dialog's own keys are added only when m_strSettingsFile is
// non-empty after that call. The group comes from writeItemGroup under the type name
// "UserInterface".
void ConfigureUi::writeSettings(const QString& strSettingsFile, const QString& strSettingsKey)
{
    ConfigureDialog::writeSettings(strSettingsFile, strSettingsKey);
    if (m_strSettingsFile.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ConfigureUi::writeSettings: m_strSettingsFile is empty");
        return;
    }
    Settings settings(m_strSettingsFile);
    const QString strGroup =
        ObjectDialog::writeItemGroup(this, settings, ui->lineEditAliasName->text(), QStringLiteral("UserInterface"));
    settings.beginGroup(strGroup);
    settings.setValue(QStringLiteral("UserInterfaceFileName"), ui->lineEditUiFile->text());
    settings.setValue(QStringLiteral("ScriptFileName"), ui->lineEditScriptFile->text());
    settings.setValue(QStringLiteral("WriteIntermediateFiles"), ui->checkBoxIntermediateFiles->isChecked());
    settings.endGroup();
}

// With an empty script field, for example, Edit script is disabled, so slotEditScript never runs
// with an empty name.
void ConfigureUi::updateEditButtons()
{
    ui->pushButtonEditUi->setEnabled(!ui->lineEditUiFile->text().isEmpty());
    ui->pushButtonEditScript->setEnabled(!ui->lineEditScriptFile->text().isEmpty());
}

void ConfigureUi::slotOk()
{
    // The typed title is handed on before runOk, so it is in place when the OK handling runs.
    ObjectDialog::takeTitle(this, ui->lineEditAliasName->text());
    runOk();
}

void ConfigureUi::slotCancel()
{
    // Closing this way writes no settings.
    reject();
}

// A save dialog lets the user type the name of a file that does not exist yet. An empty result
// means the user cancelled, and nothing changes.
void ConfigureUi::slotUiFile()
{
    const QString strFile = QFileDialog::getSaveFileName(this, QStringLiteral("Open ui file"),
                                                         m_dirProjectPath.absolutePath(),
                                                         QStringLiteral("ui files (*.ui)"));
    if (strFile.isEmpty())
        return;
    const QString strPath = createFileFromTemplate(strFile, QStringLiteral("ui"), QStringLiteral("@nosuffix"),
                                                   QStringLiteral("UserInterface"));
    // The field stores a path relative to the project, which slotEditUi joins back onto
    // m_dirProjectPath.
    ui->lineEditUiFile->setText(ObjectDialog::relativePath(this, strPath));
    updateEditButtons();
}

void ConfigureUi::slotEditUi()
{
    // The form opens in the program qtDesigner in the application's program directory. For project
    // directory /p and field forms/a.ui, the argument is /p/forms/a.ui.
    const QString strProgram = g_strProgramPath + QStringLiteral("/qtDesigner");
    const QStringList lArguments = {m_dirProjectPath.path() + QLatin1Char('/') + ui->lineEditUiFile->text()};
    qDebug().noquote() << QStringLiteral("ConfigureUi::slotEditUi: try to open ") + strProgram << lArguments;
    // Started detached, so the dialog does not wait for the Designer tool to close.
    QProcess::startDetached(strProgram, lArguments, QString());
}

void ConfigureUi::slotScriptFile()
{
    // With DontConfirmOverwrite, an existing script can be picked without an overwrite question.
    const QString strFile = QFileDialog::getSaveFileName(
        this, QStringLiteral("Open script file"), m_dirProjectPath.absolutePath(),
        QStringLiteral("Vorantis script files (*.js)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (strFile.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("ConfigureUi::slotScriptFile: ") + strFile;
    const QString strPath =
        createFileFromTemplate(strFile, QStringLiteral("js"), QStringLiteral("tvs"), QStringLiteral("UserInterface"));
    ui->lineEditScriptFile->setText(ObjectDialog::relativePath(this, strPath));
    updateEditButtons();
}

void ConfigureUi::slotEditScript()
{
    // Builds the absolute path the same way slotEditUi does: project directory, '/', then the
    // relative field.
    openFileEditor(m_dirProjectPath.path() + QLatin1Char('/') + ui->lineEditScriptFile->text());
}
