// One record of the program's own log format, shared by everything that writes and replays logs so that they
// agree on its rules; foreign text logs are read through user expressions.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>

class Message;
class QIODevice;
class QRegularExpression;

// One record of the program's own log-file format (".vof"), shared by every writer (the log window, the
// recording file device) and every reader (the replaying file device), so that they agree on one set of rules:
//
//   Message:   T:  S:  P<LF>
//   Metadata:  T:  S:  M<LF>
//
// T is the time stamp "yyyy.MM.dd hh:mm:ss.zzz" (or seconds relative to a start, "12.345"), S the source, P the
// text (or the bytes as upper-case hexadecimal when there is no text) and M the metadata. Both prefixes are
// eleven characters long. Files are written in UTF-8; a line that is not valid UTF-8 is read as Latin-1, so
// that files written by older versions in Latin-1 still read. Nothing is escaped: a field with line feeds runs
// on over several lines, and a reader takes every line that begins with neither prefix as the continuation of
// the field before it, so such a field comes back whole. A line feed ends each line only where the field does
// not already end with one. A reader cuts S at the first ":  ", so a source name may hold single colons.
//
// Foreign text logs have one record per line; expressions of the user say where its parts are.
class LogFileRecord
{
public:
    // ---- writing --------------------------------------------------------------------------------------------
    static QString timeText(const QDateTime& tTimestamp);
    // The text of the message, or its bytes as upper-case hexadecimal digits when it has no text.
    static QString payloadText(const Message& msg);
    // The two lines of a record, encoded as UTF-8.
    static QByteArray format(const QString& strTime, const QString& strSource, const QString& strPayload,
                             const QString& strMetadata);
    static QByteArray format(const Message& msg);
    // The two lines of a record as parts in order, for a writer that encodes them without joining them first (a
    // payload of megabytes is not copied); head is "T:  S:  ", which both lines share.
    static std::array<QStringView, 8> recordParts(QStringView head, QStringView payload, QStringView metadata);

    // ---- reading --------------------------------------------------------------------------------------------
    // UTF-8, or Latin-1 when the bytes are not valid UTF-8.
    static QString decodeLine(const QByteArray& baLine);
    // The time stamp of a T field; invalid for anything but "yyyy.MM.dd hh:mm:ss.zzz" (for instance for the
    // relative form).
    static QDateTime parseTime(QStringView strTime);

    // Reads the next record of the program's own format: a message line and a metadata line, each with its
    // continuation lines; either may be missing. Lines in front of the first message or metadata line are
    // consumed and ignored. Returns false when the device held nothing more to read.
    bool readOwn(QIODevice& device);
    // Reads the next line of a foreign log: S stays empty, T is the first match of reTimeStamp, P and M are the
    // captured texts of rePayload and reMetadata (see getCapturedTexts), with line ends removed from M.
    bool readForeign(QIODevice& device, const QRegularExpression& reTimeStamp, const QRegularExpression& rePayload,
                     const QRegularExpression& reMetadata);

    // Whole lines as read (continuation lines included), for break expressions; for a foreign record the line.
    QString m_strMessageLine;
    QString m_strMetadataLine;
    // Fields. P keeps the line end it was read with; M loses the one that ended its line.
    QDateTime m_tTimestamp;
    QString m_strSource;
    QString m_strPayload;
    QString m_strMetadata;

private:
    void clear();
};
