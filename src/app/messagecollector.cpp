// The framing itself, done on bytes where it can and bounded everywhere: line cutting with the silence
// time-out, byte-stuffed and length-counted frames, and UTF-8 that arrives split across chunks.
#include "app/messagecollector.h"

#include "app/characterboundary.h"

#include <QDebug>

#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// How far back into the unterminated rest a receive delimiter given as a regular expression is searched again
// when more data arrives, so that a delimiter split across two chunks is still found. Bounded, so that a long
// line arriving in many small chunks is not rescanned from its start each time.
constexpr qsizetype kRegexLookBehind = 1024;
// The most a line (bytes, or characters once decoded) or a frame may hold before its end arrives. A peer that
// never sends a line end (or a frame's end marker) would otherwise grow the rest for as long as it sends. A line
// that ends within it is one message, however long.
constexpr qsizetype kMaxUnframedBytes = qsizetype(1) << 24;
// A line that has not ended within kMaxUnframedBytes goes on in portions of this many characters (and the part held
// so far leaves in such portions too), so that a peer that never ends its lines gives a flood of messages of bounded
// size, each taken by the receivers in a share of one event-loop turn.
constexpr qsizetype kLinePortionBytes = qsizetype(1) << 20;
// A rest of bytes longer than this is decoded as it grows, so that the end of a long line costs no more than its
// last chunk: the whole line decoded at once would touch all its memory in one turn.
constexpr qsizetype kDecodeAheadBytes = 64 * 1024;
// From this length on, the decoded start of a line gets the room for the longest line.
constexpr qsizetype kReserveFromCharacters = 4 * 1024 * 1024;

const char kHexDigits[] = "0123456789ABCDEF";

// Value of a hex digit, -1 for any other character. A table, because the digits of random data alternate
// unpredictably between the ranges 0-9 and A-F.
struct HexDigitTable
{
    constexpr HexDigitTable()
    {
        for (int c = 0; c < 128; ++c)
            values[c] = -1;
        for (int c = '0'; c <= '9'; ++c)
            values[c] = qint8(c - '0');
        for (int c = 'A'; c <= 'F'; ++c)
            values[c] = qint8(c - 'A' + 10);
        for (int c = 'a'; c <= 'f'; ++c)
            values[c] = qint8(c - 'a' + 10);
    }
    qint8 values[128] = {};
};
constexpr HexDigitTable kHexDigitValues;

int hexNibble(char16_t c)
{
    return c < 128 ? kHexDigitValues.values[c] : -1;
}

// The byte of the two hex characters at iPos; a pair that is not hexadecimal counts as 0.
quint8 hexByteAt(const QString& str, qsizetype iPos)
{
    const int iHigh = hexNibble(str.at(iPos).unicode());
    const int iLow = hexNibble(str.at(iPos + 1).unicode());
    return (iHigh < 0 || iLow < 0) ? 0 : quint8(iHigh << 4 | iLow);
}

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

// The frame's bytes unstuffed, as upper-case hex text.
QString unstuffedHexOfBytes(const char* pFrame, qsizetype n, quint8 ucEscape)
{
    const auto* p = reinterpret_cast<const quint8*>(pFrame);
    QString strHex(2 * n, Qt::Uninitialized);
    char16_t* pOut = reinterpret_cast<char16_t*>(strHex.data());
    for (qsizetype i = 0; i < n; ++i) {
        quint8 u = p[i];
        if (u == ucEscape && i + 1 < n)
            u = quint8(u + p[++i]);
        *pOut++ = char16_t(kHexDigits[u >> 4]);
        *pOut++ = char16_t(kHexDigits[u & 15]);
    }
    strHex.truncate(pOut - reinterpret_cast<char16_t*>(strHex.data()));
    return strHex;
}

QString unstuffedHexOfBytes(const QByteArray& baFrame, quint8 ucEscape)
{
    return unstuffedHexOfBytes(baFrame.constData(), baFrame.size(), ucEscape);
}

// The byte a marker stands for, when it is one that the upper-case hex text of bytes can contain.
bool markerByte(const QString& strMarker, quint8* pByte)
{
    if (strMarker.size() != 2)
        return false;
    const char16_t c0 = strMarker.at(0).unicode();
    const char16_t c1 = strMarker.at(1).unicode();
    auto isUpperHex = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); };
    if (!isUpperHex(c0) || !isUpperHex(c1))
        return false;
    *pByte = quint8(hexNibble(c0) << 4 | hexNibble(c1));
    return true;
}

// The frame between two markers, unstuffed: an escape byte and the byte after it become one byte, their sum
// (modulo 256); an escape byte at the very end stays as it is. Result as upper-case hex text, written straight
// from the hex text; a frame with other characters is first decoded the lenient way.
QString unstuffedHex(QStringView hex, quint8 ucEscape)
{
    const qsizetype n = hex.size() / 2;
    QString strHex(2 * n, Qt::Uninitialized);
    char16_t* pOut = reinterpret_cast<char16_t*>(strHex.data());
    const char16_t* pIn = reinterpret_cast<const char16_t*>(hex.data());
    auto byteAt = [pIn](qsizetype i) {
        const int iHigh = hexNibble(pIn[2 * i]);
        const int iLow = hexNibble(pIn[2 * i + 1]);
        return (iHigh < 0 || iLow < 0) ? -1 : (iHigh << 4 | iLow);
    };
    for (qsizetype i = 0; i < n; ++i) {
        int iByte = byteAt(i);
        if (iByte < 0)
            return unstuffedHexOfBytes(QByteArray::fromHex(hex.toLatin1()), ucEscape);
        if (iByte == ucEscape && i + 1 < n) {
            const int iNext = byteAt(++i);
            if (iNext < 0)
                return unstuffedHexOfBytes(QByteArray::fromHex(hex.toLatin1()), ucEscape);
            iByte = (iByte + iNext) & 0xFF;
        }
        *pOut++ = char16_t(kHexDigits[iByte >> 4]);
        *pOut++ = char16_t(kHexDigits[iByte & 15]);
    }
    strHex.truncate(pOut - reinterpret_cast<char16_t*>(strHex.data()));
    return strHex;
}

void appendHex(QString& str, const QByteArray& baBytes)
{
    const qsizetype iOld = str.size();
    str.resize(iOld + 2 * baBytes.size());
    char16_t* pOut = reinterpret_cast<char16_t*>(str.data()) + iOld;
    for (const char c : baBytes) {
        const auto u = quint8(c);
        *pOut++ = char16_t(kHexDigits[u >> 4]);
        *pOut++ = char16_t(kHexDigits[u & 15]);
    }
}

void appendHex(QByteArray& ba, const QByteArray& baBytes)
{
    const qsizetype iOld = ba.size();
    ba.resize(iOld + 2 * baBytes.size());
    char* pOut = ba.data() + iOld;
    for (const char c : baBytes) {
        const auto u = quint8(c);
        *pOut++ = kHexDigits[u >> 4];
        *pOut++ = kHexDigits[u & 15];
    }
}

// How many bytes at the end of ba begin a UTF-8 character that is not complete yet (0 to 3).
qsizetype incompleteUtf8Tail(const QByteArray& ba)
{
    const qsizetype n = ba.size();
    for (qsizetype i = 1; i <= 3 && i <= n; ++i) {
        const auto c = quint8(ba.at(n - i));
        if ((c & 0xC0) == 0x80)
            continue;
        qsizetype iNeeded = 1;
        if (c >= 0xC2 && c <= 0xDF)
            iNeeded = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            iNeeded = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            iNeeded = 4;
        return iNeeded > i ? i : 0;
    }
    return 0;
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

// Position of the first occurrence of a two-character marker at an even position at or after iFrom (even);
// -1 when there is none. Markers of another length never match.
qsizetype findMarker(const QString& str, QStringView marker, qsizetype iFrom)
{
    if (marker.size() != 2)
        return -1;
    const char16_t c0 = marker.at(0).unicode();
    const char16_t c1 = marker.at(1).unicode();
    const char16_t* pData = reinterpret_cast<const char16_t*>(str.constData());
    const qsizetype n = str.size();
    for (qsizetype i = iFrom; i + 2 <= n; i += 2) {
        if (pData[i] == c0 && pData[i + 1] == c1)
            return i;
    }
    return -1;
}

// The last marker at a byte boundary before iBefore; -1 when there is none.
qsizetype findLastMarker(const QString& str, QStringView marker, qsizetype iBefore)
{
    if (marker.size() != 2)
        return -1;
    const char16_t c0 = marker.at(0).unicode();
    const char16_t c1 = marker.at(1).unicode();
    const char16_t* pData = reinterpret_cast<const char16_t*>(str.constData());
    for (qsizetype i = ((qMin(iBefore, str.size()) - 2) & ~qsizetype(1)); i >= 0; i -= 2) {
        if (pData[i] == c0 && pData[i + 1] == c1)
            return i;
    }
    return -1;
}

// The size of the text in UTF-8, counted without encoding it.
qsizetype utf8Size(QStringView str)
{
    qsizetype iBytes = 0;
    for (const QChar c : str) {
        const char16_t u = c.unicode();
        // A surrogate pair is four bytes, two for each half.
        iBytes += u < 0x80 ? 1 : u < 0x800 || QChar::isSurrogate(u) ? 2 : 3;
    }
    return iBytes;
}

// Where a flush of the bytes may cut without splitting a UTF-8 character: before an unfinished one at the end.
qsizetype utf8CutPoint(QByteArrayView ba)
{
    const qsizetype n = ba.size();
    for (qsizetype i = n - 1; i >= 0 && i >= n - 3; --i) {
        const auto c = quint8(ba.at(i));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const qsizetype iLength = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return i + iLength > n ? i : n;
    }
    return n;
}

} // namespace

// What every message of one collect call shares. The message is built once, at the first frame (which also
// fixes the time of framing); each frame only replaces its text, so a frame costs its text and the emission.
struct MessageCollector::Framing
{
    Framing(const QString& strSourceIn, QString strMetadataIn)
        : strSource(strSourceIn)
        , strMetadata(std::move(strMetadataIn))
    {
    }
    // A copy: the caller may pass m_strLastSource, which a receiver that feeds this collector again replaces.
    const QString strSource;
    const QString strMetadata;
    Message msg;
    bool bStarted = false;
};

MessageCollector::MessageCollector()
    : m_timerDelimiter(this)
{
    m_timerDelimiter.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would cut a line that is still arriving.
    m_timerDelimiter.setTimerType(Qt::PreciseTimer);
    connect(&m_timerDelimiter, &QTimer::timeout, this, &MessageCollector::slotDelimiterTimeout);
}

MessageCollector::~MessageCollector() = default;

void MessageCollector::emitMessage(const QString& strSource, const QString& strText, const QString& strMetadata,
                                   const QString& strMetadataPrefix)
{
    Framing framing(strSource, strMetadataPrefix.isEmpty() ? strMetadata : strMetadataPrefix + strMetadata);
    emitFramed(framing, strText);
}

void MessageCollector::emitFramed(Framing& framing, const QString& strText)
{
    if (!framing.bStarted) {
        framing.msg = Message(framing.strSource, QString(), QDateTime::currentDateTime(), strText, framing.strMetadata);
        framing.bStarted = true;
    } else {
        framing.msg.m_strPayload = strText;
    }
    Q_EMIT signalMessage(framing.msg);
}

void MessageCollector::clearRxBuffer()
{
    m_strRxBuffer.clear();
    m_strRxHead.clear();
    m_baRxRest.clear();
    m_baUtf8Pending.clear();
    m_iStuffingScanned = 0;
    m_baFrameRest.clear();
    m_iFrameRestScanned = 0;
    m_timerDelimiter.stop();
    m_iDelimiterTimerState = 0;
    m_bLineInPortions = false;
    m_bCharacterWaits = false;
}

qsizetype MessageCollector::pendingBytes() const
{
    // In binary mode the buffer holds two hex digits per byte.
    const qsizetype iBuffered = m_bBinaryMode ? m_strRxBuffer.size() / 2 : utf8Size(m_strRxBuffer);
    return iBuffered + utf8Size(m_strRxHead) + m_baRxRest.size() + m_baUtf8Pending.size() + m_baFrameRest.size();
}

qsizetype MessageCollector::dropUnframed(const QString& strSource)
{
    const qsizetype iBytes = pendingBytes();
    if (iBytes > 0) {
        qInfo().noquote() << QStringLiteral("MessageCollector::dropUnframed: %1: the link's peer changed, %2 "
                                            "byte(s) of an unfinished line or frame dropped")
                                 .arg(strSource)
                                 .arg(iBytes);
    }
    clearRxBuffer();
    return iBytes;
}

void MessageCollector::flushRest()
{
    if (!m_bLineMode || m_strLineDelimiterReceive.isEmpty() || pendingBytes() == 0)
        return;
    m_bCharacterWaits = true;
    m_iDelimiterTimerState = 2;
    collect(m_strLastSource, Message(), QString());
}

void MessageCollector::copyFramingOf(const MessageCollector& other)
{
    m_bBinaryMode = other.m_bBinaryMode;
    m_bRunLengthEncodedMode = other.m_bRunLengthEncodedMode;
    m_bLineMode = other.m_bLineMode;
    m_bByteStuffingMode = other.m_bByteStuffingMode;
    m_strLineDelimiterReceive = other.m_strLineDelimiterReceive;
    m_strLineDelimiterSend = other.m_strLineDelimiterSend;
    m_strEscape = other.m_strEscape;
    m_strFrameStart = other.m_strFrameStart;
    m_strFrameEnd = other.m_strFrameEnd;
    m_strStuffedEscape = other.m_strStuffedEscape;
    m_ucEscape = other.m_ucEscape;
    m_ucFrameStart = other.m_ucFrameStart;
    m_ucFrameEnd = other.m_ucFrameEnd;
    m_uRleOffset = other.m_uRleOffset;
    m_uRleLength = other.m_uRleLength;
}

void MessageCollector::slotDelimiterTimeout()
{
    // The line may go on in what is on its way: the time-out counts from the last data the link delivered, not
    // from the last this collector has seen. Once that data is collected, the time-out starts anew anyway.
    if (m_fnDataOnTheWay && m_fnDataOnTheWay()) {
        m_timerDelimiter.start(s_iDelimiterTimeoutMs);
        return;
    }
    m_iDelimiterTimerState = 2;
    collect(m_strLastSource, Message(), QString());
}

void MessageCollector::collect(const QString& strSource, const Message& mMsg, const QString& strMetadataPrefix)
{
    m_strLastSource = strSource;
    const bool bHasData =
        !mMsg.m_strPayload.isEmpty() || !mMsg.m_baPayload.isEmpty() || !mMsg.m_strMetadata.isEmpty();
    if (m_iDelimiterTimerState == 1 && bHasData) {
        m_timerDelimiter.stop();
        m_iDelimiterTimerState = 0;
    }
    if (bHasData)
        m_bCharacterWaits = false;
    Framing framing(strSource,
                    strMetadataPrefix.isEmpty() ? mMsg.m_strMetadata : strMetadataPrefix + mMsg.m_strMetadata);

    if (!m_bLineMode) {
        frameStream(framing, mMsg);
        return;
    }
    moveFrameRestToHex();
    if (m_strLineDelimiterReceive.isEmpty()) {
        emitFramed(framing, chunkText(mMsg));
        return;
    }
    updateDelimiter();
    if (m_bDelimiterIsLiteral && !m_bRunLengthEncodedMode) {
        moveRestToBytes();
        frameLinesBytes(framing, chunkBytes(mMsg));
    } else {
        moveRestToText();
        frameLinesText(framing, chunkText(mMsg));
    }
}

// ---- chunks ---------------------------------------------------------------------------------------------------

QString MessageCollector::decodeUtf8(const QByteArray& baBytes)
{
    QByteArray baAll = baBytes;
    if (!m_baUtf8Pending.isEmpty())
        baAll.prepend(std::exchange(m_baUtf8Pending, QByteArray()));
    const qsizetype iTail = incompleteUtf8Tail(baAll);
    if (iTail == 0)
        return QString::fromUtf8(baAll);
    m_baUtf8Pending = baAll.right(iTail);
    return QString::fromUtf8(baAll.constData(), baAll.size() - iTail);
}

QString MessageCollector::takeUtf8Pending()
{
    // Decoded as it is (a broken character) once nothing completes it any more.
    return QString::fromUtf8(std::exchange(m_baUtf8Pending, QByteArray()));
}

QString MessageCollector::chunkText(const Message& mMsg)
{
    if (m_bBinaryMode) {
        if (mMsg.m_baPayload.isEmpty())
            return QString::fromUtf8(QByteArray::fromHex(mMsg.m_strPayload.toLatin1()));
        QString strHex;
        appendHex(strHex, mMsg.m_baPayload);
        return strHex;
    }
    if (!mMsg.m_baPayload.isEmpty())
        return decodeUtf8(mMsg.m_baPayload);
    // A time-out leaves an unfinished character waiting, unless it has waited before.
    if (m_baUtf8Pending.isEmpty() || (mMsg.m_strPayload.isEmpty() && !givesUpCharacter()))
        return mMsg.m_strPayload;
    return takeUtf8Pending() + mMsg.m_strPayload;
}

QByteArray MessageCollector::chunkBytes(const Message& mMsg)
{
    if (m_bBinaryMode) {
        if (mMsg.m_baPayload.isEmpty())
            return QByteArray::fromHex(mMsg.m_strPayload.toLatin1());
        QByteArray baHex;
        appendHex(baHex, mMsg.m_baPayload);
        return baHex;
    }
    if (!mMsg.m_baPayload.isEmpty())
        return mMsg.m_baPayload;
    return mMsg.m_strPayload.toUtf8();
}

// ---- line mode ------------------------------------------------------------------------------------------------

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
        // line, once its other bytes come. A second time-out without data gives it up, as it is.
        const bool bKeepCharacter = !givesUpCharacter();
        const qsizetype iUnfinished = bKeepCharacter ? incompleteUtf8Tail(m_baRxRest) : 0;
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
        m_bCharacterWaits = bKeepCharacter && (!m_baRxRest.isEmpty() || !m_baUtf8Pending.isEmpty());
        if (m_bCharacterWaits) {
            m_iDelimiterTimerState = 1;
            m_timerDelimiter.start(s_iUnfinishedCharacterMs);
            return;
        }
        m_timerDelimiter.stop();
        m_iDelimiterTimerState = 0;
        return;
    }
    if (bRest && m_iDelimiterTimerState == 0) {
        m_iDelimiterTimerState = 1;
        m_timerDelimiter.start(s_iDelimiterTimeoutMs);
    }
}

bool MessageCollector::givesUpCharacter() const
{
    return m_iDelimiterTimerState == 2 && m_bCharacterWaits;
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

// ---- binary frames and pass-through ---------------------------------------------------------------------------

void MessageCollector::frameStream(Framing& framing, const Message& mMsg)
{
    const bool bStuffing = m_bByteStuffingMode && !m_strFrameStart.isEmpty() && !m_strFrameEnd.isEmpty();
    if (!bStuffing)
        m_iStuffingScanned = 0;
    if (!bStuffing && !m_bRunLengthEncodedMode) {
        moveFrameRestToHex();
        QString strChunk = chunkText(mMsg);
        if (!m_strRxBuffer.isEmpty())
            strChunk.prepend(std::exchange(m_strRxBuffer, QString()));
        emitFramed(framing, strChunk);
        return;
    }
    quint8 ucStart = 0;
    quint8 ucEnd = 0;
    if (bStuffing && m_bBinaryMode && !mMsg.m_baPayload.isEmpty() && m_strRxBuffer.isEmpty()
        && markerByte(m_strFrameStart, &ucStart) && markerByte(m_strFrameEnd, &ucEnd)) {
        frameStuffedBytes(framing, mMsg.m_baPayload, char(ucStart), char(ucEnd));
        return;
    }
    moveFrameRestToHex();
    QString strWork = takeStreamWork(mMsg);
    const qsizetype iRest = bStuffing ? cutStuffedFrames(framing, strWork) : cutRunLengthFrames(framing, strWork);
    keepStreamRest(std::move(strWork), iRest);
    if (bStuffing)
        boundOpenFrame();
}

// What waits joined with the new chunk. A rest shorter than the chunk is copied in front of it into a buffer
// that keeps its capacity from call to call, so that a stream of whole frames costs no allocation but the
// frames' own; a longer rest (a long frame arriving in portions) grows where it lies. Either way each character
// is copied a bounded number of times.
QString MessageCollector::takeStreamWork(const Message& mMsg)
{
    const bool bHexOfBytes = m_bBinaryMode && !mMsg.m_baPayload.isEmpty();
    const QString strText = bHexOfBytes ? QString() : chunkText(mMsg);
    const qsizetype iChunk = bHexOfBytes ? 2 * mMsg.m_baPayload.size() : strText.size();
    QString strWork;
    if (m_strRxBuffer.size() <= iChunk) {
        // Taken out of the member, so that a receiver that feeds this collector again cannot change it under us.
        strWork = std::exchange(m_strWork, QString());
        strWork.resize(0);
        strWork += m_strRxBuffer;
        m_strRxBuffer = QString();
    } else {
        strWork = std::exchange(m_strRxBuffer, QString());
    }
    if (bHexOfBytes)
        appendHex(strWork, mMsg.m_baPayload);
    else
        strWork += strText;
    return strWork;
}

// From iRest on strWork waits for more data.
void MessageCollector::keepStreamRest(QString strWork, qsizetype iRest)
{
    // The longest buffer kept for reuse; a longer one is given back.
    constexpr qsizetype kMaxWorkKept = qsizetype(1) << 20;
    if (iRest >= strWork.size()) {
        m_strRxBuffer = QString();
    } else if (iRest == 0 && strWork.size() > kMaxWorkKept) {
        m_strRxBuffer = std::move(strWork);
        return;
    } else {
        m_strRxBuffer = strWork.mid(iRest);
    }
    if (strWork.capacity() <= kMaxWorkKept)
        m_strWork = std::move(strWork);
}

// Frames run from a start marker to the next end marker; markers count only at byte boundaries (even positions
// of the hex text). Text in front of the first start marker can never become part of a frame and is dropped
// (keeping it would change no result, but would let the buffer grow without bound on a noisy link), and so is an
// end marker that no start marker precedes: the frames behind it are cut in the same call, for a complete frame
// must not wait for data that may never come (the link may end first). Returns where the rest that waits begins.
qsizetype MessageCollector::cutStuffedFrames(Framing& framing, const QString& strWork)
{
    const qsizetype iScanned = m_iStuffingScanned;
    m_iStuffingScanned = 0;
    const QStringView start(m_strFrameStart);
    const QStringView end(m_strFrameEnd);
    const qsizetype iAll = strWork.size();

    qsizetype iEnd = findMarker(strWork, end, iScanned);
    qsizetype iStart = findMarker(strWork, start, 0);
    for (;;) {
        if (iEnd < 0) {
            if (iStart < 0)
                return iAll;
            m_iStuffingScanned = (iAll - iStart) & ~qsizetype(1);
            return iStart;
        }
        // Without a start marker every end marker is dropped with what precedes it, and so is the rest.
        if (iStart < 0)
            return iAll;
        if (iStart < iEnd) {
            emitFramed(framing, unstuffedHex(QStringView(strWork).mid(iStart + 2, iEnd - iStart - 2), m_ucEscape));
            iStart = findMarker(strWork, start, iEnd + 2);
        } else if (iStart == iEnd) {
            // Start and end byte alike: the marker ends nothing and is dropped as a stray end marker.
            iStart = findMarker(strWork, start, iEnd + 2);
        }
        iEnd = findMarker(strWork, end, iEnd + 2);
    }
}

// The bytes that wait for the end of their frame, as hex text where the text framing goes on with them.
void MessageCollector::moveFrameRestToHex()
{
    if (m_baFrameRest.isEmpty())
        return;
    QString strHex;
    appendHex(strHex, std::exchange(m_baFrameRest, QByteArray()));
    m_strRxBuffer = strHex + m_strRxBuffer;
    m_iStuffingScanned = 2 * std::exchange(m_iFrameRestScanned, 0);
}

// Byte stuffing on the bytes themselves, while everything that waits came as bytes: the same frames as on their
// hex text (a marker there only counts at a byte boundary), found with a byte search, and only each frame turned
// into hex text. A rest shorter than the chunk is joined with it in a reused buffer; a chunk that follows no
// rest is cut where it lies.
void MessageCollector::frameStuffedBytes(Framing& framing, const QByteArray& baChunk, char cStart, char cEnd)
{
    const qsizetype iScanned = m_baFrameRest.isEmpty() ? 0 : m_iFrameRestScanned;
    m_iFrameRestScanned = 0;
    QByteArray baWork;
    const QByteArray* pData = &baChunk;
    if (m_baFrameRest.size() > baChunk.size()) {
        baWork = std::exchange(m_baFrameRest, QByteArray());
        baWork += baChunk;
        pData = &baWork;
    } else if (!m_baFrameRest.isEmpty()) {
        baWork = std::exchange(m_baFrameWork, QByteArray());
        baWork.resize(0);
        baWork += m_baFrameRest;
        baWork += baChunk;
        m_baFrameRest = QByteArray();
        pData = &baWork;
    }
    const qsizetype iRest = cutStuffedBytes(framing, pData->constData(), pData->size(), iScanned, cStart, cEnd);
    constexpr qsizetype kMaxWorkKept = qsizetype(1) << 20;
    if (iRest >= pData->size())
        m_baFrameRest = QByteArray();
    else if (iRest == 0)
        m_baFrameRest = *pData;
    else
        m_baFrameRest = pData->mid(iRest);
    if (pData == &baWork && baWork.capacity() <= kMaxWorkKept && !baWork.isSharedWith(m_baFrameRest))
        m_baFrameWork = std::move(baWork);
    boundOpenByteFrame();
}

// As cutStuffedFrames, on bytes; returns where the rest that waits begins.
qsizetype MessageCollector::cutStuffedBytes(Framing& framing, const char* p, qsizetype n, qsizetype iScanned,
                                            char cStart, char cEnd)
{
    auto find = [p, n](char c, qsizetype iFrom) -> qsizetype {
        if (iFrom >= n)
            return -1;
        const void* pFound = std::memchr(p + iFrom, c, size_t(n - iFrom));
        return pFound ? static_cast<const char*>(pFound) - p : -1;
    };
    qsizetype iEnd = find(cEnd, iScanned);
    qsizetype iStart = find(cStart, 0);
    for (;;) {
        if (iEnd < 0) {
            if (iStart < 0)
                return n;
            m_iFrameRestScanned = n - iStart;
            return iStart;
        }
        if (iStart < 0)
            return n;
        if (iStart < iEnd) {
            emitFramed(framing, unstuffedHexOfBytes(p + iStart + 1, iEnd - iStart - 1, m_ucEscape));
            iStart = find(cStart, iEnd + 1);
        } else if (iStart == iEnd) {
            iStart = find(cStart, iEnd + 1);
        }
        iEnd = find(cEnd, iEnd + 1);
    }
}

void MessageCollector::boundOpenByteFrame()
{
    const qsizetype iSize = m_baFrameRest.size();
    if (iSize <= kMaxUnframedBytes)
        return;
    quint8 ucStart = 0;
    markerByte(m_strFrameStart, &ucStart);
    const qsizetype iLast = m_baFrameRest.lastIndexOf(char(ucStart));
    if (iLast > 0 && iSize - iLast <= kMaxUnframedBytes) {
        m_baFrameRest.remove(0, iLast);
        m_iFrameRestScanned = m_baFrameRest.size();
    } else {
        m_baFrameRest.clear();
        m_iFrameRestScanned = 0;
    }
    qDebug().noquote() << QStringLiteral("MessageCollector: no frame end within %1 bytes, %2 bytes dropped")
                              .arg(kMaxUnframedBytes)
                              .arg(iSize - m_baFrameRest.size());
}

// A frame whose end marker does not come within the bound cannot be one: what waits is kept from its last start
// marker only, and dropped when even that is too long. Nothing that could still end a frame is lost.
void MessageCollector::boundOpenFrame()
{
    if (m_strRxBuffer.size() <= 2 * kMaxUnframedBytes)
        return;
    const qsizetype iSize = m_strRxBuffer.size();
    const qsizetype iLast = findLastMarker(m_strRxBuffer, QStringView(m_strFrameStart), iSize);
    if (iLast > 0 && iSize - iLast <= 2 * kMaxUnframedBytes) {
        m_strRxBuffer.remove(0, iLast);
        m_iStuffingScanned = m_strRxBuffer.size() & ~qsizetype(1);
    } else {
        m_strRxBuffer.clear();
        m_iStuffingScanned = 0;
    }
    qDebug().noquote() << QStringLiteral("MessageCollector: no frame end within %1 bytes, %2 bytes dropped")
                              .arg(kMaxUnframedBytes)
                              .arg((iSize - m_strRxBuffer.size()) / 2);
}

// A frame is o bytes, a length field of n bytes, and the rest; the field counts the bytes from its own first
// byte to the end of the frame.
qsizetype MessageCollector::cutRunLengthFrames(Framing& framing, const QString& strWork)
{
    const quint64 uOffset = m_uRleOffset;
    const bool bMostSignificantFirst = m_uRleLength >= 0;
    const quint64 uFieldSize = bMostSignificantFirst ? quint64(m_uRleLength) : quint64(-qint64(m_uRleLength));
    const quint64 uHeaderChars = 2 * (uOffset + uFieldSize);
    qsizetype iPos = 0;
    qint64 iDropped = 0;
    for (;;) {
        // Text chunks may leave an odd number of characters, so a byte may be a single character at the end.
        const qsizetype iAvailable = strWork.size() - iPos;
        if (iAvailable <= 0 || quint64(iAvailable) <= uHeaderChars)
            break;
        quint64 uValue = 0;
        for (quint64 k = 0; k < uFieldSize; ++k) {
            const quint8 uByte = hexByteAt(strWork, iPos + qsizetype(2 * (uOffset + k)));
            if (bMostSignificantFirst)
                uValue = uValue << 8 | uByte;
            else if (k < 8)
                uValue |= quint64(uByte) << (8 * k);
        }
        if (uValue == 0 && uOffset == 0) {
            // A frame of no bytes would never consume anything: drop one byte and look for the next frame there.
            iPos += qMin<qsizetype>(2, iAvailable);
            ++iDropped;
            continue;
        }
        const quint64 uAvailable = quint64(iAvailable) / 2;
        if (uValue > uAvailable - uOffset)
            break;
        const qsizetype iFrameChars = qsizetype(2 * (uValue + uOffset));
        emitFramed(framing, strWork.mid(iPos, iFrameChars));
        iPos += iFrameChars;
    }
    if (iDropped > 0) {
        qWarning().noquote() << QStringLiteral("MessageCollector::collect: run-length field gives a frame of 0 "
                                               "bytes, dropped %1 byte(s) to resynchronise")
                                    .arg(iDropped);
    }
    return iPos;
}
