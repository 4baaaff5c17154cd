// Lets the user pick a serial port from those the system reports, with its details, instead of typing a path.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QSerialPortInfo;

namespace Ui {
class DialogChooseRs232DeviceClass;
}

// What the port picker knows of one serial port.
struct SerialPortEntry
{
    static SerialPortEntry fromInfo(const QSerialPortInfo& info);

    QString strPortName;
    QString strSystemLocation;
    QString strDescription;
    QString strManufacturer;
    QString strSerialNumber;
    bool bHasVendorIdentifier = false;
    quint16 uVendorIdentifier = 0;
    bool bHasProductIdentifier = false;
    quint16 uProductIdentifier = 0;
};

// The modal picker of the serial-port page: lists the ports the system reports, except those of which nothing
// but a name and a location is known, shows the details of the chosen one and hands back its system location
// (the name the serial driver opens) in m_strSystemLocation when accepted.
class DialogChooseRs232Device : public QDialog
{
    Q_OBJECT

public:
    // The ports of the system, in the order the list shows them. Replaceable so that tests can bring ports
    // with the particulars they need.
    using PortLister = QList<SerialPortEntry> (*)();
    static PortLister s_pfnAvailablePorts;

    // strDevice: the device name of the page; the port whose system location equals it is preselected.
    DialogChooseRs232Device(const QString& strDevice, QWidget* pParent);
    ~DialogChooseRs232Device() override;

    quint16 m_uVendorIdentifier = 0;
    quint16 m_uProductIdentifier = 0;
    QString m_strManufacturer;
    QString m_strDescription;
    QString m_strSerialNumber;
    QString m_strSystemLocation;
    Ui::DialogChooseRs232DeviceClass* ui;
    QList<SerialPortEntry> m_lDevices;
    int m_iCurrentRow = -1;

public Q_SLOTS:
    void slotDeviceSelected(int iRow = -1);
    void slotButtonOk();
    void slotButtonCancel();

private:
    void takeResult(int iRow);
};
