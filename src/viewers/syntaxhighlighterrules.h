// Where a viewer's highlighting rules live (local, project, global) and how a rule group is read and
// written.
#pragma once

#include "viewers/syntaxhighlighterruleentry.h"

#include <QList>
#include <QString>
#include <QVariant>

// Where the highlighting rules of a viewer object lie and how a rule group is read and written; shared by the
// highlighter, the rule table and the rule-file widget, so that all of them find the same place.
//
// Three scopes: local (the object's own group of the project file, or the group "SyntaxHighlighter-Local" of
// another rule file), project ("SyntaxHighlighter-Project") and global ("SyntaxHighlighter-Global", by default
// in "global.voh" beside the program). A relative file name resolves against the current directory, which is
// the program directory, as Settings resolves it.
class SyntaxHighlighterRules
{
public:
    struct Target
    {
        QString m_strFile;
        QString m_strGroup;
    };

    static const QString s_strLocalGroup;   // "SyntaxHighlighter-Local"
    static const QString s_strProjectGroup; // "SyntaxHighlighter-Project"
    static const QString s_strGlobalGroup;  // "SyntaxHighlighter-Global"
    static const QString s_strGlobalFile;   // "global.voh"

    // Whether strRuleFile names the project file: an empty name does, any other when both name the same file.
    static bool isProjectFile(const QString& strRuleFile, const QString& strSettingsFile);
    // The local or project rule file as stored: empty means the project file, and so does any name of a project
    // file (".vop"). The rule-file widget points such a name at the current project at every OK; reading it
    // before then would take the rules of the project this one was copied or moved from, and writing it would
    // change that project.
    static QString sharedRuleFile(const QString& strStored, const QString& strSettingsFile);
    // The local rules of the object group strItemName whose local rule file is strLocalFile.
    static Target localTarget(const QString& strSettingsFile, const QString& strItemName, const QString& strLocalFile);
    // The local rules of the object whose item group is strSettingsKey; an empty file when the item group names
    // no object group.
    static Target objectLocalTarget(const QString& strSettingsFile, const QString& strSettingsKey);

    // Each of the four below first checks the file as a project is checked before it is opened (its streamed
    // values, a regular file of bounded size) and leaves a file that fails alone, with a warning: no keys, no
    // entries, nothing written (false).
    // The number of distinct keys of the group that begin with strPrefix.
    static int countKeys(const QString& strFile, const QString& strGroup, const QString& strPrefix);
    // Entries 1..n of a rule group; missing keys give empty texts, the application font and invalid colours.
    static QList<SyntaxHighlighterRuleEntry> readGroup(const QString& strFile, const QString& strGroup, int n);
    // Replaces the rule keys of the group by the entries; with bRemovePositions the group's "Position" keys go
    // too. False, after a warning naming the file, when the file could not be written.
    static bool writeGroup(const QString& strFile, const QString& strGroup,
                           const QList<SyntaxHighlighterRuleEntry>& lEntries, bool bRemovePositions);
    // "Position%1" = the i-th value, after every key beginning with "Position" is removed.
    static bool writePositions(const QString& strFile, const QString& strGroup, const QList<int>& lPositions);

    // A colour stored as a brush, a colour or a colour name; invalid when absent or not convertible.
    static QColor colorValue(const QVariant& value);
    // A font stored as a font or in a form Qt converts; the application font otherwise.
    static QFont fontValue(const QVariant& value);
};
