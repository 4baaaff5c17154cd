#include "tests/reportoutput.h"

#include <QIODevice>

#include <utility>

ReportOutput::ReportOutput(QIODevice* pDevice)
    : m_pDevice(pDevice)
{
    if (m_pDevice)
        m_strText.reserve(s_iChunk + s_iChunk / 4);
}

bool ReportOutput::flush()
{
    if (!m_pDevice || m_strText.isEmpty())
        return m_bOk;
    if (m_bOk) {
        const QByteArray baUtf8 = m_strText.toUtf8();
        m_bOk = m_pDevice->write(baUtf8) == baUtf8.size();
    }
    m_strText.resize(0); // keeps the capacity for the next chunk
    return m_bOk;
}

QString ReportOutput::takeText()
{
    return std::exchange(m_strText, QString());
}
