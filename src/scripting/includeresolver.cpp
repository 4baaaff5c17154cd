// Finds each included file where scripts expect it, inlines it once, marks includes it cannot read, and
// joins the lines into the source the engine evaluates.
#include "scripting/includeresolver.h"

#include "app/regularfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <optional>
#include <utility>
#include <vector>

namespace {

const QRegularExpression& includeExpression()
{
    static const QRegularExpression re(QStringLiteral("^\\s*#include\\s*\""));
    return re;
}

const QRegularExpression& nameEndExpression()
{
    static const QRegularExpression re(QStringLiteral("\".*$"));
    return re;
}

QString absoluteClean(const QString& strPath)
{
    return QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
}

} // namespace

bool IncludeResolver::Source::exists(const QString& strPath) const
{
    return QFileInfo::exists(strPath);
}

QString IncludeResolver::Source::canonicalPath(const QString& strPath) const
{
    return QFileInfo(strPath).canonicalFilePath();
}

bool IncludeResolver::Source::readLines(const QString& strPath, QStringList& lLines, QString* pstrWhy) const
{
    QByteArray baAll;
    if (!readRegularFile(strPath, s_iMaxFileSize, &baAll, pstrWhy))
        return false;
    lLines = QString::fromUtf8(baAll).split(QLatin1Char('\n'));
    if (lLines.size() > 1 && lLines.constLast().isEmpty())
        lLines.removeLast();
    for (QString& strLine : lLines) {
        if (strLine.endsWith(QLatin1Char('\r')))
            strLine.chop(1);
    }
    return true;
}

IncludeResolver::IncludeResolver(const QString& strProjectDir, const Source& source)
    : m_strProjectDir(strProjectDir)
    , m_source(source)
{
}

bool IncludeResolver::includedName(const QString& strText, QString* pstrName)
{
    const QRegularExpressionMatch match = includeExpression().match(strText);
    if (!match.hasMatch())
        return false;
    QString strName = strText.mid(match.capturedEnd());
    const QRegularExpressionMatch end = nameEndExpression().match(strName);
    if (end.hasMatch())
        strName.truncate(end.capturedStart());
    if (pstrName)
        *pstrName = strName;
    return true;
}

// One resolution: every file becomes a segment of records, an include that is read is replaced by the segment
// of its file, and the result is the segments read out in order. Each record is looked at about once, so the
// cost grows with the lines resolved, however often a file is included.
// The order in which includes are looked at is that of passes over the whole text, each walking it from the
// top: the record that takes the place of an include line (the first line of the inserted file, or the line
// after a removed include) is passed over and waits for the next pass. Which of two includes of one file gets
// its text depends on that order.
class IncludeResolver::Resolution
{
public:
    Resolution(const IncludeResolver& resolver, Script* pScript)
        : m_resolver(resolver)
        , m_pScript(pScript)
    {
    }

    bool run(const QString& strMainFile, IncludeLineList& lLines, QString* pstrWhy)
    {
        lLines.clear();
        QStringList lTexts;
        if (!m_resolver.m_source.readLines(strMainFile, lTexts, pstrWhy))
            return false;
        if (!fitsTheBound(lTexts, pstrWhy))
            return false;
        addSegment(strMainFile, lTexts);
        QList<Cursor> lStack{Cursor{0, 0}};
        QList<Ref> lDeferred;
        walk(lStack, lDeferred);
        while (!lDeferred.isEmpty() && !m_bStopped) {
            const QList<Ref> lPass = std::exchange(lDeferred, {});
            for (const Ref& ref : lPass) {
                visit(ref, lStack, lDeferred);
                walk(lStack, lDeferred);
            }
        }
        if (m_bStopped) {
            if (pstrWhy)
                *pstrWhy = QStringLiteral("its includes were being read when the host was asked to stop");
            return false;
        }
        flatten(lLines);
        return true;
    }

private:
    struct Item
    {
        IncludeLine record;
        int iExpansion = -1; // the segment that replaces this include line
        bool bRemoved = false;
        bool bPassedOver = false; // took the place of a removed include: waits for the next pass
    };
    struct Segment
    {
        QList<Item> lItems;
        int iParent = -1; // the segment and item this one replaces; -1 for the main file
        qsizetype iParentItem = 0;
    };
    struct Ref
    {
        int iSegment;
        qsizetype iItem;
    };
    struct Cursor
    {
        int iSegment;
        qsizetype iNext;
    };

    int addSegment(const QString& strFile, const QStringList& lTexts, int iParent = -1, qsizetype iParentItem = 0)
    {
        QList<Item> lItems;
        lItems.reserve(qMax<qsizetype>(1, lTexts.size()));
        int iLine = 0;
        for (const QString& strText : lTexts)
            lItems.append(Item{IncludeLine{m_pScript, strFile, ++iLine, strText}});
        if (lItems.isEmpty())
            lItems.append(Item{IncludeLine{m_pScript, strFile, 1, QString()}});
        m_lSegments.push_back(Segment{std::move(lItems), iParent, iParentItem});
        return int(m_lSegments.size() - 1);
    }

    bool fitsTheBound(const QStringList& lTexts, QString* pstrWhy)
    {
        qint64 iCost = 0;
        for (const QString& strText : lTexts)
            iCost += lineCost(strText);
        if (m_iTotalCost + iCost > s_iMaxTotalBytes) {
            if (pstrWhy)
                *pstrWhy = QStringLiteral("the script with its includes would take more than %1 MiB")
                               .arg(s_iMaxTotalBytes / (1024 * 1024));
            return false;
        }
        m_iTotalCost += iCost;
        m_iTotalLines += qMax<qsizetype>(1, lTexts.size());
        return true;
    }

    // Looks at the records of the segments on the stack in order, going into each file as it is inserted.
    void walk(QList<Cursor>& lStack, QList<Ref>& lDeferred)
    {
        while (!lStack.isEmpty() && !m_bStopped) {
            Cursor& top = lStack.last();
            if (top.iNext >= items(top.iSegment).size()) {
                lStack.removeLast();
                continue;
            }
            const Ref ref{top.iSegment, top.iNext++};
            visit(ref, lStack, lDeferred);
        }
    }

    void visit(const Ref& ref, QList<Cursor>& lStack, QList<Ref>& lDeferred)
    {
        Item& item = items(ref.iSegment)[ref.iItem];
        if (item.bPassedOver) {
            item.bPassedOver = false;
            lDeferred.append(ref);
            return;
        }
        examine(ref, lStack, lDeferred);
    }

    QList<Item>& items(int iSegment) { return m_lSegments[size_t(iSegment)].lItems; }

    // The record that follows ref in the resolved text as it stands.
    std::optional<Ref> nextRecord(Ref ref) const
    {
        ++ref.iItem;
        for (;;) {
            const Segment& segment = m_lSegments[size_t(ref.iSegment)];
            if (ref.iItem >= segment.lItems.size()) {
                if (segment.iParent < 0)
                    return std::nullopt;
                ref = Ref{segment.iParent, segment.iParentItem + 1};
                continue;
            }
            const Item& item = segment.lItems.at(ref.iItem);
            if (item.bRemoved)
                ++ref.iItem;
            else if (item.iExpansion >= 0)
                ref = Ref{item.iExpansion, 0};
            else
                return ref;
        }
    }

    void examine(const Ref& ref, QList<Cursor>& lStack, QList<Ref>& lDeferred)
    {
        IncludeLine& record = items(ref.iSegment)[ref.iItem].record;
        QString strName;
        if (!includedName(record.text, &strName))
            return;
        const QString strPath = findInclude(strName, record.file);
        if (strPath.isEmpty()) {
            record.text.prepend(QStringLiteral("//"));
            if (m_resolver.m_fnMissing)
                m_resolver.m_fnMissing(record, strName);
            qDebug().noquote() << QStringLiteral("scriptIncludeFiles: include found, but file not!");
            return;
        }
        // Links (a -> ., b -> .) give one file many names: it is included once, whatever it is called.
        const QString strKey = canonicalPath(strPath);
        if (m_included.contains(strKey)) {
            items(ref.iSegment)[ref.iItem].bRemoved = true;
            if (const std::optional<Ref> next = nextRecord(ref))
                items(next->iSegment)[next->iItem].bPassedOver = true;
            return;
        }
        m_included.insert(strKey);
        if (QThread::currentThread()->isInterruptionRequested()) {
            m_bStopped = true;
            return;
        }
        QStringList lTexts;
        QString strWhy;
        if (!m_resolver.m_source.readLines(strPath, lTexts, &strWhy) || !fitsTheBound(lTexts, &strWhy)) {
            record.text.prepend(QStringLiteral("// Error on open include file: "));
            qDebug().noquote() << QStringLiteral("scriptIncludeFiles: error on open include file: ") + strPath << strWhy;
            if (m_resolver.m_fnUnreadable)
                m_resolver.m_fnUnreadable(record, strPath, strWhy);
            return;
        }
        // addSegment moves the segments: the record is not touched after it.
        const int iSegment = addSegment(strPath, lTexts, ref.iSegment, ref.iItem);
        items(ref.iSegment)[ref.iItem].iExpansion = iSegment;
        lDeferred.append(Ref{iSegment, 0});
        lStack.append(Cursor{iSegment, 1});
    }

    // The project directory first, then the name as it stands (against the working directory), then beside the
    // file that holds the include line. A name is looked up once per directory it is included from.
    QString findInclude(const QString& strName, const QString& strIncludingFile)
    {
        const QString strBeside = QFileInfo(strIncludingFile).absolutePath();
        const QString strKey = strName + QLatin1Char('\n') + strBeside;
        const auto it = m_found.constFind(strKey);
        if (it != m_found.cend())
            return it.value();
        const QString lCandidates[] = {
            absoluteClean(m_resolver.m_strProjectDir + QLatin1Char('/') + strName),
            absoluteClean(strName),
            absoluteClean(strBeside + QLatin1Char('/') + strName),
        };
        QString strFound;
        for (const QString& strCandidate : lCandidates) {
            if (m_resolver.m_source.exists(strCandidate)) {
                strFound = strCandidate;
                break;
            }
        }
        m_found.insert(strKey, strFound);
        return strFound;
    }

    QString canonicalPath(const QString& strPath)
    {
        const auto it = m_canonical.constFind(strPath);
        if (it != m_canonical.cend())
            return it.value();
        QString strCanonical = m_resolver.m_source.canonicalPath(strPath);
        if (strCanonical.isEmpty())
            strCanonical = strPath;
        m_canonical.insert(strPath, strCanonical);
        return strCanonical;
    }

    // Moves the records out: the resolution is over.
    void flatten(IncludeLineList& lLines)
    {
        lLines.reserve(qsizetype(m_iTotalLines));
        QList<Cursor> lStack{Cursor{0, 0}};
        while (!lStack.isEmpty()) {
            Cursor& top = lStack.last();
            QList<Item>& lItems = items(top.iSegment);
            if (top.iNext >= lItems.size()) {
                lStack.removeLast();
                continue;
            }
            Item& item = lItems[top.iNext++];
            if (item.bRemoved)
                continue;
            if (item.iExpansion >= 0)
                lStack.append(Cursor{item.iExpansion, 0});
            else
                lLines.append(std::move(item.record));
        }
    }

    const IncludeResolver& m_resolver;
    Script* m_pScript;
    std::vector<Segment> m_lSegments;
    QSet<QString> m_included; // canonical paths; the main file is not among them
    QHash<QString, QString> m_found;     // name and directory it is included from -> path found
    QHash<QString, QString> m_canonical; // path found -> canonical path
    qsizetype m_iTotalLines = 0; // records made, removed ones included
    qint64 m_iTotalCost = 0;
    bool m_bStopped = false;
};

bool IncludeResolver::resolve(Script* pScript, const QString& strMainFile, IncludeLineList& lLines,
                              QString* pstrWhy) const
{
    return Resolution(*this, pScript).run(strMainFile, lLines, pstrWhy);
}

QString IncludeResolver::joinLines(const IncludeLineList& lLines)
{
    qsizetype iSize = 0;
    for (const IncludeLine& record : lLines)
        iSize += record.text.size() + 1;
    QString strText;
    strText.reserve(iSize);
    for (const IncludeLine& record : lLines) {
        strText += record.text;
        strText += QLatin1Char('\n');
    }
    return strText;
}
