#pragma once

#include <QString>
#include <QStringView>

// Text from tests, scripts and devices put into a report page: as element text or a quoted attribute value it
// is escaped, as part of a link it is percent-encoded, so it never becomes markup.

// Appends text with "&", "<", ">", '"' and "'" as character references. Characters an HTML document may not hold
// (control characters other than tab, line feed and carriage return, lone surrogates, U+FFFE and U+FFFF)
// become U+FFFD, so every page stays well-formed whatever a device sent.
void appendHtmlEscaped(QString& strOut, QStringView text);
QString htmlEscaped(QStringView text);

// The text as one percent-encoded URL path component (UTF-8; only letters, digits, "-", ".", "_", "~" stay).
QString urlComponent(const QString& strText);
