#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

// Harnesses that write files for every input keep them in memory where the system offers it: a file QSettings
// or QSaveFile writes is synced to the disk, which on a loaded disk takes longer than the code under test.
inline void useMemoryTempDir()
{
    if (qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", QByteArrayLiteral("/dev/shm"));
}
