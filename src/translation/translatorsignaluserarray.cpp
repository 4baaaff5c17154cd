// The array's receive and transmit walks with their length field and nesting limit, its clones,
// and the slots scripts use.
#include "translation/translatorsignaluserarray.h"

#include "translation/translator.h"
#include "translation/translatorlengthfield.h"
#include "translation/translatorsignalusercontainer.h"
#include "translation/translatortext.h"

#include <QDebug>

TranslatorSignalUserArray::TranslatorSignalUserArray(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUserCompound(pTranslator, strName, uOffset, "Array")
{
}

bool TranslatorSignalUserArray::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    // The guard counts nesting across every container level, so the depth check covers arrays
    // within arrays.
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep())
        return refuseTooDeep("TranslatorSignalUserArray::translate");
    // The decoded count starts at 0 for each frame, so getDimension reports only this receive.
    m_uDimension = 0;
    const qsizetype iTextStart = strTo.size();
    TranslatorText::appendCopy(strTo, m_strName);
    TranslatorText::appendChar(strTo, u'(');

    // Without a length field the value from setLength is used; if it was never set it stays 0, and
    // no element is decoded.
    quint32 uLength = m_uLength;
    qint64 iCountStart = -1;
    const int iFieldSize = m_uLengthFieldLength;
    if (iFieldSize != 0) {
        if (!TranslatorLengthField::read(aFrom, iPos, iFieldSize, m_bBigEndian, uLength)) {
            m_pTranslator->trace(
                QStringLiteral("TranslatorSignalUserArray::translate: Array %1: Check length field: message is to short!")
                    .arg(m_strName));
            // A frame too short for the field removes everything this array wrote, back to its
            // name.
            strTo.truncate(iTextStart);
            refreshPlaceholder();
            return false;
        }
        TranslatorLengthField::appendText(strTo, QLatin1String("ArrayLength"), uLength, iFieldSize, m_bHex);
        // For example, a two-byte field at iPos 4 is read from bytes 4 and 5, and the count then
        // starts at 6.
        iPos += iFieldSize;
        // The sender counts its offset bytes in the field, so the count starts right after the field.
        iCountStart = iPos;
    }

    bool bResult = true;
    // Elements are decoded only when the offset bytes were read and a template exists. Without a
    // field, counting starts after the offset bytes.
    if (TranslatorSignal::translate(aFrom, strTo, iPos) && !m_lSignals.isEmpty()) {
        if (iCountStart < 0)
            iCountStart = iPos;
        bResult = translateElements(aFrom, strTo, iPos, iCountStart, uLength);
    }
    TranslatorText::appendChar(strTo, u')');
    refreshPlaceholder();
    return finishReceive(bResult, strTo, iTextStart);
}

bool TranslatorSignalUserArray::translateElements(const QByteArray& aFrom, QString& strTo, int& iPos,
                                                  qint64 iCountStart, quint32 uLength)
{
    // A length that holds no element bytes (0, or only the offset) decodes nothing.
    if (uLength == 0 || iPos - iCountStart >= qint64(uLength))
        return true;
    // The template of an array that held nothing holds data from here on.
    if (m_bPlaceholder && !roomFor(1))
        return false;
    bool bResult = true;
    // i indexes the element being decoded. When it reaches the list's end, the list is grown by a
    // clone of the template, so the loop ends only through its returns.
    for (qsizetype i = 0;;) {
        TranslatorSignal* pElement = m_lSignals.at(i);
        const int iElementStart = iPos;
        TranslatorText::appendCopy(strTo, m_strName);
        TranslatorText::appendChar(strTo, u'[');
        TranslatorText::appendUnsigned(strTo, quint64(i), 4, false);
        TranslatorText::appendChar(strTo, u']');
        TranslatorText::appendChar(strTo, u'(');
        bResult = pElement->translate(aFrom, strTo, iPos);
        if (!bResult)
            m_pTranslator->trace(
                QStringLiteral("TranslatorSignalUserArray::translate: Array %1: Error on translating signal %2[%3]!")
                    .arg(m_strName, pElement->name())
                    .arg(i));
        TranslatorText::appendChar(strTo, u')');
        ++i;
        // m_uDimension counts the elements decoded so far. After the first one, refreshPlaceholder
        // stops counting the template as a placeholder.
        m_uDimension = uint32_t(i);
        if (i == 1)
            refreshPlaceholder();
        // For example, with rx dimension 2, L = 10 and counting from byte 6, the loop stops after
        // two elements and iPos becomes 16, or the frame size if that is smaller.
        if (m_uRxDimension != 0 && quint64(i) >= m_uRxDimension) {
            // The next signal starts after the whole run; a run longer than the frame ends with it.
            iPos = int(qMin<qint64>(iCountStart + qint64(uLength), aFrom.size()));
            return bResult;
        }
        // An element that read nothing would be followed by clones that read nothing, without end.
        if (iPos - iCountStart == qint64(uLength) || !bResult || iPos == iElementStart)
            return bResult;
        // A position past the frame's end stops the run without failing the receive.
        if (iPos > aFrom.size())
            return true;
        TranslatorText::appendChar(strTo, u',');
        if (i == m_lSignals.size()) {
            // Past the bound the rest of the frame cannot be placed: it is refused, never read from inside the run.
            if (!roomForAnother())
                return false;
            // A template that cannot be copied ends the run as a success, with only the elements
            // decoded so far.
            if (!grow())
                return true;
        }
    }
}

bool TranslatorSignalUserArray::translate(QByteArray& aTo)
{
    // The validity walk counts its own levels: inside the guard below it would count this one twice.
    if (!isTxValid())
        return false;
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep())
        return refuseTooDeep("TranslatorSignalUserArray::translate");
    // At most the tx dimension's count of elements is sent. For example, 5 elements with tx
    // dimension 3 send 3; the default dimension of 0 passes no elements.
    const qsizetype iCount = qMin<qsizetype>(m_lSignals.size(), m_uTxDimension);
    const int iFieldSize = m_uLengthFieldLength;
    // Any result other than ENCODED or TOO_LONG fails without a trace here.
    switch (TranslatorSignalUserContainer::encode(this, m_lSignals, iCount, iFieldSize, m_bBigEndian, aTo, nullptr)) {
    case TranslatorSignalUserContainer::ENCODED:
        return true;
    case TranslatorSignalUserContainer::TOO_LONG:
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignalUserArray::translate: Array %1: Array length exceeds length field length %2!")
                .arg(m_strName)
                .arg(iFieldSize));
        return false;
    default:
        return false;
    }
}

TranslatorSignal* TranslatorSignalUserArray::clone(TranslatorNode* pItem)
{
    // A copy nested too deep is refused with null, like the receive.
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep()) {
        refuseTooDeep("TranslatorSignalUserArray::clone");
        return nullptr;
    }
    auto* pClone = new TranslatorSignalUserArray(m_pTranslator, m_strName, m_uOffset);
    pClone->copySettings(this);
    pClone->m_pMessage = m_pMessage;
    if (pItem)
        pItem->appendChild(pClone->treeItem());
    // Each element is cloned in turn. One that cannot be copied is skipped, so the copy may hold
    // fewer elements than this array.
    for (qsizetype i = 0; i < m_lSignals.size(); ++i) {
        // Only the template is shown below the copy.
        TranslatorSignal* pElement = m_lSignals.at(i)->clone(i == 0 ? pClone->treeItem() : nullptr);
        if (!pElement)
            continue;
        pElement->setMessage(m_pMessage);
        pClone->hold(pElement);
    }
    // The element count changed, so the placeholder state and its count are brought up to date.
    pClone->refreshPlaceholder();
    return pClone;
}

void TranslatorSignalUserArray::copySettings(TranslatorSignalUser* pSignal)
{
    if (!pSignal)
        return;
    copyUserFlags(pSignal);
    // A non-array pSignal gives only the user flags. The tx dimension and the decoded count are
    // not copied, so the copy keeps its defaults for both.
    if (auto* pArray = qobject_cast<TranslatorSignalUserArray*>(pSignal)) {
        m_uLengthFieldLength = pArray->m_uLengthFieldLength;
        m_uLength = pArray->m_uLength;
        m_uRxDimension = pArray->m_uRxDimension;
    }
}

uint TranslatorSignalUserArray::getDimension()
{
    return m_uDimension;
}

TranslatorSignal* TranslatorSignalUserArray::getSignal(uint uIndex)
{
    // Out of range gives null, not an error trace.
    return uIndex < uint(m_lSignals.size()) ? m_lSignals.at(uIndex) : nullptr;
}

TranslatorSignal* TranslatorSignalUserArray::setSignal(TranslatorSignal* pSignal)
{
    TranslatorSignal* pResult = adopt(pSignal, "TranslatorSignalUserArray::setSignal");
    // The element list may have changed, so the placeholder state is brought up to date.
    refreshPlaceholder();
    return pResult;
}

TranslatorSignal* TranslatorSignalUserArray::setLengthFieldLength(uint uLength)
{
    return setFieldSize(uLength, "TranslatorSignalUserArray::setLengthFieldLength");
}

TranslatorSignal* TranslatorSignalUserArray::setLength(uint uLength)
{
    m_uLength = uLength;
    return this;
}

TranslatorSignal* TranslatorSignalUserArray::setRxDimension(uint uElements)
{
    m_uRxDimension = uElements;
    return this;
}

TranslatorSignal* TranslatorSignalUserArray::setTxDimension(uint uElements)
{
    m_uTxDimension = uElements;
    return this;
}

TranslatorSignal* TranslatorSignalUserArray::copyValue()
{
    return copyReceivedValues();
}

QJSValue TranslatorSignalUserArray::getValue(uint uValue)
{
    return TranslatorSignalUserContainer::valueAt(m_lSignals, uValue);
}

QJSValue TranslatorSignalUserArray::getValue(QString strValue)
{
    TranslatorSignal* pElement = signalNamed(strValue);
    return pElement ? pElement->getValue() : QJSValue();
}

// The array as a whole has no value: both of these give nothing, and values go through the indexed
// and named forms.
QJSValue TranslatorSignalUserArray::getValue()
{
    return QJSValue();
}

TranslatorSignal* TranslatorSignalUserArray::setValue(QJSValue svValue)
{
    Q_UNUSED(svValue)
    return nullptr;
}

TranslatorSignal* TranslatorSignalUserArray::setValue(uint uSignalIndex, QJSValue svValue)
{
    bool bOk = false;
    // An existing index sets that element. An index equal to the count grows the array by one
    // clone of the template; for example, with 3 elements, index 3 makes a fourth. Anything larger
    // is traced and gives null.
    if (uSignalIndex < uint(m_lSignals.size())) {
        bOk = m_lSignals.at(uSignalIndex)->setValue(svValue) != nullptr;
    } else if (uSignalIndex == uint(m_lSignals.size())) {
        TranslatorSignal* pElement = roomForAnother() ? grow() : nullptr;
        if (!pElement)
            return nullptr;
        bOk = pElement->setValue(svValue) != nullptr;
    } else {
        m_pTranslator->trace(QStringLiteral("TranslatorSignalUserArray::setValue: %1: Signal index is to big. Allowed as "
                                            "index is only the actual signal count. See: tr.getSignalCount()")
                                 .arg(m_strName));
    }
    // Transmit validity is worked out again over every element, even when setting failed.
    setTxValid(TranslatorSignalUserContainer::allTxValid(m_lSignals, m_lSignals.size()));
    return bOk ? this : nullptr;
}

uint TranslatorSignalUserArray::getSignalCount()
{
    return uint(m_lSignals.size());
}

bool TranslatorSignalUserArray::isTxValid()
{
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep())
        return refuseTooDeep("TranslatorSignalUserArray::isTxValid");
    bool bValid = true;
    const qsizetype iCount = qMin<qsizetype>(m_lSignals.size(), m_uTxDimension);
    // There is no early exit, so each invalid element is logged; only the elements up to the tx
    // dimension are checked.
    for (qsizetype i = 0; i < iCount; ++i) {
        if (!m_lSignals.at(i)->isTxValid()) {
            qDebug() << "TranslatorSignalUserArray::isTxValid: Array" << m_strName
                     << "invalid transmit value of element" << i;
            bValid = false;
        }
    }
    setTxValid(bValid);
    return bValid;
}

bool TranslatorSignalUserArray::roomForAnother()
{
    // Every element kept is an object of its own, and a copy of the template copies the elements below it: a
    // huge frame must not leave one per byte behind, however deep the arrays are nested.
    const auto* pTemplate =
        m_lSignals.isEmpty() ? nullptr : dynamic_cast<const TranslatorSignalUserCompound*>(m_lSignals.first());
    // The template of an array still counted as a placeholder holds data now that another element follows it.
    return roomFor(1 + (pTemplate ? pTemplate->heldElements() : 0) + (m_bPlaceholder ? 1 : 0));
}

bool TranslatorSignalUserArray::roomFor(qsizetype iElements)
{
    // The bound is checked against elementsInAll(), not this array alone. For example, 16380 + 5
    // exceeds 16384, so the request is refused and traced.
    if (elementsInAll() + iElements <= kMaxElements)
        return true;
    m_pTranslator->trace(QStringLiteral("TranslatorSignalUserArray::translate: Array %1: more than %2 elements!")
                             .arg(m_strName)
                             .arg(kMaxElements));
    return false;
}

TranslatorSignal* TranslatorSignalUserArray::grow()
{
    if (m_lSignals.isEmpty())
        return nullptr;
    // The new element gets no tree item, so only the template is shown.
    TranslatorSignal* pElement = m_lSignals.first()->clone(nullptr);
    if (!pElement)
        return nullptr;
    pElement->setMessage(m_pMessage);
    hold(pElement);
    refreshPlaceholder();
    return pElement;
}

void TranslatorSignalUserArray::refreshPlaceholder()
{
    // The array is a placeholder when it holds only the template and nothing was decoded.
    const bool bPlaceholder = m_lSignals.size() == 1 && m_uDimension == 0;
    if (bPlaceholder == m_bPlaceholder)
        return;
    m_bPlaceholder = bPlaceholder;
    // The shared count changes only when the state flips, so each array adds its placeholder once
    // and removes it once.
    addPlaceholders(bPlaceholder ? 1 : -1);
}
