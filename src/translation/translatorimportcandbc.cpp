// Splits the database text into lines, reads the "BO_ " and " SG_ " lines, and refuses or skips
// malformed ones with a log line.
#include "translation/translatorimportcandbc.h"

#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorsignalcan.h"

#include <QDebug>

namespace {

// A line that begins with the keyword, after any indentation.
bool startsWithKeyword(const QString& strLine, QLatin1StringView strKeyword)
{
    qsizetype i = 0;
    while (i < strLine.size() && strLine.at(i).isSpace())
        ++i;
    return QStringView(strLine).mid(i).startsWith(strKeyword);
}

bool isMessageLine(const QString& strLine)
{
    return startsWithKeyword(strLine, QLatin1StringView("BO_ "));
}

bool isSignalLine(const QString& strLine)
{
    return startsWithKeyword(strLine, QLatin1StringView("SG_ "));
}

// Text lines without their LF or CRLF end. Database files are single-byte text; Latin-1 keeps every byte.
// Quoted strings (comments, attribute values) may run over several lines: a line that begins inside one is
// text, never a definition.
//
// The tools that write these files escape a quote inside a text as \" but leave a backslash as it is, so the
// comment C:\ is written "C:\" and a backslash before a quote is either an escape or the text's last character.
// It is read as an escape unless only the other reading ends the line outside a string, the line ends a
// statement (a ';' at its end, or a message or signal line, whose unit may be "km\") and what follows that
// quote may follow a string: the end of the line, ';', ',' or a number (value texts). So a multi-line comment
// ends on a line ending in '";', as the tools that read these files take it, and only a statement, a line that
// begins with a keyword, opens a text that runs over lines.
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
        m_bLineInString = m_bInString;
        m_bInString = endsInString(strLine);
        if (m_bInString && !m_bLineInString)
            m_iStringLine = ++m_iLine;
        else
            ++m_iLine;
        return strLine;
    }
    // Whether the line last read began inside a quoted string.
    bool lineInString() const { return m_bLineInString; }
    // The line on which the quoted string that the text read so far ends in began; 0 when it ends in none.
    qsizetype unclosedStringLine() const { return m_bInString ? m_iStringLine : 0; }

private:
    bool endsInString(const QString& strLine) const
    {
        if (!m_bInString && !beginsStatement(strLine))
            return false;
        const bool bDefinition = !m_bInString && (isMessageLine(strLine) || isSignalLine(strLine));
        bool bInside = m_bInString; // the reading that takes every backslash quote as an escape
        bool bCanEndInside = m_bInString; // some reading of the backslash quotes so far is inside a string
        bool bCanEndOutside = !m_bInString;
        for (qsizetype i = 0; i < strLine.size(); ++i) {
            const QChar c = strLine.at(i);
            if (c == QLatin1Char('\\') && i + 1 < strLine.size() && strLine.at(i + 1) == QLatin1Char('"')) {
                // Inside a string an escape (still inside) or perhaps its end; outside, the quote opens one.
                bCanEndOutside = bCanEndInside && (bDefinition || mayFollowString(strLine, i + 2));
                bCanEndInside = true;
                bInside = true;
                ++i;
            } else if (c == QLatin1Char('"')) {
                std::swap(bCanEndInside, bCanEndOutside);
                bInside = !bInside;
            }
        }
        if (!bInside || !bCanEndOutside)
            return bInside;
        return !bDefinition && !strLine.trimmed().endsWith(QLatin1Char(';'));
    }

    // Statements begin with a keyword. A line outside a string that begins otherwise is a stray rest (of a
    // text read as closed, say): a quote in it opens no text that runs over the lines after it.
    static bool beginsStatement(const QString& strLine)
    {
        for (const QChar c : strLine) {
            if (!c.isSpace())
                return c.isLetter() || c == QLatin1Char('_');
        }
        return true;
    }

    static bool mayFollowString(const QString& strLine, qsizetype i)
    {
        while (i < strLine.size() && strLine.at(i).isSpace())
            ++i;
        if (i == strLine.size())
            return true;
        const QChar c = strLine.at(i);
        return c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char('-') || c.isDigit();
    }

    const QByteArray& m_aText;
    qsizetype m_iPos = 0;
    qsizetype m_iLine = 0;
    qsizetype m_iStringLine = 0;
    bool m_bInString = false;
    bool m_bLineInString = false;
};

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

// "start|length@order" followed by the sign, each a plain number; false for any other form. The sign is read
// past, not kept.
bool readLayout(QStringView strLayout, qlonglong& iStart, qlonglong& iLength, qlonglong& iOrder)
{
    const qsizetype iBar = strLayout.indexOf(QLatin1Char('|'));
    const qsizetype iAt = strLayout.indexOf(QLatin1Char('@'));
    if (iBar < 0 || iAt < iBar || strLayout.size() != iAt + 3
        || (strLayout.back() != QLatin1Char('+') && strLayout.back() != QLatin1Char('-')))
        return false;
    return toUnsigned(strLayout.left(iBar), iStart) && toUnsigned(strLayout.mid(iBar + 1, iAt - iBar - 1), iLength)
        && toUnsigned(strLayout.mid(iAt + 1, 1), iOrder) && iOrder <= 1;
}

// A signal line cut into its parts: SG_ name [indicator] : layout (factor,offset) [min|max] "unit" receivers.
// The blanks around the colon and before the brackets may be missing, as the tools that read these files
// accept; the parts after the layout may be missing too.
struct SignalParts
{
    QStringView strName;
    QStringView strIndicator;
    QStringView strLayout;
    QStringView strFactorOffset;
    QStringView strMinMax;
    QStringView strUnit;
    QStringView strReceivers;
};

class SignalLineCutter
{
public:
    explicit SignalLineCutter(QStringView strLine)
        : m_strLine(strLine)
    {
    }

    // False when the name and indicator are not followed by a colon.
    bool cut(SignalParts& parts)
    {
        skipBlanks();
        m_i += 3; // "SG_"
        skipBlanks();
        parts.strName = takeUntil(u":");
        skipBlanks();
        parts.strIndicator = takeUntil(u":");
        skipBlanks();
        if (!at(u':'))
            return false;
        ++m_i;
        skipBlanks();
        parts.strLayout = takeUntil(u"([\"");
        skipBlanks();
        parts.strFactorOffset = takeEnclosed(u'(', u')');
        skipBlanks();
        parts.strMinMax = takeEnclosed(u'[', u']');
        skipBlanks();
        parts.strUnit = takeEnclosed(u'"', u'"');
        parts.strReceivers = m_strLine.mid(m_i).trimmed();
        return true;
    }

private:
    bool at(char16_t c) const { return m_i < m_strLine.size() && m_strLine.at(m_i) == QChar(c); }
    void skipBlanks()
    {
        while (m_i < m_strLine.size() && m_strLine.at(m_i).isSpace())
            ++m_i;
    }
    // Up to a blank or one of the stop characters.
    QStringView takeUntil(QStringView strStops)
    {
        const qsizetype iStart = m_i;
        while (m_i < m_strLine.size() && !m_strLine.at(m_i).isSpace() && !strStops.contains(m_strLine.at(m_i)))
            ++m_i;
        return m_strLine.mid(iStart, m_i - iStart);
    }
    // From the opening character through the closing one (or the end of the line); empty when the opening
    // character is not next.
    QStringView takeEnclosed(char16_t cOpen, char16_t cClose)
    {
        if (!at(cOpen))
            return {};
        const qsizetype iStart = m_i;
        const qsizetype iClose = m_strLine.indexOf(QChar(cClose), m_i + 1);
        m_i = iClose < 0 ? m_strLine.size() : iClose + 1;
        return m_strLine.mid(iStart, m_i - iStart);
    }

    QStringView m_strLine;
    qsizetype m_i = 0;
};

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
    // Whatever followed a string that never ends was read as its text: definitions may be among it.
    if (const qsizetype iStringLine = reader.unclosedStringLine()) {
        qWarning().noquote() << QStringLiteral("Translator::openCanDbcFile: the quoted string begun on line %1 is "
                                               "never closed, the lines after it were not read")
                                    .arg(iStringLine);
        bResult = false;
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
    qDebug() << "Signal:" << tokensOf(strLine);
    SignalParts parts;
    if (!SignalLineCutter(strLine).cut(parts))
        return refuse("signal line without a colon after the name", strLine);
    const QString strName = parts.strName.toString();
    const QStringView strIndicator = parts.strIndicator;
    qDebug() << "strStartLengthEndian:" << parts.strLayout;
    qDebug() << "strKA1:" << parts.strFactorOffset;
    qDebug() << "strMinMax:" << parts.strMinMax;
    qDebug() << "strKA2:" << parts.strUnit;
    qDebug() << "strReceiver:" << parts.strReceivers;

    qlonglong iStart = 0;
    qlonglong iLength = 0;
    qlonglong iOrder = 0;
    const bool bLayout = readLayout(parts.strLayout, iStart, iLength, iOrder);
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
        pSignal->setMultiplexValue(toNumber(strIndicator.mid(1).toString()));
    if (parts.strMinMax.endsWith(QLatin1Char(']'))) {
        const QStringList lMinMax = splitAt(parts.strMinMax.toString(), QLatin1StringView("[|]"), Qt::SkipEmptyParts);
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
