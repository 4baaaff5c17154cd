// Reads and writes a scalar's bytes in either byte order, shows its value, and converts it to
// and from script values per type.
#include "translation/translatorsignaluserscalar.h"

#include "translation/translator.h"
#include "translation/translatortext.h"

#include <QtEndian>

#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Maps a byte width to the unsigned integer of that width. A type of any other size does not
// compile.
template <int iWidth> struct BitsOf;
template <> struct BitsOf<1> { using type = quint8; };
template <> struct BitsOf<2> { using type = quint16; };
template <> struct BitsOf<4> { using type = quint32; };
template <> struct BitsOf<8> { using type = quint64; };

template <typename T>
using Bits = typename BitsOf<int(sizeof(T))>::type;

template <typename T>
Bits<T> readBits(const char* pData, bool bBigEndian)
{
    // The pointer overloads read sizeof(T) bytes from any address, so pData needs no alignment.
    return bBigEndian ? qFromBigEndian<Bits<T>>(pData) : qFromLittleEndian<Bits<T>>(pData);
}

template <typename T>
void appendBits(QByteArray& aTo, Bits<T> uBits, bool bBigEndian)
{
    // The bytes are put in order in a local buffer first, then appended in one step.
    char aBytes[sizeof(T)];
    if (bBigEndian)
        qToBigEndian(uBits, aBytes);
    else
        qToLittleEndian(uBits, aBytes);
    aTo.append(aBytes, qsizetype(sizeof(T)));
}

template <typename T>
T fromBits(Bits<T> uBits)
{
    T value;
    // Any nonzero value would become true, but translate refuses bytes above 1 before this point.
    if constexpr (std::is_same_v<T, bool>)
        value = uBits != 0;
    else
        std::memcpy(&value, &uBits, sizeof(T)); // integers as two's complement, floats as IEEE 754
    return value;
}

template <typename T>
Bits<T> toBits(T value)
{
    Bits<T> uBits;
    if constexpr (std::is_same_v<T, bool>)
        uBits = value ? 1 : 0;
    else
        std::memcpy(&uBits, &value, sizeof(T));
    return uBits;
}

template <typename T>
void appendValueText(QString& strTo, T value, bool bHex)
{
    if constexpr (std::is_same_v<T, bool>)
        TranslatorText::appendChar(strTo, value ? u'1' : u'0'); // always decimal
    else if constexpr (std::is_floating_point_v<T>)
        TranslatorText::appendFloat(strTo, double(value)); // the display base does not apply
    else if constexpr (std::is_signed_v<T>)
        TranslatorText::appendSigned(strTo, qint64(value), int(sizeof(T)), bHex);
    else
        TranslatorText::appendUnsigned(strTo, quint64(value), int(sizeof(T)), bHex);
}

template <typename T>
QJSValue toScriptValue(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return QJSValue(value);
    else if constexpr (std::is_floating_point_v<T>)
        return QJSValue(double(value));
    else if constexpr (sizeof(T) == 8)
        return QJSValue(QString::number(value)); // a script number cannot hold every 64-bit value
    else if constexpr (std::is_signed_v<T>)
        return QJSValue(int(value));
    else
        return QJSValue(uint(value));
}

// The value to send from a script value; false when the type refuses it.
template <typename T>
bool fromScriptValue(const QJSValue& svValue, T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        value = svValue.toBool();
    } else if constexpr (std::is_floating_point_v<T>) {
        // A float takes the double rounded to its own precision.
        value = T(svValue.toNumber());
    } else if constexpr (sizeof(T) == 8) {
        // Signed and unsigned 64-bit values both go through toUint64, and a signed one takes the
        // bits of the result.
        value = T(TranslatorSignalUser::toUint64(svValue));
    } else if constexpr (std::is_signed_v<T>) {
        // toInt wraps like ECMAScript ToInt32, and the narrowing keeps the low bits: 300 as qint8
        // becomes 44.
        value = T(svValue.toInt()); // low bits kept
    } else {
        const quint32 uValue = svValue.toUInt();
        // A value too wide is refused, not wrapped: 300 is refused for quint8. -1 becomes
        // 4294967295, which is refused for 8 and 16 bits and is the largest value for 32.
        if (uValue > std::numeric_limits<T>::max())
            return false;
        value = T(uValue);
    }
    return true;
}

} // namespace

template <typename T>
TranslatorSignalUserScalar<T>::TranslatorSignalUserScalar(Translator* pTranslator, const QString& strName,
                                                          uint uOffset)
    : TranslatorSignalUser(pTranslator, strName, uOffset)
{
}

template <typename T>
bool TranslatorSignalUserScalar<T>::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    // The base class check comes first, and its failure ends the receive.
    if (!TranslatorSignal::translate(aFrom, strTo, iPos))
        return false;
    // Too few bytes left: false, with iPos and the value unchanged.
    if (aFrom.size() - iPos < kWidth)
        return false;
    const Bits<T> uBits = readBits<T>(aFrom.constData() + iPos, m_bBigEndian);
    if constexpr (std::is_same_v<T, bool>) {
        // A bool byte above 1 is refused. iPos steps past the bad byte, and the value and its
        // validity stay as they were.
        if (uBits > 1) {
            m_pTranslator->trace(
                QStringLiteral("TranslatorSignalUserBool::translate: Bool %1: Invalid bool!").arg(m_strName));
            ++iPos;
            return false;
        }
    }
    // Changed is measured against the previous received value, not against the value to send.
    const T value = fromBits<T>(uBits);
    // A NaN differs from everything, itself included.
    m_bValueHasChanged = value != m_value;
    m_value = value;
    m_bIsValid = true;
    // The value text follows only when appendItemStart returns true. The position advances either
    // way.
    if (appendItemStart(strTo))
        appendValueText(strTo, value, m_bHex);
    iPos += kWidth;
    return true;
}

template <typename T>
bool TranslatorSignalUserScalar<T>::translate(QByteArray& aTo)
{
    if (!TranslatorSignalUser::translate(aTo))
        return false;
    // The value to send is written, not the received one.
    appendBits<T>(aTo, toBits(m_txValue), m_bBigEndian);
    return true;
}

template <typename T>
TranslatorSignal* TranslatorSignalUserScalar<T>::copyValue()
{
    // The received value becomes the value to send, and it is valid to send only if a value was
    // received.
    m_txValue = m_value;
    setTxValid(isValid());
    return this;
}

template <typename T>
QJSValue TranslatorSignalUserScalar<T>::getValue()
{
    // A signal that has received nothing gives an undefined value.
    if (!isValid())
        return QJSValue();
    return toScriptValue(m_value);
}

template <typename T>
TranslatorSignal* TranslatorSignalUserScalar<T>::setValue(QJSValue svValue)
{
    // On refusal the previous value to send is kept, but it is marked not valid to send.
    T value{};
    if (!fromScriptValue(svValue, value)) {
        setTxValid(false);
        return nullptr;
    }
    m_txValue = value;
    setTxValid(true);
    return this;
}

template <typename T>
void TranslatorSignalUserScalar<T>::copySettings(TranslatorSignalUser* pSignal)
{
    // A null pSignal leaves the settings as they are.
    if (pSignal)
        copyUserFlags(pSignal);
}

template <typename T>
TranslatorSignal* TranslatorSignalUserScalar<T>::cloneInto(TranslatorSignalUserScalar<T>* pClone,
                                                           TranslatorNode* pItem)
{
    // Only the user flags are copied to the clone.
    pClone->copySettings(this);
    if (pItem)
        pItem->appendChild(pClone->treeItem());
    return pClone;
}

// The template's methods are defined only in this file, so only the types instantiated here can be
// used by other files.
template class TranslatorSignalUserScalar<bool>;
template class TranslatorSignalUserScalar<qint8>;
template class TranslatorSignalUserScalar<qint16>;
template class TranslatorSignalUserScalar<qint32>;
template class TranslatorSignalUserScalar<qint64>;
template class TranslatorSignalUserScalar<quint8>;
template class TranslatorSignalUserScalar<quint16>;
template class TranslatorSignalUserScalar<quint32>;
template class TranslatorSignalUserScalar<quint64>;
template class TranslatorSignalUserScalar<float>;
template class TranslatorSignalUserScalar<double>;
