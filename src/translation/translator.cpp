// Decoding a frame by protocol or id table, opening catalogue files, message callbacks, and the create
// and get slots that scripts build a catalogue with.
#include "translation/translator.h"

#include "app/message.h"
#include "translation/translatorimportcandbc.h"
#include "translation/translatorimportmostxml.h"
#include "translation/translatorimportvocomxml.h"
#include "translation/translatormessage.h"
#include "translation/translatorowner.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignaluserbool.h"
#include "translation/translatorsignaluserfloat32.h"
#include "translation/translatorsignaluserfloat64.h"
#include "translation/translatorsignaluserint16.h"
#include "translation/translatorsignaluserint32.h"
#include "translation/translatorsignaluserint64.h"
#include "translation/translatorsignaluserint8.h"
#include "translation/translatorsignaluseruint16.h"
#include "translation/translatorsignaluseruint32.h"
#include "translation/translatorsignaluseruint64.h"
#include "translation/translatorsignaluseruint8.h"
#include "translation/translatortext.h"
// The composite and enumeration types.
#include "translation/translatorsignaluserarray.h"
#include "translation/translatorsignaluserenum16.h"
#include "translation/translatorsignaluserenum32.h"
#include "translation/translatorsignaluserenum8.h"
#include "translation/translatorsignaluserspace.h"
#include "translation/translatorsignaluserstring.h"
#include "translation/translatorsignaluserstruct.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>

// Starts with no mode. The first catalogue or script file that is opened chooses one.
Translator::Translator()
    : Translator(MODE_NONE)
{
}

// The mode given here is kept apart, so that clear() can return to it after a catalogue has
// switched the mode.
Translator::Translator(mode_e eMode)
    : m_eMode(eMode)
    , m_eInitialMode(eMode)
{
    registerMetaTypes();
    // The JavaScript engine must not delete the translator when the last script reference to it
    // goes.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

Translator::~Translator()
{
    clear();
}

void Translator::registerMetaTypes()
{
    // A function-local static is initialised once, so the types are registered only once however
    // many translators are built.
    static const bool bRegistered = [] {
        qRegisterMetaType<Translator::mode_e>("Translator::mode_e");
        qRegisterMetaType<Translator*>("Translator*");
        qRegisterMetaType<TranslatorProtocol*>("TranslatorProtocol*");
        qRegisterMetaType<TranslatorMessage*>("TranslatorMessage*");
        qRegisterMetaType<TranslatorSignal*>("TranslatorSignal*");
        qRegisterMetaType<TranslatorSignalUser*>("TranslatorSignalUser*");
        qRegisterMetaType<TranslatorNode*>("TranslatorNode*");
        return true;
    }();
    Q_UNUSED(bRegistered)
}

// The message's address, written as decimal text, is the handle that scripts see. getMessage turns
// it back only through m_hMessageHandles, so a stale or made-up number gives null.
QString Translator::handle(const TranslatorMessage* pMessage)
{
    return QString::number(quintptr(pMessage));
}

void Translator::callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames,
                              bool bTrace)
{
    if (m_pOwner)
        m_pOwner->callCallback(strCaller, strCallback, args, argNames, bTrace);
}

void Translator::clear()
{
    // Nobody is told of each row that goes: the protocols themselves go last.
    m_bClearing = true;
    // Each list is taken out before its objects are deleted, so destructors never see a list that
    // is being iterated. Signals go first, then messages, then protocols.
    const QList<TranslatorSignal*> lSignals = std::exchange(m_lSignals, {});
    qDeleteAll(lSignals);
    const QList<TranslatorMessage*> lMessages = std::exchange(m_lMessages, {});
    // Handles are dropped before the messages are deleted, so getMessage can never return a
    // deleted message.
    m_hMessageHandles.clear();
    qDeleteAll(lMessages);
    m_hMessageIds.clear();
    const QList<TranslatorProtocol*> lProtocols = std::exchange(m_lProtocols, {});
    qDeleteAll(lProtocols);
    m_bClearing = false;
    // Restoring the initial mode lets a catalogue of another kind be opened after a clear.
    m_eMode = m_eInitialMode;
}

// Returns how many bytes of aFrom the frame used, or 0 when nothing decodes it. The text goes onto
// strTo, which may already hold text. A call in any mode other than the current one does nothing.
int Translator::translate(const QByteArray& aFrom, QString& strTo, mode_e eMode, int& iArrayReadPos)
{
    if (eMode != m_eMode)
        return 0;
    // In VoCom mode, protocol offsets count from byte 10. For example, offset 3 starts reading at
    // byte 13.
    const qint64 iStart = eMode == MODE_VOCOM ? 10 : 0;
    // Two lines for every frame and protocol: only when asked for, and not even built otherwise.
    const bool bDebug = m_iVerboseLevel == 2;
    if (bDebug)
        qDebug() << "Translator::translate: m_lProtocols.size =" << m_lProtocols.size();
    // Remembering where this call's text starts lets a failure trim only what this call added.
    const qsizetype iTextStart = strTo.size();
    for (TranslatorProtocol* pProtocol : std::as_const(m_lProtocols)) {
        qint64 iIdEnd = 0;
        pProtocol->getMessageId(aFrom, m_strIdBuffer, iIdEnd);
        if (bDebug)
            qDebug() << "Translator::translate: strId =" << m_strIdBuffer;
        TranslatorMessage* pMessage = pProtocol->findMessage(m_strIdBuffer);
        // Protocols are tried in the order they were created. A protocol without this id, or one
        // whose message fails, leaves strTo as it was and the next protocol is tried.
        if (!pMessage)
            continue;
        TranslatorText::appendCopy(strTo, pMessage->name());
        TranslatorText::appendChar(strTo, u',');
        // A start past the end of the frame cannot hold the message.
        const qint64 iStartPos = iStart + pProtocol->offset();
        // The position is clamped to the frame size so that it fits in an int. The check below
        // then rejects a start beyond the frame.
        int iPos = int(qMin<qint64>(iStartPos, aFrom.size()));
        if (iStartPos > aFrom.size() || !pMessage->translate(aFrom, strTo, iPos)) {
            traceFailure(aFrom, QStringView(strTo).mid(iTextStart));
            strTo.truncate(iTextStart);
            continue;
        }
        // Reading only the id bytes counts them; a match that read nothing at all is no translation.
        const int iResult = int(qMax<qint64>(iPos, iIdEnd));
        // A match that used no bytes ends the call with 0. Neither the other protocols nor the id
        // table are tried.
        if (iResult == 0) {
            strTo.truncate(iTextStart);
            return 0;
        }
        return finishTranslation(pMessage, iResult, iArrayReadPos);
    }
    // The protocols come first; then a CAN database or a MOST catalogue.
    return translateById(aFrom, strTo, iArrayReadPos);
}

int Translator::finishTranslation(TranslatorMessage* pMessage, int iResult, int& iArrayReadPos)
{
    // The used bytes are added to the caller's running position. For example, 12 used bytes at
    // position 4 give position 16.
    iArrayReadPos += iResult;
    // The callback comes last, with copies: the script it runs may clear this translator.
    if (!pMessage->callback().isEmpty())
        makeCallback(QString(pMessage->callback()), QString(pMessage->callbackTarget()),
                     QString(pMessage->callbackProject()), handle(pMessage));
    return iResult;
}

// Only CAN and MOST modes look messages up here. In any other mode pMessage stays null and the
// result is 0.
int Translator::translateById(const QByteArray& aFrom, QString& strTo, int& iArrayReadPos)
{
    if (m_hMessageIds.isEmpty())
        return 0;
    const auto* pFrame = reinterpret_cast<const uchar*>(aFrom.constData());
    TranslatorMessage* pMessage = nullptr;
    int iPos = 0;
    if (m_eMode == MODE_CAN) {
        // 4 id bytes and the length byte; bit 31 of the id marks an extended id, as the database stores it.
        if (aFrom.size() < 5)
            return 0;
        // The id is read big-endian from the first four bytes.
        const quint32 uId = quint32(pFrame[0]) << 24 | quint32(pFrame[1]) << 16 | quint32(pFrame[2]) << 8 | pFrame[3];
        pMessage = m_hMessageIds.value(uId);
        // The CAN driver drops the extended flag, and the translator object sets it only from 0x800 on.
        if (!pMessage && (uId & 0x80000000u) == 0)
            pMessage = m_hMessageIds.value(uId | 0x80000000u);
    } else if (m_eMode == MODE_MOST) {
        // A TelmCom frame: FBlock in byte 7, function in bytes 10 and 11, operation type in byte 12, and the
        // parameters from byte 13 on, as the VoCom protocol reads it.
        constexpr int kParameterStart = 13;
        if (aFrom.size() < kParameterStart)
            return 0;
        // This key has the same layout as createVoComMessageMessage builds. For example, FBlock
        // 0x22, function 0x0401 and operation 0x0C give 0x2204010C.
        const quint32 uId = quint32(pFrame[7]) << 24 | quint32(pFrame[10]) << 16 | quint32(pFrame[11]) << 8 | pFrame[12];
        pMessage = m_hMessageIds.value(uId);
        iPos = kParameterStart;
    }
    if (!pMessage)
        return 0;
    const qsizetype iTextStart = strTo.size();
    // Name and comma with one growth of the text.
    const QString& strName = pMessage->name();
    // The name and the comma are written straight into the strName.size() + 1 characters that
    // appendSpace adds to strTo.
    char16_t* pOut = TranslatorText::appendSpace(strTo, strName.size() + 1);
    std::memcpy(pOut, strName.constData(), size_t(strName.size()) * sizeof(char16_t));
    pOut[strName.size()] = u',';
    if (!pMessage->translate(aFrom, strTo, iPos)) {
        traceFailure(aFrom, QStringView(strTo).mid(iTextStart));
        strTo.truncate(iTextStart);
        return 0;
    }
    // A CAN frame is used whole; the signals do not move the read position.
    return finishTranslation(pMessage, m_eMode == MODE_CAN ? int(aFrom.size()) : iPos, iArrayReadPos);
}

// Verbose level 2 traces the frame in hex and the text built so far. Level 1 traces only the text,
// and level 0 traces nothing.
void Translator::traceFailure(const QByteArray& aFrom, QStringView strWorkingText)
{
    if (m_iVerboseLevel == 2) {
        QString strOriginal = QStringLiteral("Error on translate: original message: ");
        TranslatorText::appendHex(strOriginal, aFrom.constData(), aFrom.size(), true);
        trace(strOriginal);
    }
    if (m_iVerboseLevel == 1 || m_iVerboseLevel == 2)
        trace(QStringLiteral("Error on translate: already translated: ") + strWorkingText.toString());
}

// Without a target, the owner's own script is called with the handle as "hMessage". With one, a
// message carries the handle in its metadata to the target, and to its project when one is given.
void Translator::makeCallback(QString strCallback, QString strTarget, QString strProject, QString strHandle)
{
    if (!m_pOwner)
        return;
    if (strTarget.isEmpty()) {
        m_pOwner->callCallback(m_pOwner->title(), strCallback, QJSValueList{QJSValue(strHandle)},
                               QStringList{QStringLiteral("hMessage")}, true);
        return;
    }
    Message mMsg(m_pOwner->title(), strTarget, QDateTime::currentDateTime(), strCallback,
                 QStringLiteral("script,translatorcallback,pMessage=%1").arg(strHandle));
    if (!strProject.isEmpty())
        mMsg.m_strTargetProject = strProject;
    m_pOwner->sendMessage(mMsg);
}

TranslatorMessage* Translator::createVoComMessageMessage(TranslatorProtocol* pProtocol, uchar uFBlockId,
                                                         ushort uFunctionId, uchar uOpType, QString strFBlockName,
                                                         QString strFunctionName, QString strOpTypeName)
{
    qDebug() << "Translator::createVoComMessageMessage:" << pProtocol << uFBlockId << uFunctionId << uOpType
             << strFBlockName << strFunctionName << strOpTypeName;
    if (!pProtocol)
        return nullptr;
    // The 16-bit function id fills bits 8 to 23. The key below is the same id as eight lower-case
    // hex digits, for example "2204010c".
    const quint32 uId = quint32(uFBlockId) << 24 | quint32(uFunctionId) << 8 | uOpType;
    const QString strKey = QStringLiteral("%1").arg(uId, 8, 16, QLatin1Char('0'));
    auto* pMessage = new TranslatorMessage(
        this, QStringLiteral("%1.%2.%3").arg(strFBlockName, strFunctionName, strOpTypeName), qulonglong(uId));
    pProtocol->insertMessage(strKey, pMessage);
    return pMessage;
}

void Translator::insertMessageId(qulonglong uMessageId, TranslatorMessage* pMessage)
{
    // A second message with the same id replaces the first in the id table.
    m_hMessageIds.insert(uMessageId, pMessage);
}

// Deletes the given messages and every signal that only they hold. Building a set first means a
// message listed twice is deleted once.
void Translator::discardMessages(const QList<TranslatorMessage*>& lMessages)
{
    if (lMessages.isEmpty())
        return;
    const QSet<TranslatorMessage*> setMessages(lMessages.begin(), lMessages.end());
    QSet<TranslatorSignal*> setSignals;
    for (TranslatorMessage* pMessage : setMessages) {
        for (TranslatorSignal* pSignal : pMessage->signalList())
            setSignals.insert(pSignal);
    }
    // A signal that a script appended to a message that stays, stays too.
    for (TranslatorMessage* pMessage : std::as_const(m_lMessages)) {
        if (setMessages.contains(pMessage))
            continue;
        for (TranslatorSignal* pSignal : pMessage->signalList())
            setSignals.remove(pSignal);
    }
    // The lists are filtered once here rather than once for every object that goes.
    m_bClearing = true;
    m_lSignals.removeIf([&setSignals](TranslatorSignal* pSignal) { return setSignals.contains(pSignal); });
    m_lMessages.removeIf([&setMessages](TranslatorMessage* pMessage) { return setMessages.contains(pMessage); });
    // Every id that maps to a discarded message goes, including ids added through insertMessageId.
    m_hMessageIds.removeIf([&setMessages](const auto& it) { return setMessages.contains(it.value()); });
    for (TranslatorMessage* pMessage : setMessages)
        m_hMessageHandles.remove(quintptr(pMessage));
    for (TranslatorProtocol* pProtocol : std::as_const(m_lProtocols))
        pProtocol->removeMessages(setMessages);
    qDeleteAll(setSignals);
    qDeleteAll(setMessages);
    m_bClearing = false;
}

void Translator::registerMessage(TranslatorMessage* pMessage)
{
    m_lMessages.append(pMessage);
    m_hMessageHandles.insert(quintptr(pMessage), pMessage);
}

// Called when a message goes outside a clear. It removes the message from the list, from the
// handles and from every id entry that maps to it.
void Translator::unregisterMessage(TranslatorMessage* pMessage)
{
    if (m_bClearing)
        return;
    m_lMessages.removeOne(pMessage);
    m_hMessageHandles.remove(quintptr(pMessage));
    for (auto it = m_hMessageIds.begin(); it != m_hMessageIds.end();) {
        if (it.value() == pMessage)
            it = m_hMessageIds.erase(it);
        else
            ++it;
    }
}

void Translator::registerSignal(TranslatorSignal* pSignal)
{
    m_lSignals.append(pSignal);
}

void Translator::unregisterSignal(TranslatorSignal* pSignal)
{
    if (!m_bClearing)
        m_lSignals.removeOne(pSignal);
}

void Translator::protocolItemChanged(TranslatorProtocol* pProtocol)
{
    // Without an owner, or during a clear or discard, nothing is told of the change.
    if (m_pOwner && !m_bClearing)
        m_pOwner->protocolItemChanged(pProtocol);
}

// An empty path, or one that is not a regular file, gives a warning and false. Otherwise the whole
// file is read into aText.
bool Translator::readCatalogue(const char* pszOperation, const QString& strFile, QByteArray& aText)
{
    if (strFile.isEmpty() || !QFileInfo(strFile).isFile()) {
        qWarning("%s: no such file: %s", pszOperation, qUtf8Printable(strFile));
        return false;
    }
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("%s: cannot read %s: %s", pszOperation, qUtf8Printable(strFile), qUtf8Printable(file.errorString()));
        return false;
    }
    aText = file.readAll();
    return true;
}

bool Translator::openCanDbcFile(QString strFile)
{
    // Another kind of catalogue refuses before the file is looked at; the mode changes once it has been read.
    if (!acceptsMode(MODE_CAN))
        return false;
    qDebug() << "Translator::openCanDbcFile";
    QByteArray aText;
    if (!readCatalogue("Translator::openCanDbcFile", strFile, aText))
        return false;
    // The importer's result becomes the result of the open.
    return TranslatorImportCanDbc(this).import(aText);
}

bool Translator::openMostXmlFile(QString strFile)
{
    if (!acceptsMode(MODE_MOST))
        return false;
    qDebug() << "Translator::openMostXmlFile:" << strFile;
    QByteArray aText;
    if (!readCatalogue("Translator::openMostXmlFile", strFile, aText))
        return false;
    return TranslatorImportMostXml(this).import(aText);
}

bool Translator::openVoComXmlFile(QString strFile)
{
    if (!acceptsMode(MODE_VOCOM))
        return false;
    qDebug() << "Translator::openTelmXmlFile:" << strFile;
    QByteArray aText;
    if (!readCatalogue("Translator::openVoComXmlFile", strFile, aText))
        return false;
    return TranslatorImportVoComXml(this).import(aText);
}

// A translator without a mode turns to script mode. Any other mode stays, so after a CAN database
// the call returns false.
bool Translator::openScriptFile(QString strFile)
{
    Q_UNUSED(strFile) // the window's script host runs the file
    if (m_eMode == MODE_NONE)
        m_eMode = MODE_SCRIPT;
    return m_eMode == MODE_SCRIPT;
}

void Translator::setVerbose(int iVerboseLevel)
{
    m_iVerboseLevel = iVerboseLevel;
}

void Translator::trace(QString strText)
{
    if (m_pOwner)
        m_pOwner->trace(strText);
}

// This is the call scripts use: the text becomes Latin-1 bytes and is translated in script mode.
// Empty input, no match, or another mode all give an empty string.
QString Translator::translate(QString strFrom)
{
    if (strFrom.isEmpty())
        return QString();
    QString strTo;
    int iReadPos = 0;
    if (translate(strFrom.toLatin1(), strTo, MODE_SCRIPT, iReadPos) == 0)
        return QString();
    return strTo;
}

TranslatorProtocol* Translator::createProtocol(QString strName, QString strMessageIdPositions)
{
    return createProtocol(strName, 0, strMessageIdPositions);
}

// Names compare exactly. A duplicate is traced and refused with null. A new protocol goes to the
// end of the list, so translate tries it after the older ones.
TranslatorProtocol* Translator::createProtocol(QString strName, uint uOffset, QString strMessageIdPositions)
{
    for (TranslatorProtocol* pProtocol : std::as_const(m_lProtocols)) {
        if (pProtocol->name() == strName) {
            trace(QStringLiteral("A protocol \"%1\" already exists!").arg(strName));
            return nullptr;
        }
    }
    auto* pProtocol = new TranslatorProtocol(this, strName, uOffset, strMessageIdPositions);
    m_lProtocols.append(pProtocol);
    if (m_pOwner)
        m_pOwner->appendProtocolItem(pProtocol);
    return pProtocol;
}

TranslatorProtocol* Translator::getProtocol(QString strName)
{
    for (TranslatorProtocol* pProtocol : std::as_const(m_lProtocols)) {
        if (pProtocol->name() == strName)
            return pProtocol;
    }
    // A missing protocol is traced only when the verbose level is not 0.
    if (m_iVerboseLevel != 0)
        trace(QStringLiteral("Protocol \"%1\" could not be found!").arg(strName));
    return nullptr;
}

TranslatorMessage* Translator::createMessage(QString strName, qulonglong uMessageId)
{
    return new TranslatorMessage(this, strName, uMessageId);
}

TranslatorMessage* Translator::createMessage(QString strName, QString strMessageId)
{
    return new TranslatorMessage(this, strName, strMessageId);
}

TranslatorMessage* Translator::getMessage(QString strMessageHandle)
{
    bool bOk = false;
    // The handle is parsed as a base-10 number, the same way handle() writes it.
    const qulonglong uHandle = strMessageHandle.toULongLong(&bOk, 10);
    // Only a number that names a message of this translator is turned back into one.
    return bOk ? m_hMessageHandles.value(quintptr(uHandle)) : nullptr;
}

// Gives each signal type two creators. The one without an offset places the signal at offset 0.
#define TRANSLATOR_CREATE_PAIR(function, type)                                                                \
    TranslatorSignal* Translator::function(QString strName, uint uOffset)                                   \
    {                                                                                                        \
        return new type(this, strName, uOffset);                                                            \
    }                                                                                                        \
    TranslatorSignal* Translator::function(QString strName)                                                 \
    {                                                                                                        \
        return new type(this, strName, 0);                                                                  \
    }

TRANSLATOR_CREATE_PAIR(createBool, TranslatorSignalUserBool)
TRANSLATOR_CREATE_PAIR(createFloat32, TranslatorSignalUserFloat32)
TRANSLATOR_CREATE_PAIR(createFloat64, TranslatorSignalUserFloat64)
TRANSLATOR_CREATE_PAIR(createInt8, TranslatorSignalUserInt8)
TRANSLATOR_CREATE_PAIR(createInt16, TranslatorSignalUserInt16)
TRANSLATOR_CREATE_PAIR(createInt32, TranslatorSignalUserInt32)
TRANSLATOR_CREATE_PAIR(createInt64, TranslatorSignalUserInt64)
TRANSLATOR_CREATE_PAIR(createUint8, TranslatorSignalUserUint8)
TRANSLATOR_CREATE_PAIR(createUint16, TranslatorSignalUserUint16)
TRANSLATOR_CREATE_PAIR(createUint32, TranslatorSignalUserUint32)
TRANSLATOR_CREATE_PAIR(createUint64, TranslatorSignalUserUint64)

// The composite and enumeration types.
TRANSLATOR_CREATE_PAIR(createArray, TranslatorSignalUserArray)
TRANSLATOR_CREATE_PAIR(createEnum8, TranslatorSignalUserEnum8)
TRANSLATOR_CREATE_PAIR(createEnum16, TranslatorSignalUserEnum16)
TRANSLATOR_CREATE_PAIR(createEnum32, TranslatorSignalUserEnum32)
TRANSLATOR_CREATE_PAIR(createSpace, TranslatorSignalUserSpace)
TRANSLATOR_CREATE_PAIR(createString, TranslatorSignalUserString)
TRANSLATOR_CREATE_PAIR(createStruct, TranslatorSignalUserStruct)

#undef TRANSLATOR_CREATE_PAIR

QJSValue Translator::extractSignal(QString strText, QString strVariableName)
{
    // The fields between ",", ";", "(" and ")"; the first that begins with "name=" holds the value.
    const QString strPrefix = strVariableName + QLatin1Char('=');
    qsizetype iFieldStart = 0;
    // The loop runs one past the end so the last field is checked too. For example, "Msg(a=1,b=2)"
    // with the name "b" ends fields at '(', ',' and ')', and the field "b=2" gives "2".
    for (qsizetype i = 0; i <= strText.size(); ++i) {
        const bool bEnd = i == strText.size();
        if (!bEnd) {
            const QChar c = strText.at(i);
            if (c != QLatin1Char(',') && c != QLatin1Char(';') && c != QLatin1Char('(') && c != QLatin1Char(')'))
                continue;
        }
        const QStringView field = QStringView(strText).mid(iFieldStart, i - iFieldStart);
        if (!field.isEmpty() && field.startsWith(strPrefix))
            return QJSValue(field.mid(strPrefix.size()).toString());
        iFieldStart = i + 1;
    }
    // No field with the name gives undefined. A field such as "a=" gives an empty string instead.
    return QJSValue(QJSValue::UndefinedValue);
}
