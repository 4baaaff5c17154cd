// Guards the reading of project and settings files: finds INI values whose serialised form QSettings would
// trust with a damaged size, before QSettings reads them and runs out of memory.
#pragma once

#include <QByteArray>
#include <QString>

// QSettings decodes an INI value "@Variant(...)" or "@DateTime(...)" through a data stream and trusts the counts
// in it: a damaged list length asks for gigabytes before a byte of it is read, and the program dies. Such a value
// is read only when it is of a kind whose stream has a fixed size (numbers, characters, dates and times, points,
// sizes, rectangles, lines, colours, plain brushes) or holds only a text besides (fonts: the stream reads a text
// in steps and stops where the data ends), which covers every value the program writes.
namespace IniStreamedValues {

// The largest INI file looked at; QSettings would read a larger one whole into memory.
constexpr qint64 s_iMaxFileBytes = 64 * 1024 * 1024;

// The first value of another kind, as "line N: key" with the kind's number; empty when there is none.
QString firstUnsafe(const QByteArray& baIniText);

// Checks the file the same way; also refused are a file that is no regular file (a FIFO would block QSettings,
// a device would never end) and one larger than s_iMaxFileBytes. A missing file is safe (QSettings starts
// empty); a directory or one that cannot be opened is left to its reader. False with "file, reason".
bool fileIsSafe(const QString& strFile, QString* pstrWhy);

} // namespace IniStreamedValues
