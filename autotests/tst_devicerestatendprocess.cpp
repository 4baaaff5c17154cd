// What a process device has taken in when its link ends reaches the log file whole (devicerestatend.h), and its
// link ends with its output, not with the program it started.

#include "devicerestatend.h"

namespace {

constexpr int kBlock = 4096;
constexpr int kBlocks = 32;

// Lines of text in UTF-8 whose every 4 KiB block boundary falls inside a four-byte character.
QByteArray linesCutInsideCharacters()
{
    const QByteArray baTail = QStringLiteral("温正常✓").toUtf8();
    const QByteArray baCut = QStringLiteral("😀").toUtf8();
    QByteArray baData;
    for (int i = 1; baData.size() < kBlock * kBlocks; ++i) {
        QByteArray baLine = "Gen: Zeile " + QByteArray::number(i) + ' ';
        const qsizetype iBoundary = (baData.size() / kBlock + 1) * qsizetype(kBlock);
        const qsizetype iRoom = iBoundary - baData.size() - baLine.size();
        // The next boundary is near: filler so that the character starts two bytes before it.
        if (iRoom >= 2 && iRoom < 80)
            baLine += QByteArray(iRoom - 2, 'x');
        baData += baLine + baCut + baTail + '\n';
    }
    return baData;
}

// Where the block that holds byte iAt ends, the start of the character cut there: a time-out flushes what came
// before it and keeps the character's first bytes for its rest.
qsizetype characterStartAtBlockEnd(const QByteArray& baData, qsizetype iAt)
{
    qsizetype iStart = (iAt + kBlock - 1) / kBlock * kBlock;
    while (iStart > 0 && iStart < baData.size() && (uchar(baData.at(iStart)) & 0xC0) == 0x80)
        --iStart;
    return iStart;
}

// Checks that the logged texts are the lines written, each whole, except where the device's 333 ms time-out
// flushed what it held while the worker paused between two blocks (a busy machine can stretch the pause): such a
// piece ends where a block does, before the character cut there,, and the next piece carries the rest of the line.
// Returns what is wrong, or an empty string.
QString linesWholeOrCutAtAPause(const QStringList& lTexts, const QByteArray& baData)
{
    qsizetype iOffset = 0;
    qsizetype iAt = 0;
    for (const QByteArray& baLine : baData.split('\n')) {
        if (baLine.isEmpty())
            continue;
        const QString strLine = QString::fromUtf8(baLine);
        QString strGot;
        qsizetype iPieceEnd = iOffset;
        while (strGot.size() < strLine.size()) {
            if (iAt >= lTexts.size())
                return QStringLiteral("missing from line: ") + strLine;
            if (!strGot.isEmpty() && iPieceEnd != characterStartAtBlockEnd(baData, iPieceEnd))
                return QStringLiteral("cut away from a block boundary, at byte %1: ").arg(iPieceEnd) + strLine;
            strGot += lTexts.at(iAt);
            iPieceEnd += lTexts.at(iAt).toUtf8().size();
            ++iAt;
        }
        if (strGot != strLine)
            return QStringLiteral("expected ") + strLine + QStringLiteral("\n got ") + strGot;
        iOffset += baLine.size() + 1;
    }
    if (iAt != lTexts.size())
        return QStringLiteral("more than was written: ") + lTexts.at(iAt);
    return QString();
}

} // namespace

class TestDeviceRestAtEndProcess : public DeviceRestAtEnd
{
    Q_OBJECT

public:
    TestDeviceRestAtEndProcess()
        : DeviceRestAtEnd(QStringLiteral("process"), false)
    {
    }

private Q_SLOTS:
    // The program the device starts leaves a worker behind that keeps its standard output and writes it in 4 KiB
    // blocks, as a block-buffered program does, and ends while the worker writes. Every block boundary falls inside
    // a character.
    // The link ends when the worker's output does: every line reaches the log file whole, no U+FFFD anywhere.
    void helperKeepsThePipe_data()
    {
        QTest::addColumn<bool>("bSimulation");
        QTest::newRow("log") << false;
        QTest::newRow("log + slow simulation") << true;
    }

    void helperKeepsThePipe()
    {
        QFETCH(bool, bSimulation);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray baData = linesCutInsideCharacters();
        for (qsizetype i = kBlock; i < baData.size(); i += kBlock)
            QVERIFY((uchar(baData.at(i)) & 0xC0) == 0x80);
        writeAll(dir.filePath(QStringLiteral("data")), baData);
        const QString strWritten = dir.filePath(QStringLiteral("written"));
        // The launcher ends in the pause after the worker's third block: what the device holds of the line then
        // ends inside a character.
        const QByteArray baDir = QFile::encodeName(dir.path());
        writeAll(dir.filePath(QStringLiteral("launcher.sh")),
                 "(sleep 0.3; i=0; while [ $i -lt " + QByteArray::number(baData.size() / kBlock + 1)
                     + " ]; do dd if='" + baDir + "/data' bs=4096 skip=$i count=1 2>/dev/null; touch '" + baDir
                     + "/block'$i; i=$((i+1)); sleep 0.1; done; touch '" + QFile::encodeName(strWritten)
                     + "') &\nwhile [ ! -e '" + baDir + "/block2' ]; do sleep 0.01; done\nexit 0\n");
        const QVariantMap deviceKeys{{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                                     {QStringLiteral("DeviceName"), QStringLiteral("/bin/sh")},
                                     {QStringLiteral("Parameters"), dir.filePath(QStringLiteral("launcher.sh"))},
                                     {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")},
                                     {QStringLiteral("LineMode"), true},
                                     {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                                     {QStringLiteral("Title"), QStringLiteral("Link")},
                                     {QStringLiteral("Active"), true}};
        const QString strProject = devicerestatend::writeRestProject(dir.path(), deviceKeys, bSimulation, false);
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-s"), strProject});
        QVERIFY(program.waitForStarted(30000));
        const auto cleanUp = qScopeGuard([&program]() {
            if (program.state() != QProcess::NotRunning)
                terminateWithin(program, 30000);
        });
        const QStringList lExpected = QString::fromUtf8(baData).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        const auto texts = [&]() { return textsOf(logLines(strLog), QStringLiteral("Link"), QString()); };
        const std::function<qint64()> logSize = [&]() { return QFileInfo(strLog).size(); };
        // The worker writes for a few seconds; the log file then has every line soon after, also where the
        // simulation holds the device (its end lets what the device took in pass).
        QVERIFY2(waitWhileProgressing<qint64>([&]() { return QFile::exists(strWritten); }, logSize, rowBound(30000),
                                              rowBound(90000)),
                 "the worker could not write everything");
        const qsizetype iWritten = lExpected.join(QString()).size();
        waitUntil([&]() { return texts().join(QString()).size() >= iWritten; },
                  rowBound(devicerestatend::kCompleteBoundMs));
        const QStringList lTexts = texts();
        for (const QString& strText : lTexts)
            QVERIFY2(!strText.contains(QChar(0xFFFD)), qPrintable(strText));
        const QString strWrong = linesWholeOrCutAtAPause(lTexts, baData);
        QVERIFY2(strWrong.isEmpty(), qPrintable(strWrong));
        if (lTexts.size() != lExpected.size())
            qInfo("%lld lines cut by the device's time-out where the worker paused",
                  qlonglong(lTexts.size() - lExpected.size()));
    }
};

QTEST_GUILESS_MAIN(TestDeviceRestAtEndProcess)
#include "moc_devicerestatend.cpp"
#include "moc_programboundtest.cpp"
#include "tst_devicerestatendprocess.moc"
