// A file a script has opened, with a handle number that is never handed out twice.
#pragma once

#include <QFile>
#include <QString>

// A file a script opened. The script holds m_iHandle, a number its host never hands out twice (an address
// could come back for the next file once this one is closed).
struct ScriptFile
{
    QFile* m_pFile = nullptr; // owned by the host's list
    QString m_strFile;        // as the script gave it
    QString m_strMode;        // as the script gave it
    qint64 m_iHandle = 0;
};
