// The INI access used for project files: a settings file opened per read or write, and helpers for numbered
// groups and keys, captured texts and safe file names.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>

// An INI file opened for the span of one read or write; values written reach the file when it is destroyed.
// Objects keep only the file path and open a new Settings each time.
class Settings : public QSettings
{
public:
    explicit Settings(const QString& strFileName);
};

// Prefix arguments are regular-expression patterns matched at the start of each name ("^" + prefix).
QString getNextUnusedGroup(const QString& strSettingsFile, const QString& strPrefix);
QString getNextUnusedKey(const QString& strSettingsFile, const QString& strGroup, const QString& strKeyBase);
QStringList getChildGroups(const QString& strSettingsFile, const QString& strPrefix);
QStringList getChildKeys(const QString& strSettingsFile, const QString& strGroup, const QString& strPrefix);
void removeChildKeys(const QString& strSettingsFile, const QString& strGroup, const QString& strPrefix);
// The numbers n >= 1, ascending, for which strPrefix followed by n in plain decimal is a key of the current
// group: a numbered key family in the order of its numbers ("Expression2" before "Expression10"), which
// getChildKeys, sorted by name, does not give. strPrefix is plain text here.
QList<int> getKeyNumbers(const QSettings& settings, const QString& strPrefix);
QStringList getGroupKeyValues(const QString& strSettingsFile, const QString& strGroup);
QString getConfigItemByItemName(const QString& strSettingsFile, const QString& strItemName);
QList<QVariant> readGroupValues(const QString& strSettingsFile, const QStringList& lGroups, const QString& strKey);
// Writes what is pending; a file that could not be written gives a warning naming strCaller and the file.
bool syncSettings(QSettings& settings, const QString& strCaller);
QString getUnusedFileName(const QString& strBase, const QString& strSuffix, int n);

// The whole match when the expression has no capturing group, else groups 1..n joined; empty without a match.
QString getCapturedTexts(const QRegularExpression& re, const QString& strText);
QString removeTrailingDigits(const QString& str);

// A project text (a title) as one component of a file name in the project directory: "/", "\" and control
// characters become "_"; ".", ".." and the empty text become "_". Nothing built from it leaves the directory.
QString safePathComponent(const QString& strText);
