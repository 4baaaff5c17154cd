#pragma once

// Small helpers shared by the device tests: project files and scripts in a temporary directory, and a sink that
// gathers received messages.

#include "app/message.h"
#include "app/settings.h"

#include <QFile>
#include <QObject>
#include <QVariantMap>

#include <csignal>

inline void writeGroup(const QString& strFile, const QString& strGroup, const QVariantMap& keys)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// An executable shell script; returns its absolute path.
inline QString writeScript(const QString& strDir, const QString& strName, const QByteArray& baBody)
{
    const QString strPath = strDir + QLatin1Char('/') + strName;
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + baBody);
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return strPath;
}

inline bool processExists(qint64 iPid)
{
    return iPid > 0 && ::kill(pid_t(iPid), 0) == 0;
}

// Gathers the messages of one signal; the received bytes of each metadata value are joined.
// (No meta-object of its own: the test targets only run moc on their .cpp files.)
class MessageSink : public QObject
{
public:
    QList<Message> m_lMessages;

    QByteArray bytes(const QString& strMetadata = QString()) const
    {
        QByteArray baAll;
        for (const Message& msg : m_lMessages) {
            if (strMetadata.isNull() || msg.m_strMetadata == strMetadata)
                baAll += msg.m_baPayload;
        }
        return baAll;
    }
    QString texts() const
    {
        QString strAll;
        for (const Message& msg : m_lMessages)
            strAll += msg.m_strPayload;
        return strAll;
    }

    void receive(const Message& msg) { m_lMessages.append(msg); }
};
