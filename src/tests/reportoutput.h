#pragma once

#include <QString>

class QIODevice;

// The text of one report page as it is built. With a device, the text is written out as UTF-8 whenever a chunk
// is full, so a page of a long series is never held whole; without one it is collected.
class ReportOutput
{
public:
    explicit ReportOutput(QIODevice* pDevice = nullptr);

    QString& text() { return m_strText; }
    // Writes the collected text when a device is given and a chunk is full; call it between rows.
    void flushIfFull()
    {
        if (m_pDevice && m_strText.size() >= s_iChunk)
            flush();
    }
    // Writes what is collected; false once a write has failed.
    bool flush();
    bool ok() const { return m_bOk; }
    QString takeText();

private:
    static constexpr qsizetype s_iChunk = 512 * 1024;

    QIODevice* m_pDevice;
    QString m_strText;
    bool m_bOk = true;
};
