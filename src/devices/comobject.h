// The GUI-thread side of one device: it drives the device's thread, frames what the device receives into
// messages and frames what is sent before the driver gets it.
#pragma once

#include "app/message.h"
#include "app/messagecollector.h"
#include "devices/devicetype.h"

#include <QString>

#include <memory>

class ComThread;

// The GUI-thread front of one device: reads the device group of the project file, creates the device thread (or
// uses the thread of another object on the same device), opens and closes the device through it, frames what
// is received (MessageCollector) and what is sent (hex text, 16-bit length prefix, byte stuffing, send
// delimiter) before it reaches the driver's transmit queue.
class ComObject : public MessageCollector
{
    Q_OBJECT

public:
    ComObject(const QString& strSettingsFile, const QString& strKey);
    // Uses pSharedThread, the thread of an open object on the same device; never opens, closes, starts or stops it.
    ComObject(const QString& strSettingsFile, const QString& strKey, ComThread* pSharedThread);
    ~ComObject() override;

    bool readSettings();
    QString getErrorString() const;

    QString m_strSettingsFile;
    QString m_strKey;
    device_t m_eDeviceType = DT_INVALID;
    QString m_strTitle;
    QString m_strDeviceName;
    ComThread* m_pThread = nullptr;
    bool m_bSharedThread = false;
    bool m_bIsOpen = false;
    QString m_strMetaDataReceive;
    QString m_strError;
    bool m_bScriptMetadataLogged = false; // "script" metadata from the link was dropped and logged since open

Q_SIGNALS:
    void signalVCommand(const Message& mMsg);
    void signalVMessage(const Message& mMsg);
    void signalVResponse(const Message& mMsg);

public Q_SLOTS:
    bool open(const QString& strKey);
    void close();
    void startDevice();
    void stopDevice();
    void startSimulation();
    void stopSimulation();
    void startRead();
    void stopRead();
    void pause();
    void sendCommand(const Message& mMsg);
    void sendMessage(const Message& mMsg);
    void receiveMessage(const Message& mMsg);
    // The driver's link leads to another peer now: what waits of an unfinished line or frame is dropped, and a
    // stream-end mark goes up after what was delivered before.
    void slotPeerChanged();
    // The link ended on its own (a program's output ended): an unfinished last line or character leaves now.
    void slotLinkEnded();

private:
    void init(ComThread* pSharedThread);
    void attachThread(ComThread* pThread);
    bool ownsRunningThread() const;
    void readFramingKeys(const QString& strReceive, const QString& strSend);
    bool frameBinary(Message& msg) const;
    void clearReceived();

    // A process device's standard error is framed on its own (the base frames standard output), so that a
    // partial line of one stream is never joined to the other's. Null for other devices.
    std::unique_ptr<MessageCollector> m_pErrorCollector;
};
