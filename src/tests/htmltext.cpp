/*
 * Escapes text for HTML into a QString and percent-encodes link components. appendHtmlEscaped
 * scans the input once and copies each run of characters that need no change in a single append.
 * Before writing a replacement it flushes the pending run. htmlEscaped reserves the input's size
 * and then calls it.
 */
#include "tests/htmltext.h"

#include <QUrl>

namespace {

constexpr char16_t g_cReplacement = 0xFFFD;

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

void appendHtmlEscaped(QString& strOut, QStringView text)
{
    const qsizetype iSize = text.size();
    qsizetype iPlain = 0; // start of the run of characters copied as they are
    // Appends the unchanged characters from iPlain up to iEnd, if there are any.
    const auto flush = [&](qsizetype iEnd) {
        if (iEnd > iPlain)
            strOut.append(text.mid(iPlain, iEnd - iPlain));
    };
    for (qsizetype i = 0; i < iSize; ++i) {
        const char16_t c = text[i].unicode();
        // Most characters need nothing: test the common range first.
        if (c > u'>' && c < 0x7F)
            continue;
        QStringView replacement;
        switch (c) {
        case u'&':
            replacement = u"&amp;";
            break;
        case u'<':
            replacement = u"&lt;";
            break;
        case u'>':
            replacement = u"&gt;";
            break;
        case u'"':
            replacement = u"&quot;";
            break;
        case u'\'':
            replacement = u"&#39;";
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            continue;
        default:
            // A valid pair is skipped as a whole, so its low half is never taken for a lone
            // surrogate.
            if (isHighSurrogate(c) && i + 1 < iSize && isLowSurrogate(text[i + 1].unicode())) {
                ++i; // a valid pair stays
                continue;
            }
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || isHighSurrogate(c) || isLowSurrogate(c) || c == 0xFFFE
                || c == 0xFFFF)
                replacement = QStringView(&g_cReplacement, 1);
            else
                continue;
        }
        flush(i);
        strOut.append(replacement);
        // The next plain run starts after the replaced unit.
        iPlain = i + 1;
    }
    flush(iSize);
}

QString htmlEscaped(QStringView text)
{
    QString str;
    str.reserve(text.size());
    appendHtmlEscaped(str, text);
    return str;
}

QString urlComponent(const QString& strText)
{
    // QUrl encodes as UTF-8 and returns only ASCII, so fromLatin1 keeps the result exact.
    return QString::fromLatin1(QUrl::toPercentEncoding(strText));
}
