// Feeds arbitrary files as a rule file: read as the rule table reads them (local rules counted by "Expression",
// shared scopes by "Position" keys) and as the highlighter reads them, then a few lines are highlighted. Besides
// crashes, hangs and sanitizer reports it checks that rules written back and read again equal the rules read.
#include "memorytempdir.h"
#include "app/settings.h"
#include "viewers/syntaxhighlighter.h"
#include "viewers/syntaxhighlighterrules.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

namespace {

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

// Prints the index of the entry that broke the property, then aborts.
[[noreturn]] void fail(const char* pWhat, qsizetype iIndex)
{
    std::fprintf(stderr, "%s (entry %lld)\n", pWhat, static_cast<long long>(iIndex));
    std::abort();
}

// Kept for the whole run: the project settings file, the rules file each input is written to, and
// the file the rules are written back to, all in one temporary directory.
struct Context
{
    QTemporaryDir dir;
    QString strProject;
    QString strRules;
    QString strBack;
};

Context& context()
{
    // Made once, on the first input: the offscreen platform lets QGuiApplication start without a
    // display; argc and argv are static because the application keeps using them while it lives;
    // the application and the context are never deleted.
    static Context* pContext = []() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        useMemoryTempDir();
        qInstallMessageHandler(silence);
        static int argc = 1;
        static char szName[] = "fuzz_highlighterrules";
        static char* argv[] = {szName, nullptr};
        new QGuiApplication(argc, argv);
        auto* p = new Context;
        p->strProject = p->dir.filePath(QStringLiteral("bench.vop"));
        p->strRules = p->dir.filePath(QStringLiteral("rules.voh"));
        p->strBack = p->dir.filePath(QStringLiteral("back.voh"));
        Settings settings(p->strProject);
        settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("LogViewer1"));
        // The project's first configuration item names a log viewer whose local highlighter file
        // is the rules file, so that a highlighter made for that item below is led to the input.
        settings.setValue(QStringLiteral("LogViewer1/Local-Highlighter-File"), p->strRules);
        return p;
    }();
    return *pContext;
}

// Entries come in table order: the local group, counted by its Expression keys, then the project
// and global scopes, counted by their Position keys.
QList<SyntaxHighlighterRuleEntry> readAsTheTable(const QString& strFile)
{
    const QString strLocal = SyntaxHighlighterRules::s_strLocalGroup;
    QList<SyntaxHighlighterRuleEntry> lEntries = SyntaxHighlighterRules::readGroup(
        strFile, strLocal, SyntaxHighlighterRules::countKeys(strFile, strLocal, QStringLiteral("Expression")));
    for (const QString& strGroup : {SyntaxHighlighterRules::s_strProjectGroup, SyntaxHighlighterRules::s_strGlobalGroup})
        lEntries += SyntaxHighlighterRules::readGroup(
            strFile, strGroup, SyntaxHighlighterRules::countKeys(strFile, strGroup, QStringLiteral("Position")));
    return lEntries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    Context& ctx = context();
    {
        QFile file(ctx.strRules);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(pData), qint64(iSize));
    }
    // Removed, so that the write-back starts from no file rather than from the rules of the
    // previous input.
    QFile::remove(ctx.strBack);

    const QList<SyntaxHighlighterRuleEntry> lEntries = readAsTheTable(ctx.strRules);

    QTextDocument document;
    SyntaxHighlighter highlighter(&document, ctx.strProject, QStringLiteral("ConfigItem1"));
    // The text is set after the highlighter is attached, so these lines (full stamp, empty line,
    // short stamp, no stamp) meet the rules it read.
    document.setPlainText(QStringLiteral("2024.03.05 14:07:09.042:  Process1:  ERROR 42 in frame\n"
                                         "\n"
                                         "0.125:  x\n"
                                         "no stamp at all, value 7 WARN\n"));

    // Only the local group is written back, with every entry read from all three groups, then
    // counted again the same way the table counts it.
    SyntaxHighlighterRules::writeGroup(ctx.strBack, SyntaxHighlighterRules::s_strLocalGroup, lEntries, false);
    const int n = SyntaxHighlighterRules::countKeys(ctx.strBack, SyntaxHighlighterRules::s_strLocalGroup,
                                                    QStringLiteral("Expression"));
    if (n != lEntries.size())
        fail("rows written and counted again differ", n);
    const QList<SyntaxHighlighterRuleEntry> lBack =
        SyntaxHighlighterRules::readGroup(ctx.strBack, SyntaxHighlighterRules::s_strLocalGroup, n);
    // Expression, both colours and font must come back unchanged for every entry, in the same
    // order.
    for (qsizetype i = 0; i < lEntries.size(); ++i) {
        if (lBack.at(i).m_strExpression != lEntries.at(i).m_strExpression)
            fail("expression differs after writing back", i);
        if (lBack.at(i).m_colorForeground != lEntries.at(i).m_colorForeground
            || lBack.at(i).m_colorBackground != lEntries.at(i).m_colorBackground)
            fail("colour differs after writing back", i);
        if (lBack.at(i).m_font != lEntries.at(i).m_font)
            fail("font differs after writing back", i);
    }
    return 0;
}
