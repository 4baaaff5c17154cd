// The libusb calls behind the USB device as replaceable functions, so that tests can script a device.
#pragma once

#include <libusb.h>

#include <functional>
#include <memory>

// The libusb calls that Usb makes, one virtual function each, in libusb's own types. The program runs on
// LibusbBackend; tests put a scripted backend in its place through setUsbBackendFactory, which reaches every
// Usb object made afterwards, also those made inside drivers and dialogs.
class UsbBackend
{
public:
    virtual ~UsbBackend();

    virtual int init(libusb_context** ppContext) = 0;
    virtual void exit(libusb_context* pContext) = 0;
    // libusb_set_option with one integer argument (the log level is the only option used).
    virtual int setOption(libusb_context* pContext, libusb_option eOption, int iValue) = 0;
    virtual ssize_t getDeviceList(libusb_context* pContext, libusb_device*** pppList) = 0;
    virtual void freeDeviceList(libusb_device** ppList, int iUnrefDevices) = 0;
    virtual int getDeviceDescriptor(libusb_device* pDevice, libusb_device_descriptor* pDescriptor) = 0;
    virtual int open(libusb_device* pDevice, libusb_device_handle** ppHandle) = 0;
    virtual void close(libusb_device_handle* pHandle) = 0;
    virtual int setConfiguration(libusb_device_handle* pHandle, int iConfiguration) = 0;
    virtual int controlTransfer(libusb_device_handle* pHandle, uint8_t uRequestType, uint8_t uRequest,
                                uint16_t uValue, uint16_t uIndex, unsigned char* pData, uint16_t uLength,
                                unsigned int uTimeoutMs) = 0;
    virtual int claimInterface(libusb_device_handle* pHandle, int iInterface) = 0;
    virtual int releaseInterface(libusb_device_handle* pHandle, int iInterface) = 0;
    virtual libusb_transfer* allocTransfer(int iIsoPackets) = 0;
    virtual int submitTransfer(libusb_transfer* pTransfer) = 0;
    virtual int cancelTransfer(libusb_transfer* pTransfer) = 0;
    virtual void freeTransfer(libusb_transfer* pTransfer) = 0;
    virtual int handleEventsTimeout(libusb_context* pContext, timeval* pTimeout) = 0;
    virtual int interruptTransfer(libusb_device_handle* pHandle, unsigned char uEndpoint, unsigned char* pData,
                                  int iLength, int* piTransferred, unsigned int uTimeoutMs) = 0;
};

using UsbBackendFactory = std::function<std::shared_ptr<UsbBackend>()>;

// The backend for a new Usb object: the factory's, or libusb when none is set. Any thread.
std::shared_ptr<UsbBackend> createUsbBackend();

// Puts fnFactory in place (an empty one brings libusb back) and returns the one it replaces. Any thread; Usb
// objects that exist keep the backend they were made with.
UsbBackendFactory setUsbBackendFactory(UsbBackendFactory fnFactory);
