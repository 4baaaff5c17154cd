#pragma once

#include <QtGlobal>

#include <cstdio>

// Keeps the figures readable: only critical and fatal messages reach standard error.
inline void silenceQtMessages(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (eType == QtCriticalMsg || eType == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(strMessage));
}
