// The base signal's offset handling on receive and transmit, its flags, and the slots every signal
// type shares.
#include "translation/translatorsignal.h"

#include "translation/translator.h"

#include <QJSEngine>

TranslatorSignal::TranslatorSignal(Translator* pTranslator, const QString& strName, uint uOffset)
    : m_pTranslator(pTranslator)
    , m_treeItem(strName)
    , m_strName(strName)
    , m_uOffset(uOffset)
{
    // Slots such as setBigEndian return this object to scripts, and the engine must not delete it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    // Registers with the translator, which owns the signal; the destructor unregisters it.
    if (m_pTranslator)
        m_pTranslator->registerSignal(this);
}

TranslatorSignal::~TranslatorSignal()
{
    if (m_pTranslator)
        m_pTranslator->unregisterSignal(this);
}

bool TranslatorSignal::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    Q_UNUSED(strTo)
    // In 64 bits: an offset near 2^32 must not wrap around to a position before iPos.
    const qint64 iNewPos = qint64(iPos) + m_uOffset;
    // Reaching exactly the end is allowed. With iPos 10 and offset 4, a 14-byte frame gives iPos
    // 14, while a 12-byte frame fails and leaves iPos at 10.
    if (iNewPos > aFrom.size()) {
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignal::translate: Signal %1: Offset is behind the end of the message!")
                .arg(m_strName));
        return false;
    }
    iPos = int(iNewPos);
    return true;
}

bool TranslatorSignal::translateFromText(const QString& strFrom, int& iPos)
{
    Q_UNUSED(strFrom)
    Q_UNUSED(iPos)
    return true;
}

bool TranslatorSignal::translate(QByteArray& aTo)
{
    // Refused before anything is appended, so aTo is unchanged on failure. For example, a frame 2
    // bytes short of the limit with offset 4 is refused.
    if (aTo.size() + qint64(m_uOffset) > kMaxFrameSize) {
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignal::translate: Signal %1: Offset makes the message too long!").arg(m_strName));
        return false;
    }
    aTo.append(qsizetype(m_uOffset), '\0');
    return true;
}

// Copies only the byte order and the suppression, not the value or offset.
void TranslatorSignal::copyFlags(TranslatorSignal* pSignal)
{
    if (!pSignal)
        return;
    m_bBigEndian = pSignal->m_bBigEndian;
    m_bSuppressed = pSignal->m_bSuppressed;
}

void TranslatorSignal::setMessage(TranslatorMessage* pMessage)
{
    m_pMessage = pMessage;
}

QString TranslatorSignal::getName()
{
    return m_strName;
}

int TranslatorSignal::translate()
{
    // A trial encoding that is thrown away.
    QByteArray aTo;
    // Calls the virtual transmit, so a derived type reports its own encoded length; 0 when it
    // refuses.
    return translate(aTo) ? int(aTo.size()) : 0;
}

bool TranslatorSignal::isBigEndian()
{
    return m_bBigEndian;
}

bool TranslatorSignal::isLittleEndian()
{
    return !m_bBigEndian;
}

// Returns this so a script can chain calls.
TranslatorSignal* TranslatorSignal::setBigEndian()
{
    m_bBigEndian = true;
    return this;
}

TranslatorSignal* TranslatorSignal::setLittleEndian()
{
    m_bBigEndian = false;
    return this;
}

bool TranslatorSignal::valueHasChanged()
{
    return m_bValueHasChanged;
}

bool TranslatorSignal::isValid()
{
    return m_bIsValid;
}

bool TranslatorSignal::isTxValid()
{
    return m_bTxIsValid;
}

TranslatorSignal* TranslatorSignal::suppress()
{
    m_bSuppressed = true;
    return this;
}

TranslatorSignal* TranslatorSignal::encourage()
{
    m_bSuppressed = false;
    return this;
}
