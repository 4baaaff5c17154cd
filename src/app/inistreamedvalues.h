// Guards the reading of project and settings files: finds INI values whose serialised form QSettings would
// trust with a damaged size, before QSettings reads them and runs out of memory.
#pragma once

#include <QByteArray>
#include <QString>

// QSettings decodes an INI value "@Variant(...)" or "@DateTime(...)" through a data stream and trusts the counts
// in it: a damaged list or text length asks for gigabytes before a byte of it is read, and the program dies. Such
// a value is read only when it is of a kind whose stream has a fixed size (numbers, characters, dates and times,
// points, sizes, rectangles, lines, colours, plain brushes), which covers every value the program writes.
namespace IniStreamedValues {

// The first value of another kind, as "line N: key" with the kind's number; empty when there is none.
QString firstUnsafe(const QByteArray& baIniText);

// Checks the file the same way; a file that cannot be read is left to its reader. False with the reason.
bool fileIsSafe(const QString& strFile, QString* pstrWhy);

} // namespace IniStreamedValues
