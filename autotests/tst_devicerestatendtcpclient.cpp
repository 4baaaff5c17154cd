// What a TCP client device has taken in when its link ends reaches the log file whole (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndTcpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { g_programDeadline.setRemainingTime(kProgramBoundMs); }

    void init()
    {
        if (programTimeUsedUp())
            QFAIL("the rows before used up the test program's time");
    }

    void everyLineReachesTheLogFile_data() { devicerestatend::addRowsOfDevice(QStringLiteral("tcp client")); }
    void everyLineReachesTheLogFile()
    {
        QFETCH(QString, strDevice);
        QFETCH(QString, strEnd);
        QFETCH(QString, strReceivers);
        devicerestatend::checkEveryLineReachesTheLogFile(strDevice, strEnd, strReceivers);
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndTcpClient)
#include "tst_devicerestatendtcpclient.moc"
