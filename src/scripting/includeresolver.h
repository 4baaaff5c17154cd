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
    // Whether a file exists at an absolute path, and its lines (without terminators); false when it cannot be
    // read. The default reads the file system.
    struct Source
    {
        virtual ~Source() = default;
        virtual bool exists(const QString& strPath) const;
        // Only a regular file of at most s_iMaxFileSize bytes; *pstrWhy says why not.
        virtual bool readLines(const QString& strPath, QStringList& lLines, QString* pstrWhy = nullptr) const;
    };

    // Called for an include whose file exists nowhere: the record that holds the include line (already turned
    // into a comment) and the included name.
    using MissingInclude = std::function<void(const IncludeLine& record, const QString& strName)>;
    // Called for an include that exists but cannot be read: the record, the file and why.
    using UnreadableInclude =
        std::function<void(const IncludeLine& record, const QString& strPath, const QString& strWhy)>;

    static constexpr qint64 s_iMaxFileSize = 16 * 1024 * 1024;

    IncludeResolver(const QString& strProjectDir, const Source& source);

    void setMissingInclude(MissingInclude fnMissing) { m_fnMissing = std::move(fnMissing); }
    void setUnreadableInclude(UnreadableInclude fnUnreadable) { m_fnUnreadable = std::move(fnUnreadable); }

    // Rebuilds lLines from strMainFile with every include resolved; pScript is stored in each record. False, with
    // lLines empty and the reason in *pstrWhy, when the main file cannot be read.
    bool resolve(Script* pScript, const QString& strMainFile, IncludeLineList& lLines,
                 QString* pstrWhy = nullptr) const;

    // The texts of all records, each followed by a line feed.
    static QString joinLines(const IncludeLineList& lLines);
    // The name in an include line; empty (and false) when the line is no include line.
    static bool includedName(const QString& strText, QString* pstrName);

private:
    QString findInclude(const QString& strName, const QString& strIncludingFile) const;
    void insertFile(Script* pScript, const QString& strFile, const QStringList& lTexts, IncludeLineList& lOut,
                    qsizetype iAt) const;
    bool runPass(Script* pScript, IncludeLineList& lLines, QStringList& lIncluded) const;

    QString m_strProjectDir;
    const Source& m_source;
    MissingInclude m_fnMissing;
    UnreadableInclude m_fnUnreadable;
};
