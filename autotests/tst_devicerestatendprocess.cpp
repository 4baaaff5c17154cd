// What a process device has taken in when its link ends reaches the log file whole (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndProcess : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndProcess()
        : DeviceRestAtEnd(QStringLiteral("process"))
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndProcess)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
