// Reads and writes the socket keys, shows the fields each mode needs, names the shared device, and keeps a
// project file holding a password readable by its owner only.
#include "devicedialogs/configurecomdevicesocket.h"

#include "app/project.h"
#include "app/settings.h"

#include "ui_configurecomdevicesocket.h"

#include <QDebug>
#include <QFile>

namespace {

// The project file and its backup may hold the password: only their owner may read them.
void restrictToOwner(const QString& strSettingsFile)
{
    // Both the project file and its backup are handled. A file that does not exist yet is skipped,
    // and a failed permission change only logs a warning and does not stop the write.
    for (const QString& strFile : {strSettingsFile, Project::backupFileName(strSettingsFile)}) {
        if (QFile::exists(strFile) && !QFile::setPermissions(strFile, QFile::ReadOwner | QFile::WriteOwner))
            qWarning().noquote() << QStringLiteral("ConfigureComDeviceSocket::writeSettings: cannot restrict access to")
                                 << strFile;
    }
}

} // namespace

// The radio buttons are connected through clicked, which fires only on user clicks and not on
// setChecked. For that reason readSettings calls slotModeChanged itself after loading.
ConfigureComDeviceSocket::ConfigureComDeviceSocket(const QString& strSettingsFile, const QString& strSettingsKey,
                                                   QWidget* pParent)
    : ConfigureComDevicePage(strSettingsFile, strSettingsKey, pParent)
    , ui(new Ui::ConfigureComDeviceSocketClass)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceSocket::ConfigureComDeviceSocket");
    ui->setupUi(this);
    for (QRadioButton* pButton : {ui->radioButtonServer, ui->radioButtonClient, ui->radioButtonUdp, ui->radioButtonTcp,
                                  ui->radioButtonTelnet, ui->radioButtonUds})
        connect(pButton, &QRadioButton::clicked, this, &ConfigureComDeviceSocket::slotModeChanged);
    readSettings();
}

ConfigureComDeviceSocket::~ConfigureComDeviceSocket()
{
    delete ui;
}

void ConfigureComDeviceSocket::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(itemName(settings));

    // A missing or unknown Mode selects Server.
    const bool bClient = settings.value(QStringLiteral("Mode")).toString() == QLatin1String("Client");
    (bClient ? ui->radioButtonClient : ui->radioButtonServer)->setChecked(true);
    // slotModeChanged sets this state again at the end of readSettings. It is derived from the
    // same Server or Client choice.
    ui->radioButtonTelnet->setEnabled(bClient);

    ui->lineEditRemoteAddress->setText(settings.value(QStringLiteral("RemoteAddress")).toString());
    ui->lineEditRemotePort->setText(settings.value(QStringLiteral("RemotePort")).toString());
    ui->lineEditLocalAddress->setText(settings.value(QStringLiteral("LocalAddress")).toString());
    ui->lineEditLocalPort->setText(settings.value(QStringLiteral("LocalPort")).toString());

    // A missing or unknown protocol changes no protocol button, so the form's initial choice
    // remains.
    const QString strProtocol = settings.value(QStringLiteral("Protocol")).toString();
    if (strProtocol == QLatin1String("Uds"))
        ui->radioButtonUds->setChecked(true);
    else if (strProtocol == QLatin1String("Tcp"))
        ui->radioButtonTcp->setChecked(true);
    else if (strProtocol == QLatin1String("Udp"))
        ui->radioButtonUdp->setChecked(true);
    else if (strProtocol == QLatin1String("Telnet"))
        ui->radioButtonTelnet->setChecked(true);

    ui->lineEditUser->setText(settings.value(QStringLiteral("User")).toString());
    ui->lineEditPassword->setText(settings.value(QStringLiteral("Password")).toString());
    settings.endGroup();
    // The slot brings the titles, the visible fields and the Telnet state in line with the values
    // just loaded.
    slotModeChanged();
}

// The layout is computed from the Server and local socket buttons. The other protocol buttons only
// change the remote title and whether the login box is shown.
void ConfigureComDeviceSocket::slotModeChanged()
{
    const bool bUds = ui->radioButtonUds->isChecked();
    const bool bServer = ui->radioButtonServer->isChecked();
    if (bUds) {
        ui->groupBoxLocal->setTitle(QStringLiteral("Path to socket"));
        ui->groupBoxRemote->hide();
    } else {
        ui->groupBoxRemote->show();
        ui->groupBoxLocal->setTitle(QStringLiteral("Local"));
        // A UDP server uses its remote field for a group as well, so the title says so only in
        // that case.
        ui->groupBoxRemote->setTitle(bServer && ui->radioButtonUdp->isChecked() ? QStringLiteral("Remote / Group")
                                                                                 : QStringLiteral("Remote"));
    }
    // Telnet is offered to clients only; a choice made before switching to Server stays, greyed.
    ui->radioButtonTelnet->setEnabled(!bServer);
    // A local socket has only a path, so all four port widgets are hidden.
    ui->labelLocalPort->setVisible(!bUds);
    ui->lineEditLocalPort->setVisible(!bUds);
    ui->labelRemotePort->setVisible(!bUds);
    ui->lineEditRemotePort->setVisible(!bUds);
    // The user and password fields keep their values while hidden and are still written by
    // writeSettings.
    ui->groupBoxUserPassword->setVisible(ui->radioButtonTelnet->isChecked());
}

// A local socket is reached under its path in both modes: the driver connects a client to the local path too.
QString ConfigureComDeviceSocket::deviceName() const
{
    // With a local socket, the path in the local address field is the name in both modes.
    if (ui->radioButtonUds->isChecked())
        return ui->lineEditLocalAddress->text();
    // A server is named by its local end: local address A and port 5000 give "A:5000". A client is
    // named by its remote end in the same form.
    if (ui->radioButtonServer->isChecked())
        return ui->lineEditLocalAddress->text() + QLatin1Char(':') + ui->lineEditLocalPort->text();
    return ui->lineEditRemoteAddress->text() + QLatin1Char(':') + ui->lineEditRemotePort->text();
}

void ConfigureComDeviceSocket::writeSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceSocket::writeSettings: m_strSettingsFile=")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    // Both restrictions depend only on whether a password is in the field at the time of writing.
    const bool bSecret = !ui->lineEditPassword->text().isEmpty();
    // Before the write, so that the password never lands in a file that others may read.
    if (bSecret)
        restrictToOwner(m_strSettingsFile);
    {
        // The inner scope ends the Settings object before the second restriction, so that call
        // sees the file this write produced.
        Settings settings(m_strSettingsFile);
        const QString strTitle = beginObjectGroup(settings, false);
        settings.setValue(QStringLiteral("Title"), strTitle);
        settings.setValue(QStringLiteral("LocalAddress"), ui->lineEditLocalAddress->text());
        settings.setValue(QStringLiteral("LocalPort"), ui->lineEditLocalPort->text());
        settings.setValue(QStringLiteral("RemoteAddress"), ui->lineEditRemoteAddress->text());
        settings.setValue(QStringLiteral("RemotePort"), ui->lineEditRemotePort->text());
        // The value starts as "Uds". When the local socket button is off and neither TCP nor UDP
        // is checked, "Telnet" is stored.
        QString strProtocol = QStringLiteral("Uds");
        if (!ui->radioButtonUds->isChecked()) {
            if (ui->radioButtonTcp->isChecked())
                strProtocol = QStringLiteral("Tcp");
            else if (ui->radioButtonUdp->isChecked())
                strProtocol = QStringLiteral("Udp");
            else
                strProtocol = QStringLiteral("Telnet");
        }
        settings.setValue(QStringLiteral("Protocol"), strProtocol);
        settings.setValue(QStringLiteral("Mode"), ui->radioButtonServer->isChecked() ? QStringLiteral("Server")
                                                                                      : QStringLiteral("Client"));
        // DeviceName is derived from the endpoint fields on every write and is never read back by
        // readSettings.
        settings.setValue(QStringLiteral("DeviceName"), deviceName());
        settings.setValue(QStringLiteral("User"), ui->lineEditUser->text());
        // Password and user are written even when empty. An empty password skips both permission
        // changes.
        settings.setValue(QStringLiteral("Password"), ui->lineEditPassword->text());
        settings.endGroup();
    }
    // A file that did not exist before is created with the default mode.
    if (bSecret)
        restrictToOwner(m_strSettingsFile);
}
