#pragma once

// Small helpers shared by the device tests: project files and scripts in a temporary directory, and a sink that
// gathers received messages.

#include "app/message.h"
#include "app/settings.h"
#include "logcapture.h"
#include "processruns.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QVariantMap>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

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

// Bytes written as numbers, e.g. byteValues({255, 253, 18}).
inline QByteArray byteValues(std::initializer_list<int> lValues)
{
    QByteArray ba;
    for (const int i : lValues)
        ba.append(char(i));
    return ba;
}

// A shell script body that starts a helper in the background (ignoring SIGTERM when asked to), writes the
// helper's process number to strPidFile and goes on as baThen says.
inline QByteArray scriptWithHelper(const QString& strPidFile, bool bHelperIgnoresTerm, const QByteArray& baThen)
{
    return QByteArray(bHelperIgnoresTerm ? "( trap '' TERM; " : "( ") + "while :; do sleep 1; done ) &\n"
           + "echo $! > '" + strPidFile.toUtf8() + ".tmp' && mv '" + strPidFile.toUtf8() + ".tmp' '"
           + strPidFile.toUtf8() + "'\n" + baThen;
}

// The process number a script wrote to strPidFile, 0 while there is none.
inline qint64 pidInFile(const QString& strPidFile)
{
    QFile file(strPidFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

// Ends a script body: the script writes its own process number last, to the file its first argument names, so
// that a test knows when it has written everything.
inline const QByteArray kScriptWritesItsPidLast("echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n");

// Waits without processing events (what a device hands over meanwhile waits for its receivers) until a script
// ending in kScriptWritesItsPidLast has written strPidFile and ended, at most iMs; its process number, 0 when it
// wrote none.
inline qint64 pidOfEndedScript(const QString& strPidFile, int iMs)
{
    QDeadlineTimer deadline(iMs);
    while (pidInFile(strPidFile) <= 0 && !deadline.hasExpired())
        QThread::msleep(10);
    const qint64 iPid = pidInFile(strPidFile);
    while (processRuns(iPid) && !deadline.hasExpired())
        QThread::msleep(10);
    return iPid;
}

// The test's end of a pseudo-terminal; the driver opens the other end by its name.
class PtyMaster
{
public:
    PtyMaster()
    {
        m_iFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_iFd < 0 || ::grantpt(m_iFd) != 0 || ::unlockpt(m_iFd) != 0)
            return;
        m_strSlave = QString::fromLocal8Bit(::ptsname(m_iFd));
    }
    ~PtyMaster() { close(); }

    bool isValid() const { return m_iFd >= 0 && !m_strSlave.isEmpty(); }
    QString slave() const { return m_strSlave; }
    void close()
    {
        if (m_iFd >= 0)
            ::close(m_iFd);
        m_iFd = -1;
    }

    // What has arrived from the driver since the last call.
    QByteArray take()
    {
        QByteArray baAll;
        char buffer[4096];
        for (;;) {
            const ssize_t iRead = ::read(m_iFd, buffer, sizeof(buffer));
            if (iRead <= 0)
                break;
            baAll.append(buffer, qsizetype(iRead));
        }
        m_baReceived += baAll;
        return m_baReceived;
    }

    // Writes everything, waiting while the driver's side is full; false when it does not drain in time.
    bool put(const QByteArray& baData)
    {
        qsizetype iDone = 0;
        QDeadlineTimer deadline(60000);
        while (iDone < baData.size() && !deadline.hasExpired()) {
            const ssize_t iWritten = ::write(m_iFd, baData.constData() + iDone, size_t(baData.size() - iDone));
            if (iWritten > 0) {
                iDone += iWritten;
                continue;
            }
            if (iWritten < 0 && errno != EAGAIN)
                return false;
            pollfd fd = {m_iFd, POLLOUT, 0};
            ::poll(&fd, 1, 10);
            QCoreApplication::processEvents();
        }
        return iDone == baData.size();
    }

    // Writes what the driver's side takes now, without waiting; returns how much of baData that was.
    qint64 offer(const QByteArray& baData)
    {
        const ssize_t iWritten = ::write(m_iFd, baData.constData(), size_t(baData.size()));
        return iWritten > 0 ? qint64(iWritten) : 0;
    }

    // The settings in force on the driver's end (a pseudo-terminal's master reports those of its slave).
    termios attributes() const
    {
        termios t = {};
        ::tcgetattr(m_iFd, &t);
        return t;
    }

    speed_t speed() const
    {
        const termios t = attributes();
        return ::cfgetospeed(&t);
    }

private:
    int m_iFd = -1;
    QString m_strSlave;
    QByteArray m_baReceived;
};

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

    // A stream-end mark carries no data: it is counted, not kept.
    void receive(const Message& msg)
    {
        if (msg.m_bStreamEnd)
            ++m_iStreamEnds;
        else
            m_lMessages.append(msg);
    }

    int m_iStreamEnds = 0;
};

// A TCP server in the test: takes every connection and keeps, per connection, what it received.
class TestTcpServer
{
public:
    bool listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (m_server.hasPendingConnections()) {
                QTcpSocket* pSocket = m_server.nextPendingConnection();
                const qsizetype i = m_lConnections.size();
                m_lConnections.append(pSocket);
                m_lReceived.append(QByteArray());
                QObject::connect(pSocket, &QTcpSocket::readyRead, &m_server,
                                 [this, pSocket, i] { m_lReceived[i] += pSocket->readAll(); });
            }
        });
        return m_server.listen(address, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    qsizetype count() const { return m_lConnections.size(); }
    QTcpSocket* connection(qsizetype i = 0) const { return m_lConnections.value(i); }
    QByteArray received(qsizetype i = 0) const { return m_lReceived.value(i); }
    void send(const QByteArray& baData, qsizetype i = 0)
    {
        m_lConnections.at(i)->write(baData);
        m_lConnections.at(i)->flush();
    }

    QTcpServer m_server;
    QList<QTcpSocket*> m_lConnections;
    QList<QByteArray> m_lReceived;
};

// A port that was free a moment ago (for a device that must be told its port before it listens).
inline quint16 freeTcpPort(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
{
    QTcpServer server;
    return server.listen(address, 0) ? server.serverPort() : 0;
}

inline quint16 freeUdpPort()
{
    QUdpSocket socket;
    return socket.bind(QHostAddress(QHostAddress::LocalHost), 0) ? socket.localPort() : 0;
}

// A test function that this test program runs again in a private network namespace of its own (needs root,
// unshare and ip), after the shell commands strSetup. The run inside sees inPrivateNetworkNamespace().
struct NamespaceRun
{
    bool bMade = false;    // the namespace was made and the test program ran in it
    bool bPassed = false;  // the function passed there
    QString strOutput;     // what the run printed, or why no namespace could be made
};

inline bool inPrivateNetworkNamespace()
{
    return qEnvironmentVariableIsSet("VORANTIS_IN_NETNS");
}

inline NamespaceRun runInPrivateNetworkNamespace(const QString& strSetup, const QObject* pTest, const char* pszFunction)
{
    NamespaceRun run;
    const QString strUnshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (strUnshare.isEmpty() || ::geteuid() != 0) {
        run.strOutput = QStringLiteral("needs root and unshare");
        return run;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORANTIS_IN_NETNS"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(strUnshare, {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                             strSetup + QStringLiteral(" && exec \"$0\" ") + QLatin1String(pszFunction),
                             QCoreApplication::applicationFilePath()});
    if (!child.waitForStarted(10000)) {
        run.strOutput = child.errorString();
        return run;
    }
    if (!child.waitForFinished(120000))
        child.kill();
    child.waitForFinished(10000);
    const QByteArray baOutput = child.readAll();
    const QByteArray baClass = pTest->metaObject()->className();
    run.bMade = baOutput.contains("Start testing of " + baClass);
    run.bPassed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && baOutput.contains("PASS   : " + baClass + "::" + pszFunction);
    run.strOutput = QString::fromLocal8Bit(baOutput.trimmed());
    return run;
}
