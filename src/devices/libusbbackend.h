// The USB backend the program runs on: each call goes straight to libusb.
#pragma once

#include "devices/usbbackend.h"

// UsbBackend on libusb-1.0: every call goes straight to the library.
class LibusbBackend : public UsbBackend
{
public:
    // Gives 0 on success; the context it fills must reach exit only after every handle opened from
    // it is closed.
    int init(libusb_context** ppContext) override;
    void exit(libusb_context* pContext) override;
    int setOption(libusb_context* pContext, libusb_option eOption, int iValue) override;
    ssize_t getDeviceList(libusb_context* pContext, libusb_device*** pppList) override;
    void freeDeviceList(libusb_device** ppList, int iUnrefDevices) override;
    int getDeviceDescriptor(libusb_device* pDevice, libusb_device_descriptor* pDescriptor) override;
    int open(libusb_device* pDevice, libusb_device_handle** ppHandle) override;
    void close(libusb_device_handle* pHandle) override;
    int setConfiguration(libusb_device_handle* pHandle, int iConfiguration) override;
    // Synchronous: blocks for up to uTimeoutMs, where 0 means no limit, and returns the number of
    // bytes moved or a negative error.
    int controlTransfer(libusb_device_handle* pHandle, uint8_t uRequestType, uint8_t uRequest, uint16_t uValue,
                        uint16_t uIndex, unsigned char* pData, uint16_t uLength, unsigned int uTimeoutMs) override;
    int claimInterface(libusb_device_handle* pHandle, int iInterface) override;
    int releaseInterface(libusb_device_handle* pHandle, int iInterface) override;
    // iIsoPackets is 0 for anything but isochronous transfers; a null result means allocation
    // failed, and a non-null one must end in freeTransfer.
    libusb_transfer* allocTransfer(int iIsoPackets) override;
    int submitTransfer(libusb_transfer* pTransfer) override;
    int cancelTransfer(libusb_transfer* pTransfer) override;
    void freeTransfer(libusb_transfer* pTransfer) override;
    int handleEventsTimeout(libusb_context* pContext, timeval* pTimeout) override;
    // piTransferred is filled even when the call times out, so part of the data may already have
    // moved.
    int interruptTransfer(libusb_device_handle* pHandle, unsigned char uEndpoint, unsigned char* pData, int iLength,
                          int* piTransferred, unsigned int uTimeoutMs) override;
};
