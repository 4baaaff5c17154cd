// The struct's receive and transmit walks with their length field and nesting limit, its clones,
// and the slots scripts use.
#include "translation/translatorsignaluserstruct.h"

#include "translation/translator.h"
#include "translation/translatorlengthfield.h"
#include "translation/translatorsignalusercontainer.h"
#include "translation/translatortext.h"

#include <QDebug>

TranslatorSignalUserStruct::TranslatorSignalUserStruct(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserCompound(pTranslator, strName, uOffset, "Struct")
{
}

bool TranslatorSignalUserStruct::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    // The guard lives for the whole call, so members reached from here count one level deeper.
    // When the walk is too deep, nothing is read.
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep())
        return refuseTooDeep("TranslatorSignalUserStruct::translate");
    // Start of this struct's text, passed to finishReceive together with the result.
    const qsizetype iTextStart = strTo.size();
    TranslatorText::appendCopy(strTo, m_strName);
    TranslatorText::appendChar(strTo, u'(');

    bool bResult = true;
    quint32 uLength = 0;
    // -1 means no length field, so only the frame end limits the members.
    qint64 iCountStart = -1;
    const int iFieldSize = m_uLengthFieldLength;
    if (iFieldSize != 0) {
        if (TranslatorLengthField::read(aFrom, iPos, iFieldSize, m_bBigEndian, uLength)) {
            TranslatorLengthField::appendText(strTo, QLatin1String("StructLength"), uLength, iFieldSize, m_bHex);
            iPos += iFieldSize;
            // The sender counts its offset bytes in the field, so the count starts right after the field.
            iCountStart = iPos;
        } else {
            m_pTranslator->trace(
                QStringLiteral("TranslatorSignalUserStruct::translate: Struct %1: Check length field: message is to short!")
                    .arg(m_strName));
            bResult = false;
        }
    }
    // After a failed length read the members are skipped. The offset bytes follow the field, and
    // members are read only when those bytes can be read and the struct has members.
    if (bResult && TranslatorSignal::translate(aFrom, strTo, iPos) && !m_lSignals.isEmpty())
        bResult = translateMembers(aFrom, strTo, iPos, iCountStart, uLength);
    // The closing parenthesis is appended whatever the result.
    TranslatorText::appendChar(strTo, u')');
    return finishReceive(bResult, strTo, iTextStart);
}

bool TranslatorSignalUserStruct::translateMembers(const QByteArray& aFrom, QString& strTo, int& iPos,
                                                  qint64 iCountStart, quint32 uLength)
{
    const bool bHasField = iCountStart >= 0;
    const qsizetype iLast = m_lSignals.size() - 1;
    // Example: field 4 and members Int16, Int16, Int32. After the two Int16 members four bytes are
    // counted, so the Int32 is passed over, as is every member after it.
    for (qsizetype i = 0; i <= iLast; ++i) {
        // Members after the length are not in this frame.
        if ((bHasField && iPos - iCountStart >= qint64(uLength)) || iPos > aFrom.size())
            continue;
        TranslatorSignal* pMember = m_lSignals.at(i);
        // The first member that fails stops the walk, and the struct reports failure.
        if (!pMember->translate(aFrom, strTo, iPos)) {
            m_pTranslator->trace(QStringLiteral("TranslatorSignalUserStruct::translate: Struct %1: Error on translating signal %2!")
                                     .arg(m_strName, pMember->name()));
            return false;
        }
        if (i != iLast)
            TranslatorText::appendChar(strTo, u',');
    }
    // Members that read past the length give the bytes back: the struct ends where its field says.
    if (bHasField && iPos - iCountStart > qint64(uLength))
        iPos = int(iCountStart + qint64(uLength));
    return true;
}

bool TranslatorSignalUserStruct::translate(QByteArray& aTo)
{
    // The validity walk counts its own levels: inside the guard below it would count this one twice.
    if (!isTxValid())
        return false;
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep())
        return refuseTooDeep("TranslatorSignalUserStruct::translate");
    const int iFieldSize = m_uLengthFieldLength;
    TranslatorSignal* pFailed = nullptr;
    // The container encoder writes the field and the members; pFailed names a failing member when
    // the encoder sets one.
    switch (TranslatorSignalUserContainer::encode(this, m_lSignals, m_lSignals.size(), iFieldSize, m_bBigEndian, aTo,
                                                  &pFailed)) {
    case TranslatorSignalUserContainer::ENCODED:
        return true;
    case TranslatorSignalUserContainer::TOO_LONG:
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignalUserStruct::translate: Struct %1: Struct length exceeds length field length %2!")
                .arg(m_strName)
                .arg(iFieldSize));
        return false;
    // Any other result is a member failure, printed only when a member was named.
    default:
        if (pFailed)
            qDebug() << "TranslatorSignalUserStruct::translate(QByteArray & aTo): translate of struct signal failed:"
                     << pFailed->name();
        return false;
    }
}

TranslatorSignal* TranslatorSignalUserStruct::clone(TranslatorNode* pItem)
{
    // Cloning is limited like receive: too deep gives no clone, and a member whose clone comes
    // back null is left out of the copy.
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep()) {
        refuseTooDeep("TranslatorSignalUserStruct::clone");
        return nullptr;
    }
    auto* pClone = new TranslatorSignalUserStruct(m_pTranslator, m_strName, m_uOffset);
    pClone->copySettings(this);
    // The message pointer is copied, so clone and original point at the same message.
    pClone->m_pMessage = m_pMessage;
    if (pItem)
        pItem->appendChild(pClone->treeItem());
    for (TranslatorSignal* pMember : std::as_const(m_lSignals)) {
        // Member rows go under the clone's own row, whether or not that row was placed under
        // pItem.
        if (TranslatorSignal* pCopy = pMember->clone(pClone->treeItem()))
            pClone->append(pCopy);
    }
    return pClone;
}

void TranslatorSignalUserStruct::copySettings(TranslatorSignalUser* pSignal)
{
    if (!pSignal)
        return;
    copyUserFlags(pSignal);
    // Only the field size comes from another struct; the members are copied by clone, not here.
    if (auto* pStruct = qobject_cast<TranslatorSignalUserStruct*>(pSignal))
        m_uLengthFieldLength = pStruct->m_uLengthFieldLength;
}

TranslatorSignal* TranslatorSignalUserStruct::append(TranslatorSignal* pSignal)
{
    return adopt(pSignal, "TranslatorSignalUserStruct::append");
}

TranslatorSignal* TranslatorSignalUserStruct::setLengthFieldLength(uint uLength)
{
    return setFieldSize(uLength, "TranslatorSignalUserStruct::setLengthFieldLength");
}

TranslatorSignal* TranslatorSignalUserStruct::copyValue()
{
    return copyReceivedValues();
}

QJSValue TranslatorSignalUserStruct::getValue(uint uValue)
{
    return TranslatorSignalUserContainer::valueAt(m_lSignals, uValue);
}

QJSValue TranslatorSignalUserStruct::getValue(QString strValue)
{
    TranslatorSignal* pMember = getSignal(strValue);
    // An unknown name gives an undefined value.
    return pMember ? pMember->getValue() : QJSValue();
}

QJSValue TranslatorSignalUserStruct::getValue()
{
    // The struct has no value of its own; scripts read members by index or by name.
    return QJSValue();
}

TranslatorSignal* TranslatorSignalUserStruct::getSignal(QString strSignalName)
{
    return signalNamed(strSignalName);
}

uint TranslatorSignalUserStruct::getSignalCount()
{
    return uint(m_lSignals.size());
}

TranslatorSignal* TranslatorSignalUserStruct::setValue(QJSValue svValue)
{
    // Setting the struct as a whole is refused; the index and name forms set members.
    Q_UNUSED(svValue)
    return nullptr;
}

TranslatorSignal* TranslatorSignalUserStruct::setValue(uint uValueIndex, QJSValue svValue)
{
    bool bOk = false;
    // An index past the end sets nothing and returns null, but transmit validity is still
    // recomputed from all members.
    if (uValueIndex < uint(m_lSignals.size()))
        bOk = m_lSignals.at(uValueIndex)->setValue(svValue) != nullptr;
    setTxValid(TranslatorSignalUserContainer::allTxValid(m_lSignals, m_lSignals.size()));
    return bOk ? this : nullptr;
}

TranslatorSignal* TranslatorSignalUserStruct::setValue(QString strValue, QJSValue svValue)
{
    TranslatorSignal* pMember = getSignal(strValue);
    if (!pMember) {
        m_pTranslator->trace(QStringLiteral("TranslatorSignalUserStruct::setValue: Signal %1: not found!").arg(strValue));
        return nullptr;
    }
    const bool bOk = pMember->setValue(svValue) != nullptr;
    // A member that took the value but is not valid for transmit is only printed; allTxValid below
    // then makes the struct invalid.
    if (!pMember->isTxValid())
        qDebug() << "TranslatorSignalUserStruct::setValue:" << pMember->name() << svValue.toString()
                 << "leads to m_bTxIsValid=false";
    setTxValid(TranslatorSignalUserContainer::allTxValid(m_lSignals, m_lSignals.size()));
    return bOk ? this : nullptr;
}

bool TranslatorSignalUserStruct::isTxValid()
{
    // Guarded like the walks, since a member's validity check may recurse into nested structs.
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep())
        return refuseTooDeep("TranslatorSignalUserStruct::isTxValid");
    bool bValid = true;
    // Each invalid member is traced, not only the first, and the result is stored with setTxValid.
    for (TranslatorSignal* pMember : std::as_const(m_lSignals)) {
        if (!pMember->isTxValid()) {
            m_pTranslator->trace(QStringLiteral("TranslatorSignalUserStruct::isTxValid: Struct %1: txValue of Signal %2 is invalid!")
                                     .arg(m_strName, pMember->name()));
            bValid = false;
        }
    }
    setTxValid(bValid);
    return bValid;
}
