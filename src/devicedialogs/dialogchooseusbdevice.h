// Lets the user pick a USB device that can be opened, filtered by vendor and product id when asked.
#pragma once

#include "devices/usb.h"

#include <QDialog>
#include <QList>
#include <QString>

namespace Ui {
class DialogChooseUsbDeviceClass;
}

// The modal picker of the USB page: lists the USB devices that a Usb object of its own can open, only those
// with the filter's vendor and product id when the vendor filter is not 0. On OK with a row chosen the record
// of that device is in the six result members; OK without a row is a cancel.
class DialogChooseUsbDevice : public QDialog
{
    Q_OBJECT

public:
    DialogChooseUsbDevice(int vendorId, int productId, int versionNumber, QWidget* pParent);
    ~DialogChooseUsbDevice() override;

    // lDevices without the entries the filter excludes (none when uVendorFilter is 0).
    static QList<UsbDeviceInfo> filterDevices(QList<UsbDeviceInfo> lDevices, quint16 uVendorFilter,
                                              quint16 uProductFilter);

    quint16 m_uVendorId;
    quint16 m_uProductId;
    quint16 m_uVersionNumber;
    QString m_strManufacturer;
    QString m_strProduct;
    QString m_strSerialNumber;
    Ui::DialogChooseUsbDeviceClass* ui;
    Usb m_usb;
    QList<UsbDeviceInfo> m_lDevices;

public Q_SLOTS:
    void slotButtonOk();
    void slotButtonCancel();
    void slotDeviceSelected(int iRow);

private:
    void takeResult(int iRow);
};
