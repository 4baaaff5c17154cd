// Reads and writes the pipe names and the server or client mode.
#include "devicedialogs/configurecomdevicepipe.h"

#include "app/settings.h"

#include "ui_configurecomdevicepipe.h"

#include <QDebug>

ConfigureComDevicePipe::ConfigureComDevicePipe(const QString& strSettingsFile, const QString& strSettingsKey,
                                               QWidget* pParent)
    : ConfigureComDevicePage(strSettingsFile, strSettingsKey, pParent)
    , ui(new Ui::ConfigureComDevicePipeClass)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDevicePipe::ConfigureComDevicePipe");
    ui->setupUi(this);
    // Both buttons go to slotModeChanged, which does nothing, so a change of mode only takes
    // effect when writeSettings runs.
    connect(ui->radioButtonServer, &QRadioButton::clicked, this, &ConfigureComDevicePipe::slotModeChanged);
    connect(ui->radioButtonClient, &QRadioButton::clicked, this, &ConfigureComDevicePipe::slotModeChanged);
    readSettings();
}

ConfigureComDevicePipe::~ConfigureComDevicePipe()
{
    delete ui;
}

void ConfigureComDevicePipe::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(itemName(settings));
    ui->lineEditRxPipe->setText(settings.value(QStringLiteral("RxPipe")).toString());
    ui->lineEditTxPipe->setText(settings.value(QStringLiteral("TxPipe")).toString());
    // Only the exact value Client selects client mode; a missing or other value selects server.
    const bool bClient = settings.value(QStringLiteral("Mode")).toString() == QLatin1String("Client");
    (bClient ? ui->radioButtonClient : ui->radioButtonServer)->setChecked(true);
    settings.endGroup();
}

// The mode changes nothing else on the page.
void ConfigureComDevicePipe::slotModeChanged()
{
}

void ConfigureComDevicePipe::writeSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDevicePipe::writeSettings: m_strSettingsFile=")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    Settings settings(m_strSettingsFile);
    // The title is copied from the item group into the device's object group, as on the other
    // device pages.
    const QString strTitle = beginObjectGroup(settings, false);
    // DeviceName joins both pipe names with a colon, so rx and tx give rx:tx. readSettings does
    // not read it back; it reads RxPipe and TxPipe instead.
    settings.setValue(QStringLiteral("DeviceName"), ui->lineEditRxPipe->text() + QLatin1Char(':') + ui->lineEditTxPipe->text());
    settings.setValue(QStringLiteral("Title"), strTitle);
    settings.setValue(QStringLiteral("RxPipe"), ui->lineEditRxPipe->text());
    settings.setValue(QStringLiteral("TxPipe"), ui->lineEditTxPipe->text());
    // Whatever is not server is stored as Client; readSettings always checks one of the two
    // buttons.
    settings.setValue(QStringLiteral("Mode"),
                      ui->radioButtonServer->isChecked() ? QStringLiteral("Server") : QStringLiteral("Client"));
    settings.endGroup();
}
