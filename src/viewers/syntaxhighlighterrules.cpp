// Resolves the rule files and groups, and reads and writes the numbered rule keys, positions, colours
// and fonts.
#include "viewers/syntaxhighlighterrules.h"

#include "app/inistreamedvalues.h"
#include "app/settings.h"

#include <QBrush>
#include <QDebug>
#include <QFileInfo>

// These group names are used where a rule file is not the project file. localTarget, for instance,
// uses the Local group in a separate local file.
const QString SyntaxHighlighterRules::s_strLocalGroup = QStringLiteral("SyntaxHighlighter-Local");
const QString SyntaxHighlighterRules::s_strProjectGroup = QStringLiteral("SyntaxHighlighter-Project");
const QString SyntaxHighlighterRules::s_strGlobalGroup = QStringLiteral("SyntaxHighlighter-Global");
// This is a relative name, so it resolves against the current directory, as Settings opens files.
const QString SyntaxHighlighterRules::s_strGlobalFile = QStringLiteral("global.voh");

namespace {

// These prefixes are removed before writeGroup renumbers the rules. "View" is among them, so a
// rewrite drops hand-written View keys, and writeGroup does not write them back.
const char* const g_aszRuleKeys[] = {"Expression", "Font", "FGColor", "BGColor", "View"};

// Keys are removed one by one: QSettings::remove of a prefix would also take subgroups.
void removeByPrefix(QSettings& settings, const QString& strPrefix)
{
    // The key list is copied before anything is removed, so removing keys cannot disturb the loop.
    // Matching is by prefix, e.g. "Font" takes "Font1" and "Font12".
    const QStringList lKeys = settings.childKeys();
    for (const QString& strKey : lKeys) {
        if (strKey.startsWith(strPrefix))
            settings.remove(strKey);
    }
}

// QSettings reads a whole rule file and decodes the streamed values of a group as soon as one key of it is
// asked for, trusting the counts in them: a damaged file (or a FIFO, or a device) is never opened, and the
// warning names it with the line and key.
bool fileIsSafe(const QString& strFile, const char* pszCaller)
{
    QString strWhy;
    if (IniStreamedValues::fileIsSafe(strFile, &strWhy))
        return true;
    qWarning().noquote() << QStringLiteral("SyntaxHighlighterRules::%1: rule file not opened:").arg(QLatin1String(pszCaller))
                         << strWhy;
    return false;
}

} // namespace

bool SyntaxHighlighterRules::isProjectFile(const QString& strRuleFile, const QString& strSettingsFile)
{
    // An empty rule name counts as the project file, so a scope with no file stored reads the
    // object's own group.
    if (strRuleFile.isEmpty() || strRuleFile == strSettingsFile)
        return true;
    if (strSettingsFile.isEmpty())
        return false;
    // Both as Settings opens them: relative to the current directory.
    return QFileInfo(strRuleFile).absoluteFilePath() == QFileInfo(strSettingsFile).absoluteFilePath();
}

QString SyntaxHighlighterRules::sharedRuleFile(const QString& strStored, const QString& strSettingsFile)
{
    // An empty name or any .vop name falls back to this project. For example, "other.vop" gives
    // strSettingsFile, while "rules.voh" is kept.
    if (strStored.isEmpty() || strStored.endsWith(QLatin1String(".vop")))
        return strSettingsFile;
    return strStored;
}

SyntaxHighlighterRules::Target SyntaxHighlighterRules::localTarget(const QString& strSettingsFile,
                                                                   const QString& strItemName,
                                                                   const QString& strLocalFile)
{
    // For the project file the rules live in the object's item group; for any other file they live
    // in that file's "SyntaxHighlighter-Local" group.
    if (isProjectFile(strLocalFile, strSettingsFile))
        return {strSettingsFile, strItemName};
    return {strLocalFile, s_strLocalGroup};
}

SyntaxHighlighterRules::Target SyntaxHighlighterRules::objectLocalTarget(const QString& strSettingsFile,
                                                                         const QString& strSettingsKey)
{
    // An empty Target is returned on each missing input; SyntaxHighlighter::readSettings then
    // stops on the empty m_strFile.
    if (strSettingsFile.isEmpty())
        return {};
    Settings settings(strSettingsFile);
    const QString strItemName = settings.value(strSettingsKey + QStringLiteral("/ItemName")).toString();
    if (strItemName.isEmpty() || strSettingsKey.isEmpty())
        return {};
    // This is the key that the import/export widget writes inside the same item group.
    const QString strLocalFile = settings.value(strItemName + QStringLiteral("/Local-Highlighter-File")).toString();
    return localTarget(strSettingsFile, strItemName, sharedRuleFile(strLocalFile, strSettingsFile));
}

int SyntaxHighlighterRules::countKeys(const QString& strFile, const QString& strGroup, const QString& strPrefix)
{
    if (!fileIsSafe(strFile, "countKeys"))
        return 0;
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    const QStringList lKeys = settings.childKeys();
    // Only keys are counted, not numbers. With Expression1 and Expression3 stored, n is 2, so
    // readGroup reads rules 1 and 2: rule 2 comes back with an empty expression, which the
    // highlighter skips, and Expression3 is not read.
    int n = 0;
    for (const QString& strKey : lKeys)
        n += strKey.startsWith(strPrefix) ? 1 : 0;
    return n;
}

QList<SyntaxHighlighterRuleEntry> SyntaxHighlighterRules::readGroup(const QString& strFile, const QString& strGroup,
                                                                    int n)
{
    QList<SyntaxHighlighterRuleEntry> lEntries;
    // A zero count returns before the file is checked or opened.
    if (n <= 0 || !fileIsSafe(strFile, "readGroup"))
        return lEntries;
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    lEntries.reserve(n);
    for (int i = 1; i <= n; ++i) {
        const QString strNumber = QString::number(i);
        SyntaxHighlighterRuleEntry entry;
        entry.m_strExpression = settings.value(QStringLiteral("Expression") + strNumber).toString();
        entry.m_strView = settings.value(QStringLiteral("View") + strNumber).toString();
        entry.m_colorForeground = colorValue(settings.value(QStringLiteral("FGColor") + strNumber));
        entry.m_colorBackground = colorValue(settings.value(QStringLiteral("BGColor") + strNumber));
        // A missing key yields an invalid QVariant, which colorValue and fontValue turn into a
        // default-constructed QColor or QFont.
        entry.m_font = fontValue(settings.value(QStringLiteral("Font") + strNumber));
        lEntries.append(entry);
    }
    return lEntries;
}

bool SyntaxHighlighterRules::writeGroup(const QString& strFile, const QString& strGroup,
                                        const QList<SyntaxHighlighterRuleEntry>& lEntries, bool bRemovePositions)
{
    if (!fileIsSafe(strFile, "writeGroup"))
        return false;
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    // Old numbered keys go first, so a shorter list leaves nothing stale. For example, five stored
    // rules rewritten as three lose rules 4 and 5.
    for (const char* pszPrefix : g_aszRuleKeys)
        removeByPrefix(settings, QLatin1String(pszPrefix));
    if (bRemovePositions)
        removeByPrefix(settings, QStringLiteral("Position"));
    for (int i = 0; i < lEntries.size(); ++i) {
        const SyntaxHighlighterRuleEntry& entry = lEntries.at(i);
        const QString strNumber = QString::number(i + 1);
        settings.setValue(QStringLiteral("Expression") + strNumber, entry.m_strExpression);
        settings.setValue(QStringLiteral("Font") + strNumber, QVariant::fromValue(entry.m_font));
        // Colours are stored as solid brushes; colorValue accepts either a brush or a colour when
        // reading them back.
        settings.setValue(QStringLiteral("FGColor") + strNumber,
                          QVariant::fromValue(QBrush(entry.m_colorForeground, Qt::SolidPattern)));
        settings.setValue(QStringLiteral("BGColor") + strNumber,
                          QVariant::fromValue(QBrush(entry.m_colorBackground, Qt::SolidPattern)));
    }
    settings.endGroup();
    return syncSettings(settings, QStringLiteral("SyntaxHighlighterRules::writeGroup"));
}

bool SyntaxHighlighterRules::writePositions(const QString& strFile, const QString& strGroup,
                                            const QList<int>& lPositions)
{
    if (!fileIsSafe(strFile, "writePositions"))
        return false;
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    // Positions are renumbered from 1, so a shorter list also drops the old higher-numbered ones.
    removeByPrefix(settings, QStringLiteral("Position"));
    for (int i = 0; i < lPositions.size(); ++i)
        settings.setValue(QStringLiteral("Position") + QString::number(i + 1), lPositions.at(i));
    settings.endGroup();
    return syncSettings(settings, QStringLiteral("SyntaxHighlighterRules::writePositions"));
}

QColor SyntaxHighlighterRules::colorValue(const QVariant& value)
{
    if (!value.isValid())
        return QColor();
    // A brush gives its colour, and a stored colour is taken as it is. Any other type is tried
    // through QVariant's conversion, and a failure gives an invalid QColor.
    if (value.metaType().id() == QMetaType::QBrush)
        return value.value<QBrush>().color();
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>();
    QVariant converted = value;
    if (converted.convert(QMetaType(QMetaType::QColor)))
        return converted.value<QColor>();
    return QColor();
}

QFont SyntaxHighlighterRules::fontValue(const QVariant& value)
{
    if (!value.isValid())
        return QFont();
    // A stored font is taken as it is; other types go through QVariant's conversion, and a failure
    // gives a default QFont.
    if (value.metaType().id() == QMetaType::QFont)
        return value.value<QFont>();
    QVariant converted = value;
    if (converted.convert(QMetaType(QMetaType::QFont)))
        return converted.value<QFont>();
    return QFont();
}
