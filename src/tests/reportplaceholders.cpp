// Collects the placeholder values and fills a template in a single scan; a value is never searched again.
#include "tests/reportplaceholders.h"

#include "tests/reportoutput.h"

// Escaped once when set, so fill only copies the bytes.
void ReportPlaceholders::setText(const QString& strName, const QString& strText)
{
    HtmlBuffer html;
    html.appendEscaped(strText);
    insert(strName, Value{html.takeBytes(), Writer()});
}

void ReportPlaceholders::setMarkup(const QString& strName, const QByteArray& baMarkup)
{
    insert(strName, Value{baMarkup, Writer()});
}

void ReportPlaceholders::setWriter(const QString& strName, Writer writer)
{
    insert(strName, Value{QByteArray(), std::move(writer)});
}

// A repeated name replaces the earlier value. The longest name bounds how far fill looks for a
// closing sign.
void ReportPlaceholders::insert(const QString& strName, Value value)
{
    m_hashValues.insert(strName, std::move(value));
    m_iLongestName = qMax(m_iLongestName, strName.size());
}

void ReportPlaceholders::fill(QStringView strTemplate, ReportOutput& output) const
{
    qsizetype iCopied = 0; // the template up to here is in the output
    qsizetype iSearch = 0;
    while (true) {
        const qsizetype iOpen = strTemplate.indexOf(QLatin1Char('%'), iSearch);
        if (iOpen < 0)
            break;
        // Only the longest name plus its closing sign is searched. With a longest name of 5,
        // "%title%" gives the window "title%", with the closing sign at 5.
        const QStringView rest = strTemplate.mid(iOpen + 1, m_iLongestName + 1);
        const qsizetype iLength = rest.indexOf(QLatin1Char('%'));
        if (iLength < 0) {
            iSearch = iOpen + 1;
            continue;
        }
        const auto it = m_hashValues.constFind(rest.left(iLength).toString());
        if (it == m_hashValues.cend()) {
            // The closing sign may open the next placeholder.
            iSearch = iOpen + 1 + iLength;
            continue;
        }
        // The template text before the placeholder is copied as markup, not escaped.
        output.html().appendMarkup(strTemplate.mid(iCopied, iOpen - iCopied));
        // A writer appends straight into the output, which may then pass a chunk and be flushed.
        if (it->writer)
            it->writer(output);
        else
            output.html().append(it->baMarkup);
        output.flushIfFull();
        // Resumes after the closing sign, at iOpen + 1 + iLength + 1.
        iCopied = iSearch = iOpen + iLength + 2;
    }
    output.html().appendMarkup(strTemplate.mid(iCopied));
}

QString ReportPlaceholders::fill(QStringView strTemplate) const
{
    // Without a device, the whole page collects in memory.
    ReportOutput output;
    fill(strTemplate, output);
    return output.takeText();
}
