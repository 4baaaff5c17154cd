// A TCP peer that sends a burst and ends at once, while the receivers of the TCP client or server device are behind:
// it resets the connection, or closes it with what the program sent it unread (which makes the close a reset too).
// Its kernel throws away what still waits on its side; what the device's connection has taken in reaches the log
// file whole, in order (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndTcpBurst : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    void everyLineReachesTheLogFile_data()
    {
        QTest::addColumn<QString>("strDevice");
        QTest::addColumn<QString>("strEnd");
        QTest::addColumn<QString>("strReceivers");
        for (const QString& strDevice : {QStringLiteral("tcp client"), QStringLiteral("tcp server")}) {
            // The simulation holds the device from the burst's first lines on.
            QTest::addRow("%s, peer resets", qPrintable(strDevice))
                << strDevice << QStringLiteral("peer resets after a burst") << QStringLiteral("log + slow simulation");
        }
        // What the program sends is left unread: the DLT object's request at the connect, which takes the burst in
        // slower than it comes; a server's client gets the simulation's answer to its first line.
        QTest::addRow("tcp client, peer closes")
            << QStringLiteral("tcp client") << QStringLiteral("peer closes after a burst")
            << QStringLiteral("log + DLT object");
        QTest::addRow("tcp server, peer closes")
            << QStringLiteral("tcp server") << QStringLiteral("peer closes after a burst")
            << QStringLiteral("log + answering slow simulation");
    }

    void everyLineReachesTheLogFile()
    {
        QFETCH(QString, strDevice);
        QFETCH(QString, strEnd);
        QFETCH(QString, strReceivers);
        devicerestatend::checkEveryLineReachesTheLogFile(strDevice, strEnd, strReceivers);
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndTcpBurst)
#include "tst_devicerestatendtcpburst.moc"
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
