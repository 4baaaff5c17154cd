// Reads a classified stream's length, class text and data, or its raw bytes when the
// length cannot hold them.
#include "translation/translatorsignalmoststreamclassified.h"

#include "translation/translatortext.h"

TranslatorSignalMostStreamClassified::TranslatorSignalMostStreamClassified(Translator* pTranslator,
                                                                           QString strName, ushort uOpTypeMask)
    : TranslatorSignalMost(pTranslator, strName, uOpTypeMask)
{
}

bool TranslatorSignalMostStreamClassified::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    if (!isPresent(aFrom))
        return true;
    const auto* pData = reinterpret_cast<const uchar*>(aFrom.constData());
    const qint64 iSize = aFrom.size();
    qint64 iRead = qBound(qint64(0), qint64(iPos), qint64(iSize));
    // A length byte the frame does not hold counts as 0.
    const qint64 iLength = (iRead < iSize ? pData[iRead] << 8 : 0) | (iRead + 1 < iSize ? pData[iRead + 1] : 0);
    // Signed and in 64 bits: near the end of the frame the bound is 0 or negative, never a huge number.
    if (1 < iLength && iLength < iSize - iRead - 1) {
        TranslatorText::appendCopy(strTo, m_strName);
        strTo.append(QLatin1String("={"));
        TranslatorText::appendUnsigned(strTo, quint64(iLength), 1, false);
        strTo.append(QLatin1String(".\""));
        iRead += 2;
        qint64 iLeft = iLength;
        while (iRead < iSize) {
            const uchar uByte = pData[iRead++];
            if (uByte == 0)
                break;
            TranslatorText::appendChar(strTo, char16_t(uByte));
            --iLeft;
        }
        const qint64 iData = iLeft > 1 ? qMin(iLeft - 1, iSize - iRead) : 0;
        strTo.append(QLatin1String("\"."));
        TranslatorText::appendHex(strTo, aFrom.constData() + iRead, iData, true);
        TranslatorText::appendChar(strTo, u'}');
        iPos = int(iRead + iData);
        return true;
    }
    const qint64 iTaken = qMin(qMax(qint64(2), iLength), iSize - iRead);
    TranslatorText::appendCopy(strTo, m_strName);
    strTo.append(QLatin1String("={"));
    TranslatorText::appendHex(strTo, aFrom.constData() + iRead, iTaken, true);
    TranslatorText::appendChar(strTo, u'}');
    iPos = int(iRead + iTaken);
    return true;
}
