// The send guard, the hexadecimal or decimal display, and reading a script value as 64 bits.
#include "translation/translatorsignaluser.h"

#include "translation/translatortext.h"

#include <cmath>

TranslatorSignalUser::TranslatorSignalUser(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignal(pTranslator, strName, uOffset)
    , m_strItemStart(strName + QLatin1Char('='))
{
}

bool TranslatorSignalUser::translate(QByteArray& aTo)
{
    // Virtual: containers work their flag out from their members here.
    if (!isTxValid())
        return false;
    return TranslatorSignal::translate(aTo);
}

void TranslatorSignalUser::copyUserFlags(TranslatorSignalUser* pSignal)
{
    if (!pSignal)
        return;
    copyFlags(pSignal);
    // A null pSignal leaves every flag and the display base unchanged; otherwise the display base
    // is taken over along with the copied flags.
    m_bHex = pSignal->m_bHex;
}

quint64 TranslatorSignalUser::toUint64(const QJSValue& svValue)
{
    // A decimal text is tried unsigned first, so "18446744073709551615" keeps all 64 bits; "-1"
    // fails that and is read signed, giving 0xFFFFFFFFFFFFFFFF. Text that parses neither way falls
    // through to the number path.
    if (svValue.isString()) {
        const QString strValue = svValue.toString();
        bool bOk = false;
        const qulonglong uValue = strValue.toULongLong(&bOk, 10);
        if (bOk)
            return uValue;
        const qlonglong iValue = strValue.toLongLong(&bOk, 10);
        if (bOk)
            return quint64(iValue);
    }
    // Cut toward zero first, so 3.9 gives 3 and -3.9 gives -3.
    const double dValue = std::trunc(svValue.toNumber());
    if (!std::isfinite(dValue))
        return 0;
    // Whole doubles of this size are exact, and so is the remainder.
    const quint64 uMagnitude = quint64(std::fmod(std::fabs(dValue), 18446744073709551616.0));
    // A negative value wraps like a two's complement: -1.0 has magnitude 1, and 0 - 1 gives 2^64 -
    // 1.
    return dValue < 0 ? 0 - uMagnitude : uMagnitude;
}

bool TranslatorSignalUser::isHex()
{
    return m_bHex;
}

bool TranslatorSignalUser::isDecimal()
{
    return !m_bHex;
}

TranslatorSignalUser* TranslatorSignalUser::setHex()
{
    m_bHex = true;
    return this;
}

TranslatorSignalUser* TranslatorSignalUser::setDecimal()
{
    m_bHex = false;
    return this;
}

bool TranslatorSignalUser::appendItemStart(QString& strTo) const
{
    // Suppressed output has no '=', and the false return tells the caller to write no value.
    if (m_bSuppressed) {
        TranslatorText::appendCopy(strTo, m_strName);
        strTo.append(QLatin1String("(suppressed)"));
        return false;
    }
    TranslatorText::appendCopy(strTo, m_strItemStart);
    return true;
}
