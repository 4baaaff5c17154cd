// The enumeration signals a script builds: an unsigned value of 8, 16 or 32 bits shown and set by
// name.
#pragma once

#include "translation/enum.h"
#include "translation/translator.h"
#include "translation/translatornode.h"
#include "translation/translatortext.h"

#include <QJSValue>

#include <cstdint>
#include <limits>

// An unsigned type of 8, 16 or 32 bits with named values: receive shows the name of a known value in place
// of the number, and a script reads and sets values by name. The concrete types add only their script slots.
template <typename TUnsigned>
class TranslatorSignalUserEnum : public TUnsigned, public Enum
{
public:
    using Value = decltype(std::declval<TUnsigned>().value());
    static constexpr int kBits = int(8 * sizeof(Value));

    TranslatorSignalUserEnum(Translator* pTranslator, const QString& strName, uint uOffset)
        : TUnsigned(pTranslator, strName, uOffset)
    {
    }

    using TUnsigned::translate;
    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override
    {
        const qsizetype iTextStart = strTo.size();
        if (!TUnsigned::translate(aFrom, strTo, iPos))
            return false;
        if (this->m_bSuppressed)
            return true;
        const auto it = m_hashValueToEnum.constFind(int32_t(this->value()));
        if (it != m_hashValueToEnum.constEnd()) {
            strTo.truncate(iTextStart);
            TranslatorText::appendCopy(strTo, this->m_strItemStart);
            TranslatorText::appendCopy(strTo, it.value());
        }
        return true;
    }

    QJSValue getValue() override
    {
        if (!this->isValid())
            return QJSValue();
        const auto it = m_hashValueToEnum.constFind(int32_t(this->value()));
        if (it != m_hashValueToEnum.constEnd())
            return QJSValue(it.value());
        return QJSValue(uint(this->value()));
    }

    // A declared name, a number within the width, or a boolean; anything else is refused.
    TranslatorSignal* setValue(QJSValue svValue) override
    {
        int32_t iValue = 0;
        if (svValue.isString() && valueOf(svValue.toString(), &iValue))
            return TUnsigned::setValue(QJSValue(uint(quint32(iValue))));
        if (svValue.isNumber())
            return TUnsigned::setValue(svValue); // ECMAScript ToUint32, then the width's range
        if (svValue.isBool())
            return TUnsigned::setValue(QJSValue(svValue.toBool() ? 1u : 0u));
        this->setTxValid(false);
        return nullptr;
    }

protected:
    TranslatorSignal* appendEnum(const QString& strEnum, int32_t iValue)
    {
        // The narrow widths take the value as unsigned, so a negative one is out of their range.
        const qint64 iKey = kBits == 32 ? qint64(iValue) : qint64(quint32(iValue));
        const qint64 iMinimum = kBits == 32 ? qint64(std::numeric_limits<int32_t>::min()) : 0;
        const qint64 iMaximum = kBits == 32 ? qint64(std::numeric_limits<int32_t>::max())
                                            : qint64(std::numeric_limits<Value>::max());
        const QString strPrefix = QStringLiteral("TranslatorSignalUserEnum%1::append: Enum %2: ").arg(kBits).arg(this->m_strName);
        switch (insertEnum(strEnum, iKey, iMinimum, iMaximum)) {
        case INSERTED:
            return this;
        case VALUE_OUT_OF_RANGE:
            this->m_pTranslator->trace(strPrefix + QStringLiteral("value is out of range of %1 bit").arg(kBits));
            return nullptr;
        case VALUE_EXISTS:
            this->m_pTranslator->trace(strPrefix + QStringLiteral("value %1 already exist").arg(iValue));
            return nullptr;
        case ENUM_EXISTS:
            this->m_pTranslator->trace(strPrefix + QStringLiteral(" enum %1 already exist").arg(strEnum));
            return nullptr;
        }
        return nullptr;
    }

    // Settings and both tables of pSignal, as independent copies.
    void copyEnumsFrom(TranslatorSignalUserEnum* pSignal)
    {
        if (!pSignal)
            return;
        this->copyUserFlags(pSignal);
        Enum::copyEnums(*pSignal);
    }

    // Finishes a clone made by a concrete type: names and settings, and its row below pItem when given.
    template <typename TClone>
    TranslatorSignal* finishClone(TClone* pClone, TranslatorNode* pItem)
    {
        pClone->copyEnums(static_cast<TClone*>(this));
        if (pItem)
            pItem->appendChild(pClone->treeItem());
        return pClone;
    }
};
