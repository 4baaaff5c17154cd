#pragma once

// The process's local time zone, as the C library and QDateTime's local time see it: a TZ string or zone name,
// or the system's zone for a null one.

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

inline void setLocalTimeZone(const QByteArray& baZone)
{
    if (baZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", baZone);
    ::tzset();
}
