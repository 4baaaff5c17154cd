// What a terminal takes. The processing alone on 64 KiB chunks of 80-character lines (plain, with a colour
// sequence every 40 characters, with "\b \b" erasures), in MB/s next to the UTF-8 decoding of the same bytes that
// the device layer already pays per chunk. Then end to end: a process device running cat on a 256 MiB file of
// 80-character lines into a terminal in a real project, offscreen: MB/s, the longest event-loop stall seen by a
// 10 ms probe timer, the longest turn of the event loop (wall clock, and the GUI thread's processor time in it)
// and the most processor time of any turn, and the resident memory at the end; the same device into a counting receiver is the
// reference. The same terminal once more with a line that never ends (base64 text without line breaks), which
// the terminal breaks at its longest line length. Set VORANTIS_BENCH_MB for another file size.
#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "devices/devicetype.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configitem.h"
#include "scene/configitemfactory.h"
#include "scene/plaintextedit.h"
#include "viewers/childwindowterminalobject.h"
#include "viewers/configitemterminalobject.h"
#include "viewers/terminaltext.h"

#include "benchsupport.h"
#include "turnwatch.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr qsizetype kChunk = 64 * 1024;

// 80 characters and a line end per line; iKind 0 plain (line feeds), 1 a colour sequence every 40 characters,
// 2 erasures, 3 plain with carriage return and line feed.
QByteArray chunk(int iKind)
{
    QByteArray ba;
    int iLine = 0;
    while (ba.size() < kChunk) {
        QByteArray baLine = QByteArray::number(++iLine).rightJustified(8, '0') + ' ';
        while (baLine.size() < 80) {
            if (iKind == 1 && baLine.size() % 40 == 0)
                baLine += "\x1b[1;32m";
            else if (iKind == 2 && baLine.size() % 20 == 0)
                baLine += "x\b \b";
            baLine += char('a' + baLine.size() % 26);
        }
        ba += baLine + (iKind == 1 || iKind == 3 ? "\r\n" : "\n");
    }
    ba.truncate(kChunk);
    return ba;
}

void BM_DecodeUtf8(benchmark::State& state)
{
    const QByteArray ba = chunk(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(ba));
    state.SetBytesProcessed(state.iterations() * ba.size());
}
BENCHMARK(BM_DecodeUtf8)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_TerminalText(benchmark::State& state)
{
    const QString strText = QString::fromUtf8(chunk(int(state.range(0))));
    const QString strView = QStringLiteral("shown\n");
    TerminalTextState textState;
    for (auto _ : state)
        benchmark::DoNotOptimize(TerminalText::process(strText, textState, TerminalTextString(strView)));
    state.SetBytesProcessed(state.iterations() * strText.size());
}
BENCHMARK(BM_TerminalText)->Arg(0)->Arg(1)->Arg(2)->Arg(3);


// Receives along a line and only counts.
class CountingItem : public ConfigItem
{
public:
    using ConfigItem::ConfigItem;
    void receiveCommand(Message) override {}
    void receiveMessage(Message mMsg) override { s_iChars += mMsg.m_strPayload.size(); }
    void receiveResponse(Message) override {}
    void processCommand(Message) override {}
    void processMessage(Message) override {}
    void processResponse(Message) override {}
    void slotConfigure() override {}
    void slotHelp() override {}
    static inline qint64 s_iChars = 0;
};

QString writeLines(const QTemporaryDir& dir, qint64 iBytes)
{
    const QString strFile = dir.filePath(QStringLiteral("lines.txt"));
    QFile file(strFile);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray baBlock;
    for (int i = 0; i < 1000; ++i)
        baBlock += QByteArray::number(i).rightJustified(8, '0') + ' ' + QByteArray(70, char('a' + i % 26)) + '\n';
    for (qint64 iDone = 0; iDone < iBytes; iDone += baBlock.size())
        file.write(baBlock);
    return strFile;
}

// iBytes of base64 text without a line break, and some more so that the last line is not cut at a line length.
QString writeEndless(const QTemporaryDir& dir, qint64 iBytes)
{
    const QString strFile = dir.filePath(QStringLiteral("endless.txt"));
    QFile file(strFile);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray baBytes(3 * 1024 * 1024, Qt::Uninitialized);
    quint32 uSeed = 12345;
    for (char& c : baBytes) {
        uSeed = uSeed * 1103515245u + 12345u;
        c = char(uSeed >> 24);
    }
    const QByteArray baBlock = baBytes.toBase64();
    for (qint64 iDone = 0; iDone < iBytes; iDone += baBlock.size())
        file.write(baBlock);
    file.write(baBlock.left(1000));
    return strFile;
}

// A project with cat on strInput wired to a terminal (bTerminal) or to a counting receiver; with bLineMode the
// device cuts what it receives into lines at line feeds.
QString writeProject(const QTemporaryDir& dir, const QString& strInput, bool bTerminal, bool bLineMode = false)
{
    const QString strFile = dir.filePath(bTerminal ? QStringLiteral("terminal.vop") : QStringLiteral("count.vop"));
    Settings settings(strFile);
    settings.setValue(QStringLiteral("Project/ProjectName"), bTerminal ? QStringLiteral("terminal") : QStringLiteral("count"));
    settings.beginGroup(QStringLiteral("ConfigItem1"));
    settings.setValue(QStringLiteral("Title"), QStringLiteral("Cat"));
    settings.setValue(QStringLiteral("ItemType"), QStringLiteral("ComObject"));
    settings.setValue(QStringLiteral("ItemName"), QStringLiteral("ComDevice1"));
    settings.setValue(QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem2")});
    settings.endGroup();
    settings.beginGroup(QStringLiteral("ConfigItem2"));
    settings.setValue(QStringLiteral("Title"), QStringLiteral("Term"));
    settings.setValue(QStringLiteral("ItemType"), bTerminal ? QStringLiteral("TerminalObject") : QStringLiteral("FilterObject"));
    settings.setValue(QStringLiteral("ItemName"), bTerminal ? QStringLiteral("TerminalObject1") : QStringLiteral("Filter1"));
    settings.endGroup();
    settings.beginGroup(QStringLiteral("ComDevice1"));
    settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("Process"));
    settings.setValue(QStringLiteral("DeviceName"), QStandardPaths::findExecutable(QStringLiteral("cat")));
    settings.setValue(QStringLiteral("Parameters"), strInput);
    settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
    settings.setValue(QStringLiteral("LineMode"), bLineMode);
    settings.setValue(QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n"));
    settings.setValue(QStringLiteral("BinaryMode"), false);
    settings.endGroup();
    return strFile;
}

// The program's directory, settings in dir, no questions, and filter objects that only count what reaches them,
// for as long as it lives.
class WorkbenchSetup
{
public:
    explicit WorkbenchSetup(const QTemporaryDir& dir)
    {
        g_strProgramPath = QCoreApplication::applicationDirPath();
        QDir::setCurrent(g_strProgramPath);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
        Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) {
            return QMessageBox::Discard;
        };
        m_pfnOld = ConfigItemFactory::setConstructor(IT_FILTEROBJECT, &constructConfigItem<CountingItem>);
    }
    ~WorkbenchSetup() { ConfigItemFactory::setConstructor(IT_FILTEROBJECT, m_pfnOld); }

private:
    ConfigItemConstructor m_pfnOld = nullptr;
};

struct RunFigures
{
    double dMBps = 0;
    double dMaxStallMs = 0;
    TurnWatch::Figures turns;
    double dResidentMB = 0;
    double dSeconds = 0; // from the connect until everything had arrived (and was shown)
    bool bComplete = false;
};

// strLastLine: the view's last line once everything is shown (empty for no terminal).
RunFigures runProject(MainWindow& mainWindow, const QString& strProject, qint64 iBytes, const QString& strLastLine,
                      qint64 iDeadlineMs = 600000)
{
    const bool bTerminal = !strLastLine.isEmpty();
    RunFigures figures;
    Project* pProject = mainWindow.m_pProjectExplorer->openProject(strProject);
    if (!pProject)
        return figures;
    ConfigItem* pDevice = nullptr;
    ConfigItemTerminalObject* pTerminal = nullptr;
    for (ConfigItem* pItem : std::as_const(pProject->m_pConfigViewer->m_lConfigItems)) {
        if (pItem->m_strSettingsKey == QStringLiteral("ConfigItem1"))
            pDevice = pItem;
        else
            pTerminal = dynamic_cast<ConfigItemTerminalObject*>(pItem);
    }
    if (!pDevice || (bTerminal && !pTerminal))
        return figures;
    // What reaches the receiver, counted beside it (the file is ASCII: one character per byte).
    qint64 iChars = 0;
    QObject::connect(pDevice, &ConfigItem::signalHMessage, pDevice,
                     [&iChars](const Message& msg) { iChars += msg.m_strPayload.size(); });

    QElapsedTimer clock;
    qint64 iLastTick = 0;
    qint64 iMaxGap = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&]() {
        const qint64 iNow = clock.elapsed();
        iMaxGap = qMax(iMaxGap, iNow - iLastTick);
        iLastTick = iNow;
    });
    clock.start();
    probe.start();
    mainWindow.m_pProjectExplorer->connectProject(pProject);
    TurnWatch turns;
    QElapsedTimer deadline;
    deadline.start();
    while (iChars < iBytes && deadline.elapsed() < iDeadlineMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The last refresh of the view belongs to the run.
    if (bTerminal) {
        QTextDocument* pDocument = pTerminal->window()->m_pPlainTextEdit->document();
        // A text that ends with a line end leaves an empty last line.
        auto lastLine = [pDocument]() {
            const QTextBlock last = pDocument->lastBlock();
            return last.text().isEmpty() && last.previous().isValid() ? last.previous().text() : last.text();
        };
        while (!lastLine().endsWith(strLastLine) && deadline.elapsed() < iDeadlineMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        figures.bComplete = lastLine().endsWith(strLastLine);
    }
    const double dSeconds = double(clock.nsecsElapsed()) / 1e9;
    figures.turns = turns.figures();
    probe.stop();
    figures.bComplete = iChars >= iBytes && (!bTerminal || figures.bComplete);
    figures.dSeconds = dSeconds;
    figures.dMBps = double(iChars) / 1048576.0 / dSeconds;
    figures.dMaxStallMs = double(iMaxGap - 10);
    figures.dResidentMB = residentMB();
    mainWindow.m_pProjectExplorer->disconnectProject(pProject);
    mainWindow.m_pProjectExplorer->closeProjects();
    return figures;
}

void endToEnd()
{
    const qint64 iMB = qEnvironmentVariableIsSet("VORANTIS_BENCH_MB") ? qEnvironmentVariableIntValue("VORANTIS_BENCH_MB") : 256;
    QTemporaryDir dir;
    const QString strInput = writeLines(dir, iMB * 1048576);
    const qint64 iBytes = QFileInfo(strInput).size();
    const WorkbenchSetup setup(dir);
    MainWindow mainWindow{QStringList()};
    const double dStartMB = residentMB();
    const RunFigures reference = runProject(mainWindow, writeProject(dir, strInput, false), iBytes, QString());
    const RunFigures terminal = runProject(mainWindow, writeProject(dir, strInput, true), iBytes,
                                           QStringLiteral("00000999 ") + QString(70, QLatin1Char('a' + 999 % 26)));
    const QString strEndless = writeEndless(dir, iMB * 1048576);
    QFile endlessFile(strEndless);
    const QString strEndlessTail = endlessFile.open(QIODevice::ReadOnly) && endlessFile.seek(endlessFile.size() - 100)
                                       ? QString::fromLatin1(endlessFile.read(100))
                                       : QString();
    const RunFigures endless = runProject(mainWindow, writeProject(dir, strEndless, true), endlessFile.size(),
                                          strEndlessTail);
    std::printf("\nEnd to end, cat on %lld MiB of 80-character lines (line mode off), resident %.0f MB before:\n",
                static_cast<long long>(iBytes / 1048576), dStartMB);
    for (const auto& [pszName, run] : {std::pair{"counting receiver:", reference}, std::pair{"terminal:", terminal},
                                       std::pair{"endless line:", endless}})
        std::printf("  %-18s %7.1f MB/s, longest stall %4.0f ms, longest turn %5.1f ms (GUI thread CPU %5.1f ms), "
                    "most CPU in a turn %5.1f ms (at %.1f s), resident %6.0f MB%s\n",
                    pszName, run.dMBps, run.dMaxStallMs, run.turns.dLongestMs, run.turns.dLongestCpuMs,
                    run.turns.dMostCpuMs, run.turns.dMostCpuAtS, run.dResidentMB, run.bComplete ? "" : " (INCOMPLETE)");
    std::printf("  target: at least 9.2 MB/s, no stall over 50 ms, memory not growing with the amount sent\n");
}

// iLines lines of iLength characters, each ended by a line feed when bEnds (without: the lines run into one);
// every line begins with its number and ends with a mark of its own. Returns the file and, in pstrTail, what the
// view's last line ends with once everything is shown.
QString writeLongLines(const QTemporaryDir& dir, qint64 iLength, int iLines, bool bEnds, QString* pstrTail)
{
    const QString strFile = dir.filePath(QStringLiteral("long-%1-%2.txt").arg(iLength).arg(bEnds));
    QFile file(strFile);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray baFill(64 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < baFill.size(); ++i)
        baFill[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7 + i / 64) % 64];
    QByteArray baEnd;
    for (int iLine = 0; iLine < iLines; ++iLine) {
        const QByteArray baStart = "line " + QByteArray::number(iLine) + ": ";
        baEnd = " end of line " + QByteArray::number(iLine);
        file.write(baStart);
        qint64 iLeft = iLength - baStart.size() - baEnd.size();
        for (; iLeft > 0; iLeft -= baFill.size())
            file.write(baFill.left(qMin<qint64>(iLeft, baFill.size())));
        file.write(baEnd);
        if (bEnds)
            file.write("\n");
    }
    *pstrTail = QString::fromLatin1(baEnd);
    return strFile;
}

// Whole long lines in line mode: the device hands each line to the terminal as one message (a line that never
// ends comes when the device falls silent, or in portions). The longest turn of the GUI thread for a few such
// lines, the device into a counting receiver beside it.
void longLines()
{
    QTemporaryDir dir;
    const WorkbenchSetup setup(dir);
    MainWindow mainWindow{QStringList()};
    std::printf("\nLong lines into a terminal, cat in line mode; the longest GUI turn (GUI thread CPU in it) and the "
                "time until the view shows the last line:\n");
    struct Case
    {
        const char* pszName;
        qint64 iLength;
        int iLines;
    };
    // Short lines first: the turns the window takes whatever the length (showing itself, its first paint).
    for (const Case& c : {Case{"1 KB", 1000, 4}, Case{"2.6 MB", 2600000, 4}, Case{"8 MiB", 8 * 1048576, 3}, Case{"16 MiB", 16 * 1048576 - 16, 2}}) {
        for (const bool bEnds : {true, false}) {
            QString strTail;
            const int iLines = bEnds ? c.iLines : 1;
            const QString strInput = writeLongLines(dir, c.iLength, iLines, bEnds, &strTail);
            const RunFigures reference = runProject(mainWindow, writeProject(dir, strInput, false, true),
                                                    c.iLength * iLines - 2 * 1048576, QString(), 120000);
            const RunFigures terminal = runProject(mainWindow, writeProject(dir, strInput, true, true), 0, strTail, 120000);
            std::printf("  %-7s x%d, %-14s terminal: longest turn %7.1f ms (CPU %7.1f ms), shown after %6.0f ms%s; "
                        "counting receiver: longest turn %6.1f ms\n",
                        c.pszName, iLines, bEnds ? "line ends:" : "no line end:", terminal.turns.dLongestMs,
                        terminal.turns.dLongestCpuMs, terminal.dSeconds * 1000,
                        terminal.bComplete ? "" : " (INCOMPLETE)", reference.turns.dLongestMs);
        }
    }
    std::printf("  target: no turn over 50 ms\n");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setApplicationName(QStringLiteral("VorantisBench"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    qInstallMessageHandler(silenceQtMessages);
    registerMessageMetaType();
    registerDeviceTypeMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!qEnvironmentVariableIsSet("VORANTIS_BENCH_SKIP_END_TO_END"))
        endToEnd();
    if (!qEnvironmentVariableIsSet("VORANTIS_BENCH_SKIP_LONG_LINES"))
        longLines();
    return 0;
}
