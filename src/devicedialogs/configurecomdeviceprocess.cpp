// Reads and writes the process keys, and stores a chosen program where the driver will find it.
#include "devicedialogs/configurecomdeviceprocess.h"

#include "app/settings.h"

#include "ui_configurecomdeviceprocess.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>

ConfigureComDeviceProcess::ConfigureComDeviceProcess(const QString& strSettingsFile, const QString& strSettingsKey,
                                                     QWidget* pParent)
    : ConfigureComDevicePage(strSettingsFile, strSettingsKey, pParent)
    , m_dirProjectPath(QFileInfo(strSettingsFile).absolutePath())
    , ui(new Ui::ConfigureComDeviceProcessClass)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceProcess::ConfigureComDeviceProcess");
    ui->setupUi(this);
    connect(ui->pushButtonProgramName, &QPushButton::clicked, this, &ConfigureComDeviceProcess::slotOpenFileDialog);
    readSettings();
}

ConfigureComDeviceProcess::~ConfigureComDeviceProcess()
{
    delete ui;
}

void ConfigureComDeviceProcess::setFileName(const QString& strSettingsFile)
{
    ConfigureComDevicePage::setFileName(strSettingsFile);
    // Keeps the project directory in step with the renamed settings file; a relative program name
    // already stored is not rewritten.
    m_dirProjectPath = QDir(QFileInfo(strSettingsFile).absolutePath());
}

void ConfigureComDeviceProcess::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(itemName(settings));
    // DeviceName holds the program path, either as storedProgramPath produced it or as the user
    // typed it.
    ui->lineEditProgramName->setText(settings.value(QStringLiteral("DeviceName")).toString());
    ui->lineEditParameter->setText(settings.value(QStringLiteral("Parameters")).toString());
    ui->lineEditWorkingDir->setText(settings.value(QStringLiteral("WorkingDir")).toString());
    settings.endGroup();
}

void ConfigureComDeviceProcess::writeSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceProcess::writeSettings: m_strSettingsFile=")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    Settings settings(m_strSettingsFile);
    // Without an ItemName the keys go to the top level of the file, because bItemGroupWithoutName
    // is false.
    const QString strTitle = beginObjectGroup(settings, false);
    settings.setValue(QStringLiteral("Title"), strTitle);
    settings.setValue(QStringLiteral("DeviceName"), ui->lineEditProgramName->text());
    settings.setValue(QStringLiteral("Parameters"), ui->lineEditParameter->text());
    settings.setValue(QStringLiteral("WorkingDir"), ui->lineEditWorkingDir->text());
    settings.endGroup();
}

QString ConfigureComDeviceProcess::storedProgramPath(const QString& strChosen) const
{
    // The test uses the working directory in the field at the moment of choosing. With /proj as
    // project directory and /proj/bin/tool chosen, a set working directory stores /proj/bin/tool
    // and an empty one stores bin/tool. Changing the working directory afterwards does not rewrite
    // the stored name.
    if (!ui->lineEditWorkingDir->text().isEmpty())
        return QFileInfo(strChosen).absoluteFilePath();
    return m_dirProjectPath.relativeFilePath(strChosen);
}

void ConfigureComDeviceProcess::slotOpenFileDialog()
{
    // Cancelling the dialog yields an empty name and leaves the field unchanged.
    const QString strFile = QFileDialog::getOpenFileName(this, QStringLiteral("Open executable"),
                                                         m_dirProjectPath.absolutePath(), QStringLiteral("any files (*)"));
    if (strFile.isEmpty())
        return;
    ui->lineEditProgramName->setText(storedProgramPath(strFile));
}
