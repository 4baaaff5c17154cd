// The nesting guard of walks, and the encoding of a container's length field and contents.
#include "translation/translatorsignalusercontainer.h"

#include "translation/translatorlengthfield.h"
#include "translation/translatorsignal.h"

namespace TranslatorSignalUserContainer {

// Each thread counts its own walks, so walks running in two threads do not add up.
thread_local int NestingGuard::s_iDepth = 0;

QString tooDeepText(const char* pszOperation, const char* pszKind, const QString& strName)
{
    // kMaxNesting fills %4 through a second arg call, after the strings have filled %1 to %3.
    return QStringLiteral("%1: %2 %3: nested deeper than %4 levels!")
        .arg(QLatin1String(pszOperation), QLatin1String(pszKind), strName)
        .arg(kMaxNesting);
}

bool anyChanged(const QList<TranslatorSignal*>& lSignals)
{
    // An empty list gives false.
    for (TranslatorSignal* pSignal : lSignals) {
        if (pSignal->valueHasChanged())
            return true;
    }
    return false;
}

bool allTxValid(const QList<TranslatorSignal*>& lSignals, qsizetype iCount)
{
    // Bounded by both iCount and the list size. A zero or negative iCount gives true.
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
    // The kept bytes hold no set value until the field is written at the end.
    aTo.resize(iStart + iFieldSize);
    // The qualified call skips virtual dispatch, so only the container's own bytes are written
    // here and not its signals.
    if (!pContainer->TranslatorSignal::translate(aTo)) {
        aTo.truncate(iStart);
        return SIGNAL_FAILED;
    }
    for (qsizetype i = 0; i < iCount; ++i) {
        TranslatorSignal* pSignal = lSignals.at(i);
        if (!pSignal->translate(aTo)) {
            if (ppFailed)
                *ppFailed = pSignal;
            // Cutting back to iStart also removes the kept field bytes and the bytes of the
            // signals already written.
            aTo.truncate(iStart);
            return SIGNAL_FAILED;
        }
    }
    if (iFieldSize == 0)
        return ENCODED;
    // With a 2-byte field and three 4-byte signals, the size is 12, written over the two kept
    // bytes.
    const qint64 iSize = aTo.size() - iStart - iFieldSize;
    // A size that the field's width cannot hold removes everything this call appended.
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
    // An index past the last signal gives an undefined value.
    return uIndex < uint(lSignals.size()) ? lSignals.at(uIndex)->getValue() : QJSValue();
}

} // namespace TranslatorSignalUserContainer
