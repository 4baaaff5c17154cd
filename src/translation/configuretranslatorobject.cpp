// Reads and writes the catalogue and script fields, keeping only one of them filled, and opens the
// script in the editor.
#include "translation/configuretranslatorobject.h"

#include "ui_configuretranslatorobject.h"

#include <QDebug>
#include <QFileDialog>
#include <QSettings>

// setupUi runs first so every widget the connections and readSettings use exists, and readSettings
// runs last, once all the buttons are wired.
ConfigureTranslatorObject::ConfigureTranslatorObject(const QString& strSettingsFile, const QString& strSettingsKey,
                                                     ConfigItem* pOwner)
    : ViewerConfigureDialog(strSettingsFile, strSettingsKey, pOwner, QStringLiteral("ConfigureTranslatorObject"),
                            QStringLiteral("TranslatorObject"))
    , ui(new Ui::ConfigureTranslatorObjectClass)
{
    ui->setupUi(this);
    setNameEdit(ui->lineEditAliasName);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureTranslatorObject::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureTranslatorObject::slotCancel);
    connect(ui->pushButtonCanFile, &QPushButton::clicked, this, &ConfigureTranslatorObject::slotCanFile);
    connect(ui->pushButtonMostFile, &QPushButton::clicked, this, &ConfigureTranslatorObject::slotMostFile);
    connect(ui->pushButtonTelmComFile, &QPushButton::clicked, this, &ConfigureTranslatorObject::slotTelmComFile);
    connect(ui->pushButtonScriptFile, &QPushButton::clicked, this, &ConfigureTranslatorObject::slotScriptFile);
    connect(ui->pushButtonEditScript, &QPushButton::clicked, this, &ConfigureTranslatorObject::slotEditScript);
    // The debug check box stays hidden, and its state is neither read nor written by this dialog.
    ui->checkBoxDebug->hide();
    readSettings();
}

ConfigureTranslatorObject::~ConfigureTranslatorObject()
{
    // ui is allocated in the initializer list and owned by this dialog alone.
    delete ui;
}

void ConfigureTranslatorObject::readSettings()
{
    ViewerConfigureDialog::readSettings();
    // This runs after the base class has loaded the fields, so the intermediate-files box is
    // enabled exactly when a script file name was loaded.
    ui->checkBoxIntermediateFiles->setEnabled(!ui->lineEditScriptFile->text().isEmpty());
}

void ConfigureTranslatorObject::readObjectGroup(QSettings& settings)
{
    // A missing key reads as false here and as an empty string for each file name, so an empty
    // group leaves every field blank.
    ui->checkBoxIntermediateFiles->setChecked(settings.value(QStringLiteral("WriteIntermediateFiles"), false).toBool());
    ui->lineEditTelmComFile->setText(settings.value(QStringLiteral("TelmComFileName")).toString());
    ui->lineEditCanFile->setText(settings.value(QStringLiteral("CanFileName")).toString());
    ui->lineEditMostFile->setText(settings.value(QStringLiteral("MostFileName")).toString());
    ui->lineEditScriptFile->setText(settings.value(QStringLiteral("ScriptFileName")).toString());
    // The edit button follows the script field just loaded.
    updateEditButton();
}

void ConfigureTranslatorObject::writeObjectGroup(QSettings& settings)
{
    // All four names are written even when empty, so a field cleared by choosing another file also
    // clears the name stored for it.
    settings.setValue(QStringLiteral("CanFileName"), ui->lineEditCanFile->text());
    settings.setValue(QStringLiteral("MostFileName"), ui->lineEditMostFile->text());
    settings.setValue(QStringLiteral("TelmComFileName"), ui->lineEditTelmComFile->text());
    settings.setValue(QStringLiteral("ScriptFileName"), ui->lineEditScriptFile->text());
    settings.setValue(QStringLiteral("WriteIntermediateFiles"), ui->checkBoxIntermediateFiles->isChecked());
}

void ConfigureTranslatorObject::updateEditButton()
{
    // A script can be edited only once its field names one.
    ui->pushButtonEditScript->setEnabled(!ui->lineEditScriptFile->text().isEmpty());
}

void ConfigureTranslatorObject::chooseCatalogue(QLineEdit* pField, const QString& strCaption,
                                                const QString& strFilter, const QString& strSuffix,
                                                const QString& strLogText)
{
    // The dialog starts in the project directory and returns an empty string on cancel, which
    // leaves every field as it was.
    const QString strFile =
        QFileDialog::getOpenFileName(this, strCaption, m_dirProjectPath.absolutePath(), strFilter);
    if (strFile.isEmpty())
        return;
    qDebug().noquote() << strLogText + strFile;
    // The catalogue suffix is passed for both suffix arguments, and the returned path, not the
    // picked one, is what gets stored.
    const QString strPath = createFileFromTemplate(strFile, strSuffix, strSuffix, QStringLiteral("TranslatorObject"));
    // pField itself is cleared too, so at most one of the four fields holds a name afterwards; an
    // empty result from createFileFromTemplate leaves all four empty.
    for (QLineEdit* pOther : {ui->lineEditCanFile, ui->lineEditMostFile, ui->lineEditTelmComFile,
                              ui->lineEditScriptFile})
        pOther->clear();
    // The stored name is relative to the project directory, for example /p/cat/a.dbc under /p
    // becomes cat/a.dbc.
    pField->setText(strPath.isEmpty() ? QString() : m_dirProjectPath.relativeFilePath(strPath));
    // The script field has just been cleared, so this always disables the edit button.
    updateEditButton();
}

void ConfigureTranslatorObject::slotCanFile()
{
    chooseCatalogue(ui->lineEditCanFile, QStringLiteral("Open canDb file"), QStringLiteral("canDb files (*.dbc)"),
                    QStringLiteral("dbc"), QStringLiteral("ConfigureTranslatorObject::slotCanFile: "));
}

void ConfigureTranslatorObject::slotMostFile()
{
    // Both XML catalogues share the xml suffix and filter pattern; only the field, caption and log
    // text tell them apart.
    chooseCatalogue(ui->lineEditMostFile, QStringLiteral("Open function catalog file"),
                    QStringLiteral("function catalog files (*.xml)"), QStringLiteral("xml"),
                    QStringLiteral("ConfigureTranslatorObject::slotMostFile: "));
}

void ConfigureTranslatorObject::slotTelmComFile()
{
    chooseCatalogue(ui->lineEditTelmComFile, QStringLiteral("Open TelmCom file"),
                    QStringLiteral("TelmCom files (*.xml)"), QStringLiteral("xml"),
                    QStringLiteral("ConfigureTranslatorObject::slotTelmComFile: "));
}

void ConfigureTranslatorObject::slotScriptFile()
{
    // A save dialog lets a script that does not exist yet be named; with DontConfirmOverwrite,
    // picking an existing file asks no question.
    const QString strFile = QFileDialog::getSaveFileName(this, QStringLiteral("Open script file"),
                                                         m_dirProjectPath.absolutePath(),
                                                         QStringLiteral("Vorantis script files (*.js)"), nullptr,
                                                         QFileDialog::DontConfirmOverwrite);
    if (strFile.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("ConfigureTranslatorObject::slotScriptFile: ") + strFile;
    // Only the three catalogue fields are cleared here, because the script field is overwritten
    // below in any case.
    ui->lineEditCanFile->clear();
    ui->lineEditMostFile->clear();
    ui->lineEditTelmComFile->clear();
    const QString strPath =
        createFileFromTemplate(strFile, QStringLiteral("js"), QStringLiteral("tvs"), QStringLiteral("TranslatorObject"));
    // An empty result leaves the script field empty, and the edit button then disabled.
    ui->lineEditScriptFile->setText(strPath.isEmpty() ? QString() : m_dirProjectPath.relativeFilePath(strPath));
    updateEditButton();
}

void ConfigureTranslatorObject::slotEditScript()
{
    // The absolute path is rebuilt by joining the project directory and the stored relative name
    // with a slash.
    openFileEditor(m_dirProjectPath.absolutePath() + QLatin1Char('/') + ui->lineEditScriptFile->text());
}
