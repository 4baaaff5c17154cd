// Walks the FBlocks, functions and parameters of a MOST catalogue and makes their messages and
// signals.
#include "translation/translatorimportmostxml.h"

#include "translation/translator.h"
#include "translation/translatorimportxml.h"
#include "translation/translatormessage.h"
#include "translation/translatoroptype.h"

#include <QDebug>
#include <QHash>

TranslatorImportMostXml::TranslatorImportMostXml(Translator* pTranslator)
    : m_pTranslator(pTranslator)
{
}

// Returns false before anything is made when begin() refuses the mode or the XML. Otherwise each
// FBlock under the FunctionCatalog root is read into its own tree, handed to readFBlock() and then
// dropped.
bool TranslatorImportMostXml::import(const QByteArray& aText)
{
    if (!TranslatorImportXml::begin(m_pTranslator, Translator::MODE_MOST, "Translator::openMostXmlFile", aText))
        return false;
    // One FBlock at a time: nothing but the FBlock being read is held beside the text.
    // Of the texts only ids and names are read; descriptions are not kept.
    TranslatorImportXml::forEachCatalogueChild(
        aText, [](const QString& strName) { return strName == QLatin1String("FBlock"); },
        {QStringLiteral("FBlockID"), QStringLiteral("FBlockName"), QStringLiteral("FunctionID"),
         QStringLiteral("FunctionName"), QStringLiteral("ParamName")},
        [this](const TranslatorImportXml::Tree& fblock) { readFBlock(fblock.root()); });
    // Messages that ids of this import replaced are given to the translator only after the whole
    // text is read. The list is then cleared so that a later import through the same object does
    // not hand them over a second time.
    m_pTranslator->discardMessages(m_lReplaced);
    m_lReplaced.clear();
    return true;
}

void TranslatorImportMostXml::readFBlock(TranslatorImportXml::Element fblock)
{
    // The first pass takes the id and name wherever they stand among the children, so a Function
    // written before FBlockID still gets the id. The hex value is cut to a byte: "1A2" gives 0x1A2
    // and then 0xA2. Without an FBlockID child, the id of the FBlock before stays.
    for (TranslatorImportXml::Element child : fblock.children()) {
        if (child.name() == QLatin1String("FBlockID"))
            m_uFBlockId = uchar(TranslatorImportXml::number(child.text(), 16));
        else if (child.name() == QLatin1String("FBlockName"))
            m_strFBlockName = child.text();
    }
    for (TranslatorImportXml::Element function : fblock.children()) {
        if (function.name() == QLatin1String("Function"))
            readFunction(function);
    }
}

void TranslatorImportMostXml::readFunction(TranslatorImportXml::Element function)
{
    // Works like readFBlock(): the id and name are read first, wherever they stand. The hex id is
    // cut to 16 bits.
    for (TranslatorImportXml::Element child : function.children()) {
        if (child.name() == QLatin1String("FunctionID"))
            m_uFunctionId = ushort(TranslatorImportXml::number(child.text(), 16));
        else if (child.name() == QLatin1String("FunctionName"))
            m_strFunctionName = child.text();
    }
    for (TranslatorImportXml::Element functionClass : function.children()) {
        if (functionClass.name() != QLatin1String("FunctionClass"))
            continue;
        for (TranslatorImportXml::Element kind : functionClass.children()) {
            const bool bProperty = kind.name() == QLatin1String("Property");
            if (!bProperty && kind.name() != QLatin1String("Method"))
                continue;
            // The parameters are the children of the kind element's first child, whatever that
            // child is named. Only children whose names end in "Param" count.
            for (TranslatorImportXml::Element parameter : kind.firstChild().children()) {
                if (parameter.name().endsWith(QLatin1String("Param")))
                    readParameter(parameter, !bProperty);
            }
        }
    }
}

void TranslatorImportMostXml::readParameter(TranslatorImportXml::Element parameter, bool bMethod)
{
    // Cleared per parameter, so a parameter without a name or a type does not take over those of
    // the one before.
    m_strSignalName.clear();
    m_strTypeWord.clear();
    m_strBasisDataType.clear();
    for (TranslatorImportXml::Element child : parameter.children()) {
        if (child.name() == QLatin1String("ParamName")) {
            m_strSignalName = child.text();
        } else if (child.name().endsWith(QLatin1String("ParamType"))) {
            TranslatorImportXml::Element typeElement = child.firstChild();
            // The type word drops the first letter of the type element's name, so "TNumber" gives
            // "Number". The basis data type is the name of the first child of BasisDataType, or
            // empty when there is none.
            m_strTypeWord = typeElement.name().mid(1);
            m_strBasisDataType = typeElement.firstChild(QStringLiteral("BasisDataType")).firstChild().name();
        }
    }
    // The mask grows as the parameter's operation types are read. A signal therefore carries the
    // bits of its own operation type and of those read before it in the same parameter.
    m_uOpTypeMask = 0;
    for (TranslatorImportXml::Element list : parameter.children()) {
        if (!list.name().endsWith(QLatin1String("ParamOPType")))
            continue;
        for (TranslatorImportXml::Element group : list.children()) {
            for (TranslatorImportXml::Element opType : group.children())
                readOpType(opType.name(), bMethod);
        }
    }
}

void TranslatorImportMostXml::readOpType(const QString& strElementName, bool bMethod)
{
    const TranslatorOpType& opType = TranslatorOpType::find(strElementName, bMethod);
    // The bit is added even for an error operation type, before that type is passed over.
    m_uOpTypeMask |= opType.maskBit();
    if (opType.isError())
        return;
    // FBlock in bits 24 to 31, function id in bits 8 to 23, operation type number in the low byte.
    // For example, FBlock 0x22, function 0x401 and number 12 give 0x2204010C.
    const quint32 uId = quint32(m_uFBlockId) << 24 | quint32(m_uFunctionId) << 8 | opType.uNumber;
    // Made even when the parameter has no name or type, so the id is in the table even without
    // signals.
    TranslatorMessage* pMessage = messageFor(
        uId, QStringLiteral("%1.%2.%3").arg(m_strFBlockName, m_strFunctionName, opType.strName));
    if (m_strSignalName.isEmpty() || m_strTypeWord.isEmpty())
        return;
    if (TranslatorSignal* pSignal =
            createSignal(m_pTranslator, m_strTypeWord, m_strSignalName, m_uOpTypeMask, m_strBasisDataType))
        pMessage->appendImportedSignal(pSignal);
}

// A message made earlier in this import is reused, so several parameters and operation types of
// one id add their signals to one message. A message from an earlier import is replaced, and it is
// kept in m_lReplaced until the end of import().
TranslatorMessage* TranslatorImportMostXml::messageFor(quint32 uId, const QString& strName)
{
    TranslatorMessage* pPresent = m_pTranslator->messageForId(uId);
    if (pPresent && m_setMadeIds.contains(uId))
        return pPresent;
    auto* pMessage = new TranslatorMessage(m_pTranslator, strName, qulonglong(uId));
    m_pTranslator->insertMessageId(uId, pMessage);
    m_setMadeIds.insert(uId);
    if (pPresent)
        m_lReplaced.append(pPresent);
    return pMessage;
}

TranslatorSignal* TranslatorImportMostXml::createSignal(Translator* pTranslator, const QString& strTypeWord,
                                                        const QString& strName, ushort uMask,
                                                        const QString& strBasisDataType)
{
    using Kind = TranslatorImportXml::MostParameter;
    static const QHash<QString, Kind> s_hKinds = {
        {QStringLiteral("BitField"), Kind::BitField}, {QStringLiteral("Bool"), Kind::Bool},
        {QStringLiteral("Enum"), Kind::Enum}, {QStringLiteral("Number"), Kind::Number},
        {QStringLiteral("CStream"), Kind::ClassifiedStream}, {QStringLiteral("ShortStream"), Kind::ShortStream},
        {QStringLiteral("Stream"), Kind::Stream}, {QStringLiteral("String"), Kind::String},
        {QStringLiteral("Record"), Kind::Container}, {QStringLiteral("Array"), Kind::Container},
        {QStringLiteral("Void"), Kind::Void},
    };
    // An unknown type word is logged and gives null. Record and Array map to Container, for which
    // createMostSignal() makes no signal either.
    const auto it = s_hKinds.constFind(strTypeWord);
    if (it == s_hKinds.cend()) {
        qDebug() << "Translator::openMostXmlFile: unknown parameter type:" << strTypeWord;
        return nullptr;
    }
    return TranslatorImportXml::createMostSignal(pTranslator, *it, strName, uMask, strBasisDataType);
}
