// Where one line of a script's resolved source came from, so that errors name the user's own file and line.
#pragma once

#include <QList>
#include <QString>

class Script;

// One line of a script's resolved source: where it came from, so that an error can name the file and line the
// user wrote. Record k of a host's list describes line k + 1 of the resolved text.
struct IncludeLine
{
    Script* script = nullptr; // the host that resolved the text; not owned
    QString file;             // main script: the path as passed in; included files: absolute and cleaned
    int line = 0;             // 1-based, within file
    QString text;             // without its line terminator, after include lines were rewritten
};

using IncludeLineList = QList<IncludeLine>;
