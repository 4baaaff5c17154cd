// Formats a message as a log or trace viewer line (time, source, payload) and builds the batches of lines
// a refresh shows.
#pragma once

#include "app/message.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

// The text forms the log and trace viewer windows give a message: time, source and payload joined by ":  ",
// and the form in which a line reaches the view.
class ViewerLine
{
public:
    // "yyyy.MM.dd hh:mm:ss.zzz" of the time stamp, or the seconds since iStartTime with three decimals.
    static QString timeText(const Message& mMsg, bool bAbsolute, qint64 iStartTime);
    // The text payload, or the bytes as upper-case hexadecimal digits when the text is empty.
    static QString payloadText(const Message& mMsg);
    static QString join(const QString& strTime, const QString& strSource, const QString& strText);

    // The same texts appended to a buffer the caller reuses, so that the per-message path of a viewer builds its
    // lines without formatting through the calendar or allocating for every part. Each thread keeps its own
    // cache of the current second.
    static void appendTimeText(QString& str, const Message& mMsg, bool bAbsolute, qint64 iStartTime);
    static void appendPayloadText(QString& str, const Message& mMsg);
    // "T:  S:  " of a message: what its message line and its metadata line begin with.
    static void appendHead(QString& str, const Message& mMsg, bool bAbsolute, qint64 iStartTime);
    // The information line of a daemon for a message, "S:  P", written straight to the message handler (which
    // adds its time stamp): no debug stream is built per message.
    static void logInformation(const Message& mMsg);
    // A line as the view shows it: with bCut a line of 2048 characters or more that does not hold "donotcut"
    // becomes its first 2048 characters and "...".
    static QString shown(const QString& strLine, bool bCut);
    // The line joined from lParts as the view shows it (as shown with bCut), built without copying what the view
    // does not show. A line that holds "donotcut" is shown whole up to s_iMaxShownLength characters; a longer one
    // shows that many and its size, for nobody reads further and laying out an endless line would stall the view.
    static QString shownOfParts(std::initializer_list<QStringView> lParts);
    // How much of str, at most iLength units, ends on a character boundary: a character of two units is kept
    // whole or left out whole.
    static qsizetype wholeCharacters(QStringView str, qsizetype iLength);
    // Appends a line and drops the oldest so that at most iMax remain.
    static void appendBounded(QStringList& lLines, QString strLine, qsizetype iMax);

    static constexpr qsizetype s_iCutLength = 2048;
    static constexpr qsizetype s_iMaxShownLength = 65536;
};
