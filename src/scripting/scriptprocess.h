// A program a script has registered to run, with its parameters.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A program a script registered; its handle is its index in the host's list.
struct ScriptProcess
{
    QProcess* m_pProcess = nullptr; // owned by the host's list, without parent
    QString m_strExecutable;        // as the script gave it
    QString m_strProgram;           // absolute path of the program that was checked to exist
    QString m_strWorkingDir;        // the project directory when the script gave none
    QStringList m_lParameters;
};
