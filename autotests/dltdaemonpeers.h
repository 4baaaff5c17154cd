#pragma once

// Real dlt-daemon peers for the DLT tests: daemons with ECU ids of their own, gateways that pass on other daemons'
// messages, the libdlt test writer logging into them as an application does, and a client that keeps what a daemon
// sends as TCP delivers it.

#include "devicetestsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace dltfixture {

class DltDaemonPeers
{
public:
    ~DltDaemonPeers() { stopAll(); }

    static bool installed()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dlt-daemon")).isEmpty()
               && !QStandardPaths::findExecutable(QStringLiteral("dlt-convert")).isEmpty();
    }

    bool isValid() const { return m_dir.isValid(); }
    QString filePath(const QString& strName) const { return m_dir.filePath(strName); }

    // A daemon with the ECU id, its pipes and control socket in a directory of its own; a gateway to the passive
    // daemons lPassive names (port and ECU id), where there are any. Its port once it listens there, 0 when it
    // does not: a port found free may be taken before the daemon binds it, so a daemon that ends at once gets
    // another.
    quint16 startDaemon(const QString& strEcu, const std::vector<std::pair<quint16, QString>>& lPassive = {})
    {
        const QString strRun = m_dir.filePath(strEcu);
        if (!QDir().mkpath(strRun))
            return 0;
        QString strConf = QStringLiteral("UDPConnectionSetup = 0\nECUId = %1\nControlSocketPath = %2/dlt-ctrl.sock\n"
                                         "PersistanceStoragePath = %2\n")
                              .arg(strEcu, strRun);
        if (!lPassive.empty()) {
            QString strGateway = QStringLiteral("[General]\nInterval=1\n");
            for (size_t i = 0; i < lPassive.size(); ++i) {
                strGateway += QStringLiteral("[PassiveNode%1]\nIPaddress=127.0.0.1\nPort=%2\nEcuID=%3\n"
                                             "Connect=OnStartup\nTimeout=0\n")
                                  .arg(i + 1)
                                  .arg(lPassive[i].first)
                                  .arg(lPassive[i].second);
            }
            const QString strGatewayConf = strRun + QStringLiteral("/gateway.conf");
            if (!writeFile(strGatewayConf, strGateway.toUtf8()))
                return 0;
            strConf += QStringLiteral("GatewayMode = 1\nGatewayConfigFile = %1\n").arg(strGatewayConf);
        }
        if (!writeFile(strRun + QStringLiteral("/dlt.conf"), strConf.toUtf8()))
            return 0;
        for (int iAttempt = 0; iAttempt < 3; ++iAttempt) {
            const quint16 uPort = freeTcpPort();
            auto pDaemon = std::make_unique<QProcess>();
            pDaemon->setProcessChannelMode(QProcess::MergedChannels);
            pDaemon->setStandardOutputFile(strRun + QStringLiteral("/output.txt"), QIODevice::Append);
            pDaemon->start(QStringLiteral("dlt-daemon"), {QStringLiteral("-c"), strRun + QStringLiteral("/dlt.conf"),
                                                          QStringLiteral("-t"), strRun, QStringLiteral("-p"),
                                                          QString::number(uPort)});
            if (!pDaemon->waitForStarted(10000))
                return 0;
            QProcess* pStarted = pDaemon.get();
            m_daemons[strEcu] = std::move(pDaemon);
            QDeadlineTimer deadline(30000);
            while (pStarted->state() == QProcess::Running && !deadline.hasExpired()) {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress(QHostAddress::LocalHost), uPort);
                if (probe.waitForConnected(200) && !pStarted->waitForFinished(300))
                    return uPort;
                QTest::qWait(100);
            }
        }
        return 0;
    }

    // Ends the daemon of the ECU id (a restart starts it again).
    void stopDaemon(const QString& strEcu)
    {
        const auto it = m_daemons.find(strEcu);
        if (it == m_daemons.end())
            return;
        it->second->terminate();
        if (!it->second->waitForFinished(5000)) {
            it->second->kill();
            it->second->waitForFinished(5000);
        }
        m_daemons.erase(it);
    }

    // The test writer in strMode logging into the daemon of strEcu, with the recording its carriers carry where the
    // mode asks for one.
    QProcess* startWriter(const QString& strMode, const QString& strEcu, const QString& strInner = QString())
    {
        auto pWriter = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DLT_PIPE_DIR"), m_dir.filePath(strEcu));
        pWriter->setProcessEnvironment(env);
        pWriter->setProcessChannelMode(QProcess::MergedChannels);
        pWriter->setStandardOutputFile(QProcess::nullDevice());
        QStringList lArguments{strMode, QStringLiteral("-")};
        if (!strInner.isEmpty())
            lArguments.append(strInner);
#ifdef VORANTIS_DLTWRITER
        pWriter->start(QStringLiteral(VORANTIS_DLTWRITER), lArguments);
#endif
        m_writers.push_back(std::move(pWriter));
        return m_writers.back().get();
    }

    // Whether every writer started so far has ended well, waiting for them at most iMs.
    bool writersFinished(int iMs)
    {
        QDeadlineTimer deadline(iMs);
        for (const auto& pWriter : m_writers) {
            while (pWriter->state() != QProcess::NotRunning && !deadline.hasExpired())
                QTest::qWait(50);
            if (pWriter->state() != QProcess::NotRunning || pWriter->exitStatus() != QProcess::NormalExit
                || pWriter->exitCode() != 0)
                return false;
        }
        m_writers.clear();
        return true;
    }

    // What the daemons said, for a failure's cause.
    QString output() const
    {
        QString strOutput;
        for (const auto& [strEcu, pDaemon] : m_daemons) {
            QFile file(m_dir.filePath(strEcu + QStringLiteral("/output.txt")));
            if (file.open(QIODevice::ReadOnly))
                strOutput += strEcu + QStringLiteral(" said:\n") + QString::fromLocal8Bit(file.readAll().right(1500));
        }
        return strOutput;
    }

    void stopAll()
    {
        for (auto& pWriter : m_writers) {
            pWriter->kill();
            pWriter->waitForFinished(5000);
        }
        m_writers.clear();
        while (!m_daemons.empty())
            stopDaemon(m_daemons.begin()->first);
    }

private:
    static bool writeFile(const QString& strFile, const QByteArray& baContent)
    {
        QFile file(strFile);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(baContent) == baContent.size();
    }

    QTemporaryDir m_dir;
    std::map<QString, std::unique_ptr<QProcess>> m_daemons;
    std::vector<std::unique_ptr<QProcess>> m_writers;
};

// A client of a daemon: keeps every byte the daemon sends, as TCP delivers it.
class DltDaemonClient : public QObject
{
public:
    bool connectTo(quint16 uPort)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, this, [this]() { m_baStream += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), uPort);
        return m_socket.waitForConnected(10000);
    }

    // Waits until nothing more has come for iQuietMs (the daemon has sent what it had), at most iMs.
    void waitUntilQuiet(int iQuietMs, int iMs)
    {
        QDeadlineTimer deadline(iMs);
        qsizetype iLast = -1;
        QElapsedTimer quiet;
        quiet.start();
        while (!deadline.hasExpired()) {
            QTest::qWait(50);
            if (m_baStream.size() != iLast) {
                iLast = m_baStream.size();
                quiet.restart();
            } else if (quiet.elapsed() >= iQuietMs) {
                break;
            }
        }
    }

    void close()
    {
        m_socket.disconnectFromHost();
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(5000);
    }

    const QByteArray& stream() const { return m_baStream; }

private:
    QTcpSocket m_socket;
    QByteArray m_baStream;
};

} // namespace dltfixture
