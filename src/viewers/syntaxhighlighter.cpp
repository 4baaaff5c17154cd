#include "viewers/syntaxhighlighter.h"

#include "viewers/syntaxhighlighterrules.h"

#include <QBrush>
#include <QDebug>
#include <QTextCharFormat>
#include <QTextDocument>

SyntaxHighlighter::SyntaxHighlighter(QTextDocument* pDocument, const QString& strSettingsFile,
                                     const QString& strSettingsKey)
    : QSyntaxHighlighter(pDocument)
    , m_strSettingsFile(strSettingsFile)
    , m_strSettingsKey(strSettingsKey)
{
    readSettings();
}

SyntaxHighlighter::~SyntaxHighlighter() = default;

void SyntaxHighlighter::readSettings()
{
    qDebug() << "SyntaxHighlighter::readSettings: m_strSettingsFile= " << m_strSettingsFile
             << " m_strSettingsKey= " << m_strSettingsKey;
    if (m_strSettingsFile.isEmpty())
        return;
    const SyntaxHighlighterRules::Target target =
        SyntaxHighlighterRules::objectLocalTarget(m_strSettingsFile, m_strSettingsKey);
    qDebug() << "SyntaxHighlighter::readSettings: strConfigItem= " << target.m_strGroup;
    if (target.m_strFile.isEmpty())
        return;
    const int n = SyntaxHighlighterRules::countKeys(target.m_strFile, target.m_strGroup, QStringLiteral("Expression"));
    qDebug() << "SyntaxHighlighter::readSettings: received_rows: " << n;
    const QList<SyntaxHighlighterRuleEntry> lEntries =
        SyntaxHighlighterRules::readGroup(target.m_strFile, target.m_strGroup, n);
    for (const SyntaxHighlighterRuleEntry& entry : lEntries) {
        if (entry.m_strExpression.isEmpty())
            continue;
        SyntaxHighlighterRule rule;
        rule.m_strExpression = entry.m_strExpression;
        rule.m_font = entry.m_font;
        rule.m_colorForeground = entry.m_colorForeground;
        rule.m_colorBackground = entry.m_colorBackground;
        rule.m_regExp = QRegularExpression(rule.m_strExpression);
        // Said once here: the rule is never searched, so Qt does not warn at every line.
        if (!rule.m_regExp.isValid())
            qWarning().noquote() << QStringLiteral("SyntaxHighlighter::readSettings: invalid expression")
                                 << rule.m_strExpression << QStringLiteral("in") << target.m_strFile;
        qDebug() << "SyntaxHighlighter::readSettings: Expression:" << rule.m_strExpression << "Font: " << rule.m_font
                 << "FGColor:" << rule.m_colorForeground << "BGColor:" << rule.m_colorBackground;
        m_lRules.append(rule);
    }
}

void SyntaxHighlighter::highlightBlock(const QString& strText)
{
    if (m_lRules.isEmpty())
        return;
    // Rules match behind the time stamp of each line; a line without one is searched whole.
    const qsizetype iStart = qMax<qsizetype>(strText.indexOf(QStringLiteral(":  ")), 0);
    QTextCharFormat format;
    bool bMatched = false;
    for (const SyntaxHighlighterRule& rule : std::as_const(m_lRules)) {
        format.setFont(rule.m_font, QTextCharFormat::FontPropertiesAll);
        format.setForeground(QBrush(rule.m_colorForeground, Qt::SolidPattern));
        if (!bMatched)
            format.setBackground(QBrush(rule.m_colorBackground, Qt::SolidPattern));
        if (!rule.m_regExp.isValid())
            continue;
        QRegularExpressionMatch match = rule.m_regExp.match(strText, iStart);
        if (!match.hasMatch())
            continue;
        if (!bMatched)
            setFormat(0, int(strText.size()), format);
        while (match.hasMatch()) {
            const qsizetype iLength = match.capturedLength();
            if (iLength == 0)
                break;
            setFormat(int(match.capturedStart()), int(iLength), format);
            match = rule.m_regExp.match(strText, match.capturedStart() + iLength);
        }
        bMatched = true;
    }
}
