// What a TCP server device has taken in when its link ends reaches the log file whole (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndTcpServer : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndTcpServer()
        : DeviceRestAtEnd(QStringLiteral("tcp server"))
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndTcpServer)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
