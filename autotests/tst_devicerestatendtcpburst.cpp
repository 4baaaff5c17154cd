// A TCP peer that sends a burst and ends at once, while the receivers of the TCP client or server device are behind:
// it resets the connection, or closes it with what the program sent it unread (which makes the close a reset too),
// as soon as its kernel has sent the burst on (at most half a second after its last send: what its kernel still holds
// at a reset is thrown away, whatever the receiver does). What the device's connection has taken in reaches the log
// file whole, in order (devicerestatend.h). Where the program may not force its socket buffer past the system's
// cap, as an ordinary user on a stock system, the connection still takes a whole burst in while the receivers are
// behind: a peer that resets once it is taken in (or once it has waited less than the receivers need for it)
// loses nothing.

#include "devicerestatend.h"

class TestDeviceRestAtEndTcpBurst : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    void everyLineReachesTheLogFile_data()
    {
        devicerestatend::addColumnsWithCap();
        for (const QString& strDevice : {QStringLiteral("tcp client"), QStringLiteral("tcp server")}) {
            // The simulation holds the device from the burst's first lines on.
            QTest::addRow("%s, peer resets", qPrintable(strDevice))
                << strDevice << QStringLiteral("peer resets after a burst") << QStringLiteral("log + slow simulation")
                << qint64(0);
            for (const qint64 iCap : {qint64(0), qint64(212992)}) {
                QTest::addRow("%s, peer resets once a burst is taken in%s", qPrintable(strDevice),
                              iCap > 0 ? ", unprivileged" : "")
                    << strDevice << QStringLiteral("peer resets once a burst is taken in")
                    << QStringLiteral("log + slow simulation") << iCap;
            }
        }
        // What the program sends is left unread: the DLT object's request at the connect, which takes the burst in
        // slower than it comes; a server's client gets the simulation's answer to its first line.
        QTest::addRow("tcp client, peer closes")
            << QStringLiteral("tcp client") << QStringLiteral("peer closes after a burst")
            << QStringLiteral("log + DLT object") << qint64(0);
        QTest::addRow("tcp server, peer closes")
            << QStringLiteral("tcp server") << QStringLiteral("peer closes after a burst")
            << QStringLiteral("log + answering slow simulation") << qint64(0);
    }

    void everyLineReachesTheLogFile() { devicerestatend::checkRowWithCap(); }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndTcpBurst)
#include "tst_devicerestatendtcpburst.moc"
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
