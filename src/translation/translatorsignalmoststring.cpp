// Collects a string parameter's text up to its zero byte and reads it as Latin-1 or UTF-8.
#include "translation/translatorsignalmoststring.h"

#include "translation/translatortext.h"

TranslatorSignalMostString::TranslatorSignalMostString(Translator* pTranslator, QString strName,
                                                       ushort uOpTypeMask)
    : TranslatorSignalMost(pTranslator, strName, uOpTypeMask)
{
}

bool TranslatorSignalMostString::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    if (!isPresent(aFrom))
        return true;
    const qint64 iSize = aFrom.size();
    qint64 iRead = qBound(qint64(0), qint64(iPos), qint64(iSize));
    const uchar uEncoding = iRead < iSize ? uchar(aFrom.at(iRead++)) : 0;
    const bool bWide = uEncoding == 0 || uEncoding == 7;
    QByteArray aText;
    while (iRead < iSize && aFrom.at(iRead) != 0) {
        aText.append(aFrom.at(iRead++));
        if (bWide && iRead < iSize && aFrom.at(iRead) == 0)
            ++iRead;
    }
    if (iRead < iSize) // stopped at the terminating zero
        ++iRead;
    appendNameAnd(strTo, bWide ? QString::fromLatin1(aText) : QString::fromUtf8(aText));
    iPos = int(iRead);
    return true;
}
