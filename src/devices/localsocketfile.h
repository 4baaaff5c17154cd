// Where local sockets live on disk, and whether a socket file was left behind by a program that has ended.
#pragma once

#include <QString>

// Where a local server of this name puts its socket file: a name with a path is used as it is, a bare name goes
// to the temporary directory.
QString localSocketPath(const QString& strName);

// Whether a socket file exists that no server listens on any more (left behind by a program that ended without
// closing it). A file with a live server behind it is never stale, and neither is any other kind of file.
bool isStaleLocalSocket(const QString& strName);
