// A byte buffer for the HTML of the test report that escapes text from tests and devices, so that it
// never becomes markup.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>

// A file name as one percent-encoded component of a link (its bytes in the file system; only letters, digits,
// "-", ".", "_", "~" stay), which is also safe inside an attribute.
QByteArray urlComponent(const QString& strText);

// Report HTML built as UTF-8 bytes. Markup is copied as it is; text from tests, scripts and devices goes
// through appendEscaped, which escapes and encodes in one step, so it never becomes markup. Appending is the
// hot path of the report of a long series: it writes through a pointer into reserved space.
class HtmlBuffer
{
public:
    // Markup given as a literal.
    template <size_t N>
    void append(const char (&szMarkup)[N])
    {
        commit(put(beginWrite(N - 1), szMarkup));
    }
    void append(QByteArrayView markup) { appendBytes(markup.data(), markup.size()); }
    void appendBytes(const char* pBytes, qsizetype iSize)
    {
        if (iSize <= 0)
            return;
        commit(put(beginWrite(iSize), QByteArrayView(pBytes, iSize)));
    }
    // Trusted text (a template) encoded as it is, markup included.
    void appendMarkup(QStringView markup);
    // "&", "<", ">", '"' and "'" become character references; characters an HTML document may not hold (control
    // characters other than tab, line feed and carriage return, lone surrogates, U+FFFE and U+FFFF) become
    // U+FFFD, so a page stays well-formed whatever a device sent.
    void appendEscaped(QStringView text);
    void appendNumber(qint64 iNumber);

    // The hot path of table rows: space for at most iSize more bytes is reserved, the caller writes through the
    // returned pointer (put, putEscaped) and hands the end back to commit().
    char* beginWrite(qsizetype iSize)
    {
        reserveMore(iSize);
        return m_pData + m_iSize;
    }
    void commit(const char* pEnd) { m_iSize = pEnd - m_pData; }
    template <size_t N>
    static char* put(char* pOut, const char (&szMarkup)[N])
    {
        std::memcpy(pOut, szMarkup, N - 1);
        return pOut + N - 1;
    }
    static char* put(char* pOut, QByteArrayView markup)
    {
        const qsizetype iSize = markup.size();
        // Links and anchors are short: a plain loop is quicker than a call.
        if (iSize < 64) {
            for (qsizetype i = 0; i < iSize; ++i)
                pOut[i] = markup.data()[i];
        } else {
            std::memcpy(pOut, markup.data(), static_cast<size_t>(iSize));
        }
        return pOut + iSize;
    }
    // Writes at most six bytes per UTF-16 unit of the text.
    static char* putEscaped(char* pOut, QStringView text);

    qsizetype size() const { return m_iSize; }
    bool isEmpty() const { return m_iSize == 0; }
    QByteArrayView view() const { return QByteArrayView(m_pData, m_iSize); }
    // Empties the buffer and keeps its space.
    void clear() { m_iSize = 0; }
    void reserve(qsizetype iSize);
    QByteArray takeBytes();
    QString takeText();

private:
    void reserveMore(qsizetype iMore)
    {
        if (m_iSize + iMore > m_baSpace.size() || !m_pData)
            grow(m_iSize + iMore);
    }
    void grow(qsizetype iNeeded);

    QByteArray m_baSpace; // its size is the space; m_iSize bytes of it are used
    char* m_pData = nullptr;
    qsizetype m_iSize = 0;
};
