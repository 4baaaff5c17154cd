// A real gateway's stream: dlt-daemon "ECU1" passes on the messages of dlt-daemon "ECU2" as they come, while the
// test writer logs into both at once: into ECU1 3,000 non-verbose messages of 268-408 bytes without extended header,
// into ECU2 200 such messages of which every fifth carries DLT data (a gateway's carrier), so that carriers of ECU2
// follow messages of ECU1. The stream the gateway sends is clean: every message in it is shown once and nothing is
// dropped, however the stream is cut into chunks, and what is shown of the writer's messages is what dlt-convert
// shows of them.

#include "devicetestsupport.h"
#include "dltfixture.h"
#include "dltstreamdamage.h"
#include "testfiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace dltfixture;

namespace {

bool hasEcu(const QByteArray& baMessage, const char* pszEcu)
{
    return (quint8(baMessage.at(0)) & DLT_HTYP_WEID) && baMessage.mid(4, 4) == QByteArray(pszEcu, 4);
}

// What the writer logged: non-verbose, without extended header.
bool isWritersMessage(const QByteArray& baMessage)
{
    return !(quint8(baMessage.at(0)) & DLT_HTYP_UEH);
}

} // namespace

class TstDltGateway : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dlt-daemon")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("dlt-convert")).isEmpty())
            QSKIP("dlt-daemon or dlt-convert is not installed (scripts/install-deps adds them)");
        QVERIFY(m_dir.isValid());
    }

    void cleanup()
    {
        // What the daemons said, for a failure's cause.
        if (QTest::currentTestFailed()) {
            for (const QString& strEcu : {QStringLiteral("ECU1"), QStringLiteral("ECU2")}) {
                QFile output(m_dir.filePath(strEcu + QStringLiteral("/output.txt")));
                if (output.open(QIODevice::ReadOnly))
                    qInfo().noquote() << strEcu << "said:\n" << output.readAll().right(2000);
            }
        }
        for (auto& pProcess : m_lProcesses) {
            pProcess->kill();
            pProcess->waitForFinished(5000);
        }
        m_lProcesses.clear();
    }

    void gatewayStreamShowsEveryMessageOnce()
    {
        const QString strInner = m_recordings.innerFile();
        QVERIFY(!strInner.isEmpty());
        const quint16 uPassivePort = startDaemon(QStringLiteral("ECU2"), QString());
        QVERIFY(uPassivePort != 0);
        const QString strGatewayConf = m_dir.filePath(QStringLiteral("gateway.conf"));
        writeAll(strGatewayConf, QStringLiteral("[General]\nInterval=1\n[PassiveNode1]\nIPaddress=127.0.0.1\n"
                                                "Port=%1\nEcuID=ECU2\nConnect=OnStartup\nTimeout=0\n")
                                     .arg(uPassivePort)
                                     .toUtf8());
        const quint16 uGatewayPort = startDaemon(QStringLiteral("ECU1"), strGatewayConf);
        QVERIFY(uGatewayPort != 0);

        // The chunks as TCP delivers them.
        QList<QByteArray> lChunks;
        QByteArray baStream;
        QTcpSocket socket;
        connect(&socket, &QTcpSocket::readyRead, this, [&]() {
            const QByteArray baChunk = socket.readAll();
            lChunks.append(baChunk);
            baStream += baChunk;
        });
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), uGatewayPort);
        QVERIFY(socket.waitForConnected(10000));
        // The gateway passes on what the other daemon sends while a client is connected; what that daemon is sent
        // before the gateway reaches it, it keeps until then.

        QProcess* pPassiveWriter = startWriter(QStringLiteral("carrier-bare"), QStringLiteral("ECU2"), strInner);
        QProcess* pGatewayWriter = startWriter(QStringLiteral("binary"), QStringLiteral("ECU1"), QString());
        QVERIFY(pPassiveWriter->waitForStarted(10000) && pGatewayWriter->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(pPassiveWriter->state() == QProcess::NotRunning
                                     && pGatewayWriter->state() == QProcess::NotRunning,
                                 120000);
        QCOMPARE(pPassiveWriter->exitCode(), 0);
        QCOMPARE(pGatewayWriter->exitCode(), 0);
        // Everything the two logged has passed the gateway.
        const auto writers = [&]() {
            const QList<QByteArray> lMessages = messagesByLength(baStream);
            return std::count_if(lMessages.cbegin(), lMessages.cend(), isWritersMessage);
        };
        QTRY_COMPARE_WITH_TIMEOUT(writers(), 3200, 60000);
        socket.disconnectFromHost();

        const QList<QByteArray> lSent = messagesByLength(baStream);
        // The case a gateway brings: a carrier of ECU2 right behind a message of ECU1.
        int iCarriersBehindOther = 0;
        for (qsizetype i = 1; i < lSent.size(); ++i) {
            iCarriersBehindOther += hasEcu(lSent[i], "ECU2") && isWritersMessage(lSent[i]) && lSent[i].size() > 256
                                    && hasEcu(lSent[i - 1], "ECU1");
        }
        qInfo().noquote() << QStringLiteral("%1 messages, %2 carriers of ECU2 right behind one of ECU1")
                                 .arg(lSent.size()).arg(iCarriersBehindOther);
        QVERIFY2(iCarriersBehindOther >= 10, qPrintable(QString::number(iCarriersBehindOther)));

        qsizetype iDropped = -1;
        QCOMPARE(messagesOf(lChunks, &iDropped), lSent);
        QCOMPARE(iDropped, 0);
        const QList<QByteArray> lSmallChunks = chunksOf(baStream, 1000);
        QCOMPARE(messagesOf(lSmallChunks, &iDropped), lSent);
        QCOMPARE(iDropped, 0);

        // The writer's messages, shown as dlt-convert shows them.
        QList<QByteArray> lWriters;
        QStringList lTexts;
        for (const QByteArray& baMessage : lSent) {
            if (isWritersMessage(baMessage)) {
                lWriters.append(baMessage);
                lTexts += textsOf(baMessage);
            }
        }
        const QString strRecording = m_dir.filePath(QStringLiteral("gateway.dlt"));
        writeAll(strRecording, recordingOf(lWriters));
        const QString strDifference = differenceFromDltConvert(strRecording, lTexts);
        QVERIFY2(strDifference.isEmpty(), qPrintable(strDifference));
    }

private:
    // A daemon with the ECU id, its pipes and control socket in a directory of its own; a gateway to the passive
    // node strGatewayConf names, where there is one. Its port once it listens there, 0 when it does not: a port
    // found free may be taken before the daemon binds it, so a daemon that ends at once gets another.
    quint16 startDaemon(const QString& strEcu, const QString& strGatewayConf)
    {
        const QString strRun = m_dir.filePath(strEcu);
        if (!QDir().mkpath(strRun))
            return 0;
        QString strConf = QStringLiteral("UDPConnectionSetup = 0\nECUId = %1\nControlSocketPath = %2/dlt-ctrl.sock\n"
                                         "PersistanceStoragePath = %2\n")
                              .arg(strEcu, strRun);
        if (!strGatewayConf.isEmpty())
            strConf += QStringLiteral("GatewayMode = 1\nGatewayConfigFile = %1\n").arg(strGatewayConf);
        writeAll(strRun + QStringLiteral("/dlt.conf"), strConf.toUtf8());
        if (QTest::currentTestFailed())
            return 0;
        for (int iAttempt = 0; iAttempt < 3; ++iAttempt) {
            const quint16 uPort = freeTcpPort();
            auto pDaemon = std::make_unique<QProcess>();
            pDaemon->setProcessChannelMode(QProcess::MergedChannels);
            pDaemon->setStandardOutputFile(strRun + QStringLiteral("/output.txt"));
            pDaemon->start(QStringLiteral("dlt-daemon"), {QStringLiteral("-c"), strRun + QStringLiteral("/dlt.conf"),
                                                          QStringLiteral("-t"), strRun, QStringLiteral("-p"),
                                                          QString::number(uPort)});
            if (!pDaemon->waitForStarted(10000))
                return 0;
            QProcess* pStarted = pDaemon.get();
            m_lProcesses.push_back(std::move(pDaemon));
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

    // The test writer logging into the daemon of strEcu.
    QProcess* startWriter(const QString& strMode, const QString& strEcu, const QString& strInner)
    {
        auto pWriter = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DLT_PIPE_DIR"), m_dir.filePath(strEcu));
        pWriter->setProcessEnvironment(env);
        pWriter->setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList lArguments{strMode, QStringLiteral("-")};
        if (!strInner.isEmpty())
            lArguments.append(strInner);
        pWriter->start(QStringLiteral(VORANTIS_DLTWRITER), lArguments);
        m_lProcesses.push_back(std::move(pWriter));
        return m_lProcesses.back().get();
    }

    QTemporaryDir m_dir;
    WriterRecordings m_recordings;
    std::vector<std::unique_ptr<QProcess>> m_lProcesses;
};

QTEST_GUILESS_MAIN(TstDltGateway)
#include "tst_dltgateway.moc"
