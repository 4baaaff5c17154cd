// Reads the shared tables, FBlocks, functions and operation types of a VoCom catalogue, and adds
// the mandatory FBlock functions.
#include "translation/translatorimportvocomxml.h"

#include "translation/translator.h"
#include "translation/translatorimportxml.h"
#include "translation/translatormessage.h"
#include "translation/translatoroptype.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignalmostnumber.h"
#include "translation/translatorsignalmoststream.h"

#include <QDebug>
#include <QHash>
#include <QLoggingCategory>

namespace {

// The prefix of every log line of this importer.
const char* const kLog = "Translator::openTelmXmlFile:";

QString idText(quint32 uId)
{
    // Eight lowercase hex digits padded with zeros, for example 0x2204010C gives "2204010c". This
    // text is the key into the protocol's message table.
    return QStringLiteral("%1").arg(uId, 8, 16, QLatin1Char('0'));
}

} // namespace

TranslatorImportVoComXml::TranslatorImportVoComXml(Translator* pTranslator)
    : m_pTranslator(pTranslator)
{
}

bool TranslatorImportVoComXml::import(const QByteArray& aText)
{
    if (!TranslatorImportXml::begin(m_pTranslator, Translator::MODE_VOCOM, "Translator::openVoComXmlFile", aText))
        return false;
    // A catalogue loaded on top of another one goes into the same protocol.
    const QString strProtocol = QStringLiteral("VoCom");
    // When several protocols are named "VoCom", the last of them is used.
    for (TranslatorProtocol* pProtocol : m_pTranslator->protocols()) {
        if (pProtocol->name() == strProtocol)
            m_pProtocol = pProtocol;
    }
    if (!m_pProtocol)
        m_pProtocol = m_pTranslator->createProtocol(strProtocol, 3, QStringLiteral("4,7-9"));
    // A protocol that cannot be made ends the import with false. The mode that begin() set stays
    // as it is then.
    if (!m_pProtocol)
        return false;

    // Shared definitions may stand after the FBlocks that use them: a first pass keeps only them, a second
    // reads one FBlock at a time.
    const QString strSharedParameters = QStringLiteral("SharedParameters");
    const QString strSharedFunctions = QStringLiteral("SharedFunctions");
    // The first pass reads only the two shared lists at depth 2. Their entries are then known in
    // the second pass, wherever they stand in the text.
    TranslatorImportXml::forEachCatalogueChild(
        aText,
        [&](const QString& strName) { return strName == strSharedParameters || strName == strSharedFunctions; }, {},
        [&](TranslatorImportXml::Tree& list) {
            // The tree is moved to the heap and kept for the whole run. The Elements held in the
            // shared tables point at that tree, and its address stays the same while the vector
            // grows.
            m_lSharedTrees.push_back(std::make_unique<TranslatorImportXml::Tree>(std::move(list)));
            const TranslatorImportXml::Element root = m_lSharedTrees.back()->root();
            if (root.name() == strSharedParameters)
                readShared(root, QStringLiteral("SharedParameter"), m_sharedParameters);
            else
                readShared(root, QStringLiteral("SharedFunction"), m_sharedFunctions);
        });
    TranslatorImportXml::forEachCatalogueChild(
        aText,
        [](const QString& strName) {
            // This is logged for every child of the catalogue root, not only for FBlocks.
            qDebug() << kLog << "found Node" << strName;
            return strName == QLatin1String("FBlock");
        },
        {}, [this](const TranslatorImportXml::Tree& fblock) { readFBlock(fblock.root()); });
    m_pTranslator->discardMessages(m_lReplaced);
    m_lReplaced.clear();
    return true;
}

void TranslatorImportVoComXml::readShared(TranslatorImportXml::Element list, const QString& strEntryName,
                                          SharedTable& table)
{
    // Only entries with the given element name count. The table key is the entry's Name attribute,
    // and the definition is the entry's first child, whatever it is named. The log shows both the
    // shared name and the definition's own name.
    for (TranslatorImportXml::Element entry : list.children()) {
        if (entry.name() != strEntryName)
            continue;
        const QString strSharedName = entry.attribute(QStringLiteral("Name"));
        const Shared shared{entry.firstChild()};
        qDebug() << kLog << "found Node" << entry.name();
        qDebug().noquote() << kLog << QStringLiteral("found %1 name").arg(strEntryName) << strSharedName;
        // The entry name without "Shared" gives the log label, for example "SharedParameter" gives
        // "Parameter".
        qDebug().noquote() << kLog << QStringLiteral("found %1 name").arg(strEntryName.mid(int(qstrlen("Shared"))))
                           << shared.definitionName();
        table.append(strSharedName, shared);
    }
}

void TranslatorImportVoComXml::readFBlock(TranslatorImportXml::Element fblock)
{
    if (fblock.hasAttribute(QStringLiteral("Id"))) {
        // The decimal id is cut to a byte, so "300" gives 44. Without an Id or Name attribute, the
        // values of the FBlock before stay.
        m_uFBlockId = uchar(TranslatorImportXml::number(fblock.attribute(QStringLiteral("Id")), 10));
        qDebug() << kLog << "found FBlockID" << m_uFBlockId;
    }
    if (fblock.hasAttribute(QStringLiteral("Name"))) {
        m_strFBlockName = fblock.attribute(QStringLiteral("Name"));
        qDebug() << kLog << "found FBlock name" << m_strFBlockName;
    }
    // Every child goes to readFunction(), whatever its name.
    for (TranslatorImportXml::Element child : fblock.children())
        readFunction(child);
    qDebug() << kLog << "Add fblock-mandatory functions to each FBlock";
    // The id can be carried over, and its start value 0xFF also passes this test. So an FBlock
    // without an Id before any other still gets the mandatory functions.
    if (m_uFBlockId >= 8)
        addMandatoryFunctions();
}

void TranslatorImportVoComXml::readFunction(TranslatorImportXml::Element function)
{
    // The parameter list is per function. A reference in one function never resolves to a
    // parameter of another function, only to the shared table.
    m_lParameters.clear();
    m_hFirstParameter.clear();
    const QString strId = QStringLiteral("Id");
    const QString strName = QStringLiteral("Name");
    logAttributes(function);
    if (function.hasAttribute(strId)) {
        m_uFunctionId = ushort(TranslatorImportXml::number(function.attribute(strId), 10));
        qDebug() << kLog << "found FunctionID" << m_uFunctionId;
    }
    // A reference takes its name from its shared definition. An Id of the definition wins over the
    // reference's own Id. An unknown reference leaves the whole function unread, but an Id that
    // the reference itself carries has already been taken over.
    if (function.name() == QLatin1String("SharedFunctionReference")) {
        const QString strShared = function.attribute(strName);
        const Shared* pShared = m_sharedFunctions.find(strShared);
        if (!pShared) {
            qWarning() << kLog << "skipped a reference to the unknown shared function" << strShared;
            return;
        }
        function = pShared->definition;
        m_strFunctionName = pShared->definitionName();
        qDebug() << kLog << "found shared function" << strShared << "referencing" << m_strFunctionName;
        logAttributes(function);
        if (function.hasAttribute(strId))
            m_uFunctionId = ushort(TranslatorImportXml::number(function.attribute(strId), 10));
    } else if (function.hasAttribute(strName)) {
        m_strFunctionName = function.attribute(strName);
        qDebug() << kLog << "found function" << m_strFunctionName;
    }

    // Two passes: the kind and all Parameters children are collected first. Then every class
    // element sees the function's full parameter list, whatever the order of the children. The
    // kind is not cleared per function, and the last Property or Method tag wins.
    for (TranslatorImportXml::Element child : function.children()) {
        const QString& strTag = child.name();
        if (strTag.contains(QLatin1String("Property")))
            m_strFunctionKind = QStringLiteral("Property");
        else if (strTag.contains(QLatin1String("Method")))
            m_strFunctionKind = QStringLiteral("Method");
        else if (strTag == QLatin1String("Parameters"))
            readParameters(child);
    }
    for (TranslatorImportXml::Element child : function.children())
        readClass(child);
}

void TranslatorImportVoComXml::readParameters(TranslatorImportXml::Element parameters)
{
    const QString strName = QStringLiteral("Name");
    // A child without a Name is passed over. A plain parameter is listed under its own name. A
    // shared reference is listed under its definition's name, not under the name of the reference.
    for (TranslatorImportXml::Element parameter : parameters.children()) {
        if (!parameter.hasAttribute(strName))
            continue;
        const QString strParameter = parameter.attribute(strName);
        if (parameter.name() != QLatin1String("SharedParameterReference")) {
            qDebug() << kLog << "found parameter" << strParameter;
            appendParameter(strParameter, parameter);
            continue;
        }
        const Shared* pShared = m_sharedParameters.find(strParameter);
        if (!pShared) {
            qWarning() << kLog << "skipped a reference to the unknown shared parameter" << strParameter;
            continue;
        }
        const QString strDefinitionName = pShared->definitionName();
        qDebug() << kLog << "found shared parameter" << strParameter << "referencing" << strDefinitionName;
        appendParameter(strDefinitionName, pShared->definition);
    }
}

void TranslatorImportVoComXml::appendParameter(const QString& strName, TranslatorImportXml::Element definition)
{
    // The list keeps duplicates, but the hash keeps only the index of the first entry of a name.
    // So findParameter() always finds the first one.
    if (!m_hFirstParameter.contains(strName))
        m_hFirstParameter.insert(strName, m_lParameters.size());
    m_lParameters.append({strName, definition});
}

void TranslatorImportVoComXml::readClass(TranslatorImportXml::Element classElement)
{
    // These live across all operation types of one class element. An operation type whose
    // parameter has no DataType uses the data type found for an earlier reference.
    QString strParameterName;
    QString strDataType;
    qDebug() << "functionChild.nodeName=" << classElement.name() << " contains strFunctionClass="
             << m_strFunctionKind << " ?";
    // Before the first class element there is no kind, and no child is a class element.
    if (m_strFunctionKind.isEmpty() || !classElement.name().contains(m_strFunctionKind))
        return;
    // Reset for each class element and built up across its operation types, as in the MOST import.
    m_uOpTypeMask = 0;
    for (TranslatorImportXml::Element opType : classElement.children())
        readOpType(opType, strParameterName, strDataType);
}

void TranslatorImportVoComXml::readOpType(TranslatorImportXml::Element opTypeElement, QString& strParameterName,
                                          QString& strDataType)
{
    qDebug() << kLog << "found opyte" << opTypeElement.name();
    // Every kind but Property, including one that is only carried over from an earlier function,
    // looks the operation type up as a method.
    const TranslatorOpType& opType =
        TranslatorOpType::find(opTypeElement.name(), m_strFunctionKind != QLatin1String("Property"));
    m_uOpTypeMask |= opType.maskBit();
    if (opType.isError())
        return;
    // The same id layout as the MOST import, for example FBlock 0x22, function 0x401 and number 12
    // give "2204010c" as the key.
    const quint32 uId = quint32(m_uFBlockId) << 24 | quint32(m_uFunctionId) << 8 | opType.uNumber;
    TranslatorMessage* pMessage = messageFor(
        uId, idText(uId), QStringLiteral("%1.%2.%3").arg(m_strFBlockName, m_strFunctionName, opType.strName));

    const QString strReference = QStringLiteral("ParameterReference");
    for (TranslatorImportXml::Element reference : opTypeElement.children()) {
        if (reference.name() != strReference || !reference.hasAttribute(QStringLiteral("Name")))
            continue;
        // findParameter() may rewrite this name to the shared definition's name. The signal then
        // carries that name.
        strParameterName = reference.attribute(QStringLiteral("Name"));
        qDebug() << kLog << "parameter reference" << strParameterName;
        if (QLoggingCategory::defaultCategory()->isDebugEnabled()) {
            QStringList lNames;
            for (const Parameter& parameter : std::as_const(m_lParameters))
                lNames.append(parameter.first);
            qDebug() << kLog << "lParameterNames" << lNames;
        }
        const TranslatorImportXml::Element definition = findParameter(strParameterName);
        if (definition.isNull()) {
            qWarning() << kLog << "skipped a reference to the unknown parameter" << strParameterName;
            continue;
        }
        TranslatorImportXml::Element dataType = definition.firstChild(QStringLiteral("DataType"));
        if (!dataType.isNull()) {
            strDataType = dataType.firstChild().name();
            qDebug() << kLog << "data type" << strDataType;
        }
        // With no name or no data type, no signal is made for this reference. The message for the
        // operation type is kept all the same.
        if (strParameterName.isEmpty() || strDataType.isEmpty())
            continue;
        if (TranslatorSignal* pSignal = createSignal(m_pTranslator, strDataType, strParameterName, m_uOpTypeMask))
            pMessage->appendImportedSignal(pSignal);
    }
}

void TranslatorImportVoComXml::logAttributes(TranslatorImportXml::Element function)
{
    // Attribute names are read only when debug output is on.
    if (!QLoggingCategory::defaultCategory()->isDebugEnabled())
        return;
    for (const QString& strAttribute : function.attributeNames())
        qDebug() << kLog << "found Function attribute" << strAttribute;
}

TranslatorImportXml::Element TranslatorImportVoComXml::findParameter(QString& strParameterName) const
{
    // The function's own parameters come first. Only then is the shared table tried, and only
    // there is the name changed. A null Element tells the caller that neither has the name.
    const auto it = m_hFirstParameter.constFind(strParameterName);
    if (it != m_hFirstParameter.cend())
        return m_lParameters.at(*it).second;
    if (const Shared* pShared = m_sharedParameters.find(strParameterName)) {
        strParameterName = pShared->definitionName();
        return pShared->definition;
    }
    return {};
}

void TranslatorImportVoComXml::SharedTable::append(const QString& strSharedName, const Shared& shared)
{
    // A later definition with the same shared name is dropped.
    if (!hFirst.contains(strSharedName))
        hFirst.insert(strSharedName, shared);
}

const TranslatorImportVoComXml::Shared* TranslatorImportVoComXml::SharedTable::find(const QString& strSharedName) const
{
    const auto it = hFirst.constFind(strSharedName);
    // The pointer points into the hash. The tables grow only in the first pass, and find() is
    // called only in the second, so the pointer stays valid while it is used.
    return it == hFirst.cend() ? nullptr : &*it;
}

TranslatorMessage* TranslatorImportVoComXml::messageFor(quint32 uId, const QString& strKey, const QString& strName)
{
    // The same reuse-or-replace rule as in the MOST import, but keyed by the id text in the
    // protocol's table rather than by the number in the translator's table.
    TranslatorMessage* pPresent = m_pProtocol->tableMessage(strKey);
    if (pPresent && m_setMadeKeys.contains(strKey)) {
        qDebug() << kLog << "messageID is already stored";
        return pPresent;
    }
    qDebug() << kLog << "found resulting messageID" << QStringLiteral("0x%1").arg(strKey);
    qDebug() << kLog << "found resulting message  " << strName;
    auto* pMessage = new TranslatorMessage(m_pTranslator, strName, qulonglong(uId));
    m_pProtocol->insertMessage(strKey, pMessage);
    m_setMadeKeys.insert(strKey);
    if (pPresent)
        m_lReplaced.append(pPresent);
    return pMessage;
}

void TranslatorImportVoComXml::addMandatoryFunctions()
{
    struct SignalSpec
    {
        const char* pszName;
        const char* pszBasis; // null: a stream
    };
    struct MandatorySpec
    {
        const char* pszFunction;
        ushort uFunctionId;
        uchar uOpType;
        const char* pszOpType;
        QList<SignalSpec> lSignals;
        bool bErrorTriple;
    };
    // Each entry gives a function, its id, an operation type number and name, and its signals. A
    // null basis makes a stream signal. Entries marked true use the shared error triple in place
    // of their own list.
    static const QList<MandatorySpec> s_lMandatory = {
        {"FktIDs", 0x000, 1, "Get", {}, false}, {"FktIDs", 0x000, 12, "Status", {{"BitField", nullptr}}, false}, {"FktIDs", 0x000, 15, "Error", {}, true}, {"Notification", 0x001, 0, "Set", {{"Control", "TUByte"}, {"DeviceID", "TUWord"}, {"FktIDList", nullptr}}, false}, {"Notification", 0x001, 1, "Get", {{"FktID", "TUWord"}}, false}, {"Notification", 0x001, 12, "Status", {{"FktID", "TUWord"}, {"DeviceIDList", nullptr}}, false}, {"Notification", 0x001, 15, "Error", {}, true}, {"NotificationCheck", 0x002, 1, "Get", {{"DeviceID", "TUWord"}}, false}, {"NotificationCheck", 0x002, 12, "Status", {{"DeviceID", "TUWord"}, {"FktIDList", nullptr}}, false}, {"NotificationCheck", 0x002, 15, "Error", {}, true}, {"Version", 0x010, 1, "Get", {}, false}, {"Version", 0x010, 12, "Status", {{"Major", "TUByte"}, {"Minor", "TUByte"}, {"Build", "TUByte"}}, false}, {"Version", 0x010, 15, "Error", {}, true}, {"FBlockInfo", 0x011, 1, "Get", {{"ID", "TUWord"}}, false}, {"FBlockInfo", 0x011, 12, "Status", {{"ID", "TUWord"}, {"Description", nullptr}}, false}, {"FBlockInfo", 0x011, 15, "Error", {}, true},
    };
    static const QList<SignalSpec> s_lErrorTriple = {{"ErrorCode", "TUByte"}, {"ErrorInfo", "TUByte"}, {"Data", nullptr}};
    for (const MandatorySpec& spec : s_lMandatory) {
        const quint32 uId = quint32(m_uFBlockId) << 24 | quint32(spec.uFunctionId) << 8 | spec.uOpType;
        const QString strKey = idText(uId);
        // The catalogue's own definition of a mandatory function stays.
        if (m_setMadeKeys.contains(strKey))
            continue;
        TranslatorMessage* pPresent = m_pProtocol->tableMessage(strKey);
        TranslatorMessage* pMessage = m_pTranslator->createVoComMessageMessage(
            m_pProtocol, m_uFBlockId, spec.uFunctionId, spec.uOpType, m_strFBlockName,
            QLatin1String(spec.pszFunction), QLatin1String(spec.pszOpType));
        m_setMadeKeys.insert(strKey);
        if (pPresent)
            m_lReplaced.append(pPresent);
        // Only the operation type's own bit is set, for example Status with 12 gives 0x1000.
        const ushort uMask = ushort(1u << spec.uOpType);
        for (const SignalSpec& signal : spec.bErrorTriple ? s_lErrorTriple : spec.lSignals) {
            const QString strSignal = QLatin1String(signal.pszName);
            if (signal.pszBasis)
                pMessage->appendImportedSignal(
                    new TranslatorSignalMostNumber(m_pTranslator, strSignal, uMask, QLatin1String(signal.pszBasis)));
            else
                pMessage->appendImportedSignal(new TranslatorSignalMostStream(m_pTranslator, strSignal, uMask));
        }
    }
}

TranslatorSignal* TranslatorImportVoComXml::createSignal(Translator* pTranslator, const QString& strDataType,
                                                         const QString& strName, ushort uMask)
{
    using Kind = TranslatorImportXml::MostParameter;
    static const QHash<QString, Kind> s_hKinds = {
        {QStringLiteral("TBitField"), Kind::BitField}, {QStringLiteral("TBool"), Kind::Bool},
        {QStringLiteral("TBoolean"), Kind::Bool}, {QStringLiteral("TEnum"), Kind::Enum},
        {QStringLiteral("TCStream"), Kind::ClassifiedStream}, {QStringLiteral("TShortStream"), Kind::ShortStream},
        {QStringLiteral("TStream"), Kind::Stream}, {QStringLiteral("TString"), Kind::String},
        {QStringLiteral("TLengthCodedString"), Kind::String}, {QStringLiteral("TRecord"), Kind::Container},
        {QStringLiteral("TArray"), Kind::Container}, {QStringLiteral("TVoid"), Kind::Void},
    };
    // Names in the table are matched exactly, and only a number gets a basis type. TBool and
    // TBoolean both give a Bool, and TRecord and TArray give a Container, for which no signal is
    // made.
    const auto it = s_hKinds.constFind(strDataType);
    if (it != s_hKinds.cend())
        return TranslatorImportXml::createMostSignal(pTranslator, *it, strName, uMask, QString());
    // Every other name of a byte, word or long type is a number of that basis type (TUByte, TSWord...).
    if (strDataType.contains(QLatin1String("Byte")) || strDataType.contains(QLatin1String("Word"))
        || strDataType.contains(QLatin1String("Long")))
        return TranslatorImportXml::createMostSignal(pTranslator, Kind::Number, strName, uMask, strDataType);
    qDebug() << kLog << "unknown parameter type:" << strDataType;
    return nullptr;
}
