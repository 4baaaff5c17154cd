// The table of built-in drivers by device type, and the run-time replacements put in front of it.
#include "devices/comdevicefactory.h"

#include "devices/comdeviceaudio.h"
#include "devices/comdevicecan.h"
#include "devices/comdevicefile.h"
#include "devices/comdevicepipe.h"
#include "devices/comdeviceprocess.h"
#include "devices/comdevicerawsocket.h"
#include "devices/comdevicers232.h"
#include "devices/comdevicesocket.h"
#include "devices/comdeviceusb.h"

#include <atomic>

namespace {

using CreateFunction = ComDevice* (*)(ComThread*, const QString&, const QString&);

template <class Driver>
ComDevice* create(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
{
    return new Driver(pThread, strSettingsFile, strKey);
}

struct DriverEntry
{
    device_t eType;
    CreateFunction pCreate;
};

// One line per driver. Types without a driver of their own are mapped onto one by driverDeviceType().
const DriverEntry kDrivers[] = {
    {DT_RS232, &create<ComDeviceRs232>},
    {DT_CAN, &create<ComDeviceCan>},
    {DT_AUDIO, &create<ComDeviceAudio>},
    {DT_FILE, &create<ComDeviceFile>},
    {DT_PROCESS, &create<ComDeviceProcess>},
    {DT_PIPE, &create<ComDevicePipe>},
    {DT_SOCKET, &create<ComDeviceSocket>},
    {DT_RAWSOCKET, &create<ComDeviceRawSocket>},
    {DT_USB, &create<ComDeviceUsb>},
};

// Drivers put in front of the table at run time; read by the device threads while they start.
std::atomic<ComDeviceCreator> g_aRunTimeDrivers[DT_VARKETT + 1];

} // namespace

ComDeviceCreator setComDeviceCreator(device_t eType, ComDeviceCreator pfnCreate)
{
    if (eType > DT_VARKETT)
        return nullptr;
    return g_aRunTimeDrivers[eType].exchange(pfnCreate);
}

ComDevice* createComDevice(device_t eType, ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
{
    const device_t eDriverType = driverDeviceType(eType);
    if (ComDeviceCreator pfnCreate = eDriverType != DT_INVALID ? g_aRunTimeDrivers[eDriverType].load() : nullptr)
        return pfnCreate(pThread, strSettingsFile, strKey);
    for (const DriverEntry& entry : kDrivers) {
        if (entry.eType == eDriverType && eDriverType != DT_INVALID)
            return entry.pCreate(pThread, strSettingsFile, strKey);
    }
    return nullptr;
}
