// Turns the positions in a script error from lines of the resolved source back into the files and lines the
// user wrote.
#pragma once

#include "scripting/includeline.h"

#include <QString>

// Translates the script position of every line of an error or stack text ("...@file:line" at the line's end)
// from a line of the resolved source back to the file and line the user wrote. A text without such a
// position, with a line number that is no number or below 1, or an empty map comes back unchanged; a line
// beyond the end of the map names the map's last record. Frames of the host's own code are left out.
QString mapErrorPosition(const QString& strText, const IncludeLineList& lLines);

// The file name under which the host evaluates JavaScript of its own (the gate between widget signals and script
// functions). Its frames stand in no file of the user's: reports leave them out.
QString hostCodeFileName();
