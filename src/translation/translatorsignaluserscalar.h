// The fixed-size signal types a script builds, one template over the value type: one value in the
// signal's byte order.
#pragma once

#include "translation/translatorsignaluser.h"

// The fixed-size types a script builds (Bool, Int8 ... Int64, Uint8 ... Uint64, Float32, Float64): one
// value of sizeof(T) bytes in the signal's byte order. The concrete types differ only in T; how each shows,
// gives and takes its value is chosen by T.
template <typename T>
class TranslatorSignalUserScalar : public TranslatorSignalUser
{
public:
    static constexpr int kWidth = int(sizeof(T));

    TranslatorSignalUserScalar(Translator* pTranslator, const QString& strName, uint uOffset);

    using TranslatorSignalUser::translate;
    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
    bool translate(QByteArray& aTo) override;
    TranslatorSignal* copyValue() override;
    QJSValue getValue() override;
    TranslatorSignal* setValue(QJSValue svValue) override;
    // The scalars have no settings besides the flags of the user base.
    virtual void copySettings(TranslatorSignalUser* pSignal);

    T value() const { return m_value; }
    T txValue() const { return m_txValue; }

protected:
    // Finishes a clone made by a concrete type: settings, and its row below pItem when given.
    TranslatorSignal* cloneInto(TranslatorSignalUserScalar<T>* pClone, TranslatorNode* pItem);

private:
    T m_value{};   // last received
    T m_txValue{}; // to send
};

extern template class TranslatorSignalUserScalar<bool>;
extern template class TranslatorSignalUserScalar<qint8>;
extern template class TranslatorSignalUserScalar<qint16>;
extern template class TranslatorSignalUserScalar<qint32>;
extern template class TranslatorSignalUserScalar<qint64>;
extern template class TranslatorSignalUserScalar<quint8>;
extern template class TranslatorSignalUserScalar<quint16>;
extern template class TranslatorSignalUserScalar<quint32>;
extern template class TranslatorSignalUserScalar<quint64>;
extern template class TranslatorSignalUserScalar<float>;
extern template class TranslatorSignalUserScalar<double>;
