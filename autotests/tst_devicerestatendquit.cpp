// A quit behind several flooding devices: their rests are handed on together, within one bound for the quit
// however many devices there are, every log file whole and in order, what the bound cut off counted per device
// (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndQuit : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    void quitBehindFloodingDevices_data()
    {
        QTest::addColumn<QString>("strDevice");
        QTest::addColumn<int>("iDevices");
        QTest::newRow("four tcp clients") << QStringLiteral("tcp client") << 4;
        QTest::newRow("four processes") << QStringLiteral("process") << 4;
    }

    void quitBehindFloodingDevices()
    {
        QFETCH(QString, strDevice);
        QFETCH(int, iDevices);
        devicerestatend::checkQuitBehindFloodingDevices(strDevice, iDevices);
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndQuit)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
#include "tst_devicerestatendquit.moc"
