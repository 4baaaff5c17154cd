// Measures nesting, finds a container inside itself, and encodes a container's length field and
// contents.
#include "translation/translatorsignalusercontainer.h"

#include "translation/translatorlengthfield.h"
#include "translation/translatorsignaluserarray.h"
#include "translation/translatorsignaluserstruct.h"

namespace TranslatorSignalUserContainer {

thread_local int NestingGuard::s_iDepth = 0;

namespace {

const QList<TranslatorSignal*>* childrenOf(const TranslatorSignal* pSignal)
{
    if (const auto* pArray = qobject_cast<const TranslatorSignalUserArray*>(pSignal))
        return &pArray->elements();
    if (const auto* pStruct = qobject_cast<const TranslatorSignalUserStruct*>(pSignal))
        return &pStruct->members();
    return nullptr;
}

} // namespace

int nestingDepth(const TranslatorSignal* pSignal)
{
    const QList<TranslatorSignal*>* pChildren = childrenOf(pSignal);
    if (!pChildren)
        return 0;
    const NestingGuard guard;
    if (guard.tooDeep())
        return 1;
    int iDeepest = 0;
    for (const TranslatorSignal* pChild : *pChildren) {
        iDeepest = qMax(iDeepest, nestingDepth(pChild));
        if (iDeepest >= kMaxNesting)
            break;
    }
    return iDeepest + 1;
}

QString tooDeepText(const char* pszOperation, const char* pszKind, const QString& strName)
{
    return QStringLiteral("%1: %2 %3: nested deeper than %4 levels!")
        .arg(QLatin1String(pszOperation), QLatin1String(pszKind), strName)
        .arg(kMaxNesting);
}

bool contains(const TranslatorSignal* pTree, const TranslatorSignal* pTarget)
{
    if (pTree == pTarget)
        return true;
    const QList<TranslatorSignal*>* pChildren = childrenOf(pTree);
    if (!pChildren)
        return false;
    // Too deep to look through: taken as holding it, so that nothing is added below.
    const NestingGuard guard;
    if (guard.tooDeep())
        return true;
    for (const TranslatorSignal* pChild : *pChildren) {
        if (contains(pChild, pTarget))
            return true;
    }
    return false;
}

bool anyChanged(const QList<TranslatorSignal*>& lSignals)
{
    for (TranslatorSignal* pSignal : lSignals) {
        if (pSignal->valueHasChanged())
            return true;
    }
    return false;
}

bool allTxValid(const QList<TranslatorSignal*>& lSignals, qsizetype iCount)
{
    for (qsizetype i = 0; i < iCount && i < lSignals.size(); ++i) {
        if (!lSignals.at(i)->isTxValid())
            return false;
    }
    return true;
}

encode_e encode(TranslatorSignal* pContainer, const QList<TranslatorSignal*>& lSignals, qsizetype iCount,
                int iFieldSize, bool bBigEndian, QByteArray& aTo, TranslatorSignal** ppFailed)
{
    // The field is written last, over bytes kept for it, once the size of what follows is known.
    const qsizetype iStart = aTo.size();
    aTo.resize(iStart + iFieldSize);
    if (!pContainer->TranslatorSignal::translate(aTo)) {
        aTo.truncate(iStart);
        return SIGNAL_FAILED;
    }
    for (qsizetype i = 0; i < iCount; ++i) {
        TranslatorSignal* pSignal = lSignals.at(i);
        if (!pSignal->translate(aTo)) {
            if (ppFailed)
                *ppFailed = pSignal;
            aTo.truncate(iStart);
            return SIGNAL_FAILED;
        }
    }
    if (iFieldSize == 0)
        return ENCODED;
    const qint64 iSize = aTo.size() - iStart - iFieldSize;
    if (iSize > qint64(TranslatorLengthField::limit(iFieldSize))) {
        aTo.truncate(iStart);
        return TOO_LONG;
    }
    TranslatorLengthField::write(aTo, iStart, quint32(iSize), iFieldSize, bBigEndian);
    return ENCODED;
}

void copyValues(const QList<TranslatorSignal*>& lSignals)
{
    for (TranslatorSignal* pSignal : lSignals)
        pSignal->copyValue();
}

QJSValue valueAt(const QList<TranslatorSignal*>& lSignals, uint uIndex)
{
    return uIndex < uint(lSignals.size()) ? lSignals.at(uIndex)->getValue() : QJSValue();
}

} // namespace TranslatorSignalUserContainer
