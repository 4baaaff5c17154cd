// The receive and transmit walks over a message's signals, and the slots scripts use to build, clone,
// set up and send it.
#include "translation/translatormessage.h"

#include "translation/translator.h"
#include "translation/translatorowner.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignal.h"
#include "translation/translatortext.h"

#include <QJSEngine>

TranslatorMessage::TranslatorMessage(Translator* pTranslator, const QString& strName, qulonglong uMessageId)
    : TranslatorMessage(pTranslator, strName, messageIdText(uMessageId))
{
}

TranslatorMessage::TranslatorMessage(Translator* pTranslator, const QString& strName, const QString& strMessageId)
    : m_pTranslator(pTranslator)
    , m_strName(strName)
    , m_strMessageId(strMessageId)
    , m_treeItem(strName, strMessageId)
{
    // A message a script receives is never freed by the script engine; only C++ deletes it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    // With a null translator the message is never registered, and the destructor then skips
    // unregistering as well.
    if (m_pTranslator)
        m_pTranslator->registerMessage(this);
}

TranslatorMessage::~TranslatorMessage()
{
    if (m_pTranslator)
        m_pTranslator->unregisterMessage(this);
}

QString TranslatorMessage::messageIdText(qulonglong uMessageId)
{
    // Ids are padded to two digits but never cut: 5 gives "05" and 0x1A3 gives "1a3".
    return QStringLiteral("%1").arg(uMessageId, 2, 16, QLatin1Char('0'));
}

bool TranslatorMessage::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    bool bOk = true;
    const qsizetype iLast = m_lSignals.size() - 1;
    // Suppose three signals and a frame that holds bytes for the first only. Signal 0 writes "a"
    // and a comma, signals 1 and 2 are skipped, and the chop below leaves "a".
    for (qsizetype i = 0; i <= iLast; ++i) {
        // A frame that ends early leaves the remaining signals out, without a comma.
        if (iPos >= aFrom.size())
            continue;
        // After a failure no further signal is decoded, but separators are still appended while
        // bytes remain. The false return then leaves strTo as it stands.
        if (bOk)
            bOk = m_lSignals.at(i)->translate(aFrom, strTo, iPos);
        if (i != iLast)
            TranslatorText::appendChar(strTo, u',');
    }
    if (!bOk)
        return false;
    if (strTo.endsWith(QLatin1Char(',')))
        strTo.chop(1);
    return true;
}

int TranslatorMessage::translate(QByteArray& aTo)
{
    for (TranslatorSignal* pSignal : std::as_const(m_lSignals)) {
        // The first signal that cannot encode ends the walk. aTo keeps the bytes already appended,
        // but the 0 return makes encodeForSending send nothing.
        if (!pSignal->translate(aTo)) {
            if (m_pTranslator->verboseLevel() != 0)
                m_pTranslator->trace(
                    QStringLiteral("TranslatorMessage::translate: Message %1, translation of signal failed: %2")
                        .arg(m_strName, pSignal->name()));
            return 0;
        }
    }
    return int(aTo.size());
}

QString TranslatorMessage::getName()
{
    return m_strName;
}

TranslatorMessage* TranslatorMessage::copyValues()
{
    // Each signal's copyValue() runs in list order; returning this lets a script chain calls.
    for (TranslatorSignal* pSignal : std::as_const(m_lSignals))
        pSignal->copyValue();
    return this;
}

TranslatorMessage* TranslatorMessage::clone()
{
    // The clone registers with the same translator but gets its own tree row and no protocol, so
    // it cannot send until setProtocol() is called.
    auto* pClone = new TranslatorMessage(m_pTranslator, m_strName, m_strMessageId);
    pClone->m_strCallback = m_strCallback;
    pClone->m_bBigEndian = m_bBigEndian;
    for (TranslatorSignal* pSignal : std::as_const(m_lSignals))
        pClone->append(pSignal);
    return pClone;
}

bool TranslatorMessage::isBigEndian()
{
    return m_bBigEndian;
}

bool TranslatorMessage::isLittleEndian()
{
    return !m_bBigEndian;
}

TranslatorMessage* TranslatorMessage::setBigEndian()
{
    setSignalsBigEndian(true);
    return this;
}

TranslatorMessage* TranslatorMessage::setLittleEndian()
{
    setSignalsBigEndian(false);
    return this;
}

void TranslatorMessage::setSignalsBigEndian(bool bBigEndian)
{
    // The order is pushed to the signals present now. append() does not apply it to signals added
    // later, so they keep their own order.
    m_bBigEndian = bBigEndian;
    for (TranslatorSignal* pSignal : std::as_const(m_lSignals)) {
        if (bBigEndian)
            pSignal->setBigEndian();
        else
            pSignal->setLittleEndian();
    }
}

TranslatorMessage* TranslatorMessage::setCallback(QString strCallback)
{
    m_strCallback = strCallback;
    // The one-argument form clears the target left by an earlier call but keeps any project.
    m_strTarget.clear();
    return this;
}

TranslatorMessage* TranslatorMessage::setCallback(QString strTarget, QString strCallback)
{
    m_strCallback = strCallback;
    m_strTarget = strTarget;
    return this;
}

TranslatorMessage* TranslatorMessage::setCallback(QString strProject, QString strTarget, QString strCallback)
{
    m_strCallback = strCallback;
    m_strTarget = strTarget;
    m_strProject = strProject;
    return this;
}

TranslatorMessage* TranslatorMessage::append(TranslatorSignal* pSignal)
{
    // A null signal, a duplicate name and a failed copy all return null, so a script can test the
    // result.
    if (!pSignal)
        return nullptr;
    for (TranslatorSignal* pPresent : std::as_const(m_lSignals)) {
        if (pPresent->name() == pSignal->name()) {
            if (m_pTranslator->verboseLevel() != 0)
                m_pTranslator->trace(
                    QStringLiteral("TranslatorMessage::append: A signal with that name is already part of Message %1: %2")
                        .arg(m_strName, pSignal->name()));
            return nullptr;
        }
    }
    // A free signal is taken over: it is linked back, listed, and its row is hung under this
    // message's row.
    if (!pSignal->message()) {
        pSignal->setMessage(this);
        m_lSignals.append(pSignal);
        m_treeItem.appendChild(pSignal->treeItem());
        return this;
    }
    // Another message has it: this one gets a copy, whose row the signal type places below ours.
    TranslatorSignal* pCopy = pSignal->clone(&m_treeItem);
    if (!pCopy)
        return nullptr;
    pCopy->setMessage(this);
    m_lSignals.append(pCopy);
    return this;
}

TranslatorProtocol* TranslatorMessage::getProtocol()
{
    return m_pProtocol;
}

TranslatorSignal* TranslatorMessage::getSignal(uint uSignal)
{
    // An index past the end gives null.
    return uSignal < uint(m_lSignals.size()) ? m_lSignals.at(uSignal) : nullptr;
}

TranslatorSignal* TranslatorMessage::getSignal(QString strSignal)
{
    // The first signal with that name wins. Imported signals skip the name check, so later matches
    // are never reached.
    for (TranslatorSignal* pSignal : std::as_const(m_lSignals)) {
        if (pSignal->name() == strSignal)
            return pSignal;
    }
    return nullptr;
}

void TranslatorMessage::send(QString strTarget)
{
    QString strPayload;
    // The send overloads differ only in which sendMessage overload of the owner gets the hex
    // payload; nothing goes out when encoding fails.
    if (encodeForSending(strPayload))
        m_pTranslator->owner()->sendMessage(strTarget, strPayload);
}

void TranslatorMessage::send(QString strTarget, QString strMetadata)
{
    QString strPayload;
    if (encodeForSending(strPayload))
        m_pTranslator->owner()->sendMessage(strTarget, strPayload, strMetadata);
}

void TranslatorMessage::send(QString strTargetProject, QString strTarget, QString strMetadata)
{
    QString strPayload;
    if (encodeForSending(strPayload))
        m_pTranslator->owner()->sendMessage(strTargetProject, strTarget, strPayload, strMetadata);
}

int TranslatorMessage::translate()
{
    // The frame is encoded into a scratch array that is dropped, and only its length comes back.
    QByteArray aTo;
    return translate(aTo);
}

bool TranslatorMessage::encodeForSending(QString& strPayload)
{
    // Without a protocol no window can be reached; an empty frame is never handed on.
    if (!m_pProtocol || !m_pTranslator->owner())
        return false;
    QByteArray aTo;
    // A frame with no bytes counts as failure, just as a failed signal does.
    if (translate(aTo) == 0)
        return false;
    TranslatorText::appendHex(strPayload, aTo.constData(), aTo.size(), true);
    return true;
}
