// Line mode: lines cut at the receive delimiter, carriage returns and line feeds, on the bytes when the delimiter
// is plain text; an unterminated rest flushed after the silence time-out; a line without end bounded and cut in
// portions; length-prefixed frames turned into lines.
#include "app/messagecollector.h"

#include "app/characterboundary.h"
#include "app/messagecollector_common.h"

#include <QDebug>

#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace MessageCollectorShared;

namespace {

// How far back into the unterminated rest a receive delimiter given as a regular expression is searched again
// when more data arrives, so that a delimiter split across two chunks is still found. Bounded, so that a long
// line arriving in many small chunks is not rescanned from its start each time.
constexpr qsizetype kRegexLookBehind = 1024;
// A line that has not ended within kMaxUnframedBytes goes on in portions of this many characters (and the part held
// so far leaves in such portions too), so that a peer that never ends its lines gives a flood of messages of bounded
// size, each taken by the receivers in a share of one event-loop turn.
constexpr qsizetype kLinePortionBytes = qsizetype(1) << 20;
// A rest of bytes longer than this is decoded as it grows, so that the end of a long line costs no more than its
// last chunk: the whole line decoded at once would touch all its memory in one turn.
constexpr qsizetype kDecodeAheadBytes = 64 * 1024;
// From this length on, the decoded start of a line gets the room for the longest line.
constexpr qsizetype kReserveFromCharacters = 4 * 1024 * 1024;

// The value of a run of hex digits; 0 when any character is not one.
quint32 hexValue(QStringView str)
{
    quint32 uValue = 0;
    for (QChar c : str) {
        const int iNibble = hexNibble(c.unicode());
        if (iNibble < 0)
            return 0;
        uValue = uValue << 4 | quint32(iNibble);
    }
    return uValue;
}

// A receive delimiter that matches exactly one fixed ASCII text, as that text; empty for any other expression.
QByteArray literalOfPattern(const QString& strPattern)
{
    static const QString strSpecial = QStringLiteral("^$.|?*+()[]{}");
    QByteArray baLiteral;
    for (qsizetype i = 0; i < strPattern.size(); ++i) {
        const QChar c = strPattern.at(i);
        if (c.unicode() >= 0x80)
            return QByteArray();
        if (c != QLatin1Char('\\')) {
            if (strSpecial.contains(c))
                return QByteArray();
            baLiteral += char(c.unicode());
            continue;
        }
        if (++i == strPattern.size())
            return QByteArray();
        const QChar e = strPattern.at(i);
        if (e == QLatin1Char('r'))
            baLiteral += '\r';
        else if (e == QLatin1Char('n'))
            baLiteral += '\n';
        else if (e == QLatin1Char('t'))
            baLiteral += '\t';
        else if (e.unicode() < 0x80 && e.isPrint() && !e.isLetterOrNumber())
            baLiteral += char(e.unicode());
        else
            return QByteArray();
    }
    return baLiteral;
}

// First byte at or after p that is one of a, b, c; pEnd when there is none.
const char* findAnyOf3(const char* p, const char* pEnd, char a, char b, char c)
{
#ifdef __SSE2__
    const __m128i vA = _mm_set1_epi8(a);
    const __m128i vB = _mm_set1_epi8(b);
    const __m128i vC = _mm_set1_epi8(c);
    while (pEnd - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i vHit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, vA), _mm_cmpeq_epi8(v, vB)),
                                          _mm_cmpeq_epi8(v, vC));
        const int iMask = _mm_movemask_epi8(vHit);
        if (iMask != 0)
            return p + __builtin_ctz(unsigned(iMask));
        p += 16;
    }
#endif
    for (; p < pEnd; ++p) {
        if (*p == a || *p == b || *p == c)
            return p;
    }
    return pEnd;
}

// Turns every maximal run of carriage returns and line feeds into one line feed.
void collapseLineEnds(QString& str)
{
    const qsizetype n = str.size();
    char16_t* pData = reinterpret_cast<char16_t*>(str.data());
    qsizetype iOut = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = pData[i];
        if (c != u'\r' && c != u'\n') {
            pData[iOut++] = c;
            continue;
        }
        if (iOut == 0 || pData[iOut - 1] != u'\n')
            pData[iOut++] = u'\n';
    }
    str.truncate(iOut);
}

} // namespace

void MessageCollector::updateDelimiter()
{
    if (m_bDelimiterParsed && m_strParsedDelimiter == m_strLineDelimiterReceive)
        return;
    m_bDelimiterParsed = true;
    m_strParsedDelimiter = m_strLineDelimiterReceive;
    m_baDelimiterLiteral = literalOfPattern(m_strLineDelimiterReceive);
    m_bDelimiterIsLiteral = !m_baDelimiterLiteral.isEmpty();
    m_reLineDelimiterReceive.setPattern(QLatin1Char('(') + m_strLineDelimiterReceive + QStringLiteral(")+"));
    if (!m_reLineDelimiterReceive.isValid()) {
        qWarning().noquote() << QStringLiteral("MessageCollector::collect: receive delimiter %1 is not a valid "
                                               "regular expression (%2); lines end at CR and LF only")
                                    .arg(m_strLineDelimiterReceive, m_reLineDelimiterReceive.errorString());
    }
}

// The rest waits in one representation at a time; a change of the delimiter kind moves it.
void MessageCollector::moveRestToBytes()
{
    if (m_strRxBuffer.isEmpty() && m_baUtf8Pending.isEmpty())
        return;
    m_baRxRest = m_strRxBuffer.toUtf8() + m_baRxRest + std::exchange(m_baUtf8Pending, QByteArray());
    m_strRxBuffer.clear();
}

void MessageCollector::moveRestToText()
{
    if (m_baRxRest.isEmpty())
        return;
    m_strRxBuffer += std::exchange(m_strRxHead, QString());
    m_strRxBuffer += decodeUtf8(std::exchange(m_baRxRest, QByteArray()));
}

// Once the byte rest holds iAtLeast bytes, decodes all of it into the decoded head but its last bytes, in which a
// delimiter may begin or a character may be unfinished.
void MessageCollector::decodeRestAhead(qsizetype iAtLeast)
{
    const qsizetype iKeep = qMax<qsizetype>(m_baDelimiterLiteral.size(), 4);
    if (m_baRxRest.size() < iAtLeast + iKeep || m_baRxRest.size() <= iKeep)
        return;
    const qsizetype iDecode = utf8CutPoint(QByteArrayView(m_baRxRest).first(m_baRxRest.size() - iKeep));
    // A line this long gets the room for the longest at once: growing on would copy all it holds in one turn,
    // twice over. Only what is written is touched.
    if (m_strRxHead.size() >= kReserveFromCharacters && m_strRxHead.capacity() < kMaxUnframedBytes)
        m_strRxHead.reserve(kMaxUnframedBytes + kDecodeAheadBytes);
    m_strRxHead += QString::fromUtf8(m_baRxRest.constData(), iDecode);
    m_baRxRest.remove(0, iDecode);
}

// The decoded head, the byte rest and the bytes [p, p + n) as one text; head and rest are left empty.
QString MessageCollector::takeRestWith(const char* p, qsizetype n)
{
    QByteArray baRest = std::exchange(m_baRxRest, QByteArray());
    // Completed in place: a long line is not copied once more for its end.
    baRest.append(p, n);
    if (m_strRxHead.isEmpty())
        return QString::fromUtf8(baRest);
    QString strLine = std::exchange(m_strRxHead, QString());
    strLine += QString::fromUtf8(baRest);
    return strLine;
}

// The first line end (a CR, an LF or the whole delimiter) in [p, pEnd); null when there is none.
const char* MessageCollector::nextLineEnd(const char* p, const char* pEnd, const char** ppEndOfLineEnd) const
{
    const char* pDelimiter = m_baDelimiterLiteral.constData();
    const qsizetype iDelimiter = m_baDelimiterLiteral.size();
    while (p < pEnd) {
        p = findAnyOf3(p, pEnd, pDelimiter[0], '\r', '\n');
        if (p == pEnd)
            return nullptr;
        if (pEnd - p >= iDelimiter && std::memcmp(p, pDelimiter, size_t(iDelimiter)) == 0) {
            *ppEndOfLineEnd = p + iDelimiter;
            return p;
        }
        if (*p == '\r' || *p == '\n') {
            *ppEndOfLineEnd = p + 1;
            return p;
        }
        ++p;
    }
    return nullptr;
}

// How many of the last bytes of the rest begin a delimiter that the chunk completes (0 when none does). The
// longest such start is the leftmost one, as a regular-expression search would find it.
qsizetype MessageCollector::delimiterAcross(const QByteArray& baRest, const QByteArray& baChunk) const
{
    const qsizetype iDelimiter = m_baDelimiterLiteral.size();
    for (qsizetype k = qMin(iDelimiter - 1, baRest.size()); k > 0; --k) {
        if (baChunk.size() >= iDelimiter - k && baRest.endsWith(QByteArrayView(m_baDelimiterLiteral).first(k))
            && baChunk.startsWith(QByteArrayView(m_baDelimiterLiteral).sliced(k))) {
            return k;
        }
    }
    return 0;
}

// Lines end at each occurrence of the literal delimiter and at every CR and LF; a run of them ends one line,
// because empty lines are never emitted. Searching bytes gives the same lines as searching the decoded text:
// ASCII bytes never occur inside a multi-byte UTF-8 character. The chunk is scanned where it lies; only the
// line that continues the rest of the previous chunk is put together.
void MessageCollector::frameLinesBytes(Framing& framing, const QByteArray& baChunk)
{
    const char* pBegin = baChunk.constData();
    const char* pEnd = pBegin + baChunk.size();
    const char* pLine = pBegin;
    const char* pEndOfLineEnd = nullptr;
    // The first line to end continues what waits; once it went on in portions, it ends in portions too.
    bool bInPortions = m_bLineInPortions;
    if (!m_baRxRest.isEmpty() || !m_strRxHead.isEmpty()) {
        // The rest holds no line end, only possibly the first bytes of a delimiter.
        const qsizetype iAcross = delimiterAcross(m_baRxRest, baChunk);
        if (iAcross > 0) {
            m_baRxRest.chop(iAcross);
            // Taken out of the members first, so that a receiver that feeds this collector again cannot change it.
            const QString strLine = takeRestWith(nullptr, 0);
            if (!strLine.isEmpty())
                emitLine(framing, strLine, std::exchange(bInPortions, false));
            pLine = pBegin + (m_baDelimiterLiteral.size() - iAcross);
        } else if (const char* p = nextLineEnd(pBegin, pEnd, &pEndOfLineEnd)) {
            emitLine(framing, takeRestWith(pBegin, p - pBegin), std::exchange(bInPortions, false));
            pLine = pEndOfLineEnd;
        } else {
            // Appended in place: a long line arriving in small chunks is copied once, not once per chunk.
            m_baRxRest.append(baChunk);
            finishLines(framing);
            return;
        }
    }
    while (const char* p = nextLineEnd(pLine, pEnd, &pEndOfLineEnd)) {
        if (p > pLine)
            emitLine(framing, QString::fromUtf8(pLine, p - pLine), bInPortions);
        bInPortions = false;
        pLine = pEndOfLineEnd;
    }
    // A line has ended here: what waits now is a new line.
    if (pLine != pBegin)
        m_bLineInPortions = false;
    if (pLine < pEnd)
        m_baRxRest = pLine == pBegin ? baChunk : baChunk.sliced(pLine - pBegin);
    finishLines(framing);
}

void MessageCollector::frameLinesText(Framing& framing, const QString& strChunk)
{
    QString strWork = std::exchange(m_strRxBuffer, QString());
    const qsizetype iOld = strWork.size();
    strWork += strChunk;
    // The rest of the last call holds no line end: only what this call touches is searched for one, so each
    // character is looked at a bounded number of times however long the line grows.
    qsizetype iSearchFrom = 0;
    if (!strChunk.isEmpty()) {
        // The rest holds no line end; only its last characters may begin a delimiter that this chunk completes.
        const qsizetype iFrom = characterBoundary(strWork, qMax<qsizetype>(0, iOld - kRegexLookBehind));
        QString strTail = strWork.mid(iFrom);
        if (m_reLineDelimiterReceive.isValid())
            strTail.replace(m_reLineDelimiterReceive, QStringLiteral("\n"));
        collapseLineEnds(strTail);
        strWork.truncate(iFrom);
        strWork += strTail;
        iSearchFrom = iFrom;
    } else {
        iSearchFrom = strWork.size();
    }
    if (m_bRunLengthEncodedMode && cutRunLengthLines(strWork))
        iSearchFrom = 0;

    const qsizetype iLastEndInTail = QStringView(strWork).sliced(iSearchFrom).lastIndexOf(QLatin1Char('\n'));
    const qsizetype iLastEnd = iLastEndInTail < 0 ? -1 : iSearchFrom + iLastEndInTail;
    qsizetype iLine = 0;
    // The first line to end continues what waits; once it went on in portions, it ends in portions too.
    bool bInPortions = m_bLineInPortions;
    while (iLine <= iLastEnd) {
        const qsizetype iEnd = strWork.indexOf(QLatin1Char('\n'), iLine);
        if (iEnd > iLine)
            emitLine(framing, strWork.mid(iLine, iEnd - iLine), bInPortions);
        bInPortions = false;
        iLine = iEnd + 1;
    }
    if (iLastEnd >= 0)
        m_bLineInPortions = false;
    if (iLine < strWork.size())
        m_strRxBuffer = iLine == 0 ? std::move(strWork) : strWork.mid(iLine);
    finishLines(framing);
}

// A rest waits for its line end until 333 ms pass without data; then it is flushed as a line of its own. A line
// that grows past the bound without ending leaves in portions: one each call, and from then on whenever a portion
// has come together, until it ends; what is held when its end arrives leaves in portions as well (emitLine). One
// portion a call keeps each call's share of a turn bounded; the rest of a line that then falls silent leaves a
// portion a turn, through time-outs of no delay.
void MessageCollector::finishLines(Framing& framing)
{
    decodeRestAhead(kDecodeAheadBytes);
    bool bPortionsLeft = false;
    const qsizetype iBound = m_bLineInPortions ? kLinePortionBytes : kMaxUnframedBytes;
    if (restSize() >= iBound) {
        if (!m_bLineInPortions) {
            qDebug().noquote() << QStringLiteral("MessageCollector: no line end within %1 bytes, the line goes on "
                                                 "in portions of %2 characters")
                                      .arg(kMaxUnframedBytes)
                                      .arg(kLinePortionBytes);
        }
        m_bLineInPortions = true;
        bPortionsLeft = emitPortion(framing) && restSize() >= kLinePortionBytes;
    }
    const bool bRest = restSize() > 0;
    if (m_iDelimiterTimerState == 2) {
        if (bPortionsLeft) {
            m_iDelimiterTimerState = 1;
            m_timerDelimiter.start(0);
            return;
        }
        // The line the time-out ends stops before a character that is not complete yet: it begins the next
        // line once its other bytes come, however long they take. Only the link's end lets it go, as it is.
        const qsizetype iUnfinished = m_bLinkEnds ? 0 : incompleteUtf8Tail(m_baRxRest);
        const QByteArray baUnfinished = m_baRxRest.right(iUnfinished);
        m_baRxRest.chop(iUnfinished);
        if (bRest) {
            QString strRest = std::exchange(m_strRxBuffer, QString());
            strRest += takeRestWith(nullptr, 0);
            if (!strRest.isEmpty())
                emitFramed(framing, strRest);
        }
        m_baRxRest = baUnfinished;
        m_bLineInPortions = false;
        // Nothing is left to time: the bytes of a character wait for their data, not for a time-out.
        m_timerDelimiter.stop();
        m_iDelimiterTimerState = 0;
        return;
    }
    if (bRest && m_iDelimiterTimerState == 0) {
        m_iDelimiterTimerState = 1;
        m_timerDelimiter.start(s_iDelimiterTimeoutMs);
    }
}

qsizetype MessageCollector::restSize() const
{
    return m_strRxBuffer.size() + m_strRxHead.size() + m_baRxRest.size();
}

// A line that ended, whole, or in portions when it went on in portions before it ended: each of its messages then
// holds at most a portion, the last one what is left.
void MessageCollector::emitLine(Framing& framing, const QString& strLine, bool bInPortions)
{
    if (!bInPortions || strLine.size() <= kLinePortionBytes) {
        emitFramed(framing, strLine);
        return;
    }
    for (qsizetype iFrom = 0; iFrom < strLine.size();) {
        const qsizetype iTo = characterBoundary(strLine, qMin(iFrom + kLinePortionBytes, strLine.size()));
        emitFramed(framing, strLine.sliced(iFrom, iTo - iFrom));
        iFrom = iTo;
    }
}

// The first kLinePortionBytes characters of what waits leave as one message (a surrogate pair is not split);
// false when fewer than those are decoded yet.
bool MessageCollector::emitPortion(Framing& framing)
{
    const bool bText = !m_strRxBuffer.isEmpty();
    QString& strRest = bText ? m_strRxBuffer : m_strRxHead;
    if (!bText)
        decodeRestAhead(0);
    if (strRest.size() < kLinePortionBytes)
        return false;
    const qsizetype iTake = characterBoundary(strRest, kLinePortionBytes);
    const QString strPortion = strRest.first(iTake);
    // Settled before the emission: a receiver may feed this collector again.
    strRest.remove(0, iTake);
    emitFramed(framing, strPortion);
    return true;
}

// Turns frames of a 16-bit big-endian byte count (4 hex digits) and that many bytes into lines of their own,
// after skipping leading zero bytes that cannot start a frame. Returns whether the buffer changed.
bool MessageCollector::cutRunLengthLines(QString& strBuffer) const
{
    const qsizetype n = strBuffer.size();
    qsizetype iPos = 0;
    while (n - iPos >= 4 && hexValue(QStringView(strBuffer).mid(iPos, 4)) == 0)
        iPos += 2;
    // A lone zero byte is dropped as well: it would otherwise be flushed as a line of its own.
    if (n - iPos == 2 && hexValue(QStringView(strBuffer).mid(iPos, 2)) == 0)
        iPos += 2;
    QString strFrames;
    while (iPos < n) {
        const qsizetype iLength = hexValue(QStringView(strBuffer).mid(iPos, qMin<qsizetype>(4, n - iPos)));
        const qsizetype iFrame = 2 * iLength + 4;
        if (n - iPos < iFrame)
            break;
        strFrames += QStringView(strBuffer).mid(iPos, iFrame);
        strFrames += QLatin1Char('\n');
        iPos += iFrame;
    }
    if (iPos == 0)
        return false;
    strFrames += QStringView(strBuffer).mid(iPos);
    strBuffer = strFrames;
    return true;
}
