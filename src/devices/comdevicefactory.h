// Chooses and creates the driver for a device type; tests can put a driver of their own in its place.
#pragma once

#include "devices/devicetype.h"

#include <QString>

class ComDevice;
class ComThread;

using ComDeviceCreator = ComDevice* (*)(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);

// Creates the driver that runs a device of type eType, in the calling thread; null when no driver exists for it.
ComDevice* createComDevice(device_t eType, ComThread* pThread, const QString& strSettingsFile, const QString& strKey);

// Puts pfnCreate in front of the built-in driver of eType (null takes it away again) and returns what it
// replaces there. For tests that bring a driver of their own.
ComDeviceCreator setComDeviceCreator(device_t eType, ComDeviceCreator pfnCreate);
