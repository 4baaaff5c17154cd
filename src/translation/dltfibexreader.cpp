// Streams through the FIBEX XML collecting frames, PDUs, signals and codings, then resolves their
// references into frames.
#include "translation/dltfibexreader.h"

#include <QDebug>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

QString attribute(const QXmlStreamReader& xml, QLatin1String strName)
{
    // The attribute is matched by local name; a missing attribute and an empty one both give an
    // empty string.
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        if (a.name() == strName)
            return a.value().toString();
    }
    return QString();
}

void sortBySequence(QList<int>* plIndexes, const QList<int>& lSequences)
{
    // stable_sort keeps file order among equal sequence numbers, including those of instances that
    // have no SEQUENCE-NUMBER and keep 0.
    std::stable_sort(plIndexes->begin(), plIndexes->end(),
                     [&lSequences](int a, int b) { return lSequences[a] < lSequences[b]; });
}

} // namespace

bool DltFibexReader::read(QIODevice* pDevice, QHash<quint32, DltFibexFrame>* pFrames, QString* pstrError)
{
    // Only the private tables are cleared; *pFrames keeps what earlier calls added.
    m_hFrames.clear();
    m_hPdus.clear();
    m_hSignalCodings.clear();
    m_hCodings.clear();
    QXmlStreamReader xml(pDevice);
    // The stack of open element names tells each end tag which element closed. Elements consumed
    // by readElementText below are never pushed, because that call also reads their end tag.
    QStringList lStack;
    QString strFrame, strPdu, strSignal, strCoding;
    Ref refCurrent;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType eToken = xml.readNext();
        if (eToken == QXmlStreamReader::EndElement) {
            // An end tag with nothing open pops nothing and matches no case.
            const QString strName = lStack.isEmpty() ? QString() : lStack.takeLast();
            // The reference gathered since the instance started is kept only when a frame or PDU
            // with an id encloses it.
            if (strName == QLatin1String("PDU-INSTANCE") && !strFrame.isEmpty())
                m_hFrames[strFrame].append(refCurrent);
            else if (strName == QLatin1String("SIGNAL-INSTANCE") && !strPdu.isEmpty())
                m_hPdus[strPdu].lSignals.append(refCurrent);
            else if (strName == QLatin1String("FRAME"))
                strFrame.clear();
            else if (strName == QLatin1String("PDU"))
                strPdu.clear();
            else if (strName == QLatin1String("SIGNAL"))
                strSignal.clear();
            else if (strName == QLatin1String("CODING"))
                strCoding.clear();
            continue;
        }
        if (eToken != QXmlStreamReader::StartElement)
            continue;
        const QString strName = xml.name().toString();
        const QString strParent = lStack.isEmpty() ? QString() : lStack.last();
        if (strName == QLatin1String("SEQUENCE-NUMBER")) {
            // The sequence number goes into the current reference whatever its parent is, and text
            // that is not a number reads as 0.
            refCurrent.iSequence = xml.readElementText().trimmed().toInt();
            continue;
        }
        // Only a DESC that is a direct child of a PDU is kept.
        if (strName == QLatin1String("DESC") && strParent == QLatin1String("PDU") && !strPdu.isEmpty()) {
            m_hPdus[strPdu].strDesc = xml.readElementText().trimmed();
            continue;
        }
        if (strName == QLatin1String("BIT-LENGTH") && strParent == QLatin1String("CODED-TYPE")) {
            // A bit length outside any coding with an id lands under the empty key, which no
            // coding reference names.
            m_hCodings[strCoding].iBitLength = xml.readElementText().trimmed().toInt();
            continue;
        }
        // The element is pushed only after the text-reading cases, so their end tags are never
        // expected.
        lStack.append(strName);
        if (strName == QLatin1String("FRAME")) {
            strFrame = attribute(xml, QLatin1String("ID"));
        } else if (strName == QLatin1String("PDU")) {
            strPdu = attribute(xml, QLatin1String("ID"));
            // The PDU is recorded when it opens, so one without signals still resolves; a repeated
            // id replaces the earlier entry.
            if (!strPdu.isEmpty())
                m_hPdus.insert(strPdu, Pdu());
        } else if (strName == QLatin1String("SIGNAL")) {
            strSignal = attribute(xml, QLatin1String("ID"));
        } else if (strName == QLatin1String("CODING")) {
            strCoding = attribute(xml, QLatin1String("ID"));
        } else if (strName == QLatin1String("PDU-INSTANCE") || strName == QLatin1String("SIGNAL-INSTANCE")) {
            // Each instance starts from a default reference, so a missing sequence number or
            // reference does not carry over from the one before.
            refCurrent = Ref();
        } else if (strName == QLatin1String("PDU-REF") || strName == QLatin1String("SIGNAL-REF")) {
            refCurrent.strRef = attribute(xml, QLatin1String("ID-REF"));
        } else if (strName == QLatin1String("CODING-REF") && !strSignal.isEmpty()) {
            // A later coding reference of the same signal replaces the earlier one.
            m_hSignalCodings.insert(strSignal, attribute(xml, QLatin1String("ID-REF")));
        } else if (strName == QLatin1String("CODED-TYPE") && !strCoding.isEmpty()) {
            m_hCodings[strCoding].strBaseType = attribute(xml, QLatin1String("BASE-DATA-TYPE"));
        }
    }
    if (xml.hasError()) {
        *pstrError = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return false;
    }
    // Frames are resolved only from a document that was read to its end without error.
    resolve(pFrames);
    return true;
}

bool DltFibexReader::valueOf(const QString& strSignal, DltFibexValue* pValue) const
{
    const auto itCodingRef = m_hSignalCodings.constFind(strSignal);
    if (itCodingRef == m_hSignalCodings.constEnd())
        return false;
    const auto itCoding = m_hCodings.constFind(*itCodingRef);
    if (itCoding == m_hCodings.constEnd())
        return false;
    const QString& strType = itCoding->strBaseType;
    const int iBits = itCoding->iBitLength;
    static const QLatin1String s_strUnsigned("A_UINT");
    static const QLatin1String s_strSigned("A_INT");
    static const QLatin1String s_strFloat("A_FLOAT");
    if (strType.startsWith(s_strUnsigned) || strType.startsWith(s_strSigned)) {
        const bool bSigned = strType.startsWith(s_strSigned);
        // Integer width comes from the type name, not from the bit length: A_UINT16 gives 2 bytes
        // unsigned and A_INT32 gives 4 bytes signed.
        const int iTypeBits = strType.mid(bSigned ? s_strSigned.size() : s_strUnsigned.size()).toInt();
        if (iTypeBits != 8 && iTypeBits != 16 && iTypeBits != 32 && iTypeBits != 64)
            return false;
        pValue->eKind = bSigned ? DltFibexValue::SignedInteger : DltFibexValue::UnsignedInteger;
        pValue->iBytes = iTypeBits / 8;
        return true;
    }
    if (strType.startsWith(s_strFloat)) {
        // Floats take their width from BIT-LENGTH instead, so 32 gives 4 bytes and a missing
        // length (0) fails.
        if (iBits != 16 && iBits != 32 && iBits != 64)
            return false;
        pValue->eKind = DltFibexValue::Float;
        pValue->iBytes = iBits / 8;
        return true;
    }
    // Strings keep iBytes at 0, because their length comes from the payload.
    if (strType == QLatin1String("A_ASCIISTRING")) {
        pValue->eKind = DltFibexValue::AsciiString;
        return true;
    }
    if (strType == QLatin1String("A_UNICODE2STRING")) {
        // A_UNICODE2STRING is read as UTF-8 text.
        pValue->eKind = DltFibexValue::Utf8String;
        return true;
    }
    return false;
}

void DltFibexReader::resolve(QHash<quint32, DltFibexFrame>* pFrames) const
{
    static const QLatin1String s_strPrefix("ID_");
    for (auto it = m_hFrames.constBegin(); it != m_hFrames.constEnd(); ++it) {
        bool bOk = it.key().startsWith(s_strPrefix);
        // The key ID_42 gives 42; a key without the prefix, or with digits that do not parse, is
        // warned about and skipped.
        const quint32 uId = bOk ? it.key().mid(s_strPrefix.size()).toUInt(&bOk, 10) : 0;
        if (!bOk) {
            qWarning().noquote() << QStringLiteral("DltFibexReader: frame %1 has no decimal message id").arg(it.key());
            continue;
        }
        // Instances are sorted through an index list, so each sequence number stays with its
        // reference.
        QList<int> lOrder, lSequences;
        for (int i = 0; i < it->size(); ++i) {
            lOrder.append(i);
            lSequences.append(it->at(i).iSequence);
        }
        sortBySequence(&lOrder, lSequences);
        DltFibexFrame frame;
        QString strProblem;
        for (int i : lOrder) {
            const auto itPdu = m_hPdus.constFind(it->at(i).strRef);
            if (itPdu == m_hPdus.constEnd()) {
                strProblem = QStringLiteral("unknown PDU %1").arg(it->at(i).strRef);
                break;
            }
            // A PDU without signals adds its description as one constant text, or nothing at all
            // when it has none.
            if (itPdu->lSignals.isEmpty()) {
                if (!itPdu->strDesc.isEmpty()) {
                    DltFibexValue value;
                    value.strText = itPdu->strDesc;
                    frame.append(value);
                }
                continue;
            }
            QList<int> lSignalOrder, lSignalSequences;
            for (int j = 0; j < itPdu->lSignals.size(); ++j) {
                lSignalOrder.append(j);
                lSignalSequences.append(itPdu->lSignals[j].iSequence);
            }
            sortBySequence(&lSignalOrder, lSignalSequences);
            for (int j : lSignalOrder) {
                DltFibexValue value;
                // The first signal without a usable coding stops the frame, and the frame is
                // dropped with a warning below.
                if (!valueOf(itPdu->lSignals[j].strRef, &value)) {
                    strProblem = QStringLiteral("signal %1 has no usable coding").arg(itPdu->lSignals[j].strRef);
                    break;
                }
                frame.append(value);
            }
            if (!strProblem.isEmpty())
                break;
        }
        if (!strProblem.isEmpty()) {
            qWarning().noquote() << QStringLiteral("DltFibexReader: frame %1 not loaded: %2").arg(it.key(), strProblem);
            continue;
        }
        // insert replaces a frame with the same id, including one added by an earlier read.
        pFrames->insert(uId, frame);
    }
}
