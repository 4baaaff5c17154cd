// Finding free and numbered groups and keys, reading groups of values, reporting failed writes, and making
// project texts safe as file names.
#include "app/settings.h"

#include <QDebug>
#include <QStringView>

#include <algorithm>
#include <QFile>

// Always opened as an INI file, whatever the file's extension and whatever default format
// QSettings has been given.
Settings::Settings(const QString& strFileName)
    : QSettings(strFileName, QSettings::IniFormat)
{
}

namespace {

// Plain decimal with no padding: ("Group", 3) gives "Group3".
QString numbered(const QString& strBase, int n)
{
    return strBase + QString::number(n);
}

// Lowest n >= 1 such that base + n is not among the names; restarts the walk after each hit.
QString lowestFreeName(const QStringList& lNames, const QString& strBase)
{
    int n = 1;
    QString strCandidate = numbered(strBase, n);
    // The whole list is searched again for each candidate, so names in any order work: with Group2
    // and Group1 present, Group1 and then Group2 are taken, and Group3 is returned. strBase is
    // appended here as plain text.
    while (lNames.contains(strCandidate, Qt::CaseSensitive))
        strCandidate = numbered(strBase, ++n);
    return strCandidate;
}

QStringList matchingNames(const QStringList& lNames, const QString& strPrefix)
{
    // The prefix is not escaped, so any pattern characters in it take effect. The match is
    // case-sensitive, duplicates are dropped, and the order of lNames is kept.
    const QRegularExpression re(QLatin1Char('^') + strPrefix);
    QStringList lResult;
    for (const QString& strName : lNames) {
        if (strName.contains(re) && !lResult.contains(strName, Qt::CaseSensitive))
            lResult.append(strName);
    }
    return lResult;
}

} // namespace

QString getNextUnusedGroup(const QString& strSettingsFile, const QString& strPrefix)
{
    // childGroups lists only the top-level groups of the file.
    Settings settings(strSettingsFile);
    return lowestFreeName(settings.childGroups(), strPrefix);
}

QString getNextUnusedKey(const QString& strSettingsFile, const QString& strGroup, const QString& strKeyBase)
{
    qDebug().noquote() << QStringLiteral("getNextUnusedKey: strSettingsFile=%1, strGroup=%2, strKeyBase=%3")
                              .arg(strSettingsFile, strGroup, strKeyBase);
    Settings settings(strSettingsFile);
    settings.beginGroup(strGroup);
    const QStringList lKeys = settings.childKeys();
    settings.endGroup();

    // This uses the same restart-the-search method as lowestFreeName. With keys Key2 and Key1,
    // Key1 matches at i=1, and then Key2 matches after the restart, so the result is Key3.
    int n = 1;
    QString strCandidate = numbered(strKeyBase, n);
    for (int i = 0; i < lKeys.size(); ++i) {
        qDebug().noquote() << QStringLiteral("getNextUnusedKey: compare %1 and %2").arg(lKeys.at(i), strCandidate);
        if (lKeys.at(i) == strCandidate) {
            strCandidate = numbered(strKeyBase, ++n);
            // The loop's ++i turns this into 0, so every key is compared again with the new
            // candidate.
            i = -1;
        }
    }
    qDebug().noquote() << QStringLiteral("getNextUnusedKey: %1").arg(strCandidate);
    return strCandidate;
}

QStringList getChildGroups(const QString& strSettingsFile, const QString& strPrefix)
{
    Settings settings(strSettingsFile);
    return matchingNames(settings.childGroups(), strPrefix);
}

QStringList getChildKeys(const QString& strSettingsFile, const QString& strGroup, const QString& strPrefix)
{
    Settings settings(strSettingsFile);
    settings.beginGroup(strGroup);
    // Only keys directly in strGroup are listed, not those of its subgroups.
    return matchingNames(settings.childKeys(), strPrefix);
}

void removeChildKeys(const QString& strSettingsFile, const QString& strGroup, const QString& strPrefix)
{
    Settings settings(strSettingsFile);
    settings.beginGroup(strGroup);
    // The matching keys are collected before any are removed, so the list does not change while it
    // is walked. The removals reach the file when settings is destroyed.
    const QStringList lKeys = matchingNames(settings.childKeys(), strPrefix);
    for (const QString& strKey : lKeys)
        settings.remove(strKey);
    settings.endGroup();
}

QList<int> getKeyNumbers(const QSettings& settings, const QString& strPrefix)
{
    QList<int> lNumbers;
    const QStringList lKeys = settings.childKeys();
    for (const QString& strKey : lKeys) {
        if (!strKey.startsWith(strPrefix))
            continue;
        bool bOk = false;
        // For prefix "Expression", the key "Expression12" leaves "12", so n is 12. The key
        // "Expression" alone leaves an empty text, which toInt rejects.
        const int n = QStringView(strKey).mid(strPrefix.size()).toInt(&bOk);
        // Only the form the writers use: "Expression01" or "Expression+1" would stand for a row twice.
        if (bOk && n >= 1 && strKey.size() - strPrefix.size() == QString::number(n).size())
            lNumbers.append(n);
    }
    // Sorting by number puts 2 before 10, which sorting the key names would not.
    std::sort(lNumbers.begin(), lNumbers.end());
    return lNumbers;
}

QStringList getGroupKeyValues(const QString& strSettingsFile, const QString& strGroup)
{
    Settings settings(strSettingsFile);
    settings.beginGroup(strGroup);
    QStringList lResult;
    // allKeys also returns keys of subgroups, as "sub/key" relative to strGroup.
    const QStringList lKeys = settings.allKeys();
    for (const QString& strKey : lKeys)
        lResult.append(QStringLiteral("%1=%2").arg(strKey, settings.value(strKey).toString()));
    settings.endGroup();
    return lResult;
}

QString getConfigItemByItemName(const QString& strSettingsFile, const QString& strItemName)
{
    qDebug().noquote() << QStringLiteral("getConfigItemByItemName: strSettingsFile=%1, strItemName=%2")
                              .arg(strSettingsFile, strItemName);
    // The first ConfigItem group whose ItemName equals strItemName wins, in the order childGroups
    // gives; an empty QString means that no group matched.
    const QStringList lGroups = getChildGroups(strSettingsFile, QStringLiteral("ConfigItem"));
    Settings settings(strSettingsFile);
    for (const QString& strGroup : lGroups) {
        settings.beginGroup(strGroup);
        const bool bMatch = settings.value(QStringLiteral("ItemName")).toString() == strItemName;
        settings.endGroup();
        if (bMatch)
            return strGroup;
    }
    return QString();
}

QList<QVariant> readGroupValues(const QString& strSettingsFile, const QStringList& lGroups, const QString& strKey)
{
    Settings settings(strSettingsFile);
    QList<QVariant> lValues;
    // There is one value per group, in the order of lGroups; a group without strKey gives an
    // invalid QVariant.
    lValues.reserve(lGroups.size());
    for (const QString& strGroup : lGroups) {
        settings.beginGroup(strGroup);
        lValues.append(settings.value(strKey));
        settings.endGroup();
    }
    return lValues;
}

QString getUnusedFileName(const QString& strBase, const QString& strSuffix, int n)
{
    // A relative name is checked against the current directory. For base "log", suffix ".txt" and
    // n=1, if log1.txt exists then log2.txt is tried next.
    QString strName = numbered(strBase, n) + strSuffix;
    while (QFile::exists(strName))
        strName = numbered(strBase, ++n) + strSuffix;
    return strName;
}

QString getCapturedTexts(const QRegularExpression& re, const QString& strText)
{
    const QRegularExpressionMatch match = re.match(strText);
    if (!match.hasMatch())
        return QString();
    // Entry 0 is the whole match, so a size of 1 means the pattern has no groups. For (\d+)-(\d+)
    // on "12-34" the result is "1234".
    const QStringList lCaptured = match.capturedTexts();
    if (lCaptured.size() == 1)
        return lCaptured.first();
    QString strResult;
    for (int i = 1; i < lCaptured.size(); ++i)
        strResult += lCaptured.at(i);
    return strResult;
}

QString removeTrailingDigits(const QString& str)
{
    int iEnd = str.size();
    // Only ASCII 0-9 is stripped, since isDigit also accepts digits from other scripts: "abc123"
    // gives "abc", and "123" gives "".
    while (iEnd > 0 && str.at(iEnd - 1).isDigit() && str.at(iEnd - 1).unicode() < 128)
        --iEnd;
    return str.left(iEnd);
}

bool syncSettings(QSettings& settings, const QString& strCaller)
{
    // The status is read after sync, so a failure while writing or reading the file back shows up
    // here.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    qWarning().noquote() << strCaller + QStringLiteral(": cannot write") << settings.fileName();
    return false;
}

QString safePathComponent(const QString& strText)
{
    if (strText.isEmpty() || strText == QLatin1String(".") || strText == QLatin1String(".."))
        return QStringLiteral("_");
    QString strSafe = strText;
    for (QChar& c : strSafe) {
        // "a/b" becomes "a_b"; "..x" is kept as it is, because only the exact texts "." and ".."
        // are replaced.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return strSafe;
}
