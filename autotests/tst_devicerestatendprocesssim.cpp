// What a process device has taken in when its link ends or it stops reaches the log file whole, beside a simulation
// that holds it (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndProcessSimulation : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndProcessSimulation()
        : DeviceRestAtEnd(QStringLiteral("process"), true)
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndProcessSimulation)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
