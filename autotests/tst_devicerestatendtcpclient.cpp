// What a TCP client device has taken in when its link ends or it stops reaches the log file whole, into the log file
// alone or through a DLT object (devicerestatend.h).

#include "devicerestatend.h"

class TestDeviceRestAtEndTcpClient : public DeviceRestAtEnd
{
public:
    TestDeviceRestAtEndTcpClient()
        : DeviceRestAtEnd(QStringLiteral("tcp client"), false)
    {
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndTcpClient)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
