#pragma once

#include "devices/devicetype.h"

#include <QString>

class ComDevice;
class ComThread;

// Creates the driver that runs a device of type eType, in the calling thread; null when no driver exists for it.
ComDevice* createComDevice(device_t eType, ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
