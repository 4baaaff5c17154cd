// The steps arrays and structs share: taking their signals, the length field, copying values and the
// refusal of a nesting that is too deep.
#include "translation/translatorsignalusercompound.h"

#include "translation/translator.h"
#include "translation/translatorlengthfield.h"
#include "translation/translatormessage.h"
#include "translation/translatorsignaluserarray.h"
#include "translation/translatorsignalusercontainer.h"

// pszKind is only stored here and is used only in trace texts. A new compound counts one level,
// none above it and no elements.
TranslatorSignalUserCompound::TranslatorSignalUserCompound(Translator* pTranslator, const QString& strName,
                                                           uint uOffset, const char* pszKind)
    : TranslatorSignalUser(pTranslator, strName, uOffset)
    , m_pszKind(pszKind)
{
}

// Text input reads nothing. iPos stays where it is and the result is true.
bool TranslatorSignalUserCompound::translateFromText(const QString& strFrom, int& iPos)
{
    Q_UNUSED(strFrom)
    Q_UNUSED(iPos)
    return true;
}

void TranslatorSignalUserCompound::setMessage(TranslatorMessage* pMessage)
{
    // The message is stored before the guard check, so a compound past the nesting bound still
    // records its own message. Only the walk down to the signals below is cut off.
    m_pMessage = pMessage;
    // The guard raises this thread's walk depth for the life of this call, so each nested
    // setMessage counts one more level.
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep())
        return;
    for (TranslatorSignal* pSignal : std::as_const(m_lSignals))
        pSignal->setMessage(pMessage);
}

bool TranslatorSignalUserCompound::refuseTooDeep(const char* pszOperation)
{
    // The result is false on every call, so a caller can return it directly.
    m_pTranslator->trace(TranslatorSignalUserContainer::tooDeepText(pszOperation, m_pszKind, m_strName));
    return false;
}

TranslatorSignal* TranslatorSignalUserCompound::adopt(TranslatorSignal* pSignal, const char* pszOperation)
{
    // dynamic_cast, not qobject_cast, because the compound has no meta-object of its own.
    auto* pCompound = dynamic_cast<TranslatorSignalUserCompound*>(pSignal);
    // Depth of the chain once joined: the compounds above this one, this one, then the newcomer's
    // own levels. With 62 above and a newcomer of 2 levels, 62 + 1 + 2 = 65 exceeds 64 and is
    // refused. A null pSignal fails the cast and goes on to the invalid-signal trace.
    if (pCompound && m_iLevelsAbove + 1 + pCompound->m_iLevels > TranslatorSignalUserContainer::kMaxNesting) {
        refuseTooDeep(pszOperation);
        return nullptr;
    }
    // Taking this compound or any compound above it would close a loop, and every recursive walk
    // would then never end.
    if (!pSignal || (pCompound && selfAndAbove().contains(pCompound))) {
        m_pTranslator->trace(QStringLiteral("%1: %2 %3: Invalid signal!")
                                 .arg(QLatin1String(pszOperation), QLatin1String(m_pszKind), m_strName));
        return nullptr;
    }
    // Counts and back links are updated before the message and the tree row are handed on.
    hold(pSignal);
    pSignal->setMessage(m_pMessage);
    // The tree row is added only after both checks have passed, so a refused signal leaves the
    // tree unchanged.
    m_treeItem.appendChild(pSignal->treeItem());
    return this;
}

void TranslatorSignalUserCompound::hold(TranslatorSignal* pSignal)
{
    m_lSignals.append(pSignal);
    // An array counts each signal it takes as one element. A struct adds elements only through a
    // compound it takes.
    qsizetype iElements = qobject_cast<TranslatorSignalUserArray*>(this) ? 1 : 0;
    qsizetype iPlaceholders = 0;
    if (auto* pCompound = dynamic_cast<TranslatorSignalUserCompound*>(pSignal)) {
        // This is the back link that selfAndAbove and raiseLevels follow upward.
        pCompound->m_lContainers.append(this);
        // Depth flows down into the newcomer's subtree and up through every container. An array of
        // 1 level taking a struct of 2 levels becomes 3 levels.
        raiseLevelsAbove(pCompound, m_iLevelsAbove + 1);
        raiseLevels(this, pCompound->m_iLevels + 1);
        iElements += pCompound->m_iElements;
        // Only a compound brings placeholders; a scalar element is never one.
        iPlaceholders = pCompound->m_iPlaceholders;
    }
    // A struct taking a scalar, or a compound with no elements, changes no count.
    if (iElements == 0)
        return;
    // Every compound above gets the same increase once, even where two paths lead to it.
    for (TranslatorSignalUserCompound* pAbove : selfAndAbove()) {
        pAbove->m_iElements += iElements;
        pAbove->m_iPlaceholders += iPlaceholders;
    }
}

void TranslatorSignalUserCompound::addPlaceholders(qsizetype iCount)
{
    // A negative iCount lowers the counts along the same path.
    for (TranslatorSignalUserCompound* pAbove : selfAndAbove())
        pAbove->m_iPlaceholders += iCount;
}

qsizetype TranslatorSignalUserCompound::elementsInAll() const
{
    qsizetype iOutermost = 0;
    for (const TranslatorSignalUserCompound* pAbove : selfAndAbove()) {
        // Only compounds with no container are outermost. Their counts already include everything
        // below them, so inner compounds are not added again. The largest is kept.
        if (pAbove->m_lContainers.isEmpty())
            iOutermost = qMax(iOutermost, pAbove->dataElements());
    }
    // With no message, the count of the outermost compounds is the result.
    if (!m_pMessage)
        return iOutermost;
    qsizetype iMessage = 0;
    // The data elements of every compound in the message's signal list are summed. The larger of
    // this sum and the outermost count is returned.
    for (TranslatorSignal* pSignal : m_pMessage->signalList()) {
        if (const auto* pCompound = dynamic_cast<const TranslatorSignalUserCompound*>(pSignal))
            iMessage += pCompound->dataElements();
    }
    return qMax(iOutermost, iMessage);
}

void TranslatorSignalUserCompound::raiseLevelsAbove(TranslatorSignalUserCompound* pCompound, int iLevels)
{
    // Levels only ever rise. A subtree already at least this deep is not walked again.
    if (pCompound->m_iLevelsAbove >= iLevels)
        return;
    pCompound->m_iLevelsAbove = iLevels;
    // One compound further down has one more compound above it.
    for (TranslatorSignal* pSignal : std::as_const(pCompound->m_lSignals)) {
        if (auto* pBelow = dynamic_cast<TranslatorSignalUserCompound*>(pSignal))
            raiseLevelsAbove(pBelow, iLevels + 1);
    }
}

void TranslatorSignalUserCompound::raiseLevels(TranslatorSignalUserCompound* pCompound, int iLevels)
{
    // The same rule as raiseLevelsAbove, but walking up through the containers.
    if (pCompound->m_iLevels >= iLevels)
        return;
    pCompound->m_iLevels = iLevels;
    for (TranslatorSignalUserCompound* pAbove : std::as_const(pCompound->m_lContainers))
        raiseLevels(pAbove, iLevels + 1);
}

QList<TranslatorSignalUserCompound*> TranslatorSignalUserCompound::selfAndAbove() const
{
    // const_cast because callers use the list to update the counts of these compounds.
    QList<TranslatorSignalUserCompound*> lFound{const_cast<TranslatorSignalUserCompound*>(this)};
    // A breadth-first walk over a list that grows during the loop, so the loop uses an index
    // rather than a range. The contains check keeps each compound once where two paths meet.
    for (qsizetype i = 0; i < lFound.size(); ++i) {
        for (TranslatorSignalUserCompound* pAbove : std::as_const(lFound.at(i)->m_lContainers)) {
            if (!lFound.contains(pAbove))
                lFound.append(pAbove);
        }
    }
    return lFound;
}

TranslatorSignal* TranslatorSignalUserCompound::setFieldSize(uint uSize, const char* pszOperation)
{
    // On refusal the previous length field size stays as it was.
    if (!TranslatorLengthField::isValidSize(uSize)) {
        m_pTranslator->trace(QStringLiteral("%1: %2 %3: Invalid length field length!")
                                 .arg(QLatin1String(pszOperation), QLatin1String(m_pszKind), m_strName));
        return nullptr;
    }
    m_uLengthFieldLength = uint8_t(uSize);
    return this;
}

TranslatorSignal* TranslatorSignalUserCompound::copyReceivedValues()
{
    // Past the nesting bound nothing is copied, and this compound is still returned.
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep())
        return this;
    TranslatorSignalUserContainer::copyValues(m_lSignals);
    // The compound's send validity follows its receive validity.
    setTxValid(isValid());
    return this;
}

bool TranslatorSignalUserCompound::finishReceive(bool bResult, QString& strTo, qsizetype iTextStart)
{
    // Only the signals directly below are asked. A compound among them answers with its own flag.
    m_bValueHasChanged = TranslatorSignalUserContainer::anyChanged(m_lSignals);
    m_bIsValid = bResult;
    // The text the signals below appended from iTextStart on is cut away, and only the item start
    // is written back.
    if (m_bSuppressed) {
        strTo.truncate(iTextStart);
        appendItemStart(strTo);
    }
    return bResult;
}

TranslatorSignal* TranslatorSignalUserCompound::signalNamed(const QString& strName) const
{
    // The first signal with exactly that name wins when names repeat.
    for (TranslatorSignal* pSignal : m_lSignals) {
        if (pSignal->name() == strName)
            return pSignal;
    }
    return nullptr;
}
