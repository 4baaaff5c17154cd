// Compiles the pattern in the thread that reads it, reports an invalid one, and hands out copies of the
// pattern that are safe in another thread.
#include "viewers/messageexpression.h"

#include <QDebug>

namespace {

// A text that shares no reference count with strText: expressions appended in one thread are dropped in another.
QString ownCopy(const QString& strText)
{
    return QString(strText.constData(), strText.size());
}

} // namespace

MessageExpression::MessageExpression(const QString& strPattern, const QString& strCaller)
    : m_re(ownCopy(strPattern))
    // Compiles now, in the thread that reads or appends, so that searching threads share a finished pattern.
    , m_bValid(m_re.isValid())
{
    if (!m_bValid)
        // One arg() call: a "%1" in the pattern must stay as typed.
        qWarning().noquote() << QStringLiteral("%1: invalid regular expression \"%2\" (%3 at offset %4); it never matches")
                                    .arg(strCaller, strPattern, m_re.errorString(),
                                         QString::number(m_re.patternErrorOffset()));
}

QString MessageExpression::patternCopy() const
{
    return ownCopy(m_re.pattern());
}
