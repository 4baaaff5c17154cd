// Reads the rules, formats each line by the rules that match it, and catches up waiting lines newest
// first within the turn budget.
#include "viewers/syntaxhighlighter.h"

#include "viewers/syntaxhighlighterrules.h"

#include <QBrush>
#include <QDebug>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextCharFormat>
#include <QTextDocument>

namespace {

// Marks a line whose highlighting waits for a later turn. Owned by the line, so it goes when the line goes.
class PendingHighlight : public QTextBlockUserData
{
};

bool isPending(const QTextBlock& block)
{
    return dynamic_cast<PendingHighlight*>(block.userData()) != nullptr;
}

} // namespace

SyntaxHighlighter::SyntaxHighlighter(QTextDocument* pDocument, const QString& strSettingsFile,
                                     const QString& strSettingsKey)
    : QSyntaxHighlighter(pDocument)
    , m_strSettingsFile(strSettingsFile)
    , m_strSettingsKey(strSettingsKey)
{
    m_timerPending.setSingleShot(true);
    m_timerPending.setInterval(0);
    connect(&m_timerPending, &QTimer::timeout, this, &SyntaxHighlighter::highlightSomePending);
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

QTextCharFormat SyntaxHighlighter::format(qsizetype iFirst, qsizetype iRule)
{
    // A format is built once and then shared: building one sets a dozen properties, and identical formats let
    // the document compare and store them without looking at their properties.
    const quint64 uKey = (quint64(iFirst) << 32) | quint64(iRule);
    auto it = m_hFormats.constFind(uKey);
    if (it != m_hFormats.constEnd())
        return it.value();
    const SyntaxHighlighterRule& rule = m_lRules.at(iRule);
    QTextCharFormat format;
    format.setFont(rule.m_font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(QBrush(rule.m_colorForeground, Qt::SolidPattern));
    format.setBackground(QBrush(m_lRules.at(iFirst).m_colorBackground, Qt::SolidPattern));
    m_hFormats.insert(uKey, format);
    return format;
}

qsizetype SyntaxHighlighter::pendingBlocks() const
{
    qsizetype iPending = 0;
    if (document()) {
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
            iPending += isPending(block) ? 1 : 0;
    }
    return iPending;
}

void SyntaxHighlighter::highlightPending()
{
    highlightPendingUntil(false);
}

void SyntaxHighlighter::highlightSomePending()
{
    highlightPendingUntil(true);
}

// The newest lines first: the view shows the end of the document.
void SyntaxHighlighter::highlightPendingUntil(bool bBudget)
{
    if (!document())
        return;
    m_bCatchingUp = true;
    bool bLeft = false;
    bool bDone = false;
    for (QTextBlock block = document()->lastBlock(); block.isValid(); block = block.previous()) {
        if (!isPending(block))
            continue;
        // At least one line per turn, so that the catching up always gets on.
        if (bBudget && bDone && m_turn.spent(s_iTurnBudgetMs)) {
            bLeft = true;
            break;
        }
        {
            // Most of a line's cost is the document's own work after the rules (its layout, the view's update):
            // all of it counts.
            const TurnBudget::Charge charge(m_turn);
            rehighlightBlock(block);
        }
        bDone = true;
    }
    m_bCatchingUp = false;
    if (bLeft)
        m_timerPending.start();
}

void SyntaxHighlighter::highlightBlock(const QString& strText)
{
    if (m_lRules.isEmpty())
        return;
    if (!m_bCatchingUp && m_turn.spent(s_iTurnBudgetMs)) {
        setCurrentBlockUserData(new PendingHighlight);
        if (!m_timerPending.isActive())
            m_timerPending.start();
        return;
    }
    if (currentBlockUserData())
        setCurrentBlockUserData(nullptr);
    const TurnBudget::Charge charge(m_turn);
    highlightRules(strText);
}

void SyntaxHighlighter::highlightRules(const QString& strText)
{
    // Rules match behind the time stamp of each line; a line without one is searched whole.
    const qsizetype iStart = qMax<qsizetype>(strText.indexOf(QStringLiteral(":  ")), 0);
    // The first rule that matches gives the whole line its format; later rules that match keep its background.
    qsizetype iFirst = -1;
    for (qsizetype iRule = 0; iRule < m_lRules.size(); ++iRule) {
        const SyntaxHighlighterRule& rule = m_lRules.at(iRule);
        if (!rule.m_regExp.isValid())
            continue;
        QRegularExpressionMatch match = rule.m_regExp.match(strText, iStart);
        if (!match.hasMatch())
            continue;
        if (iFirst < 0)
            iFirst = iRule;
        const QTextCharFormat charFormat = format(iFirst, iRule);
        if (iFirst == iRule)
            setFormat(0, int(strText.size()), charFormat);
        while (match.hasMatch()) {
            const qsizetype iLength = match.capturedLength();
            if (iLength == 0)
                break;
            setFormat(int(match.capturedStart()), int(iLength), charFormat);
            match = rule.m_regExp.match(strText, match.capturedStart() + iLength);
        }
    }
}
