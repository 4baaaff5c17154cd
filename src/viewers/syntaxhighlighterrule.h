// One compiled highlighting rule (expression, font and colours) as the highlighter applies it.
#pragma once

#include <QColor>
#include <QFont>
#include <QRegularExpression>
#include <QString>

// One highlighting rule as the highlighter applies it; the expression is compiled once when read.
struct SyntaxHighlighterRule
{
    QString m_strExpression;
    QFont m_font;
    QColor m_colorForeground;
    QColor m_colorBackground;
    QRegularExpression m_regExp;
};
