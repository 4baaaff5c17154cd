// Writes the collected page bytes to the device and remembers a failed write.
#include "tests/reportoutput.h"

#include <QIODevice>

ReportOutput::ReportOutput(QIODevice* pDevice)
    : m_pDevice(pDevice)
{
    if (m_pDevice)
        m_html.reserve(s_iChunk + s_iChunk / 2);
}

bool ReportOutput::flush()
{
    if (!m_pDevice || m_html.isEmpty())
        return m_bOk;
    if (m_bOk)
        m_bOk = m_pDevice->write(m_html.view().data(), m_html.size()) == m_html.size();
    m_html.clear();
    return m_bOk;
}
