// Lists the system's network interfaces, pairs them with the capture library's devices, and reads and
// writes the capture keys.
#include "devicedialogs/configurecomdevicerawsocket.h"

#include "app/settings.h"
#include "devices/pcap.h"

#include "ui_configurecomdevicerawsocket.h"

#include <QDebug>

#include <ifaddrs.h>

ConfigureComDeviceRawSocket::ConfigureComDeviceRawSocket(const QString& strSettingsFile,
                                                         const QString& strSettingsKey, QWidget* pParent)
    : ConfigureComDevicePage(strSettingsFile, strSettingsKey, pParent)
    , ui(new Ui::ConfigureComDeviceRawSocketClass)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceRawSocket::ConfigureComDeviceRawSocket");
    ui->setupUi(this);
    readSettings();
}

ConfigureComDeviceRawSocket::~ConfigureComDeviceRawSocket()
{
    delete ui;
}

// getifaddrs gives one record per address; an interface appears first with its link-layer record, and only
// its first appearance counts. Linux shows users the interface name, so it is the friendly name as well.
QList<ConfigureComDeviceRawSocket::NetworkAdapter> ConfigureComDeviceRawSocket::getNetworkAdapters()
{
    QList<NetworkAdapter> lAdapters;
    ifaddrs* pAddresses = nullptr;
    // When getifaddrs fails the list stays empty, so the device box gets no entries and
    // writeSettings then stores an empty device name.
    if (::getifaddrs(&pAddresses) != 0) {
        qWarning().noquote() << QStringLiteral("ConfigureComDeviceRawSocket::getNetworkAdapters: getifaddrs failed");
        return lAdapters;
    }
    QStringList lSeen;
    for (const ifaddrs* pAddress = pAddresses; pAddress; pAddress = pAddress->ifa_next) {
        // Records without a name cannot be matched to a capture device and are skipped.
        if (!pAddress->ifa_name)
            continue;
        const QString strName = QString::fromLocal8Bit(pAddress->ifa_name);
        // Later records of an interface already seen, such as its IPv4 and IPv6 addresses, add no
        // second adapter.
        if (lSeen.contains(strName))
            continue;
        lSeen.append(strName);
        qDebug().noquote() << QStringLiteral("Adapter name:") << strName << QStringLiteral("Friendly name:") << strName;
        lAdapters.append({strName, strName});
    }
    ::freeifaddrs(pAddresses);
    return lAdapters;
}

QList<ConfigureComDeviceRawSocket::DeviceEntry>
ConfigureComDeviceRawSocket::joinDevices(const QStringList& lDevices, const QList<NetworkAdapter>& lAdapters)
{
    QList<DeviceEntry> lEntries;
    for (const QString& strDevice : lDevices) {
        for (const NetworkAdapter& adapter : lAdapters) {
            // Since adapter names are unique, each capture device yields at most one entry:
            // devices eth0 and any against adapters lo and eth0 give just eth0.
            if (strDevice == adapter.strAdapterName)
                lEntries.append({adapter.strFriendlyName, strDevice});
        }
    }
    return lEntries;
}

void ConfigureComDeviceRawSocket::readSettings()
{
    // Clearing first keeps entries from piling up if readSettings runs again.
    ui->comboBoxDevice->clear();
    // Pcap::loadDevices runs before Pcap::getDevices is asked for the names.
    Pcap::loadDevices();
    const QList<DeviceEntry> lEntries = joinDevices(Pcap::getDevices(), getNetworkAdapters());
    for (const DeviceEntry& entry : lEntries)
        ui->comboBoxDevice->addItem(entry.strText, entry.strDevice);

    Settings settings(m_strSettingsFile);
    settings.beginGroup(itemName(settings));
    m_strDevice = settings.value(QStringLiteral("DeviceName")).toString();
    // A saved device that is no longer offered leaves the box at its current entry, and the next
    // writeSettings stores that entry's device instead; until then m_strDevice still holds the
    // saved name.
    const int iIndex = ui->comboBoxDevice->findData(m_strDevice);
    if (iIndex >= 0)
        ui->comboBoxDevice->setCurrentIndex(iIndex);
    ui->textEditFilterExpression->setPlainText(settings.value(QStringLiteral("FilterExpression")).toString());
    settings.endGroup();
}

void ConfigureComDeviceRawSocket::writeSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceRawSocket::writeSettings: m_strSettingsFile= ")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    Settings settings(m_strSettingsFile);
    const QString strTitle = beginObjectGroup(settings, false);
    // The device is taken from the entry's data, which is the capture name, not from its shown
    // text; an empty box gives an empty name.
    m_strDevice = ui->comboBoxDevice->currentData().toString();
    settings.setValue(QStringLiteral("Title"), strTitle);
    settings.setValue(QStringLiteral("DeviceName"), m_strDevice);
    settings.setValue(QStringLiteral("FilterExpression"), ui->textEditFilterExpression->toPlainText());
    settings.endGroup();
}
