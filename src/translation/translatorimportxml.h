// What the MOST and VoCom catalogue imports share: a checked XML stream read one subtree at a time.
#pragma once

#include "translation/translator.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>

#include <functional>
#include <vector>

class TranslatorSignal;

// What the two XML catalogue imports share: a stream reader that checks the whole text first (well-formed,
// nested no deeper than a bound) and then hands the importer one subtree at a time, so that time and memory
// grow with the file, not with its depth or with the whole document at once.
namespace TranslatorImportXml {

// Catalogues nest about ten levels; anything far deeper is refused before its depth can cost time or stack.
constexpr int kMaxDepth = 128;

// One element read from the text: its name, attributes, own text and child elements. Whitespace-only text
// is dropped, as a DOM parse drops it.
struct Element
{
    QString strName;
    QXmlStreamAttributes attributes;
    QString strText;
    std::vector<Element> children;
    // Where in strText each child starts, so that text() keeps document order.
    std::vector<qsizetype> textPositions;

    bool isNull() const { return strName.isEmpty(); }
    // The first child element with that name (any name when empty); a null element when there is none.
    const Element& firstChild(const QString& strChildName = QString()) const;
    // All the text inside the element, in document order.
    QString text() const;
    bool hasAttribute(const QString& strAttribute) const { return attributes.hasAttribute(strAttribute); }
    QString attribute(const QString& strAttribute) const { return attributes.value(strAttribute).toString(); }
};

// The null element that lookups return when nothing matches.
const Element& nullElement();

// False, with a log line naming line and column, when aText is no well-formed XML or nests deeper than
// kMaxDepth.
bool check(const char* pszOperation, const QByteArray& aText);

// Starts an import of a catalogue of kind eMode: false, and nothing changes, when the translator holds another
// kind of catalogue or the text fails check(); else the translator takes the kind.
bool begin(Translator* pTranslator, Translator::mode_e eMode, const char* pszOperation, const QByteArray& aText);

// Walks the children of the top-level "FunctionCatalog" element in document order: each one whose name
// wanted() accepts is read whole, handed to visit() and dropped again. The text must have passed check().
void forEachCatalogueChild(const QByteArray& aText, const std::function<bool(const QString&)>& wanted,
                           const std::function<void(const Element&)>& visit);

// An unsigned number of at most 32 bits in the given base; 0 for any other text.
quint32 number(const QString& strText, int iBase);

// The kinds of parameter both catalogue formats describe, each by names of its own.
enum class MostParameter { BitField, Bool, Enum, Number, ClassifiedStream, ShortStream, Stream, String, Container, Void };
// A new signal for a parameter of that kind; strBasisDataType is a number's basis type (a void parameter is an
// unsigned byte). Null for a container: records and arrays are not read.
TranslatorSignal* createMostSignal(Translator* pTranslator, MostParameter eKind, const QString& strName, ushort uMask,
                                   const QString& strBasisDataType);

} // namespace TranslatorImportXml
