/*
 * Checks that NonverbosePlugin reads XML frame descriptions from a file or a directory and uses
 * them to turn non-verbose DLT messages into text. Each test builds raw messages with the
 * dltfixture helpers, runs them through textsOf with the plugin and compares only the text after
 * the header. Besides decoding, the tests pin down the loading rules: a failed load keeps the
 * descriptions already held, a successful load replaces them, and a frame whose references cannot
 * be resolved is dropped while its siblings load.
 */
#include "dltfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace dltfixture;

namespace {

QString fixture()
{
    return dataFile(QStringLiteral("dlt-example-non-verbose-1.xml"));
}

// The payload starts with the message id, written in the same byte order as the header flag so
// that the plugin reads both consistently; a non-extended header carries no verbose flag, so the
// message counts as non-verbose.
QByteArray nonverboseMessage(quint32 uId, const QByteArray& baValues, bool bBigEndian = false)
{
    Header h;
    h.bExtended = false;
    h.bBigEndian = bBigEndian;
    return message(h, value<quint32>(uId, bBigEndian) + baValues);
}

// Returns a "<n messages>" marker when the bytes do not yield exactly one text, so a row expecting
// one line fails with a readable value instead of a partial comparison.
QString decoded(const NonverbosePlugin& plugin, const QByteArray& baMessage)
{
    const QStringList lTexts = textsOf(baMessage, &plugin);
    if (lTexts.size() != 1)
        return QStringLiteral("<%1 messages>").arg(lTexts.size());
    // The header ends in "non-verbose" and the number of arguments.
    const QString strMark = lTexts.first().contains(QStringLiteral(" non-verbose 0 ")) ? QStringLiteral("non-verbose 0 ")
                                                                                      : QStringLiteral("non-verbose 1 ");
    return lTexts.first().mid(lTexts.first().indexOf(strMark) + strMark.size());
}

bool writeFile(const QString& strPath, const QByteArray& baContent)
{
    QFile file(strPath);
    // True only when the file opened and every byte was written; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(baContent) == baContent.size();
}

QByteArray fixtureBytes()
{
    QFile file(fixture());
    // An unreadable fixture yields an empty array, which later makes the contains and replace
    // steps of the callers fail visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstNonverbosePlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // tzset is needed after the change because the C library reads TZ only then; without it
        // time formatting in the process would still follow the machine's zone.
        qputenv("TZ", "UTC");
        tzset();
    }

    void framesByIdAttribute()
    {
        NonverbosePlugin plugin;
        QVERIFY(plugin.loadConfig(fixture()));
        QCOMPARE(plugin.frameCount(), 5);
        // The fixture's frames have ids 10 to 14, taken from the frame's ID attribute.
        for (quint32 uId : {10u, 11u, 12u, 13u, 14u})
            QVERIFY2(plugin.hasFrame(uId), qPrintable(QString::number(uId)));
        // The short names are not the ids.
        QVERIFY(!plugin.hasFrame(1001));
    }

    void decodesDescribedMessages_data()
    {
        QTest::addColumn<QByteArray>("baMessage");
        QTest::addColumn<QString>("strExpected");
        QTest::newRow("10") << nonverboseMessage(10, QByteArray()) << QStringLiteral("DLT non verbose test message.");
        QTest::newRow("11") << nonverboseMessage(11, value<quint16>(1234))
                            << QStringLiteral("Buffer near limit. Free size: 1234");
        QTest::newRow("11 big endian") << nonverboseMessage(11, value<quint16>(1234, true), true)
                                       << QStringLiteral("Buffer near limit. Free size: 1234");
        QTest::newRow("12") << nonverboseMessage(12, value<quint32>(70000) + value<quint32>(65536))
                            << QStringLiteral("Buffer size exceeded. 70000 65536 Process terminated.");
        QTest::newRow("13") << nonverboseMessage(13, value<quint8>(5) + value<float>(300.5f))
                            << QStringLiteral("Temperature measurement 5 300.5");
        QTest::newRow("14") << nonverboseMessage(14, stringBody("v1.2")) << QStringLiteral("Build ID: v1.2");
        // Without its terminating zero the string argument is not decoded, and "?" stands in for
        // it.
        QTest::newRow("14 unterminated") << nonverboseMessage(14, stringBody("v1.2", false))
                                         << QStringLiteral("Build ID: ?");
        // A float argument needs four bytes; only two follow the quint8, so the second argument
        // decodes as "?".
        QTest::newRow("13 cut") << nonverboseMessage(13, value<quint8>(5) + QByteArray("\x01\x02", 2))
                                << QStringLiteral("Temperature measurement 5 ?");
        Header control;
        // Message type control goes in bits 1 to 3 and type info 2 in the upper four bits; service
        // 11 with status byte 0 must be read as a control service, not as frame 11.
        control.uMsin = quint8((2 << 4) | (DLT_TYPE_CONTROL << 1));
        QTest::newRow("control service 11 is no message id")
            << message(control, value<quint32>(11) + QByteArray(1, '\0'))
            << QStringLiteral("[set_timing_packets ok] ");
        // An id without a description prints in brackets, followed by the payload as text and as
        // hex bytes: "ab" gives "ab|61 62".
        QTest::newRow("unknown id") << nonverboseMessage(99, QByteArray("ab")) << QStringLiteral("[99] ab|61 62");
    }

    void decodesDescribedMessages()
    {
        QFETCH(QByteArray, baMessage);
        QFETCH(QString, strExpected);
        NonverbosePlugin plugin;
        QVERIFY(plugin.loadConfig(fixture()));
        QCOMPARE(decoded(plugin, baMessage), strExpected);
    }

    // Non-verbose messages as libdlt's own writer lays them out decode with the fixture's descriptions.
    void libdltWrittenMessages()
    {
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("nonverbose.dlt"));
        QVERIFY(writeWithLibdlt(QStringLiteral("nonverbose"), strFile));
        const QList<QByteArray> lMessages = linkMessagesOf(strFile);
        NonverbosePlugin plugin;
        QVERIFY(plugin.loadConfig(fixture()));
        QStringList lPayloads;
        // join on an empty list already yields an empty array; the explicit case keeps the intent
        // plain.
        for (const QString& strText : textsOf(lMessages.isEmpty() ? QByteArray() : lMessages.join(), &plugin)) {
            // The writer's own registration messages are control messages; only the log lines count here.
            if (strText.contains(QStringLiteral(" log ")))
                lPayloads.append(strText.mid(strText.indexOf(QStringLiteral("non-verbose ")) + 14));
        }
        QCOMPARE(lPayloads, QStringList({QStringLiteral("DLT non verbose test message."),
                                         QStringLiteral("Buffer near limit. Free size: 1234"),
                                         QStringLiteral("Buffer size exceeded. 70000 65536 Process terminated."),
                                         QStringLiteral("Temperature measurement 5 300.5"),
                                         QStringLiteral("Build ID: v1.2")}));
    }

    void directoryLoadsXmlOfBothCases()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QByteArray baFixture = fixtureBytes();
        QVERIFY(writeFile(dir.filePath(QStringLiteral("a.xml")), baFixture));
        // The second file holds the frames under other ids.
        QByteArray baOther = baFixture;
        // Renaming ID_1x to ID_2x moves the copy's frames to ids 20 to 24, so both files' frames
        // can coexist and the count reaches 10.
        baOther.replace("FRAME ID=\"ID_1", "FRAME ID=\"ID_2");
        QVERIFY(writeFile(dir.filePath(QStringLiteral("b.XML")), baOther));
        // Only files ending in xml, in either case, are read; the broken .txt file would otherwise
        // fail the load.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("c.txt")), "not xml at all <"));
        NonverbosePlugin plugin;
        QVERIFY(plugin.loadConfig(dir.path()));
        QCOMPARE(plugin.frameCount(), 10);
        QVERIFY(plugin.hasFrame(11));
        QVERIFY(plugin.hasFrame(21));
        QCOMPARE(decoded(plugin, nonverboseMessage(24, stringBody("x"))), QStringLiteral("Build ID: x"));
    }

    void malformedKeepsPreviousDescriptions()
    {
        QTemporaryDir dir;
        const QString strBad = dir.filePath(QStringLiteral("bad.xml"));
        QVERIFY(writeFile(strBad, "<fx:FIBEX><fx:FRAME ID=\"ID_1\"></fx:FIBEX"));
        NonverbosePlugin plugin;
        QVERIFY(plugin.loadConfig(fixture()));
        // Both a parse error and a missing file return false without touching the five frames
        // loaded first.
        QVERIFY(!plugin.loadConfig(strBad));
        QVERIFY(!plugin.lastError().isEmpty());
        QCOMPARE(plugin.frameCount(), 5);
        QVERIFY(!plugin.loadConfig(dir.filePath(QStringLiteral("missing.xml"))));
        QCOMPARE(plugin.frameCount(), 5);
    }

    void reloadReplaces()
    {
        NonverbosePlugin plugin;
        QVERIFY(plugin.loadConfig(fixture()));
        QVERIFY(plugin.loadConfig(fixture()));
        // A second load of the same file replaces the frames instead of adding to them, so the
        // count stays 5.
        QCOMPARE(plugin.frameCount(), 5);
        QCOMPARE(decoded(plugin, nonverboseMessage(11, value<quint16>(1))), QStringLiteral("Buffer near limit. Free size: 1"));
        QTemporaryDir dir;
        QByteArray baOther = fixtureBytes();
        // After this load only ids 30 to 34 exist; frame 11 from the earlier load must be gone.
        baOther.replace("FRAME ID=\"ID_1", "FRAME ID=\"ID_3");
        QVERIFY(writeFile(dir.filePath(QStringLiteral("o.xml")), baOther));
        QVERIFY(plugin.loadConfig(dir.filePath(QStringLiteral("o.xml"))));
        QVERIFY(!plugin.hasFrame(11));
        QVERIFY(plugin.hasFrame(31));
    }

    void unresolvedFrameIsLeftOut_data()
    {
        QTest::addColumn<QByteArray>("baFrom");
        QTest::addColumn<QByteArray>("baTo");
        QTest::addColumn<quint32>("uMissing");
        // Each row breaks one reference or coding in the fixture, and the frame that used it is
        // expected to disappear.
        QTest::newRow("unknown PDU") << QByteArray("ID-REF=\"PDU_11_1\"") << QByteArray("ID-REF=\"PDU_NONE\"") << 11u;
        QTest::newRow("unknown signal") << QByteArray("<fx:SIGNAL-REF ID-REF=\"S_UINT8\"/>")
                                        << QByteArray("<fx:SIGNAL-REF ID-REF=\"S_NONE\"/>") << 13u;
        QTest::newRow("other coding") << QByteArray("ho:BASE-DATA-TYPE=\"A_ASCIISTRING\"")
                                      << QByteArray("ho:BASE-DATA-TYPE=\"A_BYTEFIELD\"") << 14u;
    }

    void unresolvedFrameIsLeftOut()
    {
        QFETCH(QByteArray, baFrom);
        QFETCH(QByteArray, baTo);
        QFETCH(quint32, uMissing);
        QByteArray baXml = fixtureBytes();
        // Guards against a row whose text no longer occurs in the fixture, which would leave the
        // XML unchanged.
        QVERIFY(baXml.contains(baFrom));
        baXml.replace(baFrom, baTo);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("f.xml")), baXml));
        NonverbosePlugin plugin;
        QVERIFY(plugin.loadConfig(dir.filePath(QStringLiteral("f.xml"))));
        QVERIFY(!plugin.hasFrame(uMissing));
        // The load still succeeds: one unresolved frame does not reject the others.
        QCOMPARE(plugin.frameCount(), 4);
        // The dropped frame decodes like any unknown id, with an empty payload after the bracketed
        // number.
        QCOMPARE(decoded(plugin, nonverboseMessage(uMissing, QByteArray())), QStringLiteral("[%1]").arg(uMissing));
    }
};

QTEST_GUILESS_MAIN(TstNonverbosePlugin)
#include "tst_nonverboseplugin.moc"
