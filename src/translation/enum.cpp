// Inserts a name and value pair only when both are new and the value is in range, and looks them up.
#include "translation/enum.h"

Enum::~Enum() = default;

Enum::insert_e Enum::insertEnum(const QString& strEnum, qint64 iValue, qint64 iMinimum, qint64 iMaximum)
{
    if (iValue < iMinimum || iValue > iMaximum)
        return VALUE_OUT_OF_RANGE;
    const int32_t iStored = int32_t(iValue);
    if (m_hashValueToEnum.contains(iStored))
        return VALUE_EXISTS;
    if (m_hashEnumToValue.contains(strEnum))
        return ENUM_EXISTS;
    m_hashValueToEnum.insert(iStored, strEnum);
    m_hashEnumToValue.insert(strEnum, iStored);
    return INSERTED;
}

bool Enum::valueOf(const QString& strEnum, int32_t* pValue) const
{
    const auto it = m_hashEnumToValue.constFind(strEnum);
    if (it == m_hashEnumToValue.constEnd())
        return false;
    if (pValue)
        *pValue = it.value();
    return true;
}

void Enum::copyEnums(const Enum& source)
{
    m_hashValueToEnum = source.m_hashValueToEnum;
    m_hashEnumToValue = source.m_hashEnumToValue;
}
