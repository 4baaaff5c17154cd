// What the MOST and VoCom catalogue imports share: a checked XML stream read one subtree at a time.
#pragma once

#include "translation/translator.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class TranslatorSignal;

// What the two XML catalogue imports share: a stream reader that checks the whole text first (well-formed,
// nested no deeper than a bound) and then hands the importer one subtree at a time, so that time and memory
// grow with the file, not with its depth or with the whole document at once.
namespace TranslatorImportXml {

// Catalogues nest about ten levels; anything far deeper is refused before its depth can cost time or stack.
constexpr int kMaxDepth = 128;

class Tree;

// One element of a Tree, a handle that stays valid as long as its tree. Whitespace-only text is dropped, as
// a DOM parse drops it.
class Element
{
public:
    class Iterator
    {
    public:
        Iterator(const Tree* pTree, int iNode) : m_pTree(pTree), m_iNode(iNode) {}
        Element operator*() const { return Element(m_pTree, m_iNode); }
        Iterator& operator++();
        bool operator!=(const Iterator& other) const { return m_iNode != other.m_iNode; }

    private:
        const Tree* m_pTree;
        int m_iNode;
    };
    struct Children
    {
        Iterator b, e;
        Iterator begin() const { return b; }
        Iterator end() const { return e; }
    };

    Element() = default;

    bool isNull() const { return !m_pTree; }
    // Empty for the null element.
    const QString& name() const;
    // The child elements in document order.
    Children children() const;
    // The first child element with that name (any name when empty); a null element when there is none.
    Element firstChild(const QString& strChildName = QString()) const;
    // All the text inside the element, in document order; only kept for the elements the reader was asked
    // to keep it for, and their descendants.
    QString text() const;
    bool hasAttribute(const QString& strAttribute) const { return attributeIndex(strAttribute) >= 0; }
    QString attribute(const QString& strAttribute) const;
    QStringList attributeNames() const;

private:
    friend class Tree;
    Element(const Tree* pTree, int iNode) : m_pTree(pTree), m_iNode(iNode) {}
    int attributeIndex(const QString& strAttribute) const;

    const Tree* m_pTree = nullptr;
    int m_iNode = -1;
};

// One subtree read from the text, held compactly: element and attribute names once per distinct name, each
// element a few integers, attribute values and kept text in one string each. A catalogue of small elements
// thus takes a few times its text, not a few hundred bytes per element.
class Tree
{
public:
    Element root() const { return m_nodes.empty() ? Element() : Element(this, 0); }

private:
    friend class Element;
    friend class Reader;
    struct Node
    {
        int iName;
        int iEnd;            // one past the last node of the subtree
        int iFirstAttribute; // its attributes run up to the next node's first one
        int iTextBegin;
        int iTextEnd;
    };
    struct Attribute
    {
        int iName;
        int iValueBegin;
        int iValueEnd;
    };
    int nameIndex(QStringView name);
    int attributeEnd(int iNode) const
    {
        return size_t(iNode) + 1 < m_nodes.size() ? m_nodes[size_t(iNode) + 1].iFirstAttribute
                                                   : int(m_attributes.size());
    }

    // Deques, not vectors: growing never copies what was read, so the peak stays near the final size.
    std::deque<Node> m_nodes; // in document order
    std::deque<Attribute> m_attributes;
    QString m_strText;
    QString m_strValues;
    std::vector<QString> m_lNames;
    QHash<QString, int> m_hNameIndex;
};

// False, with a log line naming line and column, when aText is no well-formed XML or nests deeper than
// kMaxDepth.
bool check(const char* pszOperation, const QByteArray& aText);

// Starts an import of a catalogue of kind eMode: false, and nothing changes, when the translator holds another
// kind of catalogue or the text fails check(); else the translator takes the kind.
bool begin(Translator* pTranslator, Translator::mode_e eMode, const char* pszOperation, const QByteArray& aText);

// Walks the children of the top-level "FunctionCatalog" element in document order: each one whose name
// wanted() accepts is read whole into a tree, keeping the text of the elements named in lTextElements, and
// handed to visit(), which may keep the tree by moving it away. The text must have passed check().
void forEachCatalogueChild(const QByteArray& aText, const std::function<bool(const QString&)>& wanted,
                           const QStringList& lTextElements, const std::function<void(Tree&)>& visit);

// An unsigned number of at most 32 bits in the given base; 0 for any other text.
quint32 number(const QString& strText, int iBase);

// The kinds of parameter both catalogue formats describe, each by names of its own.
enum class MostParameter { BitField, Bool, Enum, Number, ClassifiedStream, ShortStream, Stream, String, Container, Void };
// A new signal for a parameter of that kind; strBasisDataType is a number's basis type (a void parameter is an
// unsigned byte). Null for a container: records and arrays are not read.
TranslatorSignal* createMostSignal(Translator* pTranslator, MostParameter eKind, const QString& strName, ushort uMask,
                                   const QString& strBasisDataType);

} // namespace TranslatorImportXml
