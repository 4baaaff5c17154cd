// What a TCP server device has taken in when its link ends or it stops reaches the log file whole, into the log file
// alone or through a DLT object (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndTcpServer : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndTcpServer()
        : DeviceRestAtEnd(QStringLiteral("tcp server"), false)
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndTcpServer)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
