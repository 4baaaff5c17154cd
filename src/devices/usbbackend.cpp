// Makes the backend for each new USB object: the one a test installed, or libusb.
#include "devices/usbbackend.h"

#include "devices/libusbbackend.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_mutexFactory;
UsbBackendFactory g_fnFactory;

} // namespace

UsbBackend::~UsbBackend() = default;

std::shared_ptr<UsbBackend> createUsbBackend()
{
    UsbBackendFactory fnFactory;
    {
        std::lock_guard<std::mutex> lock(g_mutexFactory);
        fnFactory = g_fnFactory;
    }
    if (fnFactory) {
        if (std::shared_ptr<UsbBackend> pBackend = fnFactory())
            return pBackend;
    }
    return std::make_shared<LibusbBackend>();
}

UsbBackendFactory setUsbBackendFactory(UsbBackendFactory fnFactory)
{
    std::lock_guard<std::mutex> lock(g_mutexFactory);
    return std::exchange(g_fnFactory, std::move(fnFactory));
}
