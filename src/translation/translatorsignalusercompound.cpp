// The steps arrays and structs share: taking their signals, the length field, copying values and the
// refusal of a nesting that is too deep.
#include "translation/translatorsignalusercompound.h"

#include "translation/translator.h"
#include "translation/translatorlengthfield.h"
#include "translation/translatorsignalusercontainer.h"

TranslatorSignalUserCompound::TranslatorSignalUserCompound(Translator* pTranslator, const QString& strName,
                                                           uint uOffset, const char* pszKind)
    : TranslatorSignalUser(pTranslator, strName, uOffset)
    , m_pszKind(pszKind)
{
}

bool TranslatorSignalUserCompound::translateFromText(const QString& strFrom, int& iPos)
{
    Q_UNUSED(strFrom)
    Q_UNUSED(iPos)
    return true;
}

void TranslatorSignalUserCompound::setMessage(TranslatorMessage* pMessage)
{
    m_pMessage = pMessage;
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep())
        return;
    for (TranslatorSignal* pSignal : std::as_const(m_lSignals))
        pSignal->setMessage(pMessage);
}

bool TranslatorSignalUserCompound::refuseTooDeep(const char* pszOperation)
{
    m_pTranslator->trace(TranslatorSignalUserContainer::tooDeepText(pszOperation, m_pszKind, m_strName));
    return false;
}

TranslatorSignal* TranslatorSignalUserCompound::adopt(TranslatorSignal* pSignal, const char* pszOperation)
{
    if (pSignal && TranslatorSignalUserContainer::nestingDepth(pSignal) >= TranslatorSignalUserContainer::kMaxNesting) {
        refuseTooDeep(pszOperation);
        return nullptr;
    }
    if (!pSignal || TranslatorSignalUserContainer::contains(pSignal, this)) {
        m_pTranslator->trace(QStringLiteral("%1: %2 %3: Invalid signal!")
                                 .arg(QLatin1String(pszOperation), QLatin1String(m_pszKind), m_strName));
        return nullptr;
    }
    m_lSignals.append(pSignal);
    pSignal->setMessage(m_pMessage);
    m_treeItem.appendChild(pSignal->treeItem());
    return this;
}

TranslatorSignal* TranslatorSignalUserCompound::setFieldSize(uint uSize, const char* pszOperation)
{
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
    const TranslatorSignalUserContainer::NestingGuard guard;
    if (guard.tooDeep())
        return this;
    TranslatorSignalUserContainer::copyValues(m_lSignals);
    setTxValid(isValid());
    return this;
}

bool TranslatorSignalUserCompound::finishReceive(bool bResult, QString& strTo, qsizetype iTextStart)
{
    m_bValueHasChanged = TranslatorSignalUserContainer::anyChanged(m_lSignals);
    m_bIsValid = bResult;
    if (m_bSuppressed) {
        strTo.truncate(iTextStart);
        appendItemStart(strTo);
    }
    return bResult;
}

TranslatorSignal* TranslatorSignalUserCompound::signalNamed(const QString& strName) const
{
    for (TranslatorSignal* pSignal : m_lSignals) {
        if (pSignal->name() == strName)
            return pSignal;
    }
    return nullptr;
}
