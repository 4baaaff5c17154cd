#include "translation/translatorimportmostxml.h"

#include "translation/translator.h"
#include "translation/translatorimportxml.h"
#include "translation/translatormessage.h"
#include "translation/translatoroptype.h"
#include "translation/translatorsignalmostbitfield.h"
#include "translation/translatorsignalmostbool.h"
#include "translation/translatorsignalmostenum.h"
#include "translation/translatorsignalmostnumber.h"
#include "translation/translatorsignalmoststream.h"
#include "translation/translatorsignalmoststreamclassified.h"
#include "translation/translatorsignalmoststreamshort.h"
#include "translation/translatorsignalmoststring.h"

#include <QDebug>
#include <QDomDocument>

TranslatorImportMostXml::TranslatorImportMostXml(Translator* pTranslator)
    : m_pTranslator(pTranslator)
{
}

bool TranslatorImportMostXml::import(const QByteArray& aText)
{
    if (!m_pTranslator->acceptsMode(Translator::MODE_MOST))
        return false;
    QDomDocument document;
    if (!TranslatorImportXml::parse("Translator::openMostXmlFile", aText, document))
        return false;
    m_pTranslator->setMode(Translator::MODE_MOST);
    for (QDomElement catalogue = document.firstChildElement(QStringLiteral("FunctionCatalog"));
         !catalogue.isNull(); catalogue = catalogue.nextSiblingElement(QStringLiteral("FunctionCatalog"))) {
        for (QDomElement fblock = catalogue.firstChildElement(QStringLiteral("FBlock")); !fblock.isNull();
             fblock = fblock.nextSiblingElement(QStringLiteral("FBlock")))
            readFBlock(fblock);
    }
    m_pTranslator->discardMessages(m_lReplaced);
    m_lReplaced.clear();
    return true;
}

void TranslatorImportMostXml::readFBlock(const QDomElement& fblock)
{
    for (QDomElement child = fblock.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("FBlockID"))
            m_uFBlockId = uchar(TranslatorImportXml::number(child.text(), 16));
        else if (child.tagName() == QLatin1String("FBlockName"))
            m_strFBlockName = child.text();
    }
    for (QDomElement function = fblock.firstChildElement(QStringLiteral("Function")); !function.isNull();
         function = function.nextSiblingElement(QStringLiteral("Function")))
        readFunction(function);
}

void TranslatorImportMostXml::readFunction(const QDomElement& function)
{
    for (QDomElement child = function.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("FunctionID"))
            m_uFunctionId = ushort(TranslatorImportXml::number(child.text(), 16));
        else if (child.tagName() == QLatin1String("FunctionName"))
            m_strFunctionName = child.text();
    }
    for (QDomElement functionClass = function.firstChildElement(QStringLiteral("FunctionClass"));
         !functionClass.isNull(); functionClass = functionClass.nextSiblingElement(QStringLiteral("FunctionClass"))) {
        for (QDomElement kind = functionClass.firstChildElement(); !kind.isNull(); kind = kind.nextSiblingElement()) {
            const bool bProperty = kind.tagName() == QLatin1String("Property");
            if (!bProperty && kind.tagName() != QLatin1String("Method"))
                continue;
            const QDomElement parameterList = kind.firstChildElement();
            for (QDomElement parameter = parameterList.firstChildElement(); !parameter.isNull();
                 parameter = parameter.nextSiblingElement()) {
                if (parameter.tagName().endsWith(QLatin1String("Param")))
                    readParameter(parameter, !bProperty);
            }
        }
    }
}

void TranslatorImportMostXml::readParameter(const QDomElement& parameter, bool bMethod)
{
    m_strSignalName.clear();
    m_strTypeWord.clear();
    m_strBasisDataType.clear();
    for (QDomElement child = parameter.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("ParamName")) {
            m_strSignalName = child.text();
        } else if (child.tagName().endsWith(QLatin1String("ParamType"))) {
            const QDomElement typeElement = child.firstChildElement();
            m_strTypeWord = typeElement.tagName().mid(1);
            m_strBasisDataType =
                typeElement.firstChildElement(QStringLiteral("BasisDataType")).firstChildElement().tagName();
        }
    }
    m_uOpTypeMask = 0;
    for (QDomElement list = parameter.firstChildElement(); !list.isNull(); list = list.nextSiblingElement()) {
        if (!list.tagName().endsWith(QLatin1String("ParamOPType")))
            continue;
        for (QDomElement group = list.firstChildElement(); !group.isNull(); group = group.nextSiblingElement()) {
            for (QDomElement opType = group.firstChildElement(); !opType.isNull(); opType = opType.nextSiblingElement())
                readOpType(opType.tagName(), bMethod);
        }
    }
}

void TranslatorImportMostXml::readOpType(const QString& strElementName, bool bMethod)
{
    const TranslatorOpType& opType = TranslatorOpType::find(strElementName, bMethod);
    m_uOpTypeMask |= opType.maskBit();
    if (opType.isError())
        return;
    const quint32 uId = quint32(m_uFBlockId) << 24 | quint32(m_uFunctionId) << 8 | opType.uNumber;
    TranslatorMessage* pMessage = messageFor(
        uId, QStringLiteral("%1.%2.%3").arg(m_strFBlockName, m_strFunctionName, opType.strName));
    if (m_strSignalName.isEmpty() || m_strTypeWord.isEmpty())
        return;
    if (TranslatorSignal* pSignal =
            createSignal(m_pTranslator, m_strTypeWord, m_strSignalName, m_uOpTypeMask, m_strBasisDataType))
        pMessage->appendImportedSignal(pSignal);
}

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
    if (strTypeWord == QLatin1String("BitField"))
        return new TranslatorSignalMostBitfield(pTranslator, strName, uMask);
    if (strTypeWord == QLatin1String("Bool"))
        return new TranslatorSignalMostBool(pTranslator, strName, uMask);
    if (strTypeWord == QLatin1String("Enum"))
        return new TranslatorSignalMostEnum(pTranslator, strName, uMask);
    if (strTypeWord == QLatin1String("Number"))
        return new TranslatorSignalMostNumber(pTranslator, strName, uMask, strBasisDataType);
    if (strTypeWord == QLatin1String("CStream"))
        return new TranslatorSignalMostStreamClassified(pTranslator, strName, uMask);
    if (strTypeWord == QLatin1String("ShortStream"))
        return new TranslatorSignalMostStreamShort(pTranslator, strName, uMask);
    if (strTypeWord == QLatin1String("Stream"))
        return new TranslatorSignalMostStream(pTranslator, strName, uMask);
    if (strTypeWord == QLatin1String("String"))
        return new TranslatorSignalMostString(pTranslator, strName, uMask);
    if (strTypeWord == QLatin1String("Record") || strTypeWord == QLatin1String("Array"))
        return nullptr;
    if (strTypeWord == QLatin1String("Void"))
        return new TranslatorSignalMostNumber(pTranslator, strName, uMask, QStringLiteral("TUByte"));
    qDebug() << "Translator::openMostXmlFile: unknown parameter type:" << strTypeWord;
    return nullptr;
}
