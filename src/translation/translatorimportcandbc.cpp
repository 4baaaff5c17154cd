#include "translation/translatorimportcandbc.h"

#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorsignalcan.h"

#include <QDebug>

namespace {

// Text lines without their LF or CRLF end. Database files are single-byte text; Latin-1 keeps every byte.
class LineReader
{
public:
    explicit LineReader(const QByteArray& aText)
        : m_aText(aText)
    {
    }
    bool atEnd() const { return m_iPos >= m_aText.size(); }
    QString next()
    {
        qsizetype iEnd = m_aText.indexOf('\n', m_iPos);
        const qsizetype iNext = iEnd < 0 ? m_aText.size() : iEnd + 1;
        if (iEnd < 0)
            iEnd = m_aText.size();
        if (iEnd > m_iPos && m_aText.at(iEnd - 1) == '\r')
            --iEnd;
        const QString strLine = QString::fromLatin1(m_aText.constData() + m_iPos, iEnd - m_iPos);
        m_iPos = iNext;
        return strLine;
    }

private:
    const QByteArray& m_aText;
    qsizetype m_iPos = 0;
};

bool isMessageLine(const QString& strLine)
{
    return strLine.startsWith(QLatin1String("BO_ "));
}

bool isSignalLine(const QString& strLine)
{
    return strLine.startsWith(QLatin1String(" SG_ "));
}

// A layout token such as "0|12@0-" or "8|4@1+": the sign is read past, not kept.
bool isLayout(const QString& strToken)
{
    return strToken.contains(QLatin1Char('@'))
        && (strToken.endsWith(QLatin1Char('+')) || strToken.endsWith(QLatin1Char('-')));
}

// The parts between the separators, empty parts kept.
QStringList splitAt(const QString& strText, QLatin1StringView strSeparators, Qt::SplitBehavior behavior)
{
    QStringList lParts;
    qsizetype iStart = 0;
    for (qsizetype i = 0; i <= strText.size(); ++i) {
        if (i < strText.size() && !strSeparators.contains(strText.at(i)))
            continue;
        if (behavior == Qt::KeepEmptyParts || i > iStart)
            lParts.append(strText.mid(iStart, i - iStart));
        iStart = i + 1;
    }
    return lParts;
}

qlonglong toNumber(const QString& strText)
{
    bool bOk = false;
    const qlonglong iValue = strText.toLongLong(&bOk, 10);
    return bOk ? iValue : 0;
}

} // namespace

TranslatorImportCanDbc::TranslatorImportCanDbc(Translator* pTranslator)
    : m_pTranslator(pTranslator)
{
}

bool TranslatorImportCanDbc::import(const QByteArray& aText)
{
    if (!m_pTranslator->acceptsMode(Translator::MODE_CAN))
        return false;
    m_pTranslator->setMode(Translator::MODE_CAN);
    bool bResult = true;
    LineReader reader(aText);
    m_iLineNumber = 0;
    bool bPending = false; // a message line was read ahead by the block before
    QString strLine;
    while (bPending || !reader.atEnd()) {
        if (!bPending) {
            strLine = reader.next();
            ++m_iLineNumber;
        }
        bPending = false;
        if (!isMessageLine(strLine))
            continue;
        TranslatorMessage* pMessage = readMessage(strLine);
        if (!pMessage) {
            bResult = false;
            continue;
        }
        // The block: signal lines up to an empty line; a further message line starts the next block.
        while (!reader.atEnd()) {
            strLine = reader.next();
            ++m_iLineNumber;
            if (strLine.isEmpty())
                break;
            if (isMessageLine(strLine)) {
                bPending = true;
                break;
            }
            if (isSignalLine(strLine) && !readSignal(strLine, pMessage))
                bResult = false;
        }
    }
    m_pTranslator->discardMessages(m_lReplaced);
    m_lReplaced.clear();
    return bResult;
}

TranslatorMessage* TranslatorImportCanDbc::readMessage(const QString& strLine)
{
    const QStringList lTokens = strLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qDebug() << "Message:" << lTokens;
    if (lTokens.size() < 3) {
        refuse("message line without identifier and name", strLine);
        return nullptr;
    }
    bool bOk = false;
    const qulonglong uId = lTokens.at(1).toULongLong(&bOk, 10);
    QString strName = lTokens.at(2);
    if (strName.endsWith(QLatin1Char(':')))
        strName.chop(1);
    if (!bOk || uId > 0xFFFFFFFFu || lTokens.at(1).startsWith(QLatin1Char('+'))) {
        refuse("message identifier is no 32-bit number", strLine);
        return nullptr;
    }
    if (strName.isEmpty()) {
        refuse("message without name", strLine);
        return nullptr;
    }
    auto* pMessage = new TranslatorMessage(m_pTranslator, strName, uId);
    registerMessage(uId, pMessage);
    return pMessage;
}

bool TranslatorImportCanDbc::readSignal(const QString& strLine, TranslatorMessage* pMessage)
{
    const QStringList lTokens = strLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qDebug() << "Signal:" << lTokens;
    const QString strName = lTokens.value(1);
    const QString strIndicator = lTokens.value(2);
    // Token 2 is ":" or the multiplex indicator, and then token 3 is ":".
    qsizetype iLayout = -1;
    if (isLayout(lTokens.value(3)))
        iLayout = 3;
    else if (isLayout(lTokens.value(4)))
        iLayout = 4;
    if (iLayout < 0)
        return refuse("signal line without layout", strLine);
    const QString strLayout = lTokens.at(iLayout);
    const QString strMinMax = lTokens.value(iLayout + 2);
    qDebug() << "strStartLengthEndian:" << strLayout;
    qDebug() << "strKA1:" << lTokens.value(iLayout + 1);
    qDebug() << "strMinMax:" << strMinMax;
    qDebug() << "strKA2:" << lTokens.value(iLayout + 3);
    qDebug() << "strReceiver:" << lTokens.value(iLayout + 4);

    // The sign separates too, so "0|8@1-" keeps its order digit 1.
    const QStringList lLayout = splitAt(strLayout, QLatin1StringView("|@+-"), Qt::KeepEmptyParts);
    qDebug() << "strlStartLengthEndian:" << lLayout;
    const qlonglong iStart = toNumber(lLayout.value(0));
    const qlonglong iLength = toNumber(lLayout.value(1));
    const qlonglong iOrder = toNumber(lLayout.value(2));
    if (strName.isEmpty())
        return refuse("signal without name", strLine);
    if (iStart < 0 || iStart > TranslatorSignalCan::kMaxStartBit)
        return refuse("start bit outside 0 to 511", strLine);
    if (iLength < 1 || iLength > TranslatorSignalCan::kMaxBitLength)
        return refuse("bit length outside 1 to 64", strLine);

    auto* pSignal = new TranslatorSignalCan(m_pTranslator, strName, iOrder == 0 ? 1 : 0, iStart, iLength);
    pMessage->appendImportedSignal(pSignal);
    if (strIndicator == QLatin1String("M"))
        pSignal->setMultiplexer(true);
    else if (strIndicator.startsWith(QLatin1Char('m')))
        pSignal->setMultiplexValue(toNumber(strIndicator.mid(1)));
    if (strMinMax.startsWith(QLatin1Char('[')) && strMinMax.endsWith(QLatin1Char(']'))) {
        const QStringList lMinMax = splitAt(strMinMax, QLatin1StringView("[|]"), Qt::SkipEmptyParts);
        qDebug() << "strlMinMax:" << lMinMax;
        // A range without both numbers gives 0 and 0; nothing decodes with it.
        if (lMinMax.size() >= 2)
            pSignal->setRange(toNumber(lMinMax.at(0)), toNumber(lMinMax.at(1)));
    }
    return true;
}

bool TranslatorImportCanDbc::refuse(const char* pszWhat, const QString& strLine)
{
    qWarning().noquote() << QStringLiteral("Translator::openCanDbcFile: line %1 refused, %2: %3")
                                .arg(m_iLineNumber)
                                .arg(QLatin1String(pszWhat), strLine);
    return false;
}

void TranslatorImportCanDbc::registerMessage(qulonglong uId, TranslatorMessage* pMessage)
{
    TranslatorMessage* pReplaced = m_pTranslator->messageForId(uId);
    m_pTranslator->insertMessageId(uId, pMessage);
    if (pReplaced)
        m_lReplaced.append(pReplaced);
}
