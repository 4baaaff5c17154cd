// Names and a trace helper the scene window's source files share.
#pragma once

#include <QDebug>
#include <QString>

// What the scene window's source files share: the group prefix of the scene's objects in the project file, and
// the trace line of a slot the user's menu choice reached.

inline const QString g_strItemGroupPrefix = QStringLiteral("ConfigItem");

inline void logSlot(const char* pszSlot)
{
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::") + QLatin1String(pszSlot);
}
