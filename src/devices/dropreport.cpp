// Adds up the drops and writes one log line per second in which something was dropped.
#include "devices/dropreport.h"

#include <QDebug>

namespace {

// The shortest gap between two log lines.
constexpr qint64 kLineIntervalMs = 1000;

} // namespace

// The default text has only %1, so it never shows a drop count.
DropReport::DropReport(const QString& strWhere, QObject* pParent)
    : DropReport(strWhere, QStringLiteral("no peer connected, %1 byte(s) dropped"), pParent)
{
}

DropReport::DropReport(const QString& strWhere, const QString& strWhat, QObject* pParent)
    : QObject(pParent)
    , m_strWhere(strWhere)
    , m_strWhat(strWhat)
    , m_timerFlush(this)
{
    // Single-shot: at most one delayed line is pending at a time.
    m_timerFlush.setSingleShot(true);
    connect(&m_timerFlush, &QTimer::timeout, this, &DropReport::flush);
}

DropReport::~DropReport()
{
    // Whatever is still counted gets logged before the object goes.
    flush();
}

void DropReport::add(qint64 iBytes, bool bNewDrop)
{
    // Zero or negative amounts count no drop and start no timer.
    if (iBytes <= 0)
        return;
    m_iPending += iBytes;
    if (bNewDrop)
        ++m_iPendingDrops;
    m_iTotal += iBytes;
    // A line is already scheduled, and these bytes join it.
    if (m_timerFlush.isActive())
        return;
    const qint64 iSinceLast = m_clockLastLine.isValid() ? m_clockLastLine.elapsed() : kLineIntervalMs;
    if (iSinceLast >= kLineIntervalMs)
        flush();
    else
        m_timerFlush.start(int(kLineIntervalMs - iSinceLast));
}

void DropReport::flush()
{
    m_timerFlush.stop();
    if (m_iPending == 0)
        return;
    QString strWhat;
    // The continued text is used only when every pending byte continues an earlier drop; %2 is
    // filled only where the text holds it.
    if (m_iPendingDrops == 0 && !m_strContinued.isEmpty()) {
        strWhat = m_strContinued.arg(m_iPending);
    } else {
        strWhat = m_strWhat.arg(m_iPending);
        if (m_strWhat.contains(QLatin1String("%2")))
            strWhat = strWhat.arg(m_iPendingDrops);
    }
    qInfo().noquote() << m_strWhere + QStringLiteral(": ") + strWhat;
    m_iPending = 0;
    m_iPendingDrops = 0;
    // The next add measures its interval from this line.
    m_clockLastLine.start();
}
