// What a serial device (a pseudo-terminal) has taken in when it stops reaches the log file whole
// (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndSerial : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndSerial()
        : DeviceRestAtEnd(QStringLiteral("serial"))
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndSerial)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
