// What the receive framing's source files share: the message every frame of one call is emitted with, the bound
// of an unfinished line or frame, hex text, and where UTF-8 characters begin and end in received bytes.
#pragma once

#include "app/messagecollector.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <utility>

namespace MessageCollectorShared {

// The most a line (bytes, or characters once decoded) or a frame may hold before its end arrives. A peer that
// never sends a line end (or a frame's end marker) would otherwise grow the rest for as long as it sends. A line
// that ends within it is one message, however long.
inline constexpr qsizetype kMaxUnframedBytes = qsizetype(1) << 24;

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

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
inline constexpr HexDigitTable kHexDigitValues;

inline int hexNibble(char16_t c)
{
    return c < 128 ? kHexDigitValues.values[c] : -1;
}

// Appends the bytes as upper-case hex text, two digits per byte.
inline void appendHex(QString& str, const QByteArray& baBytes)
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

inline void appendHex(QByteArray& ba, const QByteArray& baBytes)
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
inline qsizetype incompleteUtf8Tail(const QByteArray& ba)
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

// The size of the text in UTF-8, counted without encoding it.
inline qsizetype utf8Size(QStringView str)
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
inline qsizetype utf8CutPoint(QByteArrayView ba)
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

} // namespace MessageCollectorShared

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
