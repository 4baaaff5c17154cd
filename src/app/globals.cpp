// The storage of the process-wide settings, with their values before start-up sets them.
#include "app/globals.h"

QString g_strProgramPath;
bool g_bDaemon = false;
std::atomic<FILE*> g_pLogFile{nullptr};
bool g_bNoDebugLog = true;
QString g_strEditor;
