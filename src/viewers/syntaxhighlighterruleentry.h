// One highlighting rule as a project or rule file stores it, before it is compiled.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// One rule as a rule group of a project or rule file holds it: numbered keys "Expression%1", "Font%1",
// "FGColor%1", "BGColor%1" and, in files written by hand, "View%1".
struct SyntaxHighlighterRuleEntry
{
    QString m_strExpression;
    QString m_strView;
    QColor m_colorForeground;
    QColor m_colorBackground;
    QFont m_font;

    bool operator==(const SyntaxHighlighterRuleEntry& other) const
    {
        return m_strExpression == other.m_strExpression && m_colorForeground == other.m_colorForeground
               && m_colorBackground == other.m_colorBackground && m_font == other.m_font;
    }
};
