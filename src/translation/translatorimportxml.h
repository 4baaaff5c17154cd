#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

// What the two XML catalogue imports share.
namespace TranslatorImportXml {

// Parses aText into document; false, with a log line giving the parser's line and column, for text that is
// no well-formed XML.
bool parse(const char* pszOperation, const QByteArray& aText, QDomDocument& document);
// An unsigned number of at most 32 bits in the given base; 0 for any other text.
quint32 number(const QString& strText, int iBase);

} // namespace TranslatorImportXml
