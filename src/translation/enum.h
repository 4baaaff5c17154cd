// The value-to-name and name-to-value tables of an enumeration signal, kept each other's inverse.
#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

// The value tables of an enumeration signal: name of each value and value of each name, always each other's
// inverse. They only grow, one pair at a time, or are copied whole into a clone.
class Enum
{
public:
    // Why an insertion was refused; the enumeration types turn these into their traces.
    enum insert_e { INSERTED, VALUE_OUT_OF_RANGE, VALUE_EXISTS, ENUM_EXISTS };

    Enum() = default;
    Enum(const Enum&) = default;
    Enum& operator=(const Enum&) = default;
    virtual ~Enum();

    // All or nothing, checked in this order: iValue within [iMinimum, iMaximum], iValue not present yet,
    // strEnum not present yet (names compare exactly).
    insert_e insertEnum(const QString& strEnum, qint64 iValue, qint64 iMinimum, qint64 iMaximum);
    bool containsValue(int32_t iValue) const { return m_hashValueToEnum.contains(iValue); }
    bool containsEnum(const QString& strEnum) const { return m_hashEnumToValue.contains(strEnum); }
    // The name of iValue; empty when there is none.
    QString enumOf(int32_t iValue) const { return m_hashValueToEnum.value(iValue); }
    // The value of strEnum through pValue; false when there is none.
    bool valueOf(const QString& strEnum, int32_t* pValue) const;
    qsizetype count() const { return m_hashValueToEnum.size(); }
    // Both tables of source, replacing this one's.
    void copyEnums(const Enum& source);

protected:
    QHash<int32_t, QString> m_hashValueToEnum;
    QHash<QString, int32_t> m_hashEnumToValue;
};
