// Works out where a CAN signal's bits lie, in little-endian or Motorola order, and reads their raw value.
#include "translation/translatorsignalcan.h"

#include "translation/translatortext.h"

TranslatorSignalCan::TranslatorSignalCan(Translator* pTranslator, QString strName, int iMotorola,
                                         qlonglong iStartBit, qlonglong iBitLength)
    : TranslatorSignal(pTranslator, strName, 0)
    , m_bMotorola(iMotorola ? 1 : 0)
    , m_iStartBit(iStartBit)
    , m_iBitLength(iBitLength)
{
    if (iStartBit < 0 || iStartBit > kMaxStartBit || iBitLength < 1 || iBitLength > kMaxBitLength)
        return;
    const int iStart = int(iStartBit);
    const int iLength = int(iBitLength);
    m_iDigits = 2 * ((iLength + 7) / 8);
    if (m_bMotorola) {
        // The start bit is the most significant one; counted from the top of byte 0 the bits are contiguous.
        const int iMsb = (iStart / 8) * 8 + (7 - iStart % 8);
        const int iLsb = iMsb + iLength - 1;
        m_iFirstByte = iMsb / 8;
        m_iLastByte = iLsb / 8;
        m_iShift = 7 - iLsb % 8;
    } else {
        m_iFirstByte = iStart / 8;
        m_iLastByte = (iStart + iLength - 1) / 8;
        m_iShift = iStart % 8;
    }
}

bool TranslatorSignalCan::fitsInFrame(bool bMotorola, qlonglong iStartBit, qlonglong iBitLength)
{
    if (iStartBit < 0 || iStartBit > kMaxStartBit || iBitLength < 1 || iBitLength > kMaxBitLength)
        return false;
    // Motorola signals run from their start bit towards the higher bytes, counted from the top of each byte.
    const qlonglong iFirst = bMotorola ? (iStartBit / 8) * 8 + (7 - iStartBit % 8) : iStartBit;
    return iFirst + iBitLength - 1 <= kMaxStartBit;
}

void TranslatorSignalCan::setRange(qlonglong iMinimum, qlonglong iMaximum)
{
    m_iMinimum = iMinimum;
    m_iMaximum = iMaximum;
}

bool TranslatorSignalCan::rawValue(const QByteArray& aFrom, quint64& uValue) const
{
    // The data bytes follow the 4 id bytes and the length byte, which is never read as data.
    constexpr int kDataStart = 5;
    if (m_iLastByte < 0 || kDataStart + qint64(m_iLastByte) >= aFrom.size())
        return false;
    const auto* pData = reinterpret_cast<const uchar*>(aFrom.constData()) + kDataStart;
    // At most 9 bytes hold 64 bits that start inside a byte.
    unsigned __int128 uBits = 0;
    if (m_bMotorola) {
        for (int i = m_iFirstByte; i <= m_iLastByte; ++i)
            uBits = uBits << 8 | pData[i];
    } else {
        for (int i = m_iLastByte; i >= m_iFirstByte; --i)
            uBits = uBits << 8 | pData[i];
    }
    uBits >>= m_iShift;
    const quint64 uMask = m_iBitLength == 64 ? ~quint64(0) : (quint64(1) << m_iBitLength) - 1;
    uValue = quint64(uBits) & uMask;
    return true;
}

bool TranslatorSignalCan::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    Q_UNUSED(iPos)
    quint64 uValue = 0;
    if (!rawValue(aFrom, uValue))
        return false;
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    const qsizetype iNameSize = m_strName.size();
    char16_t* pOut = TranslatorText::appendSpace(strTo, iNameSize + 1 + m_iDigits);
    std::memcpy(pOut, m_strName.constData(), size_t(iNameSize) * sizeof(char16_t));
    pOut += iNameSize;
    *pOut++ = u'=';
    for (int i = m_iDigits - 1; i >= 0; --i)
        *pOut++ = kDigits[(uValue >> (4 * i)) & 0x0F];
    return true;
}

TranslatorSignal* TranslatorSignalCan::clone(TranslatorNode* pItem)
{
    Q_UNUSED(pItem)
    return nullptr;
}

TranslatorSignal* TranslatorSignalCan::copyValue()
{
    return this;
}

QJSValue TranslatorSignalCan::getValue()
{
    return QJSValue(0);
}

TranslatorSignal* TranslatorSignalCan::setValue(QJSValue svValue)
{
    Q_UNUSED(svValue)
    return this;
}
