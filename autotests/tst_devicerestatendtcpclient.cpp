// What a TCP client device has taken in when its link ends reaches the log file whole (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndTcpClient : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndTcpClient()
        : DeviceRestAtEnd(QStringLiteral("tcp client"))
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndTcpClient)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
