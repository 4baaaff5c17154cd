// Checks the catalogue XML for well-formedness and depth, then hands each wanted top-level child to
// the importer as a small element tree.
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
#include <QXmlStreamReader>

namespace TranslatorImportXml {

namespace {

// Names read as written: no namespace processing, as a DOM parse without it.
void prepare(QXmlStreamReader& xml, const QByteArray& aText)
{
    xml.setNamespaceProcessing(false);
    xml.addData(aText);
}

void readSubtree(QXmlStreamReader& xml, Element& element)
{
    element.strName = xml.qualifiedName().toString();
    element.attributes = xml.attributes();
    // check() bounded the depth, so this recursion is bounded too.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            element.textPositions.push_back(element.strText.size());
            element.children.emplace_back();
            readSubtree(xml, element.children.back());
            break;
        case QXmlStreamReader::Characters:
            if (!xml.isWhitespace())
                element.strText += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return;
        default:
            break;
        }
    }
}

} // namespace

const Element& nullElement()
{
    static const Element s_null;
    return s_null;
}

const Element& Element::firstChild(const QString& strChildName) const
{
    for (const Element& child : children) {
        if (strChildName.isEmpty() || child.strName == strChildName)
            return child;
    }
    return nullElement();
}

QString Element::text() const
{
    if (children.empty())
        return strText;
    QString strAll;
    qsizetype iDone = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        strAll += QStringView(strText).mid(iDone, textPositions[i] - iDone);
        iDone = textPositions[i];
        strAll += children[i].text();
    }
    strAll += QStringView(strText).mid(iDone);
    return strAll;
}

bool check(const char* pszOperation, const QByteArray& aText)
{
    QXmlStreamReader xml;
    prepare(xml, aText);
    int iDepth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType eToken = xml.readNext();
        if (eToken == QXmlStreamReader::StartElement && ++iDepth > kMaxDepth) {
            qWarning().noquote() << QStringLiteral("%1: elements nested deeper than %2 levels, line %3, column %4")
                                        .arg(QLatin1String(pszOperation))
                                        .arg(kMaxDepth)
                                        .arg(xml.lineNumber())
                                        .arg(xml.columnNumber());
            return false;
        }
        if (eToken == QXmlStreamReader::EndElement)
            --iDepth;
    }
    if (!xml.hasError())
        return true;
    qWarning().noquote() << QStringLiteral("%1: no well-formed XML, line %2, column %3: %4")
                                .arg(QLatin1String(pszOperation))
                                .arg(xml.lineNumber())
                                .arg(xml.columnNumber())
                                .arg(xml.errorString());
    return false;
}

void forEachCatalogueChild(const QByteArray& aText, const std::function<bool(const QString&)>& wanted,
                           const std::function<void(const Element&)>& visit)
{
    QXmlStreamReader xml;
    prepare(xml, aText);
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
            Element element;
            readSubtree(xml, element);
            --iDepth;
            visit(element);
        }
    }
}

quint32 number(const QString& strText, int iBase)
{
    bool bOk = false;
    const qulonglong uValue = strText.trimmed().toULongLong(&bOk, iBase);
    return bOk && uValue <= 0xFFFFFFFFu ? quint32(uValue) : 0;
}

bool begin(Translator* pTranslator, Translator::mode_e eMode, const char* pszOperation, const QByteArray& aText)
{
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
        return new TranslatorSignalMostNumber(pTranslator, strName, uMask, QStringLiteral("TUByte"));
    case MostParameter::Container:
        break;
    }
    return nullptr;
}

} // namespace TranslatorImportXml
