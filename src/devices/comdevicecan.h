// The CAN driver: a CAN or CAN FD interface through Qt's CAN bus plugins, one message per frame each way.
#pragma once

#include "devices/comdevice.h"

class QCanBusDevice;
class QCanBusFrame;

// A CAN or CAN FD interface through Qt's CAN bus plugins ("DeviceName" "/plugin/interface"). Received frames
// are polled and handed up one message each; each queued message is sent as one frame.
//
// A data frame travels as bytes: the identifier in four bytes, most significant first (bit 31 set marks an
// extended frame in messages to send; received frames carry bits 29 to 31 as 0), one length byte, the payload.
// Remote-request and error frames are handed up as text: the upper-case hexadecimal of "CanRemoteRequestFrame"
// and "CanErrorFrame", so that a device object in binary mode turns them back into those words.
class ComDeviceCan : public ComDevice
{
    Q_OBJECT

public:
    ComDeviceCan(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~ComDeviceCan() override;

    void readSettings() override;
    bool open(QIODevice::OpenMode eOpenMode) override;
    void close() override;
    void read() override;
    // The frames the bus device has taken in and not yet handed over, at a stop.
    void handOverTakenIn() override;
    // One frame from one message. Returns the bytes taken; 0 when the bus refused the frame for now (it is
    // offered again); negative when the message can never become a frame here (logged, dropped).
    qint64 write(const QByteArray& baData, const QString& strMetadata) override;

    // The message a received frame is handed up as; false for a frame that is handed up as nothing.
    static bool messageFromFrame(const QCanBusFrame& frame, Message* pMsg);

public Q_SLOTS:
    void slotClose() override;
    void slotStartDevice() override;
    void slotStopDevice() override;
    void slotStartSimulation() override;
    void slotStopSimulation() override;
    void slotStartRead(int iDelayMs) override;
    void slotStartRead() override;
    // The base commands ("open", "close", "reopen") do not apply to a CAN interface.
    void slotCommand(const Message& mMsg) override;
    // One frame per queued message.
    void slotSendMessages() override;

public:
    quint32 m_uBaudRate = 0;
    bool m_bLoopback = false;
    bool m_bCanFd = false;
    quint32 m_uDataBaudRate = 0;
    QCanBusDevice* m_pDevice = nullptr;

private:
    bool takeHead(Message* pMsg);
    void removeHead();
    qsizetype queuedCount();

    // The bus refuses the head frame: logged once until a frame goes out again.
    bool m_bWriteRefused = false;
};
