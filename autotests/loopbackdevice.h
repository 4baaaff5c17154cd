#pragma once

// A device for tests of device sharing: a bus named by "DeviceName" that, while started, hands back every byte
// written to it. It counts what reaches it, so that tests can tell how often the one device behind several
// objects was opened, started, stopped and closed. The name "fail" refuses to open. Registered in the driver
// table at run time for the type "Pipe". Header-only, without a meta-object of its own.

#include "devices/comdevice.h"
#include "devices/comdevicefactory.h"

#include <QDateTime>

#include <atomic>

struct LoopbackLog
{
    static inline std::atomic<int> s_iAlive{0};
    static inline std::atomic<int> s_iOpens{0};
    static inline std::atomic<int> s_iCloses{0};
    static inline std::atomic<int> s_iStarts{0};
    static inline std::atomic<int> s_iStops{0};
    static inline std::atomic<int> s_iReadStarts{0};
    static inline std::atomic<int> s_iPauses{0};
    static inline std::atomic<int> s_iReadStops{0};

    static void reset()
    {
        s_iReadStarts = 0;
        s_iPauses = 0;
        s_iReadStops = 0;
        s_iOpens = 0;
        s_iCloses = 0;
        s_iStarts = 0;
        s_iStops = 0;
    }
};

class LoopbackDevice : public ComDevice
{
public:
    LoopbackDevice(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
        : ComDevice(pThread, strSettingsFile, strKey)
    {
        ++LoopbackLog::s_iAlive;
    }
    ~LoopbackDevice() override { --LoopbackLog::s_iAlive; }

    static ComDevice* create(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    {
        return new LoopbackDevice(pThread, strSettingsFile, strKey);
    }

    void readSettings() override {}
    bool open(QIODevice::OpenMode) override
    {
        if (m_strDevice == QLatin1String("fail")) {
            m_strError = QStringLiteral("no such bus");
            return false;
        }
        ++LoopbackLog::s_iOpens;
        return true;
    }
    void close() override
    {
        ++LoopbackLog::s_iCloses;
        m_bStarted = false;
        m_bIsOpen = false;
    }
    void read() override {}
    qint64 write(const QByteArray& baData, const QString& strMetadata) override
    {
        if (m_bStarted)
            Q_EMIT signalMessageReceived(Message(QString(), QString(), QDateTime::currentDateTime(), baData, strMetadata));
        return baData.size();
    }
    void slotStartDevice() override
    {
        ++LoopbackLog::s_iStarts;
        m_bStarted = true;
    }
    void slotStopDevice() override
    {
        ++LoopbackLog::s_iStops;
        m_bStarted = false;
    }
    void slotStartSimulation() override {}
    void slotStopSimulation() override {}
    void slotStartRead() override { ++LoopbackLog::s_iReadStarts; }
    void slotPause() override { ++LoopbackLog::s_iPauses; }
    void slotStopRead() override
    {
        ++LoopbackLog::s_iReadStops;
        ComDevice::slotStopRead();
    }

private:
    bool m_bStarted = false; // driver thread only
};

// Puts the loopback device into the driver table for a type for the life of the object.
class LoopbackRegistration
{
public:
    explicit LoopbackRegistration(device_t eType)
        : m_eType(eType)
        , m_pfnPrevious(setComDeviceCreator(eType, &LoopbackDevice::create))
    {
    }
    ~LoopbackRegistration() { setComDeviceCreator(m_eType, m_pfnPrevious); }
    LoopbackRegistration(const LoopbackRegistration&) = delete;
    LoopbackRegistration& operator=(const LoopbackRegistration&) = delete;

private:
    device_t m_eType;
    ComDeviceCreator m_pfnPrevious;
};
