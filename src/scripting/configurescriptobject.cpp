// Reads and writes the script object's settings, lets the user choose or create the script from a template,
// and opens it in the editor.
#include "scripting/configurescriptobject.h"

#include "app/settings.h"
#include "scripting/objectdialog.h"
#include "ui_configureui.h"

#include <QDebug>
#include <QFileDialog>

// The panel's dialog form is reused here.
ConfigureScriptObject::ConfigureScriptObject(const QString& strSettingsFile, const QString& strSettingsKey,
                                             ConfigItem* pOwner)
    : ConfigureDialog(strSettingsFile, strSettingsKey, pOwner)
    , ui(new Ui::ConfigureUiClass)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Configure SimObject"));
    ui->labelAliasName->setText(QStringLiteral("ScriptObject Name"));
    // The form-file row and the debug check box are hidden, because a script object has no form.
    for (QWidget* pWidget : {static_cast<QWidget*>(ui->labelUiFile), static_cast<QWidget*>(ui->lineEditUiFile),
                             static_cast<QWidget*>(ui->pushButtonUiFile), static_cast<QWidget*>(ui->pushButtonEditUi),
                             static_cast<QWidget*>(ui->checkBoxDebug)})
        pWidget->hide();
    // Without the form row the dialog is lower.
    adjustSize();
    // The buttons are connected before readSettings fills the fields.
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureScriptObject::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureScriptObject::slotCancel);
    connect(ui->pushButtonScriptFile, &QPushButton::clicked, this, &ConfigureScriptObject::slotScriptFile);
    connect(ui->pushButtonEditScript, &QPushButton::clicked, this, &ConfigureScriptObject::slotEditScript);
    readSettings();
}

ConfigureScriptObject::~ConfigureScriptObject()
{
    delete ui;
}

// The name is both kept and shown in the name field.
void ConfigureScriptObject::setName(const QString& strName)
{
    m_strName = strName;
    ui->lineEditAliasName->setText(strName);
}

void ConfigureScriptObject::setFileName(const QString& strSettingsFile)
{
    ConfigureDialog::setFileName(strSettingsFile);
}

void ConfigureScriptObject::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureScriptObject::readSettings: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    Settings settings(m_strSettingsFile);
    // readItemGroup gives the object's group. With an empty group, the file field stays empty and
    // the check box unchecked.
    const QString strGroup = ObjectDialog::readItemGroup(this, settings, ui->lineEditAliasName);
    QString strFile;
    bool bIntermediate = false;
    if (!strGroup.isEmpty()) {
        settings.beginGroup(strGroup);
        strFile = settings.value(QStringLiteral("FileName"), QString()).toString();
        bIntermediate = settings.value(QStringLiteral("WriteIntermediateFiles"), false).toBool();
        settings.endGroup();
    }
    ui->lineEditScriptFile->setText(strFile);
    ui->checkBoxIntermediateFiles->setChecked(bIntermediate);
    // The edit button is enabled only while a script file name is set.
    updateEditButton();
}

void ConfigureScriptObject::writeSettings(const QString& strSettingsFile, const QString& strSettingsKey)
{
    // The base writes first. With no settings file, nothing of this dialog is written.
    ConfigureDialog::writeSettings(strSettingsFile, strSettingsKey);
    if (m_strSettingsFile.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ConfigureScriptObject::writeSettings: m_strSettingsFile is empty");
        return;
    }
    const QString strTitle = ui->lineEditAliasName->text();
    Settings settings(m_strSettingsFile);
    // The group comes from writeItemGroup, with "SimObject" passed as its prefix.
    const QString strGroup = ObjectDialog::writeItemGroup(this, settings, strTitle, QStringLiteral("SimObject"));
    settings.beginGroup(strGroup);
    settings.setValue(QStringLiteral("Title"), strTitle);
    settings.setValue(QStringLiteral("SimObjectType"), QStringLiteral("Script"));
    // FileName and DeviceName both get the script file text, so the two always match.
    settings.setValue(QStringLiteral("FileName"), ui->lineEditScriptFile->text());
    settings.setValue(QStringLiteral("DeviceName"), ui->lineEditScriptFile->text());
    // WriteIntermediateFiles is read back by readSettings, with false as the default.
    settings.setValue(QStringLiteral("WriteIntermediateFiles"), ui->checkBoxIntermediateFiles->isChecked());
    settings.endGroup();
}

void ConfigureScriptObject::updateEditButton()
{
    // An empty name would give the editor only the project directory, so the button is disabled
    // until a file name is set.
    ui->pushButtonEditScript->setEnabled(!ui->lineEditScriptFile->text().isEmpty());
}

void ConfigureScriptObject::slotOk()
{
    // The title is taken from the name field before runOk.
    ObjectDialog::takeTitle(this, ui->lineEditAliasName->text());
    runOk();
}

void ConfigureScriptObject::slotCancel()
{
    reject();
}

void ConfigureScriptObject::slotScriptFile()
{
    // A save dialog lets a new name be typed, and with DontConfirmOverwrite an existing script can
    // be picked without a warning.
    const QString strFile = QFileDialog::getSaveFileName(
        this, QStringLiteral("Open script file"), m_dirProjectPath.absolutePath(),
        QStringLiteral("Vorantis script files (*.js)"), nullptr, QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog returns an empty name and leaves the field unchanged.
    if (strFile.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("ConfigureScriptObject::slotScriptFile: ") + strFile;
    // The returned path, not the chosen one, is stored in the form ObjectDialog::relativePath
    // gives, and the edit button is updated.
    const QString strPath =
        createFileFromTemplate(strFile, QStringLiteral("js"), QStringLiteral("tvs"), QStringLiteral("ScriptObject"));
    ui->lineEditScriptFile->setText(ObjectDialog::relativePath(this, strPath));
    updateEditButton();
}

void ConfigureScriptObject::slotEditScript()
{
    // The stored name is joined to the project directory to find the file for the editor.
    openFileEditor(m_dirProjectPath.path() + QLatin1Char('/') + ui->lineEditScriptFile->text());
}
