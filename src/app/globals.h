// Process-wide settings that start-up fixes before the event loop runs: program path, daemon mode, the log
// stream and the external editor.
#pragma once

#include <QString>

#include <atomic>
#include <cstdio>

// Process-wide state fixed by start-up before the event loop runs; read everywhere afterwards.
extern QString g_strProgramPath;  // absolute program directory, also the working directory
extern bool g_bDaemon;            // no windows; message boxes become log lines
// The log stream (file or stdout); null when the log could not be opened or has been closed at the end, which
// threads may still be logging through (closeLogFile).
extern std::atomic<FILE*> g_pLogFile;
extern bool g_bNoDebugLog;        // debug and warning lines are dropped unless a log was requested

// The external text editor of the configuration dialogs; read from and written to the per-user settings by
// the main window, changed by its editor chooser. Empty: files are opened with the desktop's handler.
extern QString g_strEditor;
