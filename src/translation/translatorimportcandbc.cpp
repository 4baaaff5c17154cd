// Splits the database text into lines, reads the "BO_ " and " SG_ " lines, and refuses or skips
// malformed ones with a log line.
#include "translation/translatorimportcandbc.h"

#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorsignalcan.h"

#include <QDebug>

namespace {

// Text lines without their LF or CRLF end. Database files are single-byte text; Latin-1 keeps every byte.
// Quoted strings (comments, attribute values) may run over several lines: a line that begins inside one is
// text, never a definition.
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
        m_bLineInString = m_bInString;
        for (qsizetype i = m_iPos; i < iEnd; ++i) {
            const char c = m_aText.at(i);
            if (m_bInString && c == '\\')
                ++i; // an escaped quote does not end the string
            else if (c == '"')
                m_bInString = !m_bInString;
        }
        const QString strLine = QString::fromLatin1(m_aText.constData() + m_iPos, iEnd - m_iPos);
        m_iPos = iNext;
        return strLine;
    }
    // Whether the line last read began inside a quoted string.
    bool lineInString() const { return m_bLineInString; }

private:
    const QByteArray& m_aText;
    qsizetype m_iPos = 0;
    bool m_bInString = false;
    bool m_bLineInString = false;
};

bool isMessageLine(const QString& strLine)
{
    return strLine.startsWith(QLatin1String("BO_ "));
}

// Signal lines are indented by any white space (or none).
bool isSignalLine(const QString& strLine)
{
    qsizetype i = 0;
    while (i < strLine.size() && strLine.at(i).isSpace())
        ++i;
    return QStringView(strLine).mid(i).startsWith(QLatin1String("SG_ "));
}

// The tokens of a line, separated by any white space.
QStringList tokensOf(const QString& strLine)
{
    QStringList lTokens;
    qsizetype iStart = -1;
    for (qsizetype i = 0; i <= strLine.size(); ++i) {
        const bool bSpace = i == strLine.size() || strLine.at(i).isSpace();
        if (!bSpace && iStart < 0)
            iStart = i;
        else if (bSpace && iStart >= 0) {
            lTokens.append(strLine.mid(iStart, i - iStart));
            iStart = -1;
        }
    }
    return lTokens;
}

bool isBlank(const QString& strLine)
{
    for (const QChar c : strLine) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// A whole unsigned decimal number, no sign; false for anything else, an overflow included.
bool toUnsigned(QStringView strText, qlonglong& iValue)
{
    if (strText.isEmpty() || !strText.front().isDigit())
        return false;
    bool bOk = false;
    iValue = strText.toLongLong(&bOk, 10);
    return bOk;
}

// "start|length@order" followed by the sign, each a plain number; false for any other form.
bool readLayout(const QString& strLayout, qlonglong& iStart, qlonglong& iLength, qlonglong& iOrder)
{
    const qsizetype iBar = strLayout.indexOf(QLatin1Char('|'));
    const qsizetype iAt = strLayout.indexOf(QLatin1Char('@'));
    if (iBar < 0 || iAt < iBar || strLayout.size() != iAt + 3)
        return false;
    const QStringView strView(strLayout);
    return toUnsigned(strView.left(iBar), iStart) && toUnsigned(strView.mid(iBar + 1, iAt - iBar - 1), iLength)
        && toUnsigned(strView.mid(iAt + 1, 1), iOrder) && iOrder <= 1;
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
            if (reader.lineInString())
                continue;
        }
        bPending = false;
        if (!isMessageLine(strLine)) {
            if (isSignalLine(strLine))
                skip("signal line outside a message", strLine);
            continue;
        }
        TranslatorMessage* pMessage = readMessage(strLine);
        if (!pMessage) {
            bResult = false;
            continue;
        }
        // The block: signal lines, blank lines between them, up to the first other statement.
        while (!reader.atEnd()) {
            strLine = reader.next();
            ++m_iLineNumber;
            if (reader.lineInString()) {
                skip("text of a quoted string", strLine);
                continue;
            }
            if (isBlank(strLine))
                continue;
            if (!isSignalLine(strLine)) {
                bPending = true;
                break;
            }
            if (!readSignal(strLine, pMessage))
                bResult = false;
        }
    }
    m_pTranslator->discardMessages(m_lReplaced);
    m_lReplaced.clear();
    return bResult;
}

TranslatorMessage* TranslatorImportCanDbc::readMessage(const QString& strLine)
{
    const QStringList lTokens = tokensOf(strLine);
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
    const QStringList lTokens = tokensOf(strLine);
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

    qlonglong iStart = 0;
    qlonglong iLength = 0;
    qlonglong iOrder = 0;
    const bool bLayout = readLayout(strLayout, iStart, iLength, iOrder);
    qDebug() << "strlStartLengthEndian:" << iStart << iLength << iOrder;
    if (strName.isEmpty())
        return refuse("signal without name", strLine);
    if (!bLayout)
        return refuse("layout is not start|length@order with plain numbers", strLine);
    if (iStart > TranslatorSignalCan::kMaxStartBit)
        return refuse("start bit outside 0 to 511", strLine);
    if (iLength < 1 || iLength > TranslatorSignalCan::kMaxBitLength)
        return refuse("bit length outside 1 to 64", strLine);
    if (!TranslatorSignalCan::fitsInFrame(iOrder == 0, iStart, iLength))
        return refuse("signal reaches past the 64 data bytes of a frame", strLine);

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

void TranslatorImportCanDbc::skip(const char* pszWhat, const QString& strLine) const
{
    qWarning().noquote() << QStringLiteral("Translator::openCanDbcFile: line %1 skipped, %2: %3")
                                .arg(m_iLineNumber)
                                .arg(QLatin1String(pszWhat), strLine);
}

void TranslatorImportCanDbc::registerMessage(qulonglong uId, TranslatorMessage* pMessage)
{
    TranslatorMessage* pReplaced = m_pTranslator->messageForId(uId);
    m_pTranslator->insertMessageId(uId, pMessage);
    if (pReplaced)
        m_lReplaced.append(pReplaced);
}
