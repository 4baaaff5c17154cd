// The USB driver: a device with interrupt endpoints, chosen by its ids and serial number.
#pragma once

#include "devices/comdevice.h"
#include "devices/usb.h"

#include <memory>

// A USB device with interrupt endpoints, chosen by vendor id, product id, lowest release and serial number
// ("DeviceName" is only its label, but it must be set). Each read step lets the Usb object handle its
// completions for up to 1 ms, so every report leaves as one message from inside the step; sending is a
// synchronous interrupt transfer on the write endpoint, whenever the device is open for writing. The command
// "reconnect" (in the metadata, the serial number as payload) switches to another device with the same ids.
class ComDeviceUsb : public ComDevice
{
    Q_OBJECT

public:
    ComDeviceUsb(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~ComDeviceUsb() override;

    void readSettings() override;
    bool open(QIODevice::OpenMode eOpenMode) override;
    void close() override;
    void read() override;
    qint64 write(const QByteArray& baData, const QString& strMetadata) override;

public Q_SLOTS:
    void slotOpen(const QString& strKey) override;
    void slotClose() override;
    void slotStartDevice() override;
    void slotStopDevice() override;
    void slotStartSimulation() override;
    void slotStopSimulation() override;
    void slotStartRead(int iDelayMs) override;
    void slotStartRead() override;
    void slotCommand(const Message& mMsg) override;

public:
    UsbDeviceInfo m_deviceInfo;
    std::unique_ptr<Usb> m_usb;

private:
    void createUsb();
    bool openUsb();
    void reconnect(const QString& strSerialNumber);
};
