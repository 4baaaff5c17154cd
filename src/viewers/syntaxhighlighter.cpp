#include "viewers/syntaxhighlighter.h"

#include "app/settings.h"

#include <QBrush>
#include <QDebug>
#include <QTextCharFormat>
#include <QTextDocument>

namespace {

// A colour stored as a brush, a colour or a colour name; invalid when absent or not convertible.
QColor colorValue(const QVariant& value)
{
    if (!value.isValid())
        return QColor();
    if (value.canConvert<QBrush>() && value.metaType().id() == QMetaType::QBrush)
        return value.value<QBrush>().color();
    QVariant converted = value;
    if (converted.convert(QMetaType(QMetaType::QColor)))
        return converted.value<QColor>();
    return QColor();
}

QFont fontValue(const QVariant& value)
{
    QVariant converted = value;
    if (value.isValid() && converted.convert(QMetaType(QMetaType::QFont)))
        return converted.value<QFont>();
    return QFont();
}

} // namespace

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
    const QString strConfigItem =
        Settings(m_strSettingsFile).value(m_strSettingsKey + QStringLiteral("/ItemName")).toString();
    qDebug() << "SyntaxHighlighter::readSettings: strConfigItem= " << strConfigItem;
    if (strConfigItem.isEmpty())
        return;
    const QString strLocalFile =
        Settings(m_strSettingsFile).value(strConfigItem + QStringLiteral("/Local-Highlighter-File")).toString();
    QString strFile = m_strSettingsFile;
    QString strGroup = strConfigItem;
    if (!strLocalFile.isEmpty() && strLocalFile != m_strSettingsFile) {
        strFile = strLocalFile;
        strGroup = QStringLiteral("SyntaxHighlighter-Local");
    }
    const qsizetype n = getChildKeys(strFile, strGroup, QStringLiteral("Expression")).size();
    qDebug() << "SyntaxHighlighter::readSettings: received_rows: " << n;
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    for (qsizetype i = 1; i <= n; ++i) {
        SyntaxHighlighterRule rule;
        rule.m_strExpression = settings.value(QStringLiteral("Expression%1").arg(i)).toString();
        if (rule.m_strExpression.isEmpty())
            continue;
        rule.m_font = fontValue(settings.value(QStringLiteral("Font%1").arg(i)));
        rule.m_colorForeground = colorValue(settings.value(QStringLiteral("FGColor%1").arg(i)));
        rule.m_colorBackground = colorValue(settings.value(QStringLiteral("BGColor%1").arg(i)));
        rule.m_regExp = QRegularExpression(rule.m_strExpression);
        qDebug() << "SyntaxHighlighter::readSettings: Expression:" << rule.m_strExpression << "Font: " << rule.m_font
                 << "FGColor:" << rule.m_colorForeground << "BGColor:" << rule.m_colorBackground;
        m_lRules.append(rule);
    }
    settings.endGroup();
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
