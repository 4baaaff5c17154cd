// A small reader of HTML tags and Markdown picture syntax that rewrites only the names the text document opens.
#include "scripting/richtextfilenames.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <algorithm>

namespace {

bool isSpace(QChar c)
{
    // Only the five characters HTML counts as space; unlike QChar::isSpace, this leaves out other
    // Unicode spaces such as the no-break space.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
           || c == QLatin1Char('\f');
}

// The entities an attribute value may carry, decoded as the document decodes them.
QString decodeEntities(const QString& strValue)
{
    if (!strValue.contains(QLatin1Char('&')))
        return strValue;
    // Only numeric references and these five names are decoded; any other entity, or one without
    // its semicolon, stays as written.
    static const QRegularExpression reEntity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|amp|lt|gt|quot|apos);"));
    QString strResult;
    qsizetype iDone = 0;
    for (QRegularExpressionMatchIterator it = reEntity.globalMatch(strValue); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Copies the plain text between the previous match and this one.
        strResult += QStringView(strValue).mid(iDone, match.capturedStart() - iDone);
        const QString strName = match.captured(1);
        if (strName == QLatin1String("amp"))
            strResult += QLatin1Char('&');
        else if (strName == QLatin1String("lt"))
            strResult += QLatin1Char('<');
        else if (strName == QLatin1String("gt"))
            strResult += QLatin1Char('>');
        else if (strName == QLatin1String("quot"))
            strResult += QLatin1Char('"');
        else if (strName == QLatin1String("apos"))
            strResult += QLatin1Char('\'');
        else {
            bool bOk = false;
            // The second character picks the base: "&#x41;" gives "#x41", so "41" is read in base
            // 16 as 65, while "&#65;" reads "65" in base 10.
            const uint uCode = strName.at(1).toLower() == QLatin1Char('x') ? strName.mid(2).toUInt(&bOk, 16)
                                                                           : strName.mid(1).toUInt(&bOk, 10);
            // A number too large for toUInt, or a code that is not printable, keeps the reference
            // text unchanged.
            if (bOk && QChar::isPrint(char32_t(uCode)))
                strResult += QString::fromUcs4(reinterpret_cast<const char32_t*>(&uCode), 1);
            else
                strResult += match.captured();
        }
        iDone = match.capturedEnd();
    }
    strResult += QStringView(strValue).mid(iDone);
    return strResult;
}

// A name written into an attribute in double quotes.
QString encodeAttribute(const QString& strValue)
{
    QString strResult = strValue;
    // Ampersands go first, so that the "&" of the entities added below is not encoded a second
    // time. Single quotes are left to the caller.
    strResult.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    strResult.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    strResult.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return strResult;
}

// One attribute of a tag, with its value located by offsets into the whole text.
struct Attribute
{
    QString strName;  // lower case
    qsizetype iStart; // the value, without its quotes
    qsizetype iEnd;
    QChar cQuote;     // null when unquoted
};

// Collects the edits; the text is rebuilt once.
class Edits
{
public:
    // Holds a reference to the text, so the text must outlive the Edits. Replacements must come in
    // rising, non-overlapping order, because m_iDone only moves forward.
    explicit Edits(const QString& strText)
        : m_strText(strText)
    {
    }
    void replace(qsizetype iStart, qsizetype iEnd, const QString& strNew)
    {
        // A replacement equal to what it replaces is skipped, so a pass that changes nothing
        // returns the original string and never rebuilds it.
        if (QStringView(m_strText).mid(iStart, iEnd - iStart) == strNew)
            return;
        m_strResult += QStringView(m_strText).mid(m_iDone, iStart - m_iDone);
        m_strResult += strNew;
        m_iDone = iEnd;
        m_bChanged = true;
    }
    QString result()
    {
        // Unchanged text is returned as it is, with no copy built.
        if (!m_bChanged)
            return m_strText;
        m_strResult += QStringView(m_strText).mid(m_iDone);
        return m_strResult;
    }

private:
    const QString& m_strText;
    QString m_strResult;
    qsizetype m_iDone = 0;
    bool m_bChanged = false;
};

bool isBackgroundTag(const QString& strTag)
{
    // Tags whose "background" attribute names a picture.
    static const QSet<QString> setTags = {QStringLiteral("body"), QStringLiteral("qt"), QStringLiteral("table"),
                                          QStringLiteral("tr"),   QStringLiteral("td"), QStringLiteral("th")};
    return setTags.contains(strTag);
}

// A document that opens nothing and keeps the names of the pictures the Markdown reader made.
QSet<QUrl> markdownPictures(const QString& strText)
{
    QTextDocument document;
    document.setMarkdown(strText);
    QSet<QUrl> setNames;
    // Walks every fragment of every block; each image format the reader made carries the
    // destination as written.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                setNames.insert(QUrl(format.toImageFormat().name()));
        }
    }
    return setNames;
}

} // namespace

// Scans from each "<", reads a tag name and its attributes, and hands file names to fnName and CSS
// to fnCss. Text outside tags and comments is never edited.
QString replaceRichTextFileNames(const QString& strText, const FileNameReplacer& fnName, const FileNameReplacer& fnCss)
{
    Edits edits(strText);
    const qsizetype n = strText.size();
    qsizetype i = 0;
    while ((i = strText.indexOf(QLatin1Char('<'), i)) >= 0) {
        if (QStringView(strText).mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype iEnd = strText.indexOf(QLatin1String("-->"), i + 4);
            // A comment without "-->" hides the rest of the text.
            i = iEnd < 0 ? n : iEnd + 3;
            continue;
        }
        qsizetype j = i + 1;
        // Closing tags, "<!DOCTYPE" and a bare "<" have no letter next, so they are stepped over.
        if (j >= n || !strText.at(j).isLetter()) {
            i = j;
            continue;
        }
        while (j < n && (strText.at(j).isLetterOrNumber() || strText.at(j) == QLatin1Char('-')))
            ++j;
        const QString strTag = strText.mid(i + 1, j - i - 1).toLower();
        QList<Attribute> lAttributes;
        while (j < n) {
            while (j < n && isSpace(strText.at(j)))
                ++j;
            if (j >= n)
                break;
            if (strText.at(j) == QLatin1Char('>')) {
                ++j;
                break;
            }
            const qsizetype iName = j;
            while (j < n && !isSpace(strText.at(j)) && strText.at(j) != QLatin1Char('=')
                   && strText.at(j) != QLatin1Char('>'))
                ++j;
            if (j == iName) // a stray "=": skip it
                ++j;
            const QString strName = strText.mid(iName, j - iName).toLower();
            qsizetype k = j;
            while (k < n && isSpace(strText.at(k)))
                ++k;
            // An attribute without "=" carries no value and is not recorded; the scan goes on from
            // the character after its name.
            if (k >= n || strText.at(k) != QLatin1Char('='))
                continue;
            ++k;
            while (k < n && isSpace(strText.at(k)))
                ++k;
            if (k < n && (strText.at(k) == QLatin1Char('"') || strText.at(k) == QLatin1Char('\''))) {
                const QChar cQuote = strText.at(k);
                qsizetype iEnd = strText.indexOf(cQuote, k + 1);
                // An unclosed quote runs the value to the end of the text.
                if (iEnd < 0)
                    iEnd = n;
                lAttributes.append(Attribute{strName, k + 1, iEnd, cQuote});
                j = qMin(iEnd + 1, n);
            } else {
                const qsizetype iStart = k;
                while (k < n && !isSpace(strText.at(k)) && strText.at(k) != QLatin1Char('>'))
                    ++k;
                lAttributes.append(Attribute{strName, iStart, k, QChar()});
                j = k;
            }
        }
        // The type is compared as written and case-sensitive, and the last "type" attribute wins.
        // This runs as its own loop so that an href that comes before the type is still seen.
        bool bStyleSheetLink = false;
        for (const Attribute& attribute : std::as_const(lAttributes)) {
            if (strTag == QLatin1String("link") && attribute.strName == QLatin1String("type"))
                bStyleSheetLink = strText.mid(attribute.iStart, attribute.iEnd - attribute.iStart)
                                  == QLatin1String("text/css");
        }
        for (const Attribute& attribute : std::as_const(lAttributes)) {
            const QString strValue = strText.mid(attribute.iStart, attribute.iEnd - attribute.iStart);
            const bool bNamesFile = (strTag == QLatin1String("img") && attribute.strName == QLatin1String("src"))
                                    || (isBackgroundTag(strTag) && attribute.strName == QLatin1String("background"))
                                    || (bStyleSheetLink && attribute.strName == QLatin1String("href"));
            if (bNamesFile) {
                // The name is decoded so that fnName sees what the document opens. Comparing
                // against the decoded name leaves a value written with entities untouched when
                // fnName keeps it.
                const QString strName = decodeEntities(strValue);
                const QString strNew = fnName(strName);
                if (strNew == strName)
                    continue;
                // The copy's name as the value stood: in its own quotes, or bare where it can stand bare.
                static const QRegularExpression reNeedsQuotes(QStringLiteral("[\\s\"'<>=`&]"));
                // A bare value that gains a space or a quote must be quoted, for example src=a.png
                // becoming "my pic.png" with quotes around it. A bare value without such
                // characters stays bare.
                if (attribute.cQuote.isNull() && strNew.contains(reNeedsQuotes))
                    edits.replace(attribute.iStart, attribute.iEnd, QLatin1Char('"') + encodeAttribute(strNew) + QLatin1Char('"'));
                else if (attribute.cQuote == QLatin1Char('\''))
                    edits.replace(attribute.iStart, attribute.iEnd, encodeAttribute(strNew).replace(QLatin1Char('\''), QLatin1String("&#39;")));
                else
                    edits.replace(attribute.iStart, attribute.iEnd, encodeAttribute(strNew));
            } else if (attribute.strName == QLatin1String("style")) {
                // A style attribute goes to fnCss raw, with no entities decoded.
                edits.replace(attribute.iStart, attribute.iEnd, fnCss(strValue));
            }
        }
        if (strTag == QLatin1String("style")) {
            // The content runs from just past the opening tag's ">" to "</style", matched in any
            // case. That closing tag is skipped on the next turn because "/" is no letter.
            qsizetype iEnd = strText.indexOf(QLatin1String("</style"), j, Qt::CaseInsensitive);
            if (iEnd < 0)
                iEnd = n;
            edits.replace(j, iEnd, fnCss(strText.mid(j, iEnd - j)));
            j = iEnd;
        }
        i = j;
    }
    return edits.result();
}

QString replaceMarkdownPictureNames(const QString& strText, const FileNameReplacer& fnName)
{
    // Without a "!" there can be no picture syntax, so the Markdown reader is not run.
    if (!strText.contains(QLatin1Char('!')))
        return strText;
    // The reader itself says which destinations are pictures; the syntax below only finds where they stand.
    const QSet<QUrl> setPictures = markdownPictures(strText);
    if (setPictures.isEmpty())
        return strText;
    // ![text](name "title"), ![text](<name>); and the definitions "[label]: name" a reference picture uses.
    static const QRegularExpression reInline(QStringLiteral(R"re(!\[[^\]]*\]\(\s*(?:<([^>\n]*)>|([^)\s]+)))re"));
    static const QRegularExpression reDefinition(QStringLiteral(R"re((?m)^ {0,3}\[[^\]]+\]:[ \t]*(?:<([^>\n]*)>|(\S+)))re"));
    Edits edits(strText);
    QList<std::pair<qsizetype, qsizetype>> lRanges;
    for (const QRegularExpression* pRe : {&reInline, &reDefinition}) {
        for (QRegularExpressionMatchIterator it = pRe->globalMatch(strText); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // Group 1 holds the name written in angle brackets, without the brackets; group 2
            // holds the bare form.
            const int iGroup = match.capturedStart(1) >= 0 ? 1 : 2;
            lRanges.append({match.capturedStart(iGroup), match.capturedEnd(iGroup)});
        }
    }
    // The ranges of both expressions are sorted by start, since Edits needs edits in rising order.
    // A range starting inside one already edited is skipped below.
    std::sort(lRanges.begin(), lRanges.end());
    qsizetype iDone = 0;
    for (const auto& range : std::as_const(lRanges)) {
        if (range.first < iDone)
            continue;
        const QString strName = strText.mid(range.first, range.second - range.first);
        // Only a destination the reader made into a picture is renamed. A link definition that no
        // picture uses is left alone.
        if (!setPictures.contains(QUrl(strName)))
            continue;
        edits.replace(range.first, range.second, fnName(strName));
        iDone = range.second;
    }
    return edits.result();
}
