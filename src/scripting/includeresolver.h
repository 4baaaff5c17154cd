// Resolves the "#include" lines of a script into one source with a record of where each line came from.
#pragma once

#include "scripting/includeline.h"

#include <QString>
#include <QStringList>

#include <functional>

// Inlines the "#include" lines of a script file and everything they include into one list of lines, each
// naming the file and line it came from. Reading goes through a small seam so that the resolution can be run
// on files that exist only in memory.
class IncludeResolver
{
public:
    // Whether a file exists at an absolute path, the one path of the file behind links, and its lines (without
    // terminators); false when it cannot be read. The default reads the file system.
    struct Source
    {
        virtual ~Source() = default;
        virtual bool exists(const QString& strPath) const;
        // The path with every link and "." or ".." resolved; empty when that fails.
        virtual QString canonicalPath(const QString& strPath) const;
        // Only a regular file of at most s_iMaxFileSize bytes; *pstrWhy says why not.
        virtual bool readLines(const QString& strPath, QStringList& lLines, QString* pstrWhy = nullptr) const;
    };

    // Called for an include whose file exists nowhere: the record that holds the include line (already turned
    // into a comment) and the included name.
    using MissingInclude = std::function<void(const IncludeLine& record, const QString& strName)>;
    // Called for an include that exists but is not read: the record, the file and why.
    using UnreadableInclude =
        std::function<void(const IncludeLine& record, const QString& strPath, const QString& strWhy)>;

    static constexpr qint64 s_iMaxFileSize = 16 * 1024 * 1024;
    // The memory the resolved script may take, each line counted with its record: an include that would take it
    // beyond is not read. A file of many empty lines costs as much as one of long ones.
    static constexpr qint64 s_iMaxTotalBytes = 128 * 1024 * 1024;
    static qint64 lineCost(const QString& strText)
    {
        return qint64(sizeof(IncludeLine)) + qint64(sizeof(QChar)) * strText.size();
    }

    IncludeResolver(const QString& strProjectDir, const Source& source);

    void setMissingInclude(MissingInclude fnMissing) { m_fnMissing = std::move(fnMissing); }
    void setUnreadableInclude(UnreadableInclude fnUnreadable) { m_fnUnreadable = std::move(fnUnreadable); }

    // Rebuilds lLines from strMainFile with every include resolved; pScript is stored in each record. False, with
    // lLines empty and the reason in *pstrWhy, when the main file cannot be read or the calling thread is asked
    // to stop meanwhile.
    bool resolve(Script* pScript, const QString& strMainFile, IncludeLineList& lLines,
                 QString* pstrWhy = nullptr) const;

    // The texts of all records, each followed by a line feed.
    static QString joinLines(const IncludeLineList& lLines);
    // The name in an include line; empty (and false) when the line is no include line.
    static bool includedName(const QString& strText, QString* pstrName);

private:
    class Resolution;
    friend class Resolution;

    QString m_strProjectDir;
    const Source& m_source;
    MissingInclude m_fnMissing;
    UnreadableInclude m_fnUnreadable;
};
