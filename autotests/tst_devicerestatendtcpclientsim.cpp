// What a TCP client device has taken in when its link ends or it stops reaches the log file whole, beside a simulation
// that holds it (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndTcpClientSimulation : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndTcpClientSimulation()
        : DeviceRestAtEnd(QStringLiteral("tcp client"), true)
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndTcpClientSimulation)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
