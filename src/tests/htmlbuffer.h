#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>

// The text as one percent-encoded component of a link (UTF-8; only letters, digits, "-", ".", "_", "~" stay),
// which is also safe inside an attribute.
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
        appendBytes(szMarkup, N - 1);
    }
    void append(QByteArrayView markup) { appendBytes(markup.data(), markup.size()); }
    void appendBytes(const char* pBytes, qsizetype iSize)
    {
        if (iSize <= 0)
            return;
        reserveMore(iSize);
        std::memcpy(m_pData + m_iSize, pBytes, static_cast<size_t>(iSize));
        m_iSize += iSize;
    }
    // Trusted text (a template) encoded as it is, markup included.
    void appendMarkup(QStringView markup);
    // "&", "<", ">", '"' and "'" become character references; characters an HTML document may not hold (control
    // characters other than tab, line feed and carriage return, lone surrogates, U+FFFE and U+FFFF) become
    // U+FFFD, so a page stays well-formed whatever a device sent.
    void appendEscaped(QStringView text);
    void appendNumber(qint64 iNumber);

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
        if (m_iSize + iMore > m_baSpace.size())
            grow(m_iSize + iMore);
    }
    void grow(qsizetype iNeeded);

    QByteArray m_baSpace; // its size is the space; m_iSize bytes of it are used
    char* m_pData = nullptr;
    qsizetype m_iSize = 0;
};
