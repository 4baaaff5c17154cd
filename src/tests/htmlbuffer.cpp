// HTML escaping and UTF-8 encoding in one pass, the percent-encoding of link components, and the
// buffer's growth.
#include "tests/htmlbuffer.h"

#include <QFile>
#include <QString>

#include <array>
#include <charconv>
#include <utility>

namespace {

// What an ASCII character needs: 0 nothing, 1 a reference, 2 the replacement character.
constexpr std::array<char, 128> asciiKinds()
{
    // Built at compile time and indexed only by values below 0x80.
    std::array<char, 128> a{};
    for (int c = 0; c < 0x20; ++c)
        a[c] = 2;
    // Tab, line feed and carriage return are the only control characters copied as they are.
    a['\t'] = a['\n'] = a['\r'] = 0;
    a[0x7F] = 2;
    a['&'] = a['<'] = a['>'] = a['"'] = a['\''] = 1;
    return a;
}
constexpr std::array<char, 128> g_aAsciiKinds = asciiKinds();

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Only the five kind-1 characters reach here, so the default reference is the apostrophe's. The
// longest reference, "&quot;", is six bytes, which is the bound appendEscaped reserves per unit.
char* putReference(char* pOut, char16_t c)
{
    const char* pszReference = "&#39;";
    switch (c) {
    case u'&':
        pszReference = "&amp;";
        break;
    case u'<':
        pszReference = "&lt;";
        break;
    case u'>':
        pszReference = "&gt;";
        break;
    case u'"':
        pszReference = "&quot;";
        break;
    default:
        break;
    }
    const size_t uLength = std::strlen(pszReference);
    std::memcpy(pOut, pszReference, uLength);
    return pOut + uLength;
}

// Writes one to four bytes depending on the code point's range; for example, U+00E9 gives 0xC3
// 0xA9.
char* putUtf8(char* pOut, char32_t c)
{
    if (c < 0x80) {
        *pOut++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *pOut++ = static_cast<char>(0xC0 | (c >> 6));
        *pOut++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *pOut++ = static_cast<char>(0xE0 | (c >> 12));
        *pOut++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *pOut++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *pOut++ = static_cast<char>(0xF0 | (c >> 18));
        *pOut++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *pOut++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *pOut++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return pOut;
}

} // namespace

QByteArray urlComponent(const QString& strText)
{
    // The links name files: encoded as the file system names them, a name that is no valid UTF-16 (a lone
    // surrogate) still leads to its file.
    return QFile::encodeName(strText).toPercentEncoding();
}

void HtmlBuffer::appendMarkup(QStringView markup)
{
    append(markup.toUtf8());
}

void HtmlBuffer::appendEscaped(QStringView text)
{
    if (text.isEmpty())
        return;
    // Six bytes per UTF-16 unit covers every case: a reference takes at most six, U+FFFD and any
    // other BMP character three, and a surrogate pair four bytes for two units.
    commit(putEscaped(beginWrite(text.size() * 6), text));
}

char* HtmlBuffer::putEscaped(char* pOut, QStringView text)
{
    const qsizetype iSize = text.size();
    const char16_t* pIn = text.utf16();
    for (qsizetype i = 0; i < iSize; ++i) {
        const char16_t c = pIn[i];
        if (c < 0x80) {
            if (g_aAsciiKinds[c] == 0) {
                *pOut++ = static_cast<char>(c);
                continue;
            }
            if (g_aAsciiKinds[c] == 1)
                pOut = putReference(pOut, c);
            else
                pOut = putUtf8(pOut, 0xFFFD);
        } else if (isHighSurrogate(c) && i + 1 < iSize && isLowSurrogate(pIn[i + 1])) {
            // A high and a low surrogate combine into one code point. For example, 0xD83D 0xDE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes; the low unit
            // is consumed.
            pOut = putUtf8(pOut, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(pIn[i + 1]) - 0xDC00));
            ++i;
        } else if (c <= 0x9F || isHighSurrogate(c) || isLowSurrogate(c) || c >= 0xFFFE) {
            pOut = putUtf8(pOut, 0xFFFD);
        } else {
            pOut = putUtf8(pOut, c);
        }
    }
    return pOut;
}

void HtmlBuffer::appendNumber(qint64 iNumber)
{
    // The longest qint64 text, that of its minimum, is 20 characters, so to_chars has enough room.
    constexpr qsizetype iMost = 24; // 19 digits and a sign
    char* pOut = beginWrite(iMost);
    commit(std::to_chars(pOut, pOut + iMost, iNumber).ptr);
}

void HtmlBuffer::reserve(qsizetype iSize)
{
    if (iSize > m_baSpace.size())
        grow(iSize);
}

void HtmlBuffer::grow(qsizetype iNeeded)
{
    // Grows to at least double the space and never below 256 bytes: an empty buffer needing 10
    // gets 256, and one of 256 needing 300 gets 512. The pointer is refreshed because resize may
    // move the data.
    m_baSpace.resize(qMax(qMax(iNeeded, m_baSpace.size() * 2), qsizetype(256)));
    m_pData = m_baSpace.data();
}

QByteArray HtmlBuffer::takeBytes()
{
    // Cut to the used bytes before handing them over. The null pointer makes the next write grow a
    // new space through reserveMore.
    m_baSpace.truncate(m_iSize);
    m_pData = nullptr;
    m_iSize = 0;
    return std::exchange(m_baSpace, QByteArray());
}

QString HtmlBuffer::takeText()
{
    return QString::fromUtf8(takeBytes());
}
