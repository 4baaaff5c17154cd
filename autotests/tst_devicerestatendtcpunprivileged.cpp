// A TCP client or server device run as an ordinary user runs it: without CAP_NET_ADMIN, on a system whose
// net.core.rmem_max stands in for a stock system's (212,992 bytes) or for one raised to 4 MiB, below the 8 MiB the
// program asks for (devicerestatend.h).
// - A peer that greets, idles, then sends a burst at once and resets right after its last send, before its kernel
//   has sent the burst on: a burst that fits the buffer the system allows reaches the log file whole, however late
//   the program reads (the kernel's own tuning of the buffer began at about 128 KiB, and lost the rest).
// - A burst the connection has taken in from the kernel while the receivers are behind, then a disconnect or
//   SIGTERM: what the peer sent is in the log file or counted in a drop line, exactly.

#include "devicerestatend.h"

class TestDeviceRestAtEndTcpUnprivileged : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    void everyLineReachesTheLogFile_data()
    {
        devicerestatend::addColumnsWithCap();
        constexpr qint64 kStockCap = 212992;
        constexpr qint64 kRaisedCap = 4 * 1024 * 1024;
        for (const QString& strDevice : {QStringLiteral("tcp client"), QStringLiteral("tcp server")}) {
            QTest::addRow("%s, stock cap, peer resets right after a burst after a pause", qPrintable(strDevice))
                << strDevice << QStringLiteral("peer resets right after a burst after a pause")
                << QStringLiteral("log + slow simulation") << kStockCap;
        }
        QTest::addRow("tcp client, raised cap, DLT, peer resets right after a burst after a pause")
            << QStringLiteral("tcp client") << QStringLiteral("peer resets right after a burst after a pause")
            << QStringLiteral("log + DLT object") << kRaisedCap;
        QTest::addRow("tcp client, stock cap, disconnect, a burst taken in")
            << QStringLiteral("tcp client") << QStringLiteral("disconnect, a burst taken in")
            << QStringLiteral("log + slow simulation") << kStockCap;
        QTest::addRow("tcp client, stock cap, SIGTERM, a burst taken in")
            << QStringLiteral("tcp client") << QStringLiteral("SIGTERM, a burst taken in")
            << QStringLiteral("log + slow simulation") << kStockCap;
    }

    void everyLineReachesTheLogFile() { devicerestatend::checkRowWithCap(); }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndTcpUnprivileged)
#include "tst_devicerestatendtcpunprivileged.moc"
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
