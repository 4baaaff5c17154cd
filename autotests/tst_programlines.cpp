// Lines that a device program prints, framed by the real program in daemon mode: a process device with line
// framing into a log viewer writing its file, as a user sets it up. Every line ends a record, whatever the
// characters and the receive delimiter, also when each line comes in two parts.

#include "devicetestsupport.h"
#include "testfiles.h"
#include "twopartlines.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The texts of the plain log file's records "time:  Link:  text".
QStringList loggedTexts(const QString& strLog)
{
    static const QByteArray baMarker(":  Link:  ");
    QStringList lTexts;
    for (const QByteArray& baLine : readAll(strLog).split('\n')) {
        if (baLine.isEmpty())
            continue;
        const qsizetype iAt = baLine.indexOf(baMarker);
        lTexts.append(QString::fromUtf8(iAt < 0 ? baLine : baLine.mid(iAt + baMarker.size())));
    }
    return lTexts;
}

// A process device "Link" running strProgram, line framing with strDelimiter, into a log viewer writing "link.log".
void writeProject(const QString& strFile, const QString& strProgram, const QString& strDelimiter)
{
    writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("lines")}});
    writeGroup(strFile, QStringLiteral("ConfigItem1"),
               {{QStringLiteral("Title"), QStringLiteral("Link")},
                {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                {QStringLiteral("Active"), true},
                {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem2")})}});
    writeGroup(strFile, QStringLiteral("ConfigItem2"),
               {{QStringLiteral("Title"), QStringLiteral("Log")},
                {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                {QStringLiteral("ItemName"), QStringLiteral("LogViewer1")},
                {QStringLiteral("Active"), true}});
    writeGroup(strFile, QStringLiteral("ComDevice1"),
               {{QStringLiteral("Title"), QStringLiteral("Link")},
                {QStringLiteral("DeviceType"), QStringLiteral("Process")},
                {QStringLiteral("DeviceName"), strProgram},
                {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                {QStringLiteral("Active"), true},
                {QStringLiteral("LineMode"), true},
                {QStringLiteral("LineDelimiterReceive"), strDelimiter}});
    writeGroup(strFile, QStringLiteral("LogViewer1"),
               {{QStringLiteral("WriteSynchronousToFile"), true},
                {QStringLiteral("FileName"), QStringLiteral("link.log")}});
}

} // namespace

class TestProgramLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoPartLinesEndRecords_data();
    void twoPartLinesEndRecords();
};

void TestProgramLines::twoPartLinesEndRecords_data()
{
    QTest::addColumn<QString>("strDelimiter");
    QTest::addColumn<QByteArray>("baEnd");
    QTest::addColumn<QByteArray>("baCharacter");
    QTest::addColumn<qsizetype>("iFirstLength");
    QTest::addColumn<QByteArray>("baPause");
    const QByteArray baBeyond("\xF0\x9F\x98\x80");
    const QByteArray baWithin("\xE2\x82\xAC");
    QTest::newRow("[;]{2}, beyond the BMP")
        << QStringLiteral("[;]{2}") << QByteArray(";;") << baBeyond << qsizetype(600) << QByteArray("0.03");
    QTest::newRow("[;]{2}, within the BMP")
        << QStringLiteral("[;]{2}") << QByteArray(";;") << baWithin << qsizetype(600) << QByteArray("0.03");
    QTest::newRow("\\x03, beyond the BMP")
        << QStringLiteral("\\x03") << QByteArray("\x03") << baBeyond << qsizetype(600) << QByteArray("0.03");
    QTest::newRow(";; as plain text, beyond the BMP") << QStringLiteral(";;") << QByteArray(";;") << baBeyond
                                                      << qsizetype(600) << QByteArray("0.03");
    // Lines of megabytes, whose end the search finds only in what arrives last. The pauses stay below the delimiter
    // time-out, which would end a line that falls silent.
    QTest::newRow("[;]{2}, megabytes beyond the BMP") << QStringLiteral("[;]{2}") << QByteArray(";;") << baBeyond
                                                      << qsizetype(600000) << QByteArray("0.1");
}

void TestProgramLines::twoPartLinesEndRecords()
{
    QFETCH(QString, strDelimiter);
    QFETCH(QByteArray, baEnd);
    QFETCH(QByteArray, baCharacter);
    QFETCH(qsizetype, iFirstLength);
    QFETCH(QByteArray, baPause);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each line is printed in two parts with a pause between them, then the program waits to be ended.
    const int iLines = iFirstLength > 1000 ? 2 : 12;
    QStringList lExpected;
    QByteArray baScript;
    for (int i = 1; i <= iLines; ++i) {
        const TwoPartLine line = twoPartLine(baCharacter, iFirstLength, i, baEnd);
        const QByteArray baName = QByteArray::number(i);
        writeAll(dir.filePath(QStringLiteral("%1.first").arg(i)), line.baFirst);
        writeAll(dir.filePath(QStringLiteral("%1.second").arg(i)), line.baSecond);
        baScript += "cat " + baName + ".first; sleep " + baPause + "; cat " + baName + ".second\n";
        lExpected.append(line.strText);
    }
    baScript = "cd \"$(dirname \"$0\")\" || exit 1\n" + baScript + "exec sleep 60\n";
    const QString strScript = writeScript(dir.path(), QStringLiteral("lines.sh"), baScript);
    const QString strProject = dir.filePath(QStringLiteral("lines.vop"));
    writeProject(strProject, strScript, strDelimiter);
    const QString strLog = dir.filePath(QStringLiteral("link.log"));

    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(dir.filePath(QStringLiteral("output.txt")));
    program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-s"), strProject});
    QVERIFY(program.waitForStarted(30000));
    const auto ending = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    // The last line's number ends the last record, wherever the framing cut.
    const QByteArray baLast = 'x' + QByteArray::number(iLines);
    QTRY_VERIFY_WITH_TIMEOUT(readAll(strLog).contains(baLast), 60000);
    // Whatever a missed line end would keep waiting is flushed by the time-out meanwhile.
    QTest::qWait(1000);
    program.terminate();
    QVERIFY(program.waitForFinished(60000));

    // A missed line end leaves lines joined in one record. A record may also end early, where the program was held
    // longer than the delimiter time-out between the two parts of a line (a loaded machine): that is no fault.
    const QStringList lTexts = loggedTexts(strLog);
    QVERIFY(lTexts.join(QString()) == lExpected.join(QString()));
    QSet<qsizetype> recordEnds;
    qsizetype iEnd = 0;
    for (const QString& strText : lTexts)
        recordEnds.insert(iEnd += strText.size());
    iEnd = 0;
    for (qsizetype i = 0; i < lExpected.size(); ++i) {
        iEnd += lExpected.at(i).size();
        QVERIFY2(recordEnds.contains(iEnd), qPrintable(QStringLiteral("line %1 of %2 ends within a record of %3")
                                                          .arg(i + 1)
                                                          .arg(lExpected.size())
                                                          .arg(lTexts.size())));
    }
    if (lTexts.size() > lExpected.size())
        qInfo("%lld record(s) ended by the time-out", qlonglong(lTexts.size() - lExpected.size()));
}

QTEST_GUILESS_MAIN(TestProgramLines)
#include "tst_programlines.moc"
