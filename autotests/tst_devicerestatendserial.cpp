// What a serial device (a pseudo-terminal) has taken in when its link ends or it stops reaches the log file whole, into
// the log file alone or through a DLT object (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndSerial : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndSerial()
        : DeviceRestAtEnd(QStringLiteral("serial"), false)
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndSerial)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
