// Lets the user pick a CAN interface from what the CAN bus plugins report, including SocketCAN interfaces
// that are still down.
#pragma once

#include <QCanBusDeviceInfo>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

namespace Ui {
class DialogChooseCanDeviceClass;
}

// The modal picker of the CAN page: lists the interfaces every CAN bus plugin reports and, for "socketcan",
// the interfaces can0 to can9 that the system reports as down (they are not listed by the plugin but can be
// opened once they are up). On OK the chosen plugin and interface are in m_strPlugin and m_strName.
class DialogChooseCanDevice : public QDialog
{
    Q_OBJECT

public:
    // strDevice: the device name of the page ("/plugin/interface"); the entry with that path is preselected.
    DialogChooseCanDevice(const QString& strDevice, QWidget* pParent);
    ~DialogChooseCanDevice() override;

    // The interfaces (name, channel) of the output of "ip address" filtered to down CAN interfaces. Only lines
    // of the form "<index>: can<digit>: ... DOWN ..." count; anything else is skipped.
    static QList<QPair<QString, int>> parseDownInterfaces(const QString& strOutput);
    // How long the listing of down interfaces may take before it is ended (milliseconds).
    static inline int s_iShellTimeoutMs = 30000;

    QString m_strPlugin;
    QString m_strName;
    QString m_strAlias;
    QString m_strDescription;
    bool m_bCanFd = false;
    QString m_strSerialNumber;
    Ui::DialogChooseCanDeviceClass* ui;
    QList<QPair<QString, QCanBusDeviceInfo>> m_lDevices;
    int m_iCurrentRow = -1;

public Q_SLOTS:
    void slotDeviceSelected(int iRow = -1);
    void slotButtonOk();
    void slotButtonCancel();

private:
    static QList<QCanBusDeviceInfo> downInterfaces(const QString& strPlugin);
    static QString listDownInterfaces();
    void takeResult(int iRow);
};
