// A fast scan for control characters, and the slower pass that applies line ends, backspaces and
// escape sequences against what is already shown.
#include "viewers/terminaltext.h"

#include <QRegularExpression>

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t g_cEscape = 0x1b;
constexpr char16_t g_cBell = 0x07;
constexpr char16_t g_cBackspace = 0x08;
constexpr char16_t g_cReturn = 0x0d;
constexpr char16_t g_cLineFeed = 0x0a;

constexpr int g_iSequenceCount = 16;

// Built once: the processing runs for every received message.
const std::array<QRegularExpression, g_iSequenceCount>& sequencePatterns()
{
    static const std::array<QRegularExpression, g_iSequenceCount> s_aPatterns = [] {
        const char* const apszTemplates[g_iSequenceCount] = {
            "(%1\\[H)+",        "(%1\\[f)+",        "(%1\\[\\d+;\\d+H)+", "(%1\\[\\d+;\\d+f)+",
            "(%1\\[\\d+A)+",    "(%1\\[\\d+B)+",    "(%1\\[\\d+C)+",      "(%1\\[\\d+D)+",
            "(%1\\[s)+",        "(%1\\[u)+",        "(%1\\[2J)+",         "(%1\\[K)+",
            "(%1\\[[\\d;]*m)+", "(%1\\[=\\d+h)+",   "(%1\\[=\\d+l)+",     "(%1\\[[\\d;]*p)+",
        };
        std::array<QRegularExpression, g_iSequenceCount> aPatterns;
        for (int i = 0; i < g_iSequenceCount; ++i) {
            aPatterns[i].setPattern(QString::fromLatin1(apszTemplates[i]).arg(QChar(g_cEscape)));
            aPatterns[i].optimize();
        }
        return aPatterns;
    }();
    return s_aPatterns;
}

bool isSequenceRest(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(';') || c == QLatin1Char('=');
}

// An escape at the end, then at most "[" and parameters: the sequence may go on in the next message.
qsizetype unfinishedSequenceStart(const QString& strText)
{
    const qsizetype iStart = strText.lastIndexOf(QChar(g_cEscape));
    if (iStart < 0 || strText.size() - iStart > TerminalText::s_iMaxHeld)
        return -1;
    if (iStart + 1 == strText.size())
        return iStart;
    if (strText.at(iStart + 1) != QLatin1Char('['))
        return -1;
    for (qsizetype i = iStart + 2; i < strText.size(); ++i) {
        if (!isSequenceRest(strText.at(i)))
            return -1;
    }
    return iStart;
}

// The index of the first control character (below 0x20) at or after i, or n. Most received text holds one
// only at each line end, so the search goes eight characters at a time where it can.
qsizetype nextControl(const char16_t* p, qsizetype i, qsizetype n)
{
#if defined(__SSE2__)
    const __m128i vLimit = _mm_set1_epi16(0x1f);
    const __m128i vZero = _mm_setzero_si128();
    auto controls = [&](qsizetype j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        return _mm_cmpeq_epi16(_mm_subs_epu16(v, vLimit), vZero);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i vLow = controls(i);
        const __m128i vHigh = controls(i + 8);
        if (_mm_movemask_epi8(_mm_or_si128(vLow, vHigh)) == 0)
            continue;
        const uint uMask = uint(_mm_movemask_epi8(vLow)) | (uint(_mm_movemask_epi8(vHigh)) << 16);
        return i + qsizetype(qCountTrailingZeroBits(uMask) >> 1);
    }
    for (; i + 8 <= n; i += 8) {
        const uint uMask = uint(_mm_movemask_epi8(controls(i)));
        if (uMask)
            return i + qsizetype(qCountTrailingZeroBits(uMask) >> 1);
    }
#endif
    for (; i < n; ++i) {
        if (p[i] < 0x20)
            return i;
    }
    return n;
}

const char16_t* units(const QString& strText)
{
    // constData, not utf16: the latter copies a literal to terminate it.
    return reinterpret_cast<const char16_t*>(strText.constData());
}

struct Scan
{
    bool bBell = false;
    bool bEscape = false;
    bool bEdit = false; // carriage returns, backspaces or line feeds in a row: the text needs the slow pass
    qsizetype iLineFeeds = 0;
    qsizetype iFirstLine = 0; // characters before the first line feed (all when there is none)
    qsizetype iLongestLine = 0; // the longest of the lines after it
};

Scan scan(const QString& strText)
{
    Scan result;
    const char16_t* p = units(strText);
    const qsizetype n = strText.size();
    qsizetype iLastFeed = -1;
    for (qsizetype i = nextControl(p, 0, n); i < n; i = nextControl(p, i + 1, n)) {
        const char16_t c = p[i];
        if (c == g_cLineFeed) {
            ++result.iLineFeeds;
            if (i > 0 && p[i - 1] == g_cLineFeed)
                result.bEdit = true;
            if (iLastFeed < 0)
                result.iFirstLine = i;
            else
                result.iLongestLine = qMax(result.iLongestLine, i - iLastFeed - 1);
            iLastFeed = i;
        } else if (c == g_cBell) {
            result.bBell = true;
        } else if (c == g_cEscape) {
            result.bEscape = true;
        } else if (c == g_cReturn || c == g_cBackspace) {
            result.bEdit = true;
        }
    }
    if (iLastFeed < 0)
        result.iFirstLine = n;
    else
        result.iLongestLine = qMax(result.iLongestLine, n - iLastFeed - 1);
    return result;
}

// The length of the last line shown, the last iSkip characters left out, counted up to iMax.
qsizetype lastLineLength(const TerminalTextView& view, qsizetype iSkip, qsizetype iMax)
{
    qsizetype iLength = 0;
    for (qsizetype i = iSkip; i < view.size() && iLength < iMax; ++i, ++iLength) {
        if (view.fromEnd(i) == QChar(g_cLineFeed))
            break;
    }
    return iLength;
}

// The slow pass: line ends and backspaces, in the order they come, against what is shown and built so far.
TerminalTextResult edit(const QString& strText, const TerminalTextView& view)
{
    TerminalTextResult result;
    QString& strOut = result.m_strAppend;
    strOut.reserve(strText.size());
    const qsizetype iShown = view.size();
    auto shownAt = [&](qsizetype i) { return view.fromEnd(result.m_iErase + i); };
    auto endsWithBreak = [&]() {
        if (!strOut.isEmpty())
            return strOut.at(strOut.size() - 1) == QChar(g_cLineFeed);
        return result.m_iErase < iShown && shownAt(0) == QChar(g_cLineFeed);
    };
    // Erases one character, also when UTF-16 needs two units for it; returns the units erased, or -1 for a line
    // break.
    auto erase = [&]() -> qsizetype {
        if (!strOut.isEmpty()) {
            const qsizetype n = strOut.size();
            if (strOut.at(n - 1) == QChar(g_cLineFeed)) {
                --result.m_iBreaks;
                strOut.chop(1);
                return -1;
            }
            const qsizetype iUnits = n >= 2 && strOut.at(n - 1).isLowSurrogate() && strOut.at(n - 2).isHighSurrogate() ? 2 : 1;
            strOut.chop(iUnits);
            return iUnits;
        }
        if (result.m_iErase >= iShown)
            return 0;
        if (shownAt(0) == QChar(g_cLineFeed)) {
            ++result.m_iErase;
            return -1;
        }
        const qsizetype iUnits = result.m_iErase + 1 < iShown && shownAt(0).isLowSurrogate() && shownAt(1).isHighSurrogate() ? 2 : 1;
        result.m_iErase += iUnits;
        return iUnits;
    };

    // Characters on the last line of the output: a line that reaches the limit goes on in the next one.
    const qsizetype iLimit = TerminalText::s_iMaxLineLength;
    qsizetype iColumn = lastLineLength(view, 0, iLimit);
    auto appendSpan = [&](const QChar* pSpan, qsizetype iLength) {
        while (iLength > 0) {
            if (iColumn >= iLimit) {
                strOut.append(QChar(g_cLineFeed));
                ++result.m_iBreaks;
                iColumn = 0;
            }
            qsizetype iTake = qMin(iLength, iLimit - iColumn);
            if (iTake < iLength && pSpan[iTake - 1].isHighSurrogate()) {
                // A character in two units stays whole: with no room left for it, the line ends here.
                if (iTake == 1) {
                    iColumn = iLimit;
                    continue;
                }
                --iTake;
            }
            strOut.append(pSpan, iTake);
            iColumn = iTake < iLength ? iLimit : iColumn + iTake;
            pSpan += iTake;
            iLength -= iTake;
        }
    };
    // After an erased line break the line before it is the last one again.
    auto recountColumn = [&]() {
        const qsizetype iBreak = strOut.lastIndexOf(QChar(g_cLineFeed));
        if (iBreak >= 0)
            iColumn = strOut.size() - iBreak - 1;
        else
            iColumn = qMin(iLimit, strOut.size() + lastLineLength(view, result.m_iErase, iLimit));
    };

    const char16_t* p = units(strText);
    const QChar* pChars = strText.constData();
    const qsizetype n = strText.size();
    qsizetype iSpan = 0;
    for (qsizetype i = nextControl(p, 0, n); i < n; i = nextControl(p, i + 1, n)) {
        const char16_t c = p[i];
        if (c != g_cReturn && c != g_cLineFeed && c != g_cBackspace)
            continue;
        appendSpan(pChars + iSpan, i - iSpan);
        iSpan = i + 1;
        if (c == g_cBackspace) {
            const qsizetype iErased = erase();
            if (iErased < 0)
                recountColumn();
            else
                iColumn = qMax<qsizetype>(0, iColumn - iErased);
        } else if (!endsWithBreak()) {
            strOut.append(QChar(g_cLineFeed));
            ++result.m_iBreaks;
            iColumn = 0;
        }
    }
    appendSpan(pChars + iSpan, n - iSpan);
    return result;
}

} // namespace

QString TerminalText::removeSequences(QString strText)
{
    for (const QRegularExpression& re : sequencePatterns()) {
        // Removing one sequence may join the parts of another around it.
        for (;;) {
            const qsizetype iBefore = strText.size();
            strText.remove(re);
            if (strText.size() == iBefore)
                break;
        }
    }
    return strText;
}

TerminalTextResult TerminalText::process(const QString& strText, TerminalTextState& state, const TerminalTextView& view)
{
    QString strWork = state.m_strHeld.isEmpty() ? strText : state.m_strHeld + strText;
    state.m_strHeld.clear();
    const Scan found = scan(strWork);
    if (found.bBell)
        strWork.remove(QChar(g_cBell));
    if (found.bEscape) {
        strWork = removeSequences(std::move(strWork));
        const qsizetype iHeld = unfinishedSequenceStart(strWork);
        if (iHeld >= 0) {
            state.m_strHeld = strWork.mid(iHeld);
            strWork.truncate(iHeld);
        }
    }
    // Plain text, as most of a stream is, goes on as it is, without a copy.
    const bool bLeadingBreak = !strWork.isEmpty() && strWork.at(0) == QChar(g_cLineFeed) && view.size() > 0
        && view.fromEnd(0) == QChar(g_cLineFeed);
    // ... unless a line would grow past the limit.
    const bool bLong = found.iLongestLine > s_iMaxLineLength || found.iFirstLine > s_iMaxLineLength
        || lastLineLength(view, 0, s_iMaxLineLength - found.iFirstLine + 1) > s_iMaxLineLength - found.iFirstLine;
    if (!found.bEdit && !bLeadingBreak && !(found.bBell || found.bEscape) && !bLong)
        return TerminalTextResult{strWork, 0, found.iLineFeeds};
    return edit(strWork, view);
}

void TerminalText::apply(QString& strView, const TerminalTextResult& result)
{
    strView.chop(qMin(result.m_iErase, strView.size()));
    strView += result.m_strAppend;
}
