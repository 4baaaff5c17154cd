// What a serial device (a pseudo-terminal) has taken in when its link ends or it stops reaches the log file whole,
// beside a simulation that holds it (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndSerialSimulation : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndSerialSimulation()
        : DeviceRestAtEnd(QStringLiteral("serial"), true)
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndSerialSimulation)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
