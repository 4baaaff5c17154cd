// A busy link into a log viewer, set up as a user would: a TCP peer on loopback streams numbered lines as fast as
// it can into a socket device (client, line framing) wired to a real log viewer whose log file is on. Nothing is
// lost and nothing is reordered: every number is in the log file once, in order, and the view's last lines are
// the last numbers; with the window and in daemon mode (where each line also goes to standard output). And a
// program printing lines of megabytes into the log file through a process device.

#include "devicetestsupport.h"
#include "programfixture.h"
#include "linefloodpeer.h"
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

#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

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

private:
    void writeProject(const QString& strFile, QVariantMap deviceKeys, QVariantMap logKeys);
    ConfigItem* item(const QString& strKey) const;

    Project* m_pProject = nullptr;
};

void TestLinksToLogFile::initTestCase()
{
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
void TestLinksToLogFile::writeProject(const QString& strFile, QVariantMap deviceKeys, QVariantMap logKeys)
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
    deviceKeys.insert({{QStringLiteral("Title"), QStringLiteral("Link")},
                       {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                       {QStringLiteral("LineMode"), true},
                       {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}});
    writeGroup(strFile, QStringLiteral("ComDevice1"), deviceKeys);
    logKeys.insert({{QStringLiteral("WriteSynchronousToFile"), true},
                    {QStringLiteral("FileName"), QStringLiteral("link.log")}});
    writeGroup(strFile, QStringLiteral("LogViewer1"), logKeys);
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
    constexpr qint64 kLines = 200000;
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
    QTRY_VERIFY_WITH_TIMEOUT(readAll(strLog).endsWith(baLast), 240000);
    if (bDaemon) {
        qInstallMessageHandler(nullptr);
        pStdout.reset();
    }

    QList<qint64> lExpected;
    lExpected.reserve(kLines);
    for (qint64 i = 1; i <= kLines; ++i)
        lExpected.append(i);
    QCOMPARE(numbersOf(readAll(strLog)), lExpected);
    // A daemon wrote each message as an information line with the message handler's own time stamp.
    if (bDaemon)
        QCOMPARE(informationNumbers(readAll(m_pDir->filePath(QStringLiteral("stdout.txt")))), lExpected);
    // The view shows the last lines of the stream once its refresh has run.
    QTRY_VERIFY_WITH_TIMEOUT(pWindow->m_pPlainTextEdit->toPlainText().endsWith(QStringLiteral(":  Link:  %1").arg(kLines)),
                             5000);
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
    // Each document ends in "{}]}", once.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(strLog).count("{}]}") == lDocuments.size(), 60000);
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

QTEST_MAIN(TestLinksToLogFile)
#include "tst_linkstologfile.moc"
