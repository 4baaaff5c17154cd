#pragma once

// A private PulseAudio server for the audio tests: its own runtime and home directories, the native protocol on
// a socket of its own, a null sink and a sine source at a known rate and frequency as the default source (Qt lists
// it as "Sine source at N Hz"). Start it before the process makes its first audio call: Qt's audio back end finds
// its server once, from the environment set here. Header-only, without a meta-object.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

class PulseAudioFixture
{
public:
    // Returns an empty text when the server runs, else why it does not.
    QString start(int iRate = 48000, int iFrequency = 1000)
    {
        m_iFrequency = iFrequency;
        const QString strProgram = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (strProgram.isEmpty())
            return QStringLiteral("pulseaudio is not installed");
        // Short path: the socket's name must fit into sockaddr_un.
        m_pDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vorantis-pa-XXXXXX"));
        if (!m_pDir->isValid())
            return QStringLiteral("no temporary directory");
        const QString strRuntime = m_pDir->filePath(QStringLiteral("run"));
        const QString strHome = m_pDir->filePath(QStringLiteral("home"));
        QDir().mkpath(strRuntime);
        QDir().mkpath(strHome);
        QFile::setPermissions(strRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_strSocket = strRuntime + QStringLiteral("/native");
        const QString strScript = m_pDir->filePath(QStringLiteral("server.pa"));
        QFile script(strScript);
        if (!script.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the server script");
        script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                                    "load-module module-null-sink sink_name=nullsink\n"
                                    "load-module module-sine-source source_name=sine rate=%2 frequency=%3\n"
                                    "set-default-sink nullsink\n"
                                    "set-default-source sine\n")
                         .arg(m_strSocket)
                         .arg(iRate)
                         .arg(iFrequency)
                         .toUtf8());
        script.close();

        qputenv("XDG_RUNTIME_DIR", strRuntime.toUtf8());
        qputenv("HOME", strHome.toUtf8());
        qputenv("PULSE_SERVER", QByteArray("unix:") + m_strSocket.toUtf8());
        qputenv("PULSE_RUNTIME_PATH", strRuntime.toUtf8());
        m_process.setProgram(strProgram);
        m_process.setArguments({QStringLiteral("-n"), QStringLiteral("-F"), strScript, QStringLiteral("--daemonize=no"),
                                QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit")});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("pulseaudio does not start: ") + m_process.errorString();
        for (int i = 0; i < 200 && !QFileInfo::exists(m_strSocket); ++i) {
            if (m_process.state() != QProcess::Running)
                break;
            QThread::msleep(50);
        }
        if (!QFileInfo::exists(m_strSocket)) {
            const QString strOutput = QString::fromLocal8Bit(m_process.readAll());
            stop();
            return QStringLiteral("pulseaudio did not come up: ") + strOutput;
        }
        // The socket exists a moment before the modules after it are loaded.
        QThread::msleep(300);
        return QString();
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    ~PulseAudioFixture() { stop(); }

    // How Qt names the sine source.
    QString sineDescription() const { return QStringLiteral("Sine source at %1 Hz").arg(m_iFrequency); }

    std::unique_ptr<QTemporaryDir> m_pDir;
    QProcess m_process;
    QString m_strSocket;
    int m_iFrequency = 0;
};
