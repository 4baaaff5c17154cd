// Safe reading of a file that a project, script or peer names: regular files only, bounded, never blocking.
#pragma once

#include <QByteArray>
#include <QString>

// Reads a file the program reads because a project, a script or a peer names it: only a regular file, at most
// iMaxBytes, and never blocking on a FIFO or a device (it is opened without waiting and refused). False with
// the reason in *pstrWhy ("not a regular file", "larger than 16 MiB", the system's error text).
bool readRegularFile(const QString& strPath, qint64 iMaxBytes, QByteArray* pbaData, QString* pstrWhy);
