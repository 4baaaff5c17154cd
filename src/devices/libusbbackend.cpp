// Forwards every backend call to the libusb function of the same name.
#include "devices/libusbbackend.h"

// Implements UsbBackend by passing each argument unchanged to the libusb-1.0 function of the
// matching name and returning its result as it is, so callers see libusb's own codes: 0 or a count
// on success, a negative LIBUSB_ERROR value on failure. No state is kept here; the context, device
// handles and transfers all belong to the caller. The caller must keep libusb's order of calls:
// init before any other call on that context, open before claimInterface, releaseInterface and
// close before exit. Because callers reach libusb only through the virtual UsbBackend calls,
// another UsbBackend can take this one's place without changing them.
int LibusbBackend::init(libusb_context** ppContext)
{
    return libusb_init(ppContext);
}

void LibusbBackend::exit(libusb_context* pContext)
{
    libusb_exit(pContext);
}

int LibusbBackend::setOption(libusb_context* pContext, libusb_option eOption, int iValue)
{
    return libusb_set_option(pContext, eOption, iValue);
}

// The result is the number of devices in the list or a negative error; the list must go back
// through freeDeviceList, with iUnrefDevices nonzero to drop the reference libusb added to each
// device.
ssize_t LibusbBackend::getDeviceList(libusb_context* pContext, libusb_device*** pppList)
{
    return libusb_get_device_list(pContext, pppList);
}

void LibusbBackend::freeDeviceList(libusb_device** ppList, int iUnrefDevices)
{
    libusb_free_device_list(ppList, iUnrefDevices);
}

int LibusbBackend::getDeviceDescriptor(libusb_device* pDevice, libusb_device_descriptor* pDescriptor)
{
    return libusb_get_device_descriptor(pDevice, pDescriptor);
}

int LibusbBackend::open(libusb_device* pDevice, libusb_device_handle** ppHandle)
{
    return libusb_open(pDevice, ppHandle);
}

void LibusbBackend::close(libusb_device_handle* pHandle)
{
    libusb_close(pHandle);
}

int LibusbBackend::setConfiguration(libusb_device_handle* pHandle, int iConfiguration)
{
    return libusb_set_configuration(pHandle, iConfiguration);
}

int LibusbBackend::controlTransfer(libusb_device_handle* pHandle, uint8_t uRequestType, uint8_t uRequest,
                                   uint16_t uValue, uint16_t uIndex, unsigned char* pData, uint16_t uLength,
                                   unsigned int uTimeoutMs)
{
    return libusb_control_transfer(pHandle, uRequestType, uRequest, uValue, uIndex, pData, uLength, uTimeoutMs);
}

int LibusbBackend::claimInterface(libusb_device_handle* pHandle, int iInterface)
{
    return libusb_claim_interface(pHandle, iInterface);
}

int LibusbBackend::releaseInterface(libusb_device_handle* pHandle, int iInterface)
{
    return libusb_release_interface(pHandle, iInterface);
}

libusb_transfer* LibusbBackend::allocTransfer(int iIsoPackets)
{
    return libusb_alloc_transfer(iIsoPackets);
}

int LibusbBackend::submitTransfer(libusb_transfer* pTransfer)
{
    return libusb_submit_transfer(pTransfer);
}

// Cancellation is asynchronous in libusb: the transfer's callback still runs, with a cancelled
// status, from a later handleEventsTimeout, so the transfer must not be freed before then.
int LibusbBackend::cancelTransfer(libusb_transfer* pTransfer)
{
    return libusb_cancel_transfer(pTransfer);
}

void LibusbBackend::freeTransfer(libusb_transfer* pTransfer)
{
    libusb_free_transfer(pTransfer);
}

// Completion callbacks of submitted transfers run inside this call, on the calling thread.
int LibusbBackend::handleEventsTimeout(libusb_context* pContext, timeval* pTimeout)
{
    return libusb_handle_events_timeout(pContext, pTimeout);
}

int LibusbBackend::interruptTransfer(libusb_device_handle* pHandle, unsigned char uEndpoint, unsigned char* pData,
                                     int iLength, int* piTransferred, unsigned int uTimeoutMs)
{
    return libusb_interrupt_transfer(pHandle, uEndpoint, pData, iLength, piTransferred, uTimeoutMs);
}
