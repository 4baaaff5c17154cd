// The space's receive and transmit, with its fixed size or length field, and its clones.
#include "translation/translatorsignaluserspace.h"

#include "translation/translator.h"
#include "translation/translatorlengthfield.h"
#include "translation/translatortext.h"

TranslatorSignalUserSpace::TranslatorSignalUserSpace(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUser(pTranslator, strName, uOffset)
{
    // A space has no value to receive or set, so it counts as valid for both receive and transmit
    // from the start.
    m_bIsValid = true;
    m_bTxIsValid = true;
}

bool TranslatorSignalUserSpace::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    // The offset bytes come first, then the field: the order in which transmit writes them.
    if (!TranslatorSignal::translate(aFrom, strTo, iPos)) {
        if (m_bSuppressed)
            appendItemStart(strTo);
        return true;
    }
    // Remembered so that a suppressed space can drop its length and hex text and leave only its
    // item start.
    const qsizetype iTextStart = strTo.size();
    const bool bResult = translateRun(aFrom, strTo, iPos);
    if (m_bSuppressed) {
        strTo.truncate(iTextStart);
        appendItemStart(strTo);
    }
    return bResult;
}

bool TranslatorSignalUserSpace::translateRun(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    // The fixed length is the default. A length field read from the frame replaces it, but a field
    // value of zero falls back to the fixed length. Example: fixed 8 and a two-byte field holding
    // 3 give a run of 3; a field holding 0 gives 8.
    quint32 uLength = m_uLength;
    const int iFieldSize = m_uLengthFieldLength;
    if (iFieldSize != 0) {
        if (!TranslatorLengthField::read(aFrom, iPos, iFieldSize, m_bBigEndian, uLength))
            return false;
        TranslatorLengthField::appendText(strTo, QLatin1String("SpaceLength"), uLength, iFieldSize, m_bHex);
        iPos += iFieldSize;
        if (uLength == 0)
            uLength = m_uLength;
    }
    // The sum is taken in 64 bits so a large length cannot wrap below the frame size. On failure
    // iPos has already moved past the field.
    if (qint64(iPos) + uLength > aFrom.size())
        return false;
    TranslatorText::appendCopy(strTo, m_strItemStart);
    TranslatorText::appendHex(strTo, aFrom.constData() + iPos, qsizetype(uLength), true);
    iPos += int(uLength);
    return true;
}

bool TranslatorSignalUserSpace::translateFromText(const QString& strFrom, int& iPos)
{
    Q_UNUSED(strFrom)
    ++iPos;
    return false;
}

bool TranslatorSignalUserSpace::translate(QByteArray& aTo)
{
    // Marks where this space begins, so each refusal below removes whatever the base translate
    // appended.
    const qsizetype iStart = aTo.size();
    if (!TranslatorSignalUser::translate(aTo))
        return false;
    const int iFieldSize = m_uLengthFieldLength;
    // A length the field cannot carry would be read back as another length.
    if (iFieldSize != 0 && m_uLength > TranslatorLengthField::limit(iFieldSize)) {
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignalUserSpace::translate: Space %1: Space length exceeds length field length %2!")
                .arg(m_strName)
                .arg(iFieldSize));
        aTo.truncate(iStart);
        return false;
    }
    // The size counts the bytes already in the frame, the field and the run, in 64 bits.
    if (aTo.size() + iFieldSize + qint64(m_uLength) > kMaxFrameSize) {
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignalUserSpace::translate: Space %1: Space makes the message too long!").arg(m_strName));
        aTo.truncate(iStart);
        return false;
    }
    if (iFieldSize != 0)
        TranslatorLengthField::append(aTo, m_uLength, iFieldSize, m_bBigEndian);
    // The reserved bytes are sent as zeros whatever was last received.
    aTo.append(qsizetype(m_uLength), '\0');
    return true;
}

TranslatorSignal* TranslatorSignalUserSpace::clone(TranslatorNode* pItem)
{
    auto* pClone = new TranslatorSignalUserSpace(m_pTranslator, m_strName, m_uOffset);
    // Copies the flags and both lengths. The row is added under pItem only when one is given.
    pClone->copySettings(this);
    if (pItem)
        pItem->appendChild(pClone->treeItem());
    return pClone;
}

void TranslatorSignalUserSpace::copySettings(TranslatorSignalUser* pSignal)
{
    if (!pSignal)
        return;
    copyUserFlags(pSignal);
    // The lengths come over only from another space; from any other user signal only the flags are
    // copied.
    if (auto* pSpace = qobject_cast<TranslatorSignalUserSpace*>(pSignal)) {
        m_uLengthFieldLength = pSpace->m_uLengthFieldLength;
        m_uLength = pSpace->m_uLength;
    }
}

TranslatorSignal* TranslatorSignalUserSpace::setLengthFieldLength(uint uLength)
{
    // The size is checked by the length field helper before it is narrowed to a byte.
    if (!TranslatorLengthField::isValidSize(uLength)) {
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignalUserSpace::setLengthFieldLength: Space %1: Invalid length field length!")
                .arg(m_strName));
        return nullptr;
    }
    m_uLengthFieldLength = uint8_t(uLength);
    return this;
}

TranslatorSignal* TranslatorSignalUserSpace::setLength(uint uLength)
{
    // No check here against the field size; transmit refuses a length the field cannot carry.
    m_uLength = uLength;
    return this;
}

TranslatorSignal* TranslatorSignalUserSpace::copyValue()
{
    return this;
}

QJSValue TranslatorSignalUserSpace::getValue()
{
    // A space has no value, so scripts get an undefined value here and null from setValue.
    return QJSValue();
}

TranslatorSignal* TranslatorSignalUserSpace::setValue(QJSValue svValue)
{
    Q_UNUSED(svValue)
    return nullptr;
}
