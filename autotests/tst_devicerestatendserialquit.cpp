// A serial port whose peer has written everything and fallen silent while the simulation holds the device, at a
// quit, again and again: what the port has accepted reaches the log file, or is counted in the device's stop line
// (devicerestatend.h). A loss once in several runs shows here.

#include "devicerestatend.h"

class TestDeviceRestAtEndSerialQuit : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    void portsRestReachesTheLogFile_data()
    {
        QTest::addColumn<int>("iRun");
        for (int iRun = 1; iRun <= 6; ++iRun)
            QTest::addRow("SIGTERM after the peer, run %d", iRun) << iRun;
    }

    void portsRestReachesTheLogFile()
    {
        devicerestatend::checkEveryLineReachesTheLogFile(QStringLiteral("serial"), QStringLiteral("SIGTERM after the peer"),
                                                         QStringLiteral("log + slow simulation"));
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndSerialQuit)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
#include "tst_devicerestatendserialquit.moc"
