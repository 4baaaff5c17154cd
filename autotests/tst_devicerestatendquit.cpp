// A quit behind several flooding devices, of one project or of two: their rests are handed on within one bound for
// the quit however many devices and projects there are, every log file whole and in order, what the bound cut off
// counted per device (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndQuit : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    void quitBehindFloodingDevices_data()
    {
        QTest::addColumn<QString>("strDevice");
        QTest::addColumn<int>("iDevices");
        QTest::addColumn<int>("iProjects");
        QTest::newRow("four tcp clients") << QStringLiteral("tcp client") << 4 << 1;
        QTest::newRow("four processes") << QStringLiteral("process") << 4 << 1;
        QTest::newRow("two projects of two processes") << QStringLiteral("process") << 2 << 2;
    }

    void quitBehindFloodingDevices()
    {
        QFETCH(QString, strDevice);
        QFETCH(int, iDevices);
        QFETCH(int, iProjects);
        devicerestatend::checkQuitBehindFloodingDevices(strDevice, iDevices, iProjects);
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndQuit)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
#include "tst_devicerestatendquit.moc"
