#pragma once

// Trees of the signal types a translator script builds (structs, arrays, strings, spaces, enumerations and the
// scalar types), made from a source of choices: the round-trip test draws the choices at random, the fuzz
// harness reads them from its input. A tree is filled with values the way a script fills it, and tells the
// values a receiver must read back.

#include "translation/translator.h"
#include "translation/translatorsignaluserarray.h"
#include "translation/translatorsignaluserenum16.h"
#include "translation/translatorsignaluserenum32.h"
#include "translation/translatorsignaluserenum8.h"
#include "translation/translatorsignaluserspace.h"
#include "translation/translatorsignaluserstring.h"
#include "translation/translatorsignaluserstruct.h"

#include <QByteArray>
#include <QJSValue>
#include <QRandomGenerator>
#include <QStringList>

#include <cstring>
#include <functional>

namespace UserTypeTree {

// How many bytes a choice in a range of iRange + 1 values takes.
inline int choiceWidth(quint64 uRange)
{
    return uRange < 0x100 ? 1 : uRange < 0x10000 ? 2 : 4;
}

// Choices read from bytes; once they run out every choice is the lowest.
class ByteChoices
{
public:
    ByteChoices(const char* pData, qsizetype iSize)
        : m_pData(reinterpret_cast<const uchar*>(pData))
        , m_iSize(iSize)
    {
    }
    quint32 pick(quint32 uLow, quint32 uHigh)
    {
        const quint64 uRange = quint64(uHigh) - uLow;
        quint64 uRaw = 0;
        for (int i = 0; i < choiceWidth(uRange); ++i)
            uRaw = uRaw << 8 | (m_iNext < m_iSize ? m_pData[m_iNext++] : 0);
        return quint32(uLow + uRaw % (uRange + 1));
    }

private:
    const uchar* m_pData;
    qsizetype m_iSize;
    qsizetype m_iNext = 0;
};

// Seeded random choices, written down as the bytes ByteChoices reads them from.
class RandomChoices
{
public:
    explicit RandomChoices(quint32 uSeed)
        : m_generator(uSeed)
    {
    }
    quint32 pick(quint32 uLow, quint32 uHigh)
    {
        const quint64 uRange = quint64(uHigh) - uLow;
        const quint64 uRaw = m_generator.generate() % (uRange + 1);
        const int iWidth = choiceWidth(uRange);
        for (int i = iWidth - 1; i >= 0; --i)
            m_aRecord.append(char((uRaw >> (8 * i)) & 0xFF));
        return quint32(uLow + uRaw);
    }
    // The choices made since the last call.
    QByteArray takeRecord() { return std::exchange(m_aRecord, {}); }

private:
    QRandomGenerator m_generator;
    QByteArray m_aRecord;
};

enum kind_e {
    K_BOOL, K_INT8, K_INT16, K_INT32, K_INT64, K_UINT8, K_UINT16, K_UINT32, K_UINT64, K_FLOAT32, K_FLOAT64,
    K_ENUM8, K_ENUM16, K_ENUM32, K_STRING, K_SPACE, K_STRUCT, K_ARRAY, K_COUNT
};

inline const char* kindName(int iKind)
{
    static const char* const apszNames[] = {"Bool",  "Int8",   "Int16",   "Int32",   "Int64",  "Uint8",
                                            "Uint16", "Uint32", "Uint64", "Float32", "Float64", "Enum8",
                                            "Enum16", "Enum32", "String", "Space",   "Struct", "Array"};
    return apszNames[iKind];
}

// Length field sizes.
constexpr uint kFieldSizes[] = {0, 1, 2, 4};

template <typename Choices>
class Builder
{
public:
    Builder(Translator& translator, Choices& choices)
        : m_translator(translator)
        , m_choices(choices)
    {
    }

    // A struct of one to four members, with containers up to three levels deep.
    TranslatorSignal* build() { return buildSignal(1, false, K_STRUCT); }

    // Values set as a script sets them, tx dimensions, and the lengths of arrays without a length field.
    // Returns the values a receiver reads back, in the order of readBack.
    QStringList fill(TranslatorSignal* pSignal)
    {
        QStringList lValues;
        fillSignal(pSignal, lValues);
        return lValues;
    }

private:
    quint32 pick(quint32 uLow, quint32 uHigh) { return m_choices.pick(uLow, uHigh); }
    bool chance() { return pick(0, 1) == 1; }

    TranslatorSignal* create(int iKind, uint uOffset)
    {
        const QString strName = QStringLiteral("n%1").arg(m_iNames++);
        const QByteArray aSlot = QByteArray("create") + kindName(iKind);
        TranslatorSignal* pSignal = nullptr;
        QMetaObject::invokeMethod(&m_translator, aSlot.constData(), Qt::DirectConnection,
                                  Q_RETURN_ARG(TranslatorSignal*, pSignal), Q_ARG(QString, strName), Q_ARG(uint, uOffset));
        return pSignal;
    }

    // In an array every element must read at least one byte, and every element of a nested array must say its
    // own length: a script cannot give each clone a length of its own.
    TranslatorSignal* buildSignal(int iDepth, bool bInArray, int iKind = -1)
    {
        if (iKind < 0)
            iKind = int(pick(0, iDepth < 3 ? K_COUNT - 1 : K_SPACE));
        const uint uOffset = pick(0, 3);
        TranslatorSignal* pSignal = create(iKind, uOffset);
        auto* pUser = static_cast<TranslatorSignalUser*>(pSignal);
        if (chance())
            pUser->setLittleEndian();
        if (chance())
            pUser->setHex();
        if (pick(0, 15) == 0)
            pUser->suppress();
        switch (iKind) {
        case K_ENUM8:
        case K_ENUM16:
        case K_ENUM32: {
            const quint32 uMax = iKind == K_ENUM8 ? 0xFF : iKind == K_ENUM16 ? 0xFFFF : 0xFFFFFFFF;
            const int iNames = int(pick(0, 3));
            for (int i = 0; i < iNames; ++i) {
                const QString strEnum = QStringLiteral("E%1").arg(i);
                QMetaObject::invokeMethod(pSignal, "append", Qt::DirectConnection, Q_ARG(QString, strEnum),
                                          Q_ARG(int, int(pick(0, uMax))));
            }
            break;
        }
        case K_STRING: {
            auto* pString = static_cast<TranslatorSignalUserString*>(pSignal);
            pString->setStringType(TranslatorSignalUserString::StringType_t(pick(0, 5)));
            pString->setBomUsage(chance());
            pString->setLengthFieldLength(kFieldSizes[pick(0, 3)]);
            break;
        }
        case K_SPACE: {
            auto* pSpace = static_cast<TranslatorSignalUserSpace*>(pSignal);
            pSpace->setLength(pick(bInArray ? 1 : 0, 4));
            pSpace->setLengthFieldLength(kFieldSizes[pick(0, 3)]);
            break;
        }
        case K_STRUCT: {
            auto* pStruct = static_cast<TranslatorSignalUserStruct*>(pSignal);
            pStruct->setLengthFieldLength(kFieldSizes[pick(0, 3)]);
            const int iMembers = int(pick(1, 4));
            for (int i = 0; i < iMembers; ++i)
                pStruct->append(buildSignal(iDepth + 1, bInArray));
            break;
        }
        case K_ARRAY: {
            auto* pArray = static_cast<TranslatorSignalUserArray*>(pSignal);
            pArray->setLengthFieldLength(kFieldSizes[pick(bInArray ? 1 : 0, 3)]);
            pArray->setSignal(buildSignal(iDepth + 1, true));
            break;
        }
        default:
            break;
        }
        return pSignal;
    }

    void fillSignal(TranslatorSignal* pSignal, QStringList& lValues)
    {
        if (auto* pStruct = qobject_cast<TranslatorSignalUserStruct*>(pSignal)) {
            for (TranslatorSignal* pMember : pStruct->members())
                fillSignal(pMember, lValues);
            return;
        }
        if (auto* pArray = qobject_cast<TranslatorSignalUserArray*>(pSignal)) {
            fillArray(pArray, lValues);
            return;
        }
        if (qobject_cast<TranslatorSignalUserSpace*>(pSignal))
            return;
        if (auto* pString = qobject_cast<TranslatorSignalUserString*>(pSignal)) {
            static const char32_t aChars[] = {U'A', U'z', U'0', U' ', U'\u00FC', U'\u20AC', U'\u4E2D', U'\U0001D11E'};
            QString strText;
            const int iLength = int(pick(0, 5));
            for (int i = 0; i < iLength; ++i) {
                const char32_t c = aChars[pick(0, uint(std::size(aChars)) - 1)];
                strText.append(QString::fromUcs4(&c, 1));
            }
            pString->setValue(QJSValue(strText));
            lValues.append(strText);
            return;
        }
        fillScalar(pSignal, lValues);
    }

    void fillArray(TranslatorSignalUserArray* pArray, QStringList& lValues)
    {
        const uint uFilled = pick(0, 3);
        for (uint i = 0; i < uFilled; ++i) {
            if (i == pArray->getSignalCount())
                pArray->setValue(i, QJSValue(0)); // grows by a clone of the template
            fillSignal(pArray->getSignal(i), lValues);
        }
        // A tx dimension beyond the elements sends all of them.
        pArray->setTxDimension(uFilled + (uFilled == pArray->getSignalCount() ? pick(0, 2) : 0));
        pArray->setRxDimension(uFilled != 0 && chance() ? uFilled : 0);
        // Without a length field the script gives the length of the elements it sends.
        const int iEncoded = pArray->translate();
        pArray->setLength(uint(qMax<qint64>(0, qint64(iEncoded) - pArray->offset())));
    }

    void fillScalar(TranslatorSignal* pSignal, QStringList& lValues)
    {
        const int iKind = kindOf(pSignal);
        QJSValue svValue;
        QString strExpected;
        switch (iKind) {
        case K_BOOL:
            svValue = QJSValue(chance());
            strExpected = svValue.toString();
            break;
        case K_INT8:
        case K_INT16:
        case K_INT32: {
            const int iBits = iKind == K_INT8 ? 8 : iKind == K_INT16 ? 16 : 32;
            const qint64 iMin = -(qint64(1) << (iBits - 1));
            const qint32 iValue = qint32(iMin + qint64(pick(0, quint32((qint64(1) << iBits) - 1))));
            svValue = QJSValue(int(iValue));
            strExpected = QString::number(iValue);
            break;
        }
        case K_INT64:
        case K_UINT64: {
            const quint64 uValue = quint64(pick(0, 0xFFFFFFFF)) << 32 | pick(0, 0xFFFFFFFF);
            strExpected = iKind == K_INT64 ? QString::number(qint64(uValue)) : QString::number(uValue);
            svValue = QJSValue(strExpected);
            break;
        }
        case K_UINT8:
        case K_UINT16:
        case K_UINT32: {
            const quint32 uMax = iKind == K_UINT8 ? 0xFF : iKind == K_UINT16 ? 0xFFFF : 0xFFFFFFFF;
            const quint32 uValue = pick(0, uMax);
            svValue = QJSValue(uValue);
            strExpected = QString::number(uValue);
            break;
        }
        case K_FLOAT32: {
            const quint32 uBits = pick(0, 0xFFFFFFFF);
            float fValue;
            std::memcpy(&fValue, &uBits, sizeof fValue);
            svValue = QJSValue(double(fValue));
            strExpected = QJSValue(double(fValue)).toString();
            break;
        }
        case K_FLOAT64: {
            const quint64 uBits = quint64(pick(0, 0xFFFFFFFF)) << 32 | pick(0, 0xFFFFFFFF);
            double dValue;
            std::memcpy(&dValue, &uBits, sizeof dValue);
            svValue = QJSValue(dValue);
            strExpected = svValue.toString();
            break;
        }
        default: { // the enumerations: by name or by number
            auto* pEnum = dynamic_cast<Enum*>(pSignal);
            const quint32 uMax = iKind == K_ENUM8 ? 0xFF : iKind == K_ENUM16 ? 0xFFFF : 0xFFFFFFFF;
            quint32 uValue = pick(0, uMax);
            const QString strName = QStringLiteral("E%1").arg(pick(0, 3));
            int32_t iNamed = 0;
            if (chance() && pEnum->valueOf(strName, &iNamed)) {
                svValue = QJSValue(strName);
                uValue = quint32(iNamed);
            } else {
                svValue = QJSValue(uValue);
            }
            strExpected = pEnum->containsValue(int32_t(uValue)) ? pEnum->enumOf(int32_t(uValue)) : QString::number(uValue);
            break;
        }
        }
        pSignal->setValue(svValue);
        lValues.append(strExpected);
    }

    static int kindOf(TranslatorSignal* pSignal)
    {
        const QByteArray aClass(pSignal->metaObject()->className());
        for (int i = 0; i < K_COUNT; ++i) {
            if (aClass == QByteArray("TranslatorSignalUser") + kindName(i))
                return i;
        }
        return -1;
    }

    Translator& m_translator;
    Choices& m_choices;
    int m_iNames = 0;
};

// The values a decoded tree holds, in the order fill gives them: members in order, the decoded elements of
// arrays, no spaces.
inline void readBack(TranslatorSignal* pSignal, QStringList& lValues)
{
    if (auto* pStruct = qobject_cast<TranslatorSignalUserStruct*>(pSignal)) {
        for (TranslatorSignal* pMember : pStruct->members())
            readBack(pMember, lValues);
    } else if (auto* pArray = qobject_cast<TranslatorSignalUserArray*>(pSignal)) {
        for (uint i = 0; i < pArray->getDimension(); ++i)
            readBack(pArray->getSignal(i), lValues);
    } else if (!qobject_cast<TranslatorSignalUserSpace*>(pSignal)) {
        lValues.append(pSignal->getValue().toString());
    }
}

// What a receiving script sets on its copy of the tree besides what a clone takes over: the BOM usage of the
// strings and, to send again, the tx dimensions.
inline void matchSettings(TranslatorSignal* pSource, TranslatorSignal* pCopy)
{
    if (auto* pStruct = qobject_cast<TranslatorSignalUserStruct*>(pSource)) {
        auto* pCopyStruct = static_cast<TranslatorSignalUserStruct*>(pCopy);
        for (qsizetype i = 0; i < pStruct->members().size(); ++i)
            matchSettings(pStruct->members().at(i), pCopyStruct->members().at(i));
    } else if (auto* pArray = qobject_cast<TranslatorSignalUserArray*>(pSource)) {
        auto* pCopyArray = static_cast<TranslatorSignalUserArray*>(pCopy);
        pCopyArray->setTxDimension(pArray->txDimension());
        for (qsizetype i = 0; i < pArray->elements().size() && i < pCopyArray->elements().size(); ++i)
            matchSettings(pArray->elements().at(i), pCopyArray->elements().at(i));
    } else if (auto* pString = qobject_cast<TranslatorSignalUserString*>(pSource)) {
        static_cast<TranslatorSignalUserString*>(pCopy)->setBomUsage(pString->usesBom());
    }
}

} // namespace UserTypeTree
