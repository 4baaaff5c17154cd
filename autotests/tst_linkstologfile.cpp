// A busy link into a log viewer, set up as a user would: a TCP peer on loopback streams numbered lines as fast as
// it can into a socket device (client, line framing) wired to a real log viewer whose log file is on. Nothing is
// lost and nothing is reordered: every number is in the log file once, in order, and the view's last lines are
// the last numbers; with the window and in daemon mode (where each line also goes to standard output). And
// programs into the log file through a process device: lines of megabytes, output that pauses inside a character,
// and the last output of a program that has just ended when its device stops.

#include "devicetestsupport.h"
#include "programfixture.h"
#include "linefloodpeer.h"
#include "boundedwait.h"
#include "testfiles.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/messagehandler.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "devices/devicetype.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/plaintextedit.h"
#include "viewers/childwindowlogviewer.h"
#include "viewers/configitemlogviewer.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

namespace {

// The numbers at the end of the log file's lines "T:  Link:  N", or an empty list when a line has another form.
QList<qint64> numbersOf(const QByteArray& baLog)
{
    QList<qint64> lNumbers;
    static const QByteArray baMarker(":  Link:  ");
    for (const QByteArray& baLine : baLog.split('\n')) {
        if (baLine.isEmpty())
            continue;
        const qsizetype iAt = baLine.indexOf(baMarker);
        if (iAt != 23)
            return {};
        lNumbers.append(baLine.mid(iAt + baMarker.size()).toLongLong());
    }
    return lNumbers;
}

// Standard output goes to a file while a daemon writes its information lines.
class StdoutToFile
{
public:
    explicit StdoutToFile(const QString& strFile)
    {
        std::fflush(stdout);
        m_iSaved = ::dup(STDOUT_FILENO);
        const int iFd = ::open(QFile::encodeName(strFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(iFd, STDOUT_FILENO);
        ::close(iFd);
    }
    ~StdoutToFile()
    {
        std::fflush(stdout);
        ::dup2(m_iSaved, STDOUT_FILENO);
        ::close(m_iSaved);
    }

private:
    int m_iSaved = -1;
};

// The numbers of the information lines "yyyy.MM.dd hh:mm:ss.zzz Link:  N" a daemon wrote to standard output; an
// empty list when such a line has another form.
QList<qint64> informationNumbers(const QByteArray& baOutput)
{
    static const QRegularExpression reLine(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} Link:  (\\d+)$"));
    QList<qint64> lNumbers;
    for (const QByteArray& baLine : baOutput.split('\n')) {
        if (!baLine.contains(" Link:  "))
            continue;
        const QRegularExpressionMatch match = reLine.match(QString::fromLatin1(baLine));
        if (!match.hasMatch())
            return {};
        lNumbers.append(match.captured(1).toLongLong());
    }
    return lNumbers;
}

// The texts of the log file's records "T:  Link:  text", one a line.
QStringList textsOf(const QByteArray& baLog)
{
    QStringList lTexts;
    static const QByteArray baMarker(":  Link:  ");
    for (const QByteArray& baLine : baLog.split('\n')) {
        const qsizetype iAt = baLine.indexOf(baMarker);
        if (iAt >= 0)
            lTexts.append(QString::fromUtf8(baLine.mid(iAt + baMarker.size())));
        else if (!baLine.isEmpty())
            lTexts.append(QStringLiteral("unexpected line: ") + QString::fromUtf8(baLine));
    }
    return lTexts;
}

} // namespace

class TestLinksToLogFile : public QObject, public ProgramFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyLineOnceInOrder_data();
    void everyLineOnceInOrder();
    void longLinesAreOneRecordEach_data();
    void longLinesAreOneRecordEach();
    void pauseInsideACharacter_data();
    void pauseInsideACharacter();
    void lastOutputBeforeTheStopIsLogged_data();
    void lastOutputBeforeTheStopIsLogged();

private:
    void writeProject(const QString& strFile, const QVariantMap& deviceKeys, const QVariantMap& logKeys);
    ConfigItem* item(const QString& strKey) const;

    Project* m_pProject = nullptr;
};

void TestLinksToLogFile::initTestCase()
{
    // Each row logs thousands of debug lines; without them a failure's lines stay near the top of the output,
    // which is the part a shortened CI log keeps.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    initProgram();
}

void TestLinksToLogFile::init()
{
    QVERIFY(prepareProgram(false));
    openMainWindow();
}

void TestLinksToLogFile::cleanup()
{
    m_pProject = nullptr;
    QVERIFY(closeMainWindow());
    QVERIFY(leaveProgram());
}

ConfigItem* TestLinksToLogFile::item(const QString& strKey) const
{
    for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
        if (pItem->m_strSettingsKey == strKey)
            return pItem;
    }
    return nullptr;
}

// A device "Link" with line framing, its own keys besides, into a log viewer writing "link.log".
void TestLinksToLogFile::writeProject(const QString& strFile, const QVariantMap& deviceKeys, const QVariantMap& logKeys)
{
    writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("stream")}});
    writeGroup(strFile, QStringLiteral("ConfigItem1"),
               {{QStringLiteral("Title"), QStringLiteral("Link")},
                {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem2")})}});
    writeGroup(strFile, QStringLiteral("ConfigItem2"),
               {{QStringLiteral("Title"), QStringLiteral("Log")},
                {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                {QStringLiteral("ItemName"), QStringLiteral("LogViewer1")}});
    // The given keys win over these.
    QVariantMap allDeviceKeys{{QStringLiteral("Title"), QStringLiteral("Link")},
                              {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                              {QStringLiteral("LineMode"), true},
                              {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}};
    allDeviceKeys.insert(deviceKeys);
    writeGroup(strFile, QStringLiteral("ComDevice1"), allDeviceKeys);
    QVariantMap allLogKeys{{QStringLiteral("WriteSynchronousToFile"), true},
                           {QStringLiteral("FileName"), QStringLiteral("link.log")}};
    allLogKeys.insert(logKeys);
    writeGroup(strFile, QStringLiteral("LogViewer1"), allLogKeys);
}

void TestLinksToLogFile::everyLineOnceInOrder_data()
{
    QTest::addColumn<bool>("bDaemon");
    QTest::newRow("window") << false;
    QTest::newRow("daemon") << true;
}

void TestLinksToLogFile::everyLineOnceInOrder()
{
    QFETCH(bool, bDaemon);
    // Several times the receive budget, so that the device is held and resumed again and again, and six times the
    // view's lines, so that the view drops its oldest lines again and again: reordering or losing lines shows then.
    constexpr qint64 kLines = 60000;
    const QString strFile = m_pDir->filePath(QStringLiteral("stream.vop"));
    const QString strLog = m_pDir->filePath(QStringLiteral("link.log"));
    LineFloodPeer peer(kLines);
    writeProject(strFile,
                 {{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                  {QStringLiteral("DeviceName"), QString()},
                  {QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                  {QStringLiteral("Mode"), QStringLiteral("Client")},
                  {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                  {QStringLiteral("RemotePort"), peer.port()}},
                 {});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
    QVERIFY(m_pProject);
    auto* pLog = dynamic_cast<ConfigItemLogViewer*>(item(QStringLiteral("ConfigItem2")));
    QVERIFY(pLog && pLog->window());
    ChildWindowLogViewer* pWindow = pLog->window();

    g_bDaemon = bDaemon;
    std::unique_ptr<StdoutToFile> pStdout;
    if (bDaemon) {
        pStdout = std::make_unique<StdoutToFile>(m_pDir->filePath(QStringLiteral("stdout.txt")));
        qInstallMessageHandler(messageHandler);
    }
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
    const QByteArray baLast = ":  Link:  " + QByteArray::number(kLines) + '\n';
    // About 30 s under the sanitizers on two busy cores, longer when the cores are busier still: a flow that
    // goes on is slowness, one that stops is the fault (a held device never resumed).
    const bool bAll = waitWhileProgressing<qint64>([&]() { return readAll(strLog).endsWith(baLast); },
                                                   [&]() { return QFileInfo(strLog).size(); }, 20000, 120000);
    if (bDaemon) {
        qInstallMessageHandler(nullptr);
        pStdout.reset();
    }
    QVERIFY2(bAll, readAll(strLog).right(200).constData());

    QList<qint64> lExpected;
    lExpected.reserve(kLines);
    for (qint64 i = 1; i <= kLines; ++i)
        lExpected.append(i);
    QCOMPARE(numbersOf(readAll(strLog)), lExpected);
    // A daemon wrote each message as an information line with the message handler's own time stamp.
    if (bDaemon)
        QCOMPARE(informationNumbers(readAll(m_pDir->filePath(QStringLiteral("stdout.txt")))), lExpected);
    // The view shows the last lines of the stream once its refresh has run.
    // Its refresh is sliced across event-loop turns; it lags behind the file most on busy cores.
    const QString strLastLine = QStringLiteral(":  Link:  %1").arg(kLines);
    QVERIFY(waitWhileProgressing<QString>(
        [&]() { return pWindow->m_pPlainTextEdit->toPlainText().endsWith(strLastLine); },
        [&]() { return pWindow->m_pPlainTextEdit->document()->lastBlock().text(); }, 20000, 60000));
    const QStringList lView = pWindow->m_pPlainTextEdit->toPlainText().split(u'\n');
    QCOMPARE(lView.size(), pWindow->m_iMaxWidgetSize);
    for (qsizetype i = 0; i < lView.size(); ++i)
        QCOMPARE(lView.at(i).mid(23 + 10).toLongLong(), kLines - lView.size() + 1 + i);
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
}

void TestLinksToLogFile::longLinesAreOneRecordEach_data()
{
    QTest::addColumn<bool>("bOwnFormat");
    QTest::newRow("plain text") << false;
    QTest::newRow("own format") << true;
}

// A program printing JSON documents of a few megabytes, one a line, into a log file: one record each, every byte
// kept, so that a reader of one document a line reads them back.
void TestLinksToLogFile::longLinesAreOneRecordEach()
{
    QFETCH(bool, bOwnFormat);
    const QString strFile = m_pDir->filePath(QStringLiteral("documents.vop"));
    const QString strDocuments = m_pDir->filePath(QStringLiteral("documents.json"));
    const QString strLog = m_pDir->filePath(QStringLiteral("link.log"));
    QList<QByteArray> lDocuments;
    QByteArray baAll;
    for (int i = 1; i <= 3; ++i) {
        QByteArray baDocument = "{\"n\":" + QByteArray::number(i) + ",\"values\":[";
        for (int j = 0; baDocument.size() < 2600000; ++j)
            baDocument += "{\"k\":" + QByteArray::number(j) + ",\"t\":\"caf\xc3\xa9\"},";
        baDocument += "{}]}";
        lDocuments.append(baDocument);
        baAll += baDocument + '\n';
    }
    writeAll(strDocuments, baAll);
    writeProject(strFile,
                 {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                  {QStringLiteral("DeviceName"), QStringLiteral("/bin/cat")},
                  {QStringLiteral("Parameters"), strDocuments}},
                 {{QStringLiteral("IsVorantisFile"), bOwnFormat}});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
    QVERIFY(m_pProject);
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
    const int iLinesPerRecord = bOwnFormat ? 2 : 1;
    // Each document ends in "{}]}", once. Eight megabytes through the sanitizers take many seconds on busy cores:
    // the wait goes on while the log file grows; a lost or stuck document stops it growing.
    const std::function<qint64()> logSize = [&]() { return QFileInfo(strLog).size(); };
    waitWhileProgressing<qint64>([&]() { return readAll(strLog).count("{}]}") == lDocuments.size(); }, logSize, 30000,
                                 180000);
    QCOMPARE(readAll(strLog).count("{}]}"), lDocuments.size());
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);

    const QList<QByteArray> lLines = readAll(strLog).chopped(1).split('\n');
    QCOMPARE(lLines.size(), lDocuments.size() * iLinesPerRecord);
    for (qsizetype i = 0; i < lDocuments.size(); ++i) {
        const QByteArray& baLine = lLines.at(i * iLinesPerRecord);
        QVERIFY(baLine.startsWith(bOwnFormat ? "Message:   " : ""));
        QVERIFY2(baLine.endsWith(":  Link:  " + lDocuments.at(i)), qPrintable(QString::number(i)));
        QCOMPARE(baLine.size(), (bOwnFormat ? 11 : 0) + 23 + 10 + lDocuments.at(i).size());
    }
}

// A program whose output pauses inside a character for longer than the line time-out, as a pipe's blocks cut
// anywhere: the record the time-out ends stops before the unfinished character, which begins the next record.
// Bytes that do not complete it, or none at all, leave as they are (a replacement character), never lost. Binary
// mode carries the bytes as they are.
void TestLinksToLogFile::pauseInsideACharacter_data()
{
    QTest::addColumn<QVariantMap>("deviceKeys");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("records");
    // What a loaded machine may show as well: the time-out falling before the program's end is seen.
    QTest::addColumn<QStringList>("orRecords");

    const QVariantMap literal{{QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}};
    const QVariantMap expression{{QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\r?\\n")}};
    const QByteArray baEuroSplit("printf 'abc\\342'; sleep 1; printf '\\202\\254def\\n'\n");
    const QStringList lEuro{QStringLiteral("abc"), QStringLiteral("€def")};
    QTest::newRow("literal delimiter") << literal << baEuroSplit << lEuro << lEuro;
    QTest::newRow("expression delimiter") << expression << baEuroSplit << lEuro << lEuro;
    QTest::newRow("four bytes, cut after two")
        << literal << QByteArray("printf 'x\\360\\237'; sleep 1; printf '\\230\\200y\\n'\n")
        << QStringList{QStringLiteral("x"), QStringLiteral("😀y")}
        << QStringList{QStringLiteral("x"), QStringLiteral("😀y")};
    const QByteArray baNotCompleted("printf 'abc\\342'; sleep 1; printf 'def\\n'\n");
    const QStringList lNotCompleted{QStringLiteral("abc"), QStringLiteral("\uFFFDdef")};
    QTest::newRow("not completed, literal delimiter") << literal << baNotCompleted << lNotCompleted << lNotCompleted;
    QTest::newRow("not completed, expression delimiter")
        << expression << baNotCompleted << lNotCompleted << lNotCompleted;
    const QByteArray baNeverCompleted("printf 'abc\\342'\n");
    // The program's end is the link's end: the last line leaves then, its broken character with it.
    const QStringList lNeverCompleted{QStringLiteral("abc\uFFFD")};
    const QStringList lNeverCompletedLate{QStringLiteral("abc"), QStringLiteral("\uFFFD")};
    QTest::newRow("never completed, literal delimiter")
        << literal << baNeverCompleted << lNeverCompleted << lNeverCompletedLate;
    QTest::newRow("never completed, expression delimiter")
        << expression << baNeverCompleted << lNeverCompleted << lNeverCompletedLate;
    QTest::newRow("binary mode")
        << QVariantMap{{QStringLiteral("BinaryMode"), true}, {QStringLiteral("LineDelimiterReceive"), QStringLiteral("0A")}}
        << baEuroSplit << QStringList{QStringLiteral("616263E2"), QStringLiteral("82AC646566")}
        << QStringList{QStringLiteral("616263E2"), QStringLiteral("82AC646566")};
}

void TestLinksToLogFile::pauseInsideACharacter()
{
    QFETCH(QVariantMap, deviceKeys);
    QFETCH(QByteArray, script);
    QFETCH(QStringList, records);
    QFETCH(QStringList, orRecords);
    const QString strFile = m_pDir->filePath(QStringLiteral("pause.vop"));
    const QString strLog = m_pDir->filePath(QStringLiteral("link.log"));
    deviceKeys.insert({{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                       {QStringLiteral("DeviceName"), writeScript(m_pDir->path(), QStringLiteral("pause.sh"), script)}});
    writeProject(strFile, deviceKeys, {});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
    QVERIFY(m_pProject);
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
    // A character completed after the time-out joins the next record; one never completed leaves with the link's end.
    // All of it reaches the log while the project still runs: the program's end lets the last line go.
    QVERIFY2(waitUntil([&]() { return textsOf(readAll(strLog)).join(QString()) == records.join(QString()); }, 60000),
             qPrintable(textsOf(readAll(strLog)).join(QLatin1Char('|'))));
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    const QStringList lTexts = textsOf(readAll(strLog));
    if (lTexts != orRecords)
        QCOMPARE(lTexts, records);
}

// A program that writes and ends at once, its device stopped right after its end is seen, while the receivers have
// not had a turn yet (as on a loaded machine): everything it wrote reaches the log file, also more than the
// receivers take at once, a last line without its end and standard error.
void TestLinksToLogFile::lastOutputBeforeTheStopIsLogged_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("records");
    QTest::newRow("one line") << QByteArray("echo oneshot\n") << QStringList{QStringLiteral("oneshot")};
    QStringList lNumbers;
    // More than the receive budget lets the driver hand over before the receivers take some.
    for (int i = 1; i <= 25000; ++i)
        lNumbers.append(QString::number(i));
    QTest::newRow("more than the receivers take at once") << QByteArray("seq 1 25000\n") << lNumbers;
    QTest::newRow("last line without its end") << QByteArray("printf oneshot\n") << QStringList{QStringLiteral("oneshot")};
    QTest::newRow("standard error") << QByteArray("echo oneshot >&2\n") << QStringList{QStringLiteral("oneshot")};
}

void TestLinksToLogFile::lastOutputBeforeTheStopIsLogged()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, records);
    const QString strFile = m_pDir->filePath(QStringLiteral("oneshot.vop"));
    const QString strLog = m_pDir->filePath(QStringLiteral("link.log"));
    const QString strPid = m_pDir->filePath(QStringLiteral("oneshot.pid"));
    const QString strScript = writeScript(m_pDir->path(), QStringLiteral("oneshot.sh"), script + kScriptWritesItsPidLast);
    writeProject(strFile,
                 {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                  {QStringLiteral("DeviceName"), strScript},
                  {QStringLiteral("Parameters"), strPid}},
                 {});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
    QVERIFY(m_pProject);
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
    // No event is processed until the stop: what the device thread handed over waits for the receivers.
    const qint64 iPid = pidOfEndedScript(strPid, 30000);
    QVERIFY(iPid > 0);
    QVERIFY(!processRuns(iPid));
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    QCOMPARE(textsOf(readAll(strLog)), records);
}

QTEST_MAIN(TestLinksToLogFile)
#include "tst_linkstologfile.moc"
