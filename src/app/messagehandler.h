// The program's log: how a log line looks and the Qt message handler that writes it from any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// One log line: local time "yyyy.MM.dd hh:mm:ss.zzz", a blank, the text and "\n", in Latin-1.
QByteArray formatLogLine(const QDateTime& tTime, const QString& strMessage);

// Installed as Qt's message handler; called from every thread. Critical, fatal and info lines go to
// standard output; debug and warning lines go to the log stream when a log was requested.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& strMessage);

// Ends the log stream: closes it (unless it is standard output) and makes later debug and warning lines go
// nowhere. Threads still logging while the program ends wait for a line being written, never write into a
// closed stream.
void closeLogFile();
