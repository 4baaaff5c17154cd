// Checks a frame's operation type against the parameter's mask and writes its bytes as hexadecimal.
#include "translation/translatorsignalmost.h"

#include "translation/translatortext.h"

TranslatorSignalMost::TranslatorSignalMost(Translator* pTranslator, QString strName, ushort uOpTypeMask)
    : TranslatorSignal(pTranslator, strName, 0)
    , m_uOpTypeMask(uOpTypeMask)
{
}

bool TranslatorSignalMost::isPresent(const QByteArray& aFrom) const
{
    // Needs byte 12 itself, so a frame of 12 bytes or fewer never carries the parameter.
    if (aFrom.size() <= kOpTypeByte)
        return false;
    // Operation types 16 to 31 never match; larger values count modulo 32.
    const uint uOpType = uchar(aFrom.at(kOpTypeByte)) % 32;
    // For example, byte 0x22 (34) gives 34 % 32 = 2 and tests mask bit 2. Byte 0x12 (18) is at
    // least 16 and fails.
    return uOpType < 16 && (m_uOpTypeMask >> uOpType & 1) != 0;
}

void TranslatorSignalMost::appendBytes(const QByteArray& aFrom, QString& strTo, int& iPos, qint64 iCount,
                                       bool bUpperCase) const
{
    // Clamps a negative iPos to 0 and one past the end to the size.
    const qint64 iStart = qBound(qint64(0), qint64(iPos), qint64(aFrom.size()));
    // For example, a 15-byte frame, iPos 13 and iCount 4 take 2 bytes and leave iPos at 15.
    const qint64 iTaken = qBound(qint64(0), iCount, qint64(aFrom.size()) - iStart);
    TranslatorText::appendCopy(strTo, m_strName);
    TranslatorText::appendChar(strTo, u'=');
    TranslatorText::appendHex(strTo, aFrom.constData() + iStart, iTaken, bUpperCase);
    iPos = int(iStart + iTaken);
}

void TranslatorSignalMost::appendNameAnd(QString& strTo, QStringView strText) const
{
    TranslatorText::appendCopy(strTo, m_strName);
    TranslatorText::appendChar(strTo, u'=');
    strTo.append(strText);
}

TranslatorSignal* TranslatorSignalMost::clone(TranslatorNode* pItem)
{
    // No copy is made; callers get nullptr.
    Q_UNUSED(pItem)
    return nullptr;
}

TranslatorSignal* TranslatorSignalMost::copyValue()
{
    return this;
}

QJSValue TranslatorSignalMost::getValue()
{
    return QJSValue(0);
}

TranslatorSignal* TranslatorSignalMost::setValue(QJSValue svValue)
{
    Q_UNUSED(svValue)
    return this;
}
