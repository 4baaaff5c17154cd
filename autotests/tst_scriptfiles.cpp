// What a script reads and starts: its own file and includes, the files it opens (never blocking, always bounded)
// and the processes it runs.

#include "boundedwait.h"
#include "processruns.h"
#include "scripttestsupport.h"

#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt Test collects each private slot as a test function, runs them in declaration order, and feeds
// each test whose name has a matching _data slot once per row of that slot. Each test builds its
// own ScriptRig, so no script, file or process is carried from one test to the next.
class TestScriptFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once before the first test function, so the message type is
    // registered before any test runs.
    void initTestCase() { registerMessageMetaType(); }

    void blockingOrEndlessIncludesAreRefused_data();
    void blockingOrEndlessIncludesAreRefused();
    void scriptFileThatIsAFifoIsRefused();
    void scriptFileThatIsNotReadSaysWhy_data();
    void scriptFileThatIsNotReadSaysWhy();
    void fileReadsNeverBlockAndAreBounded();
    void fileReadLineFromAStreamComesInSmallPortions_data();
    void fileReadLineFromAStreamComesInSmallPortions();
    void readingAnEndlessDeviceLineByLineIsStoppedByTheWatchdog();
    void programThatPrintsALotKeepsTheWatchdogAndTheTraceBounded();

    void fileModes_data();
    void fileModes();
    void fileWriteAppendsAfterSeek();
    void fileReadLineAndUtf8RoundTrip();
    void fileReadCompletesCutCharacter();
    void fileFailures();
    void staleFileHandle();

    void processOutputIsTraced_data();
    void processOutputIsTraced();
    void processRunsInItsDirectoryWithoutMovingOurs();
    void processHandlesShift();
    void processInvalidHandles();
    void processStartDetachedAndAttached();
    void processOpenFailures();
    void cancelledRunEndsItsProgram_data();
    void cancelledRunEndsItsProgram();
    void runRefusedWhileTheHandlesProgramRuns();
    void callMarkedToEndStartsNoProgram();
};

namespace {

// The process numbers in a file a program of a test wrote, one or more a line; empty while there is none.
QList<qint64> pidsIn(const QString& strFile)
{
    // Gathers the numbers in the order they appear; the callers read index 0 as the first program
    // written and index 1 as the next.
    QList<qint64> lPids;
    QFile file(strFile);
    // A file that is not there yet gives an empty list, which callers treat as "not written yet"
    // and poll again.
    if (!file.open(QIODevice::ReadOnly))
        return lPids;
    // simplified() turns line breaks and runs of spaces into single spaces, so "123\n456\n" splits
    // into "123" and "456". An empty or half-written file gives words that toLongLong reads as 0,
    // and those are dropped.
    for (const QByteArray& baWord : file.readAll().simplified().split(' ')) {
        if (baWord.toLongLong() > 0)
            lPids.append(baWord.toLongLong());
    }
    return lPids;
}

} // namespace

// ---- script files and includes ---------------------------------------------------------------------------------

void TestScriptFiles::blockingOrEndlessIncludesAreRefused_data()
{
    // Each row names the include, relative to the rig's directory except the absolute device, and
    // the reason its single trace must contain.
    QTest::addColumn<QString>("strInclude");
    QTest::addColumn<QString>("strWhy");
    QTest::newRow("fifo") << "fifo" << "not a regular file";
    QTest::newRow("/dev/zero") << "/dev/zero" << "not a regular file";
    QTest::newRow("directory") << "dir" << "a directory";
    QTest::newRow("too large") << "large.js" << "larger than 16 MiB";
}

// An include that would block (a FIFO without a writer) or never end (/dev/zero) is not read; the trace says why
// and the rest of the script runs.
void TestScriptFiles::blockingOrEndlessIncludesAreRefused()
{
    QFETCH(QString, strInclude);
    QFETCH(QString, strWhy);
    ScriptRig rig;
    // Only the reading end exists and no writer ever opens it, so a plain blocking read of this
    // include would never return.
    QVERIFY(::mkfifo(QFile::encodeName(rig.path(QStringLiteral("fifo"))).constData(), 0600) == 0);
    QVERIFY(QDir().mkpath(rig.path(QStringLiteral("dir"))));
    {
        QFile large(rig.path(QStringLiteral("large.js")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        // 17 * 1024 * 1024 = 17825792 bytes, 1 MiB over the 16 MiB bound that the "too large"
        // reason names.
        QVERIFY(large.resize(17 * 1024 * 1024));
    }
    // The assignment after the include proves that the script went on past the refused include
    // instead of stopping there.
    rig.open("#include \"" + strInclude.toUtf8() + "\"\nvar after = 'ran';\n");
    QVERIFY(rig.m_bOpened);
    QCOMPARE(rig.global(QStringLiteral("after")), QStringLiteral("ran"));
    // Exactly one trace is expected: the refusal itself, with no further error from the rest of
    // the script.
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY2(rig.traces().constFirst().contains(strWhy), qPrintable(rig.traces().constFirst()));
}

void TestScriptFiles::scriptFileThatIsAFifoIsRefused()
{
    ScriptRig rig;
    // make gives a Script that is not opened yet, so main.js can be replaced before open reads it.
    Script* pScript = rig.make("");
    // mkfifo fails on an existing path, so the written main.js must be removed before a FIFO takes
    // its name.
    QFile::remove(rig.path(QStringLiteral("main.js")));
    QVERIFY(::mkfifo(QFile::encodeName(rig.path(QStringLiteral("main.js"))).constData(), 0600) == 0);
    // open must return false at once instead of blocking on a FIFO that has no writer.
    QVERIFY(!pScript->open(nullptr, QString()));
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY(rig.traces().constFirst().contains(QStringLiteral("not a regular file")));
}

void TestScriptFiles::scriptFileThatIsNotReadSaysWhy_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QString>("strTrace");
    QTest::newRow("directory") << "directory" << "is not read: a directory";
    QTest::newRow("too large") << "large" << "is not read: larger than 16 MiB";
    // An empty expected trace marks the case in which no trace at all may appear.
    QTest::newRow("missing") << "missing" << "";
}

// The script file is read as includes are: a file that is there but is not read is traced with the reason; a
// missing one is not traced, and the file's error is left for the owner to report. Once the file is back, a
// script that fails is no longer taken for a file that cannot be opened.
void TestScriptFiles::scriptFileThatIsNotReadSaysWhy()
{
    QFETCH(QString, strKind);
    QFETCH(QString, strTrace);
    ScriptRig rig;
    Script* pScript = rig.make("var opened = 'yes';\n");
    const QString strMain = rig.path(QStringLiteral("main.js"));
    // The remove must succeed, which also proves that make wrote main.js.
    QVERIFY(QFile::remove(strMain));
    if (strKind == QLatin1String("directory")) {
        // main.js becomes a directory of the same name.
        QVERIFY(QDir().mkpath(strMain));
    } else if (strKind == QLatin1String("large")) {
        QFile large(strMain);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(17 * 1024 * 1024));
    }
    QVERIFY(!pScript->open(nullptr, QString()));
    if (strTrace.isEmpty()) {
        QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
        // A missing file is not traced; the OpenError stays on m_fileScript, where the owner can
        // read and report it.
        QCOMPARE(pScript->m_fileScript.error(), QFileDevice::OpenError);
    } else {
        QCOMPARE(rig.traces().size(), 1);
        QCOMPARE(rig.traces().constFirst(), QStringLiteral("Script file %1 %2").arg(strMain, strTrace));
    }

    // writeFile cannot put a file where the directory stands, so the directory goes first.
    if (strKind == QLatin1String("directory"))
        QVERIFY(QDir(strMain).removeRecursively());
    // "var opened = ;" is a syntax error: open fails, but the file error is NoError, so the
    // failure is not taken for a file that cannot be opened.
    rig.writeFile(QStringLiteral("main.js"), "var opened = ;\n");
    QVERIFY(!pScript->open(nullptr, QString()));
    QCOMPARE(pScript->m_fileScript.error(), QFileDevice::NoError);
    // The same Script object opens once the source is valid, so earlier failed opens leave nothing
    // behind that blocks it.
    rig.writeFile(QStringLiteral("main.js"), "var opened = 'yes';\n");
    QVERIFY(pScript->open(nullptr, QString()));
    QCOMPARE(rig.global(QStringLiteral("opened")), QStringLiteral("yes"));
}

// ---- files -----------------------------------------------------------------------------------------------------

void TestScriptFiles::fileModes_data()
{
    QTest::addColumn<QString>("strMode");
    QTest::addColumn<bool>("bExisting");
    QTest::addColumn<bool>("bOpens");
    QTest::addColumn<bool>("bReads");
    QTest::addColumn<bool>("bWrites");
    // Columns: the mode given, whether the file exists beforehand, and whether open, a read and a
    // write succeed. The "R" and "a" rows expect a refusal even though the file exists.
    QTest::newRow("r") << "r" << true << true << true << false;
    QTest::newRow("r, missing") << "r" << false << false << false << false;
    QTest::newRow("w") << "w" << false << true << false << true;
    QTest::newRow("rw") << "rw" << true << true << true << true;
    QTest::newRow("default rw, missing file is created") << "" << false << true << true << true;
    QTest::newRow("R") << "R" << true << false << false << false;
    QTest::newRow("a") << "a" << true << false << false << false;
}

void TestScriptFiles::fileModes()
{
    QFETCH(QString, strMode);
    QFETCH(bool, bExisting);
    QFETCH(bool, bOpens);
    QFETCH(bool, bReads);
    QFETCH(bool, bWrites);
    ScriptRig rig;
    Script* pScript = rig.open("");
    const QString strFile = rig.path(QStringLiteral("f.txt"));
    if (bExisting)
        rig.writeFile(QStringLiteral("f.txt"), "abc");
    // An empty mode calls the one-argument overload, so its default is tested instead of an
    // explicit empty mode string.
    const QJSValue h = strMode.isEmpty() ? pScript->fileOpen(strFile) : pScript->fileOpen(strFile, strMode);
    // A null QJSValue is a refused open; a handle is a number.
    QCOMPARE(!h.isNull(), bOpens);
    if (!bOpens)
        return;
    QVERIFY(h.isNumber());
    // "abc" gives a non-empty read only where the mode reads and the file existed; in "w" mode,
    // and for a file that open created, nothing is read.
    QCOMPARE(!pScript->fileRead(h, 10).isEmpty(), bReads && bExisting);
    // fileWrite returns the count written: 2 for "xy" where the mode writes, and anything else
    // where it does not.
    QCOMPARE(pScript->fileWrite(h, QStringLiteral("xy")) == 2, bWrites);
    pScript->fileClose(h);
    // Closing removes the entry from m_lFiles, so handles do not pile up.
    QCOMPARE(pScript->m_lFiles.size(), 0);
}

void TestScriptFiles::fileWriteAppendsAfterSeek()
{
    ScriptRig rig;
    rig.open("");
    rig.writeFile(QStringLiteral("f.txt"), "12345");
    // The write follows a seek to 0, yet the size afterwards is 5 + 2 = 7 and the content is
    // "12345ab": the two bytes go to the end, not over "12".
    QCOMPARE(rig.eval(QStringLiteral("var h = so.fileOpen(so.projectDir() + '/f.txt', 'rw');"
                                     "so.fileSeek(h, 0); so.fileWrite(h, 'ab')"))
                 .toInt(),
             2);
    QCOMPARE(rig.eval(QStringLiteral("so.fileSize(h)")).toInt(), 7);
    QCOMPARE(rig.eval(QStringLiteral("so.fileSeek(h, 0); so.fileRead(h, 100)")).toString(), QStringLiteral("12345ab"));
    // A count of 1e15 does not fail; from position 1 the read gives the six bytes that remain.
    QCOMPARE(rig.eval(QStringLiteral("so.fileSeek(h, 1); so.fileRead(h, 1e15)")).toString(), QStringLiteral("2345ab"));
    // A negative seek fails, and position 7 stays where it was, so fileAtEnd is still true.
    QVERIFY(!rig.eval(QStringLiteral("so.fileSeek(h, -1)")).toBool());
    QVERIFY(rig.eval(QStringLiteral("so.fileAtEnd(h)")).toBool());
    QVERIFY(rig.eval(QStringLiteral("so.fileSeek(h, 2)")).toBool());
    QVERIFY(!rig.eval(QStringLiteral("so.fileAtEnd(h)")).toBool());
}

void TestScriptFiles::fileReadLineAndUtf8RoundTrip()
{
    ScriptRig rig;
    rig.open("");
    // The text mixes two- and three-byte characters and CJK over three lines, and the last line
    // has no line break.
    const QString strText = QStringLiteral("Grüße €\n第二行\nend");
    // Handed in as a global so that the non-ASCII text needs no escaping inside the evaluated
    // source.
    rig.m_pScript->m_pEngine->globalObject().setProperty(QStringLiteral("text"), strText);
    rig.eval(QStringLiteral("var h = so.fileOpen(so.projectDir() + '/u.txt', 'w'); so.fileWrite(h, text); so.fileClose(h);"
                            "h = so.fileOpen(so.projectDir() + '/u.txt', 'r');"));
    QFile file(rig.path(QStringLiteral("u.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes on disk equal the text's UTF-8 encoding, with nothing added or converted.
    QCOMPARE(file.readAll(), strText.toUtf8());
    // Each line keeps its '\n', the last line comes without one, and a read past the end gives an
    // empty string.
    QCOMPARE(rig.eval(QStringLiteral("so.fileReadLine(h)")).toString(), QStringLiteral("Grüße €\n"));
    QCOMPARE(rig.eval(QStringLiteral("so.fileReadLine(h)")).toString(), QStringLiteral("第二行\n"));
    QCOMPARE(rig.eval(QStringLiteral("so.fileReadLine(h)")).toString(), QStringLiteral("end"));
    QCOMPARE(rig.eval(QStringLiteral("so.fileReadLine(h)")).toString(), QString());
    // After the lines are read, a seek to 0 followed by a read larger than the file gives the
    // whole text back unchanged.
    QCOMPARE(rig.eval(QStringLiteral("so.fileSeek(h, 0); so.fileRead(h, 1000)")).toString(), strText);
}

void TestScriptFiles::fileReadCompletesCutCharacter()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    // Bytes: "a" 1, "€" 3, "b" 1, "😀" 4, "c" 1, 10 in all.
    rig.writeFile(QStringLiteral("c.txt"), QStringLiteral("a€b😀c").toUtf8());
    const QJSValue h = pScript->fileOpen(rig.path(QStringLiteral("c.txt")), QStringLiteral("r"));
    // Two bytes from the start end inside the three-byte "€"; the read returns the whole
    // character. The next two bytes end inside the four-byte emoji in the same way.
    QCOMPARE(pScript->fileRead(h, 2), QStringLiteral("a€"));
    QCOMPARE(pScript->fileRead(h, 2), QStringLiteral("b😀"));
    QCOMPARE(pScript->fileRead(h, 1), QStringLiteral("c"));
    // At end of file a read gives an empty string.
    QCOMPARE(pScript->fileRead(h, 1), QString());
    // A broken sequence in the file is not read past.
    rig.writeFile(QStringLiteral("bad.txt"), QByteArray("x\xE2" "y"));
    const QJSValue hBad = pScript->fileOpen(rig.path(QStringLiteral("bad.txt")), QStringLiteral("r"));
    // "\xE2" starts a three-byte sequence that "y" does not continue, so this read stops before
    // "y" and gives two characters.
    QCOMPARE(pScript->fileRead(hBad, 2).size(), 2);
    QCOMPARE(pScript->fileRead(hBad, 5), QStringLiteral("y"));
}

void TestScriptFiles::fileFailures()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    // Running as root, permissions do not stop an open: a directory and a missing parent do.
    QVERIFY(pScript->fileOpen(rig.m_dir.path()).isNull());
    QVERIFY(pScript->fileOpen(rig.path(QStringLiteral("no/such/file.txt")), QStringLiteral("w")).isNull());
    // Failed opens add no entry to m_lFiles.
    QVERIFY(pScript->m_lFiles.isEmpty());
    rig.writeFile(QStringLiteral("ro.txt"), "data");
    const QJSValue h = pScript->fileOpen(rig.path(QStringLiteral("ro.txt")), QStringLiteral("r"));
    // Writing through a read-only handle returns 0 and leaves the size at 4.
    QCOMPARE(pScript->fileWrite(h, QStringLiteral("more")), qulonglong(0));
    QCOMPARE(pScript->fileSize(h), qulonglong(4));
    QVERIFY(pScript->fileExists(rig.path(QStringLiteral("ro.txt"))));
    // fileExists is true for a directory as well as for a file.
    QVERIFY(pScript->fileExists(rig.m_dir.path()));
    pScript->fileCloseAll();
    QVERIFY(pScript->fileRemove(rig.path(QStringLiteral("ro.txt"))));
    QVERIFY(!pScript->fileExists(rig.path(QStringLiteral("ro.txt"))));
    // A second remove of the same file fails because it is gone.
    QVERIFY(!pScript->fileRemove(rig.path(QStringLiteral("ro.txt"))));
}

void TestScriptFiles::staleFileHandle()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    rig.writeFile(QStringLiteral("a.txt"), "A");
    rig.writeFile(QStringLiteral("b.txt"), "B");
    const QJSValue hA = pScript->fileOpen(rig.path(QStringLiteral("a.txt")), QStringLiteral("r"));
    pScript->fileClose(hA);
    const QJSValue hB = pScript->fileOpen(rig.path(QStringLiteral("b.txt")), QStringLiteral("r"));
    // A new open does not reuse the closed handle's number, so the old number cannot reach the new
    // file.
    QVERIFY(hA.toNumber() != hB.toNumber());
    // The closed handle reaches nothing, not the file opened after it.
    QCOMPARE(pScript->fileRead(hA, 10), QString());
    QCOMPARE(pScript->fileReadLine(hA), QString());
    QCOMPARE(pScript->fileSize(hA), qulonglong(0));
    QVERIFY(!pScript->fileSeek(hA, 0));
    // For a stale handle, fileAtEnd is false rather than true.
    QVERIFY(!pScript->fileAtEnd(hA));
    QCOMPARE(pScript->fileWrite(hA, QStringLiteral("x")), qulonglong(0));
    // Closing a stale handle again is a no-op: only hB's entry remains, and it still reads "B".
    pScript->fileClose(hA);
    QCOMPARE(pScript->m_lFiles.size(), 1);
    QCOMPARE(pScript->fileRead(hB, 10), QStringLiteral("B"));
    // Values that are no handle at all.
    for (const char* psz : {"null", "undefined", "'1'", "({})", "-1"})
        QVERIFY(!rig.eval(QStringLiteral("so.fileRead(%1, 5)").arg(QLatin1String(psz))).isError());
}

// A FIFO opens without a writer and reads what is there; one without a reader is refused with the reason; an
// endless device gives at most the bound per read.
void TestScriptFiles::fileReadsNeverBlockAndAreBounded()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    const QString strFifo = rig.path(QStringLiteral("fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(strFifo).constData(), 0600) == 0);
    // Opening the FIFO for reading must not wait for a writer.
    const QJSValue hRead = pScript->fileOpen(strFifo, QStringLiteral("r"));
    QVERIFY(!hRead.isNull());
    // With no writer and no data, both reads return empty at once instead of waiting.
    QCOMPARE(pScript->fileReadLine(hRead), QString());
    QCOMPARE(pScript->fileRead(hRead, 100), QString());
    pScript->fileClose(hRead);
    // A read-only open of a FIFO that succeeds leaves no trace.
    QVERIFY(rig.traces().isEmpty());
    // A write-only open with no reader is refused; the one trace gives the reason.
    QVERIFY(pScript->fileOpen(strFifo, QStringLiteral("w")).isNull());
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY2(rig.traces().constFirst().contains(QStringLiteral("nobody reads")), qPrintable(rig.traces().constFirst()));

    const QJSValue hZero = pScript->fileOpen(QStringLiteral("/dev/zero"), QStringLiteral("r"));
    QVERIFY(!hZero.isNull());
    // /dev/zero has no line break, so a line read stops at the bound.
    QVERIFY(pScript->fileReadLine(hZero).size() <= Script::s_iMaxReadBytes);
    // A request of 2^40 bytes (1 TiB) gets exactly s_iMaxReadBytes.
    QCOMPARE(pScript->fileRead(hZero, qulonglong(1) << 40).size(), qsizetype(Script::s_iMaxReadBytes));
}

void TestScriptFiles::fileReadLineFromAStreamComesInSmallPortions_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<QByteArray>("baFirstLine");
    QTest::newRow("endless device") << QStringLiteral("/dev/zero")
                                    << QByteArray(qsizetype(Script::s_iMaxStreamLineBytes), '\0');
    QTest::newRow("pipe") << QStringLiteral("fifo") << QByteArray("first\n");
    // The small portions are for pipes and devices only: a regular file gives its whole long line.
    QTest::newRow("long line of a regular file")
        << QStringLiteral("long.txt") << QByteArray(3 * Script::s_iMaxStreamLineBytes, 'x').append('\n');
}

// One line from a pipe or device is at most a small portion, so that a call never holds the thread long; lines
// still end at their line break.
void TestScriptFiles::fileReadLineFromAStreamComesInSmallPortions()
{
    QFETCH(QString, strSource);
    QFETCH(QByteArray, baFirstLine);
    ScriptRig rig;
    Script* pScript = rig.open("");
    // Paths: "fifo" becomes a FIFO in the rig's directory, other relative names are written there
    // with a second line, and /dev/zero is used as it is.
    QString strPath = strSource;
    int iWriter = -1;
    if (strSource == QLatin1String("fifo")) {
        strPath = rig.path(strSource);
        QVERIFY(::mkfifo(QFile::encodeName(strPath).constData(), 0600) == 0);
    } else if (!strSource.startsWith(QLatin1Char('/'))) {
        strPath = rig.path(strSource);
        rig.writeFile(strSource, baFirstLine + "second\n");
    }
    const QJSValue h = pScript->fileOpen(strPath, QStringLiteral("r"));
    QVERIFY(!h.isNull());
    if (strSource == QLatin1String("fifo")) {
        // The writer opens only after the script's reader exists: POSIX fails a non-blocking
        // write-only open of a FIFO that has no reader. O_NONBLOCK keeps the test from hanging,
        // and O_CLOEXEC keeps the descriptor out of any started program.
        iWriter = ::open(QFile::encodeName(strPath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(iWriter >= 0);
        const QByteArray baData = baFirstLine + "second\n";
        // The whole data goes in one write call; the pipe holds it, so no partial write is
        // expected.
        QCOMPARE(::write(iWriter, baData.constData(), size_t(baData.size())), ssize_t(baData.size()));
    }
    // Compared as UTF-8 bytes so that the NUL portion and the long line match the QByteArray rows.
    QCOMPARE(pScript->fileReadLine(h).toUtf8(), baFirstLine);
    // /dev/zero never gives a line break, so only the other sources have a second line.
    if (strSource != QLatin1String("/dev/zero"))
        QCOMPARE(pScript->fileReadLine(h), QStringLiteral("second\n"));
    if (iWriter >= 0)
        ::close(iWriter);
}

// A script that reads an endless device line by line is ended by the watchdog like any other runaway, and the
// host goes on.
void TestScriptFiles::readingAnEndlessDeviceLineByLineIsStoppedByTheWatchdog()
{
    ScriptRig rig;
    Script* pScript = rig.make("var lines = 0;\n"
                               "function readForever() {\n"
                               "  var h = so.fileOpen('/dev/zero', 'r');\n"
                               "  while (true) { so.fileReadLine(h); lines++; }\n"
                               "}\n"
                               "function ok() { return 42; }\n");
    QVERIFY(pScript->open(nullptr, QString()));
    // Shortens the watchdog to 200 ms so that the endless loop is ended quickly.
    pScript->m_watchdog.setInterval(200);
    pScript->callbackCreate(QStringLiteral("go"), QStringLiteral("readForever"));
    // The message runs the "go" callback and returns only after the watchdog has ended the loop.
    pScript->processMessage(scriptTestMessage(QStringLiteral("go")));
    QVERIFY(!rig.traces().isEmpty());
    QVERIFY2(rig.traces().constFirst().startsWith(QStringLiteral("\nError: Runtime timeout")),
             qPrintable(rig.traces().constFirst()));
    // More than one line counted shows that each fileReadLine on the device returned, so the
    // watchdog ended a script that kept running, not one stuck in a read.
    QVERIFY(rig.eval(QStringLiteral("lines")).toInt() > 1);
    // The engine still evaluates after the timeout, so the host goes on.
    QCOMPARE(rig.eval(QStringLiteral("ok()")).toInt(), 42);
}

// ---- processes -------------------------------------------------------------------------------------------------

void TestScriptFiles::processOutputIsTraced_data()
{
    QTest::addColumn<QString>("strShell");
    QTest::addColumn<bool>("bResult");
    QTest::addColumn<QStringList>("lTraceStarts");
    // Each row gives the shell command, the result expected from processExecute, and how each
    // trace must begin, in order. stdout and stderr each give their own trace; several lines come
    // in one trace without the final line break; a lone line break and a non-zero exit give no
    // trace and still count as success.
    QTest::newRow("output and error") << "echo out; echo err >&2" << true << QStringList({"P:out", "P:err"});
    QTest::newRow("several lines") << "printf 'a\\nb\\n'" << true << QStringList({"P:a\nb"});
    QTest::newRow("lone line break") << "echo" << true << QStringList();
    QTest::newRow("exit code does not count") << "exit 3" << true << QStringList();
    // $$ is the shell's own process number, so the shell kills itself with a crash signal, and the
    // run reports failure.
    QTest::newRow("crash") << "kill -SEGV $$" << false
                           << QStringList({"\nError: processExecute: Could not execute in: '"});
}

void TestScriptFiles::processOutputIsTraced()
{
    QFETCH(QString, strShell);
    QFETCH(bool, bResult);
    QFETCH(QStringList, lTraceStarts);
    ScriptRig rig;
    Script* pScript = rig.open("");
    const int h = pScript->processOpen(QStringLiteral("/bin/sh"));
    // The first handle opened in a fresh script is 0.
    QCOMPARE(h, 0);
    pScript->processSetParameter(h, QStringLiteral("-c"));
    pScript->processSetParameter(h, strShell);
    // "P:" is put in front of each traced output.
    QCOMPARE(pScript->processExecute(h, QStringLiteral("P:")), bResult);
    const QStringList lTraces = rig.traces();
    QCOMPARE(lTraces.size(), lTraceStarts.size());
    for (int i = 0; i < lTraces.size(); ++i)
        QVERIFY2(lTraces.at(i).startsWith(lTraceStarts.at(i)), qPrintable(lTraces.at(i)));
    if (!bResult)
        QVERIFY(lTraces.constFirst().contains(QStringLiteral("/bin/sh -c ") + strShell));
}

void TestScriptFiles::processRunsInItsDirectoryWithoutMovingOurs()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    const QString strOurs = QDir::currentPath();
    QStringList lSeen;
    // The timer fires during the wait, showing that events are handled while the program runs, and
    // it records our working directory each time.
    QTimer timer;
    connect(&timer, &QTimer::timeout, &timer, [&lSeen]() { lSeen.append(QDir::currentPath()); });
    timer.start(5);
    const int h = pScript->processOpen(QStringLiteral("/bin/sh"));
    pScript->processSetParameter(h, QStringLiteral("-c"));
    pScript->processSetParameter(h, QStringLiteral("pwd; sleep 0.3"));
    // pwd prints the program's working directory; the sleep keeps it running long enough for the
    // timer to sample several times.
    QVERIFY(pScript->processExecute(h));
    timer.stop();
    // Without a directory given, the program runs in the rig's directory; the canonical path is
    // compared because pwd prints the resolved path.
    QCOMPARE(rig.traces(), QStringList({QFileInfo(rig.m_dir.path()).canonicalFilePath()}));
    QVERIFY(!lSeen.isEmpty());
    // Every sample equals the directory from before the run, so starting the program never changed
    // ours.
    QCOMPARE(lSeen.count(strOurs), lSeen.size());
    // A given directory is used as it is.
    rig.clear();
    QDir(rig.m_dir.path()).mkdir(QStringLiteral("work"));
    // The second argument of processOpen is the working directory, used as it is.
    const int h2 = pScript->processOpen(QStringLiteral("/bin/pwd"), rig.path(QStringLiteral("work")));
    QVERIFY(pScript->processExecute(h2));
    QCOMPARE(rig.traces(), QStringList({QFileInfo(rig.path(QStringLiteral("work"))).canonicalFilePath()}));
}

void TestScriptFiles::processHandlesShift()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    // Handles are indexes into m_lProcesses, starting at 0.
    QCOMPARE(pScript->processOpen(QStringLiteral("/bin/echo")), 0);
    QCOMPARE(pScript->processOpen(QStringLiteral("/bin/sh")), 1);
    // Closing 0 shifts /bin/sh down to handle 0, so the same number now reaches a different
    // program.
    pScript->processClose(0);
    QCOMPARE(pScript->m_lProcesses.size(), 1);
    pScript->processSetParameter(0, QStringLiteral("-c"));
    pScript->processSetParameter(0, QStringLiteral("echo moved"));
    // Only /bin/sh with -c can print "moved", proving that handle 0 is now the shell.
    QVERIFY(pScript->processExecute(0));
    QCOMPARE(rig.traces(), QStringList({QStringLiteral("moved")}));
    // processCloseAll empties the list.
    pScript->processCloseAll();
    QVERIFY(pScript->m_lProcesses.isEmpty());
}

void TestScriptFiles::processInvalidHandles()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    // Each invalid handle gives a trace that names it and a false result; processSetParameter has
    // no result, so three traces are expected.
    QVERIFY(!pScript->processExecute(0));
    QVERIFY(!pScript->processStart(-1));
    pScript->processSetParameter(3, QStringLiteral("x"));
    const QStringList lTraces = rig.traces();
    QCOMPARE(lTraces.size(), 3);
    QVERIFY(lTraces.at(0).startsWith(QStringLiteral("\nError: Invalid process handle: 0")));
    QVERIFY(lTraces.at(1).startsWith(QStringLiteral("\nError: Invalid process handle: -1")));
    // Closing an invalid handle ends the script's statement.
    const QJSValue result = rig.eval(QStringLiteral("var after = false; so.processClose(4); after = true;"));
    QVERIFY(result.isError());
    QCOMPARE(result.property(QStringLiteral("message")).toString(), QStringLiteral("Invalid process handle: 4"));
    QCOMPARE(rig.global(QStringLiteral("after")), QStringLiteral("false"));
}

void TestScriptFiles::processStartDetachedAndAttached()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    const int hDetached = pScript->processOpen(QStringLiteral("/bin/sh"));
    pScript->processSetParameter(hDetached, QStringLiteral("-c"));
    pScript->processSetParameter(hDetached, QStringLiteral("pwd > detached.txt"));
    QVERIFY(pScript->processStart(hDetached));
    // Waits for a non-empty file, not just one that exists: the shell creates the file before pwd
    // writes into it.
    QTRY_VERIFY(QFileInfo(rig.path(QStringLiteral("detached.txt"))).size() > 0);
    QFile detached(rig.path(QStringLiteral("detached.txt")));
    QVERIFY(detached.open(QIODevice::ReadOnly));
    // The detached program also runs in the rig's directory.
    QCOMPARE(QString::fromUtf8(detached.readAll()).trimmed(), QFileInfo(rig.m_dir.path()).canonicalFilePath());

    // Attached: far more output than a pipe holds, and nobody reads it; the program still ends.
    const int hAttached = pScript->processOpen(QStringLiteral("/bin/sh"));
    pScript->processSetParameter(hAttached, QStringLiteral("-c"));
    // The program ends, and attached.txt appears, only once head has written its million bytes.
    pScript->processSetParameter(hAttached, QStringLiteral("head -c 1000000 /dev/zero; echo done > attached.txt"));
    // false selects an attached start, as the comment above says.
    QVERIFY(pScript->processStart(hAttached, false));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(rig.path(QStringLiteral("attached.txt"))), 10000);
    // Run to its end afterwards, the same program's output is traced again.
    rig.clear();
    // The run waits until the program has ended, because a run while the handle's program still
    // runs is refused.
    QTRY_VERIFY(pScript->m_lProcesses.at(hAttached).m_pProcess->state() == QProcess::NotRunning);
    // Replaces the parameters directly, so the same handle runs a different command.
    pScript->m_lProcesses[hAttached].m_lParameters = {QStringLiteral("-c"), QStringLiteral("echo again")};
    QVERIFY(pScript->processExecute(hAttached));
    // Only the new run's output is traced, not the million bytes of the attached start.
    QCOMPARE(rig.traces(), QStringList({QStringLiteral("again")}));

    // A file that cannot be executed.
    rig.writeFile(QStringLiteral("plain.txt"), "not a program");
    // processOpen accepts the file because it exists; starting and running it both fail, and the
    // trace names processExecute.
    const int hPlain = pScript->processOpen(rig.path(QStringLiteral("plain.txt")));
    QVERIFY(!pScript->processStart(hPlain));
    QVERIFY(!pScript->processExecute(hPlain));
    QVERIFY(rig.traces().constLast().contains(QStringLiteral("processExecute: Could not execute in:")));
}

void TestScriptFiles::processOpenFailures()
{
    ScriptRig rig;
    Script* pScript = rig.open("");
    // A missing program and a missing working directory each give -1 and one trace naming which
    // argument is wrong.
    QCOMPARE(pScript->processOpen(rig.path(QStringLiteral("missing"))), -1);
    QCOMPARE(pScript->processOpen(QStringLiteral("/bin/sh"), rig.path(QStringLiteral("nodir"))), -1);
    QCOMPARE(rig.traces().size(), 2);
    QVERIFY(rig.traces().at(0).startsWith(QStringLiteral("\nError: processOpen: strExecutable does not exist: ")));
    QVERIFY(rig.traces().at(1).startsWith(QStringLiteral("\nError: processOpen: strWorkingDir does not exist: ")));
    // A bare name is not looked up on the search path.
    rig.clear();
    // "sh" is not turned into /bin/sh, so it counts as missing.
    QCOMPARE(pScript->processOpen(QStringLiteral("sh")), -1);
}

// A program that prints a lot: the call is not ended by the watchdog, and the trace keeps the last 1 MiB.
void TestScriptFiles::programThatPrintsALotKeepsTheWatchdogAndTheTraceBounded()
{
    ScriptRig rig;
    Script* pScript = rig.make("");
    QVERIFY(pScript->open(nullptr, QString()));
    // 300 ms is far shorter than the run, so a watchdog that kept counting during the program
    // would end the call.
    pScript->m_watchdog.setInterval(300);
    const int h = pScript->processOpen(QStringLiteral("/bin/sh"));
    pScript->processSetParameter(h, QStringLiteral("-c"));
    // Twenty lines of about a million characters, then "last line": far more than the 1 MiB the
    // trace keeps.
    pScript->processSetParameter(h, QStringLiteral("i=0; while [ $i -lt 20 ]; do head -c 1000000 /dev/zero | tr '\\\\0' x;"
                                                   " echo; i=$((i+1)); done; echo last line"));
    QVERIFY(pScript->processExecute(h, QStringLiteral("P:")));
    QCOMPARE(rig.traces().size(), 1);
    const QString strTrace = rig.traces().constFirst();
    // The kept output starts with a marker for what was dropped at the front.
    QVERIFY2(strTrace.startsWith(QStringLiteral("P:[the first ")), qPrintable(strTrace.left(100)));
    // The end is kept, so the last line is in the trace, without its line break.
    QVERIFY(strTrace.endsWith(QStringLiteral("\nlast line")));
    // 100 leaves room for the prefix and the marker over s_iMaxProcessOutput.
    QVERIFY(strTrace.size() <= Script::s_iMaxProcessOutput + 100);
}

// A call that runs a program is ended at its wait, as a Stop or Disconnect does (cancelled), or as a close or quit
// does (stopped): the program goes with the call, with what it started in the background, and the handle runs a
// new program at its next run.
void TestScriptFiles::cancelledRunEndsItsProgram_data()
{
    QTest::addColumn<bool>("bCancel");
    // true cancels at the wait, as a Stop or Disconnect does; false stops the call, as a close or
    // quit does.
    QTest::newRow("cancelled at its wait") << true;
    QTest::newRow("call stopped") << false;
}

void TestScriptFiles::cancelledRunEndsItsProgram()
{
    QFETCH(bool, bCancel);
    ScriptRig rig;
    // The first run leaves a helper in the background and waits for it; a later one ends at once.
    rig.writeFile(QStringLiteral("run.sh"), "echo $$ >> runs\n"
                                            "[ -e once ] && exit 0\n"
                                            ": > once\n"
                                            "sleep 60 &\n"
                                            "echo $! > helper\n"
                                            "wait\n");
    // The handle and results array are globals, so both calls reach the same handle.
    Script* pScript = rig.open("var h = so.processOpen('/bin/sh'); so.processSetParameter(h, 'run.sh');\n"
                               "var results = [];\n"
                               "function run() { results.push(so.processExecute(h)); }\n");
    QVERIFY(rig.m_bOpened);
    QTimer poll;
    // The poll waits until the helper file holds a number, that is, until the first run is at its
    // wait, then ends the call one way or the other.
    connect(&poll, &QTimer::timeout, pScript, [&]() {
        if (pidsIn(rig.path(QStringLiteral("helper"))).isEmpty())
            return;
        poll.stop();
        if (bCancel)
            pScript->cancelAtWaits();
        else
            pScript->stopCall();
    });
    poll.start(5);
    // Blocks until the run ends; the poll fires while processExecute waits.
    pScript->callCallback(QStringLiteral("Caller"), QStringLiteral("run"), {}, {}, false);
    // The poll stopped itself, so the call was ended by it and not by the program finishing.
    QVERIFY(!poll.isActive());
    // No result was pushed: the call ended inside processExecute, so the push never ran.
    QCOMPARE(rig.eval(QStringLiteral("results.length")).toInt(), 0);
    const QList<qint64> lFirst = pidsIn(rig.path(QStringLiteral("runs")));
    QCOMPARE(lFirst.size(), 1);
    const qint64 iHelper = pidsIn(rig.path(QStringLiteral("helper"))).value(0);
    // Killed, not waited for: the program would run a minute.
    QVERIFY(!processRuns(lFirst.first()));
    // The helper in the background may take a moment to go; up to 15 s are allowed.
    QVERIFY2(waitUntil([&]() { return !processRuns(iHelper); }, 15000), "the program's helper runs on");

    pScript->callCallback(QStringLiteral("Caller"), QStringLiteral("run"), {}, {}, false);
    QCOMPARE(rig.eval(QStringLiteral("results.join()")).toString(), QStringLiteral("true"));
    const QList<qint64> lRuns = pidsIn(rig.path(QStringLiteral("runs")));
    QCOMPARE(lRuns.size(), 2);
    // A new process number shows that the handle started a fresh program.
    QVERIFY(lRuns.at(1) != lRuns.at(0));
    // Neither ending the call nor the second run leaves a trace.
    QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
}

// A handle whose program was started attached and still runs: a run or an attached start of it is refused at
// once, as an error, instead of waiting for that program and reporting it as its own. The program runs on, and
// closing the handle ends it with what it started in the background.
void TestScriptFiles::runRefusedWhileTheHandlesProgramRuns()
{
    // QProcess warns "already running" when it is started while its program runs, so the refusal
    // must come before any start is attempted.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("already running")));
    ScriptRig rig;
    Script* pScript = rig.open("");
    // The shell writes its own number, then the helper's, on one line.
    rig.writeFile(QStringLiteral("attached.sh"), "sleep 30 &\necho $$ $! > pids\nwait\n");
    const int h = pScript->processOpen(QStringLiteral("/bin/sh"));
    pScript->processSetParameter(h, QStringLiteral("attached.sh"));
    QVERIFY(pScript->processStart(h, false));
    // Waits until both numbers are there, so the program is running and at its wait.
    QVERIFY(waitUntil([&]() { return pidsIn(rig.path(QStringLiteral("pids"))).size() == 2; }, 15000));
    const QList<qint64> lPids = pidsIn(rig.path(QStringLiteral("pids")));

    QVERIFY(!pScript->processExecute(h));
    QVERIFY(!pScript->processStart(h, false));
    const QStringList lTraces = rig.traces();
    // Both refusals are traced as errors naming the script and the reason.
    QCOMPARE(lTraces.size(), 2);
    QVERIFY2(lTraces.at(0).startsWith(QStringLiteral("\nError: processExecute: Could not execute in: '"))
                 && lTraces.at(0).contains(QStringLiteral("attached.sh: its program still runs")),
             qPrintable(lTraces.at(0)));
    QVERIFY2(lTraces.at(1).startsWith(QStringLiteral("\nError: processStart: Could not execute in: '"))
                 && lTraces.at(1).contains(QStringLiteral("attached.sh: its program still runs")),
             qPrintable(lTraces.at(1)));
    // The refusals leave the program and its helper running.
    QVERIFY(processRuns(lPids.at(0)));
    QVERIFY(processRuns(lPids.at(1)));

    // Closing the handle ends the shell at once; the helper may take a moment.
    pScript->processClose(h);
    QVERIFY(!processRuns(lPids.at(0)));
    QVERIFY2(waitUntil([&]() { return !processRuns(lPids.at(1)); }, 15000), "the program's helper runs on");
}

// A call that computes when a command is given for its host (its own project's Stop, given inside the call, marks
// it so) ends at its next wait: a program it runs next is not started at all. The host's next call runs it.
void TestScriptFiles::callMarkedToEndStartsNoProgram()
{
    ScriptRig rig;
    Script* pScript = rig.open("var h = so.processOpen('/bin/sh');\n"
                               "so.processSetParameter(h, '-c'); so.processSetParameter(h, 'echo ran');\n"
                               "var after = 'no';\n"
                               "function run() { so.trace('computing'); so.processExecute(h); after = 'yes'; }\n");
    QVERIFY(rig.m_bOpened);
    QCOMPARE(pScript->m_lProcesses.size(), 1);
    bool bCommand = true;
    // While bCommand is set, the command produced with the payload "computing" inside run cancels
    // the call, before processExecute is reached.
    connect(pScript, &Script::command, pScript, [&](const Message& mMsg) {
        if (bCommand && mMsg.m_strPayload == QLatin1String("computing"))
            pScript->cancelAtWaits();
    });
    int iStarts = 0;
    // Counts each move of the handle's QProcess to Starting; 0 means no program was started.
    connect(pScript->m_lProcesses.at(0).m_pProcess, &QProcess::stateChanged, pScript,
            [&](QProcess::ProcessState eState) { iStarts += eState == QProcess::Starting ? 1 : 0; });
    pScript->callCallback(QStringLiteral("Caller"), QStringLiteral("run"), {}, {}, false);
    // The call ended at processExecute's wait: nothing started, `after` stays "no", and only
    // "computing" is traced.
    QCOMPARE(iStarts, 0);
    QCOMPARE(rig.global(QStringLiteral("after")), QStringLiteral("no"));
    QCOMPARE(rig.traces(), QStringList({QStringLiteral("computing")}));

    // Without the cancel, the next call runs the program: one start, "ran" traced, and `after`
    // set.
    bCommand = false;
    rig.clear();
    pScript->callCallback(QStringLiteral("Caller"), QStringLiteral("run"), {}, {}, false);
    QCOMPARE(iStarts, 1);
    QCOMPARE(rig.global(QStringLiteral("after")), QStringLiteral("yes"));
    QCOMPARE(rig.traces(), QStringList({QStringLiteral("computing"), QStringLiteral("ran")}));
}

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestScriptFiles)
#include "tst_scriptfiles.moc"
