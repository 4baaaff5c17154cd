#pragma once

// A socket device of group ComDevice1 in a project file of a temporary directory, opened on a device thread of its
// own, with every message it receives collected; and the device objects a test opens beside it. Header-only, so it
// needs no moc run.

#include "devicetestsupport.h"
#include "inthreadof.h"
#include "devices/comdevicesocket.h"
#include "devices/comobject.h"
#include "devices/comthread.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

const QString kKey = QStringLiteral("ComDevice1");

inline Message bytesMessage(const QByteArray& baData, const QString& strMetadata = QString())
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), baData, strMetadata);
}

inline Message textMessage(const QString& strText)
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), strText, QString());
}

class SocketDeviceFixture
{
protected:
    void initProject()
    {
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
    }

    void closeDevice()
    {
        if (m_pThread)
            m_pThread->close();
        m_pThread.reset();
        m_sink.m_lMessages.clear();
    }

    // Opens group ComDevice1 of type "Socket" with these keys on a fresh device thread and starts reading.
    bool openDevice(const QVariantMap& keys)
    {
        QFile::remove(m_strProject);
        QVariantMap allKeys = keys;
        allKeys.insert(QStringLiteral("DeviceType"), QStringLiteral("Socket"));
        allKeys.insert(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
        writeGroup(m_strProject, kKey, allKeys);
        m_pThread = std::make_unique<ComThread>(m_strProject, kKey, DT_SOCKET, QString());
        QObject::connect(m_pThread.get(), &ComThread::signalMessageReceived, &m_sink, &MessageSink::receive);
        if (!m_pThread->open(kKey))
            return false;
        m_pThread->startDevice();
        return true;
    }

    ComDeviceSocket* driver() const { return static_cast<ComDeviceSocket*>(m_pThread->m_pComDevice); }

    // Runs f in the driver's thread and returns its result.
    template <class F>
    auto inDriverThread(F f) -> decltype(f())
    {
        return inThreadOf(driver(), f);
    }

    qint64 writeNow(const QByteArray& baData, const QString& strMetadata = QString())
    {
        return inDriverThread([&] { return driver()->write(baData, strMetadata); });
    }

    void send(const QByteArray& baData, const QString& strMetadata = QString())
    {
        m_pThread->slotSendMessage(bytesMessage(baData, strMetadata));
    }

    // A device object on group strKey of the project file with these keys (type "Socket" unless given).
    std::unique_ptr<ComObject> openObject(const QString& strKey, const QVariantMap& keys)
    {
        QVariantMap allKeys = keys;
        if (!allKeys.contains(QStringLiteral("DeviceType")))
            allKeys.insert(QStringLiteral("DeviceType"), QStringLiteral("Socket"));
        allKeys.insert(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
        allKeys.insert(QStringLiteral("Title"), strKey);
        writeGroup(m_strProject, strKey, allKeys);
        auto pObject = std::make_unique<ComObject>(m_strProject, strKey);
        if (!pObject->open(strKey))
            return nullptr;
        pObject->startDevice();
        return pObject;
    }

    QTemporaryDir m_dir;
    QString m_strProject;
    std::unique_ptr<ComThread> m_pThread;
    MessageSink m_sink;
};
