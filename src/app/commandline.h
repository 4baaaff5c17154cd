// What the user asked for on the command line: projects to open or start, the log and daemon mode.
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of start-up.
struct CommandLine
{
    QStringList lStartList;                              // projects to open, "--start:" + file, or "--OpenLastProjects"
    QString strLogFileName = QStringLiteral("Vorantis.log"); // empty selects standard output
    bool bLogRequested = false;                          // "-l" given: debug and warning lines are written
    bool bDaemon = false;
};

// Parses the arguments after the program name. Options are case-sensitive, an option missing its value
// is ignored, only the first "-s" counts as an option and "-o" replaces every project of the command line.
CommandLine parseCommandLine(const QStringList& lArguments);
