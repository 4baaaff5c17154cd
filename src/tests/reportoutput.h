// The bytes of one report page, written out in chunks so that the page of a long series is never held
// whole.
#pragma once

#include "tests/htmlbuffer.h"

class QIODevice;

// The bytes of one report page as it is built. With a device, they are written out whenever a chunk is full,
// so a page of a long series is never held whole; without one they are collected.
class ReportOutput
{
public:
    explicit ReportOutput(QIODevice* pDevice = nullptr);

    HtmlBuffer& html() { return m_html; }
    // Writes the collected bytes when a device is given and a chunk is full; call it between rows.
    void flushIfFull()
    {
        if (m_pDevice && m_html.size() >= s_iChunk)
            flush();
    }
    // Writes what is collected; false once a write has failed.
    bool flush();
    QString takeText() { return m_html.takeText(); }

private:
    static constexpr qsizetype s_iChunk = 1024 * 1024;

    QIODevice* m_pDevice;
    HtmlBuffer m_html;
    bool m_bOk = true;
};
