// Parses the id positions, builds a frame's id text, and appends messages by id or by regular
// expression.
#include "translation/translatorprotocol.h"

#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatortext.h"

#include <QDebug>
#include <QJSEngine>

#include <limits>

TranslatorProtocol::TranslatorProtocol(Translator* pTranslator, const QString& strName, uint uOffset,
                                       const QString& strMessageIdPositions)
    : m_pTranslator(pTranslator)
    , m_strName(strName)
    , m_strMessageIdPositions(strMessageIdPositions)
    , m_lMessageIdPositions(parseMessageIdPositions(strMessageIdPositions))
    , m_treeItem(strName)
    , m_uOffset(uOffset)
{
    // Script calls such as append return this object, and the engine must not delete it when the
    // script drops its reference.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    // Lets the tree row lead back to this protocol.
    m_treeItem.setProtocol(this);
}

TranslatorProtocol::~TranslatorProtocol()
{
    // The messages of the tables belong to the translator; the rows below this one lose their parent.
    m_treeItem.setProtocol(nullptr);
}

QList<QPair<uint, uint>> TranslatorProtocol::parseMessageIdPositions(const QString& strMessageIdPositions)
{
    QList<QPair<uint, uint>> lPositions;
    // An empty text yields one empty entry, which fails the number check, so it parses to no
    // positions at all.
    const QStringList lEntries = strMessageIdPositions.split(QLatin1Char(','));
    for (const QString& strEntry : lEntries) {
        const QStringList lBounds = strEntry.split(QLatin1Char('-'));
        bool bOk = false;
        const uint uStart = lBounds.first().toUInt(&bOk, 10);
        if (!bOk)
            continue;
        // A single number, or an entry with more than one '-' such as "1-2-3", counts as one byte
        // at its start: "1-2-3" gives (1, 1).
        if (lBounds.size() != 2) {
            lPositions.append(qMakePair(uStart, 1u));
            continue;
        }
        const uint uEnd = lBounds.at(1).toUInt(&bOk, 10);
        // A range that ends before it starts would count some four billion bytes, and one of 2^32 bytes
        // cannot be counted in 32 bits.
        const quint64 uCount = quint64(uEnd) - uStart + 1;
        if (!bOk || uEnd < uStart || uCount > std::numeric_limits<uint>::max())
            continue;
        lPositions.append(qMakePair(uStart, uint(uCount)));
    }
    return lPositions;
}

QString TranslatorProtocol::getMessageId(const QByteArray& aFrom) const
{
    QString strId;
    qint64 iIdEnd = 0;
    getMessageId(aFrom, strId, iIdEnd);
    return strId;
}

void TranslatorProtocol::getMessageId(const QByteArray& aFrom, QString& strId, qint64& iIdEnd) const
{
    // Clears the text, keeping its buffer for the next frame.
    strId.truncate(0); // keeps the buffer of the last frame
    iIdEnd = 0;
    // Positions are read in the order written, so "9,4" puts byte 9's hex before byte 4's.
    for (const QPair<uint, uint>& position : m_lMessageIdPositions) {
        // In 64 bits, so that no offset wraps around into the frame.
        const qint64 iStart = qint64(position.first) + m_uOffset;
        const qint64 iEnd = iStart + position.second;
        // Stops at the first position past the frame, even if later ones would fit. With offset 2,
        // positions 4 and 7-9, and an 8-byte frame, byte 6 is read (end 7). The range then starts
        // at 9 and ends at 12, past 8, so the id is two digits and iIdEnd is 7.
        if (iEnd > aFrom.size())
            break;
        TranslatorText::appendHex(strId, aFrom.constData() + iStart, position.second, false);
        // Positions may be listed out of order, so the largest end is kept.
        iIdEnd = qMax(iIdEnd, iEnd);
    }
}

TranslatorMessage* TranslatorProtocol::findMessage(const QString& strLowerId) const
{
    // An exact table entry wins over every regular expression.
    if (TranslatorMessage* pMessage = m_hMessages.value(strLowerId))
        return pMessage;
    return matchRegExp(strLowerId);
}

TranslatorMessage* TranslatorProtocol::matchRegExp(const QString& strId) const
{
    // Expressions are tried in append order; the first match wins.
    for (const auto& entry : m_lRegExpMessages) {
        // An invalid expression was reported when it was appended and is never searched.
        if (entry.first.isValid() && entry.first.match(strId).hasMatch())
            return entry.second;
    }
    return nullptr;
}

void TranslatorProtocol::insertMessage(const QString& strKey, TranslatorMessage* pMessage)
{
    m_hMessages.insert(strKey, pMessage);
}

void TranslatorProtocol::removeMessages(const QSet<TranslatorMessage*>& setMessages)
{
    m_hMessages.removeIf([&setMessages](const auto& it) { return setMessages.contains(it.value()); });
    m_lRegExpMessages.removeIf([&setMessages](const auto& entry) { return setMessages.contains(entry.second); });
}

void TranslatorProtocol::itemChanged()
{
    if (m_pTranslator)
        m_pTranslator->protocolItemChanged(this);
}

QString TranslatorProtocol::getName()
{
    return m_strName;
}

// The key is lower case, so lower-case frame id texts find a message whatever the case of its id.
// Returns this for chained script calls, or nullptr when refused.
TranslatorProtocol* TranslatorProtocol::append(TranslatorMessage* pMessage)
{
    const QString strKey = pMessage ? pMessage->messageId().toLower() : QString();
    if (!checkAppend(pMessage, strKey, false))
        return nullptr;
    TranslatorMessage* pAppended = takeMessage(pMessage);
    if (!pAppended)
        return nullptr;
    m_hMessages.insert(pAppended->messageId().toLower(), pAppended);
    return this;
}

TranslatorProtocol* TranslatorProtocol::append(TranslatorMessage* pMessage, QString strRegExp)
{
    const QString strKey = pMessage ? pMessage->messageId().toLower() : QString();
    if (!checkAppend(pMessage, strKey, true))
        return nullptr;
    // Case-insensitive, so it matches lower-case frame ids and mixed-case script ids alike.
    QRegularExpression regExp(strRegExp, QRegularExpression::CaseInsensitiveOption);
    // An invalid expression is still stored after the warning.
    if (!regExp.isValid())
        qWarning() << "TranslatorProtocol::append: Protocol" << m_strName << ": invalid regular expression"
                   << strRegExp << ":" << regExp.errorString();
    TranslatorMessage* pAppended = takeMessage(pMessage);
    if (!pAppended)
        return nullptr;
    regExp.optimize();
    m_lRegExpMessages.append(qMakePair(regExp, pAppended));
    return this;
}

bool TranslatorProtocol::checkAppend(TranslatorMessage* pMessage, const QString& strKey, bool bByRegExp)
{
    if (!pMessage) {
        m_pTranslator->trace(QStringLiteral("TranslatorProtocol::append: Protocol %1: Invalid message!").arg(m_strName));
        return false;
    }
    // An id already in the table blocks both kinds of append. A regular-expression append is also
    // blocked by a message of the same name already in the expression list. Only duplicates wait
    // on the verbose level before tracing; a null message is always traced.
    bool bDuplicate = m_hMessages.contains(strKey);
    if (!bDuplicate && bByRegExp) {
        for (const auto& entry : std::as_const(m_lRegExpMessages)) {
            if (entry.second->name() == pMessage->name()) {
                bDuplicate = true;
                break;
            }
        }
    }
    if (bDuplicate && m_pTranslator->verboseLevel() != 0)
        m_pTranslator->trace(QStringLiteral("TranslatorProtocol::append: Protocol %1 already contains messageId %2!")
                                 .arg(m_strName, pMessage->messageId()));
    return !bDuplicate;
}

TranslatorMessage* TranslatorProtocol::takeMessage(TranslatorMessage* pMessage)
{
    // A message another protocol holds stays there, and a copy is appended here instead.
    TranslatorMessage* pAppended = pMessage->getProtocol() ? pMessage->clone() : pMessage;
    if (!pAppended)
        return nullptr;
    pAppended->setProtocol(this);
    m_treeItem.appendChild(pAppended->treeItem());
    return pAppended;
}

TranslatorMessage* TranslatorProtocol::getMessage(QString strId)
{
    // Searches by name, not by id. The table is searched in hash order, then the expressions in
    // append order.
    for (TranslatorMessage* pMessage : std::as_const(m_hMessages)) {
        if (pMessage->name() == strId)
            return pMessage;
    }
    for (const auto& entry : std::as_const(m_lRegExpMessages)) {
        qDebug() << "TranslatorProtocol::getMessage: " << strId << entry.first.pattern();
        if (entry.second->name() == strId)
            return entry.second;
    }
    return nullptr;
}

TranslatorMessage* TranslatorProtocol::getMessageById(QString strId)
{
    // Lower-cases for the table. The expressions ignore case anyway.
    if (TranslatorMessage* pMessage = m_hMessages.value(strId.toLower()))
        return pMessage;
    return matchRegExp(strId);
}
