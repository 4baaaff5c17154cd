// Checks the catalogue XML for well-formedness and depth, then hands each wanted top-level child to
// the importer as a compact element tree.
#include "translation/translatorimportxml.h"

#include "translation/translatorsignalmostbitfield.h"
#include "translation/translatorsignalmostbool.h"
#include "translation/translatorsignalmostenum.h"
#include "translation/translatorsignalmostnumber.h"
#include "translation/translatorsignalmoststream.h"
#include "translation/translatorsignalmoststreamclassified.h"
#include "translation/translatorsignalmoststreamshort.h"
#include "translation/translatorsignalmoststring.h"

#include <QDebug>
#include <QSet>
#include <QXmlStreamReader>

#include <limits>

namespace TranslatorImportXml {

namespace {

} // namespace

// A stream reader that is handed the text in slices: given all of it at once, it decodes the whole file into
// one string beside the text, twice the file's size. Names are read as written: no namespace processing, as
// a DOM parse without it.
class SlicedXmlReader : public QXmlStreamReader
{
public:
    // The reader holds a reference to the caller's text, and each slice only wraps its bytes. So
    // the text has to live as long as the reader does.
    explicit SlicedXmlReader(const QByteArray& aText)
        : m_aText(aText)
    {
        setNamespaceProcessing(false);
        feed();
    }

    // These hide the reader's own: the end of a slice is no end of the text.
    TokenType readNext()
    {
        for (;;) {
            // At the end of the bytes fed so far, the reader gives Invalid with a premature end.
            // If more text is left, the next slice is added and the token is read again, so a
            // slice border never shows as an error.
            const TokenType eToken = QXmlStreamReader::readNext();
            if (eToken != Invalid || !sliceEnded())
                return eToken;
            feed();
        }
    }
    bool atEnd() const { return QXmlStreamReader::atEnd() && !sliceEnded(); }

private:
    static constexpr qsizetype kSlice = 64 * 1024;

    bool sliceEnded() const { return error() == PrematureEndOfDocumentError && m_iFed < m_aText.size(); }
    void feed()
    {
        // The last slice takes what is left: a 150 KiB text is fed as 64, 64 and 22 KiB.
        const qsizetype iSize = qMin(kSlice, m_aText.size() - m_iFed);
        addData(QByteArray::fromRawData(m_aText.constData() + m_iFed, iSize));
        m_iFed += iSize;
    }

    const QByteArray& m_aText;
    qsizetype m_iFed = 0;
};

// Reads the element the stream stands on, with all it holds, into a tree.
class Reader
{
public:
    // Must be called while the stream stands on a StartElement. Nodes are stored in document
    // order, and each node's iEnd is the index just past its last descendant. For <A><B/></A>, A
    // is node 0 with end 2 and B is node 1 with end 2.
    static void read(SlicedXmlReader& xml, const QSet<QString>& setTextElements, Tree& tree)
    {
        // Open elements, innermost last; the depth from which text is kept, 0 for none.
        std::vector<int> lOpen;
        size_t uKeepTextFrom = 0;
        QXmlStreamReader::TokenType eToken = QXmlStreamReader::StartElement;
        do {
            switch (eToken) {
            case QXmlStreamReader::StartElement: {
                // iEnd and iTextEnd stay 0 here and are filled in when the element closes.
                // Attribute values are appended to one string, and each attribute keeps its range
                // in it.
                const int iName = tree.nameIndex(xml.qualifiedName());
                lOpen.push_back(int(tree.m_nodes.size()));
                tree.m_nodes.push_back({iName, 0, int(tree.m_attributes.size()), int(tree.m_strText.size()), 0});
                for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                    const int iBegin = int(tree.m_strValues.size());
                    tree.m_strValues += attribute.value();
                    tree.m_attributes.push_back(
                        {tree.nameIndex(attribute.qualifiedName()), iBegin, int(tree.m_strValues.size())});
                }
                // Only the outermost element with a wanted name starts text keeping. Text of all
                // elements inside it is appended too, so the outer element's text holds theirs.
                if (uKeepTextFrom == 0 && setTextElements.contains(tree.m_lNames[size_t(iName)]))
                    uKeepTextFrom = lOpen.size();
                break;
            }
            case QXmlStreamReader::Characters:
                // Text made only of whitespace is never kept.
                if (uKeepTextFrom != 0 && !xml.isWhitespace())
                    tree.m_strText += xml.text();
                break;
            case QXmlStreamReader::EndElement: {
                Tree::Node& node = tree.m_nodes[size_t(lOpen.back())];
                node.iEnd = int(tree.m_nodes.size());
                node.iTextEnd = int(tree.m_strText.size());
                // Text keeping stops when the element at which it started closes.
                if (uKeepTextFrom == lOpen.size())
                    uKeepTextFrom = 0;
                lOpen.pop_back();
                break;
            }
            default:
                break;
            }
        } while (!lOpen.empty() && !xml.atEnd() && (eToken = xml.readNext(), true));
    }
};

namespace {

const QString& emptyName()
{
    // Null Elements give a reference to this one empty name.
    static const QString s_strEmpty;
    return s_strEmpty;
}

} // namespace

// Each distinct name is stored once, and nodes and attributes keep only its index.
int Tree::nameIndex(QStringView name)
{
    const QString strName = name.toString();
    const auto it = m_hNameIndex.constFind(strName);
    if (it != m_hNameIndex.cend())
        return *it;
    m_lNames.push_back(strName);
    return *m_hNameIndex.insert(strName, int(m_lNames.size() - 1));
}

Element::Iterator& Element::Iterator::operator++()
{
    // Jumps over the whole subtree to the next sibling, since iEnd is the index just past the last
    // descendant.
    m_iNode = m_pTree->m_nodes[size_t(m_iNode)].iEnd;
    return *this;
}

const QString& Element::name() const
{
    return m_pTree ? m_pTree->m_lNames[size_t(m_pTree->m_nodes[size_t(m_iNode)].iName)] : emptyName();
}

Element::Children Element::children() const
{
    if (!m_pTree)
        return {Iterator(nullptr, 0), Iterator(nullptr, 0)};
    // Children run from the node after this one to this node's iEnd. A null Element gives an empty
    // range.
    return {Iterator(m_pTree, m_iNode + 1), Iterator(m_pTree, m_pTree->m_nodes[size_t(m_iNode)].iEnd)};
}

Element Element::firstChild(const QString& strChildName) const
{
    for (const Element child : children()) {
        // An empty name takes the first child of any name. When nothing matches, the result is a
        // null Element.
        if (strChildName.isEmpty() || child.name() == strChildName)
            return child;
    }
    return {};
}

QString Element::text() const
{
    if (!m_pTree)
        return {};
    const Tree::Node& node = m_pTree->m_nodes[size_t(m_iNode)];
    // An element outside kept text has nothing appended inside it, so its range is empty and its
    // text is empty.
    return m_pTree->m_strText.mid(node.iTextBegin, node.iTextEnd - node.iTextBegin);
}

int Element::attributeIndex(const QString& strAttribute) const
{
    if (!m_pTree)
        return -1;
    // A linear scan over this element's attributes, where the first attribute with the name wins.
    for (int i = m_pTree->m_nodes[size_t(m_iNode)].iFirstAttribute, iEnd = m_pTree->attributeEnd(m_iNode); i < iEnd;
         ++i) {
        if (m_pTree->m_lNames[size_t(m_pTree->m_attributes[size_t(i)].iName)] == strAttribute)
            return i;
    }
    return -1;
}

QString Element::attribute(const QString& strAttribute) const
{
    const int i = attributeIndex(strAttribute);
    if (i < 0)
        return {};
    const Tree::Attribute& attribute = m_pTree->m_attributes[size_t(i)];
    return m_pTree->m_strValues.mid(attribute.iValueBegin, attribute.iValueEnd - attribute.iValueBegin);
}

QStringList Element::attributeNames() const
{
    QStringList lNames;
    if (!m_pTree)
        return lNames;
    for (int i = m_pTree->m_nodes[size_t(m_iNode)].iFirstAttribute, iEnd = m_pTree->attributeEnd(m_iNode); i < iEnd; ++i)
        lNames.append(m_pTree->m_lNames[size_t(m_pTree->m_attributes[size_t(i)].iName)]);
    return lNames;
}

// A full pass over the text before anything is built, with a log line on the first problem found.
bool check(const char* pszOperation, const QByteArray& aText)
{
    SlicedXmlReader xml(aText);
    // False, with a log line saying why and where (and what the parser says, if it does).
    const auto refuse = [&](const QString& strWhy, const QString& strDetail = QString()) {
        qWarning().noquote() << QStringLiteral("%1: %2, line %3, column %4")
                                        .arg(QLatin1String(pszOperation), strWhy)
                                        .arg(xml.lineNumber())
                                        .arg(xml.columnNumber())
                                    + (strDetail.isEmpty() ? QString() : QStringLiteral(": ") + strDetail);
        return false;
    };
    int iDepth = 0;
    // A tree indexes its elements and characters with int; entities may make the text longer than the file.
    qint64 iElements = 0;
    qint64 iCharacters = 0;
    constexpr qint64 kMaxCount = std::numeric_limits<int>::max();
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType eToken = xml.readNext();
        if (eToken == QXmlStreamReader::StartElement) {
            if (++iDepth > kMaxDepth)
                return refuse(QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth));
            ++iElements;
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                iCharacters += attribute.value().size();
        } else if (eToken == QXmlStreamReader::Characters) {
            iCharacters += xml.text().size();
        } else if (eToken == QXmlStreamReader::EndElement) {
            --iDepth;
        }
        if (iElements >= kMaxCount || iCharacters >= kMaxCount)
            return refuse(QStringLiteral("more than %1 elements or characters").arg(kMaxCount));
    }
    // Errors such as an unclosed element show only at the end. The expression then returns true,
    // or false with the parser's message in the log.
    return !xml.hasError() || refuse(QStringLiteral("no well-formed XML"), xml.errorString());
}

// A second parse of the text. Only a root named FunctionCatalog counts, and wanted() is asked only
// about its direct children. A wanted child is built into a new tree that visit() may move away.
// Any other child is passed over token by token.
void forEachCatalogueChild(const QByteArray& aText, const std::function<bool(const QString&)>& wanted,
                           const QStringList& lTextElements, const std::function<void(Tree&)>& visit)
{
    const QSet<QString> setTextElements(lTextElements.cbegin(), lTextElements.cend());
    SlicedXmlReader xml(aText);
    int iDepth = 0;
    bool bInCatalogue = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType eToken = xml.readNext();
        if (eToken == QXmlStreamReader::EndElement) {
            --iDepth;
            continue;
        }
        if (eToken != QXmlStreamReader::StartElement)
            continue;
        ++iDepth;
        if (iDepth == 1) {
            bInCatalogue = xml.qualifiedName() == QLatin1String("FunctionCatalog");
        } else if (iDepth == 2 && bInCatalogue && wanted(xml.qualifiedName().toString())) {
            Tree tree;
            Reader::read(xml, setTextElements, tree);
            // The Reader consumed the child's EndElement, which this loop therefore never sees.
            --iDepth;
            visit(tree);
        }
    }
}

quint32 number(const QString& strText, int iBase)
{
    bool bOk = false;
    // Text is trimmed and parsed in the given base. Text that cannot be parsed, or a value above
    // 32 bits, gives 0. For example, " 1A " in base 16 gives 26.
    const qulonglong uValue = strText.trimmed().toULongLong(&bOk, iBase);
    return bOk && uValue <= 0xFFFFFFFFu ? quint32(uValue) : 0;
}

bool begin(Translator* pTranslator, Translator::mode_e eMode, const char* pszOperation, const QByteArray& aText)
{
    // The mode is tested before the parse and set only after the parse succeeds, so a refusal
    // leaves the translator unchanged.
    if (!pTranslator->acceptsMode(eMode) || !check(pszOperation, aText))
        return false;
    pTranslator->setMode(eMode);
    return true;
}

TranslatorSignal* createMostSignal(Translator* pTranslator, MostParameter eKind, const QString& strName, ushort uMask,
                                   const QString& strBasisDataType)
{
    switch (eKind) {
    case MostParameter::BitField:
        return new TranslatorSignalMostBitfield(pTranslator, strName, uMask);
    case MostParameter::Bool:
        return new TranslatorSignalMostBool(pTranslator, strName, uMask);
    case MostParameter::Enum:
        return new TranslatorSignalMostEnum(pTranslator, strName, uMask);
    case MostParameter::Number:
        return new TranslatorSignalMostNumber(pTranslator, strName, uMask, strBasisDataType);
    case MostParameter::ClassifiedStream:
        return new TranslatorSignalMostStreamClassified(pTranslator, strName, uMask);
    case MostParameter::ShortStream:
        return new TranslatorSignalMostStreamShort(pTranslator, strName, uMask);
    case MostParameter::Stream:
        return new TranslatorSignalMostStream(pTranslator, strName, uMask);
    case MostParameter::String:
        return new TranslatorSignalMostString(pTranslator, strName, uMask);
    case MostParameter::Void:
        // A Void parameter becomes a number with TUByte as its basis type. A Container falls
        // through to null.
        return new TranslatorSignalMostNumber(pTranslator, strName, uMask, QStringLiteral("TUByte"));
    case MostParameter::Container:
        break;
    }
    return nullptr;
}

} // namespace TranslatorImportXml
