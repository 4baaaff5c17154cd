// What a TCP server device has taken in when its link ends or it stops reaches the log file whole, beside a simulation
// that holds it (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndTcpServerSimulation : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndTcpServerSimulation()
        : DeviceRestAtEnd(QStringLiteral("tcp server"), true)
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndTcpServerSimulation)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
