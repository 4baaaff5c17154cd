// Reads a short stream's length byte and data, never past the end of the frame.
#include "translation/translatorsignalmoststreamshort.h"

#include "translation/translatortext.h"

TranslatorSignalMostStreamShort::TranslatorSignalMostStreamShort(Translator* pTranslator, QString strName,
                                                                 ushort uOpTypeMask)
    : TranslatorSignalMost(pTranslator, strName, uOpTypeMask)
{
}

bool TranslatorSignalMostStreamShort::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    if (!isPresent(aFrom))
        return true;
    qint64 iRead = qBound(qint64(0), qint64(iPos), qint64(aFrom.size()));
    int iLength = 0;
    if (iRead < aFrom.size())
        iLength = uchar(aFrom.at(iRead++));
    if (iRead < aFrom.size())
        ++iRead; // the byte after the length is not data
    const qint64 iData = qMin(qint64(iLength), qint64(aFrom.size()) - iRead);
    TranslatorText::appendCopy(strTo, m_strName);
    strTo.append(QLatin1String("={"));
    TranslatorText::appendUnsigned(strTo, quint64(iLength), 1, false);
    TranslatorText::appendChar(strTo, u'.');
    TranslatorText::appendHex(strTo, aFrom.constData() + iRead, iData, true);
    TranslatorText::appendChar(strTo, u'}');
    iPos = int(iRead + iData);
    return true;
}
