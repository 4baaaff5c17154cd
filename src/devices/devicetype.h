// The kinds of device a project can hold, with the numbers project files store, and which driver runs each.
#pragma once

#include <QMetaType>
#include <QString>

// The kind of a device group ("DeviceType" in the project file). The numbers are stored by other parts of the
// program and by the adapter add-on, so they never change.
enum device_t : quint32 {
    DT_INVALID = 0,
    DT_RS232 = 1,
    DT_CAN = 2,
    DT_AUDIO = 3,
    DT_FILE = 4,
    DT_PROCESS = 5,
    DT_PIPE = 6,
    DT_SOCKET = 7,
    DT_RAWSOCKET = 8,
    DT_USB = 9,
    DT_RESERVED = 10,
    DT_OPTOLYZER_V2 = 11,
    DT_OPTOLYZER_G2 = 12,
    DT_TELMCAN_V1 = 13,
    DT_TELMCAN_V2 = 14,
    DT_VARKETT = 15
};

Q_DECLARE_METATYPE(device_t)

// The type stored under strText (compared exactly); DT_INVALID for any text that names no type.
device_t deviceTypeFromText(const QString& strText);

// The type whose driver runs a device of type eType: the outside-hardware and adapter types have no driver of
// their own and reuse the RS-232, socket or USB driver. Unknown numbers give DT_INVALID.
device_t driverDeviceType(device_t eType);

// Makes device_t usable in queued connections under the name "device_t"; safe to call more than once.
void registerDeviceTypeMetaType();
