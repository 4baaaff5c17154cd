// Reads the program's arguments into the start list and the log and daemon choices.
#include "app/commandline.h"

#include <QRegularExpression>

CommandLine parseCommandLine(const QStringList& lArguments)
{
    // Matched case-insensitively, so "Setup.VOP" counts as a project file just as "setup.vop"
    // does; the expression is static and built only once.
    static const QRegularExpression reProjectFile(QStringLiteral("\\.vop$"), QRegularExpression::CaseInsensitiveOption);

    CommandLine cmd;
    bool bOpenLastProjects = false;
    bool bStartTaken = false;
    const int iCount = int(lArguments.size());
    for (int i = 0; i < iCount; ++i) {
        const QString& strArg = lArguments.at(i);
        // An option that is the last argument has no value: "-p" or "-l" at the end adds nothing
        // and reports nothing.
        const bool bHasValue = i + 1 < iCount;
        if (strArg == QLatin1String("-p") || strArg == QLatin1String("--project")) {
            if (bHasValue)
                cmd.lStartList.append(lArguments.at(++i));
        } else if (strArg == QLatin1String("-l") || strArg == QLatin1String("--log")) {
            if (bHasValue) {
                const QString& strValue = lArguments.at(++i);
                // The value "stdout" becomes an empty file name, which selects standard output.
                cmd.strLogFileName = strValue == QLatin1String("stdout") ? QString() : strValue;
                cmd.bLogRequested = true;
            }
        } else if (strArg == QLatin1String("-o") || strArg == QLatin1String("--OpenLastProjects")) {
            bOpenLastProjects = true;
        } else if (!bStartTaken && (strArg == QLatin1String("-s") || strArg == QLatin1String("--start"))) {
            if (bHasValue) {
                bStartTaken = true;
                cmd.lStartList.append(QStringLiteral("--start:") + lArguments.at(++i));
            }
        } else if (strArg == QLatin1String("-d") || strArg == QLatin1String("--daemon")) {
            cmd.bDaemon = true;
        } else if (strArg.contains(reProjectFile)) {
            cmd.lStartList.append(strArg);
        }
    }
    // "-o" wins wherever it stands, discarding every "-p", "-s" and ".vop" entry gathered above.
    if (bOpenLastProjects)
        cmd.lStartList = QStringList{QStringLiteral("--OpenLastProjects")};
    return cmd;
}
