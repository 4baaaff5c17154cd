#pragma once

#include "app/message.h"

#include <QString>
#include <QStringList>

// The text forms the log and trace viewer windows give a message: time, source and payload joined by ":  ",
// and the batch of lines a refresh hands to the view in one call.
class ViewerLine
{
public:
    // "yyyy.MM.dd hh:mm:ss.zzz" of the time stamp, or the seconds since iStartTime with three decimals.
    static QString timeText(const Message& mMsg, bool bAbsolute, qint64 iStartTime);
    // The text payload, or the bytes as upper-case hexadecimal digits when the text is empty.
    static QString payloadText(const Message& mMsg);
    static QString join(const QString& strTime, const QString& strSource, const QString& strText);
    // One batch of the last iMax lines for the view, each followed by a line feed, the final line feeds that
    // "\n$" finds removed. With bCut a line of 2048 characters or more that does not hold "donotcut" becomes
    // its first 2048 characters and "...".
    static QString batch(const QStringList& lLines, qsizetype iMax, bool bCut);
    // Appends a line and drops the oldest so that at most iMax remain.
    static void appendBounded(QStringList& lLines, const QString& strLine, qsizetype iMax);

    static constexpr qsizetype s_iCutLength = 2048;
};
