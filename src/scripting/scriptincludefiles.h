// A script's source with its includes resolved, and the sleeps a script may call while events go on.
#pragma once

#include "scripting/includeline.h"

#include <QString>

class Script;

// The main script with every "#include" resolved, and the line map that ties each line of it to the file and
// line it came from (rebuilt in lLines). A missing include is traced by the host; with the host's
// WriteIntermediateFiles setting the text is also written to "<project dir>/<title>-resolvedIncludes.js".
// A main file that is there but is not read (no regular file, too large, unreadable) is traced by the host as
// "Script file <name> is not read: <why>" and the reason is left in *pstrRefused; a missing one gives an empty
// text and no trace.
QString scriptIncludeFiles(Script* pScript, const QString& strProjectDir, const QString& strMainFile,
                           IncludeLineList& lLines, QString* pstrRefused = nullptr);

// Waits ms milliseconds of the monotonic clock while the calling thread's events are processed; with a host,
// its watchdog is kept quiet and what arrives for it waits. Ends early when the thread is asked to stop or the
// host's call is stopped.
void sleepProcessingEvents(quint64 ms, Script* pScript = nullptr);

// Blocks the calling thread for ms milliseconds without processing events.
void sleepMs(quint64 ms);
