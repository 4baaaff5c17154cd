/*
 * Tests LogFileRecord's two-line record format in both directions: format builds a "Message:" line
 * and a "Metadata:" line from a Message or from four strings, and readOwn reads such records back
 * from a QIODevice one call at a time. The helper readAllOwn runs a byte array through a QBuffer
 * and collects records until readOwn returns false, so the reading tests show how records are
 * split and what becomes of stray, incomplete or unterminated lines. Other tests pin the static
 * helpers payloadText, decodeLine, parseTime and timeText, and readForeign, which takes lines of
 * another format apart with three regular expressions for time, payload and metadata.
 */
#include "app/message.h"
#include "devices/logfilerecord.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTest>

namespace {

// kTime and kTimeText are the same instant. The text is the form timeText must produce and
// parseTime must accept: dotted date, a space, the time, and exactly three digits of milliseconds.
const QDateTime kTime(QDate(2024, 3, 7), QTime(13, 5, 9, 42));
const QString kTimeText = QStringLiteral("2024.03.07 13:05:09.042");

// Calls readOwn until it returns false. One record object is reused, and QList::append stores a
// copy after each call, so every element keeps the fields of its own read. An empty array yields
// an empty list.
QList<LogFileRecord> readAllOwn(const QByteArray& baFile)
{
    QBuffer buffer;
    buffer.setData(baFile);
    buffer.open(QIODevice::ReadOnly);
    QList<LogFileRecord> lRecords;
    LogFileRecord record;
    while (record.readOwn(buffer))
        lRecords.append(record);
    return lRecords;
}

} // namespace

class TestLogFileRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both lines carry the same time and source. With empty metadata the second line ends right
    // after the separator. The prefixes are padded to one width: "Message:" is followed by three
    // spaces, "Metadata:" by two.
    void recordLayout()
    {
        const Message msg(QStringLiteral("Src"), QString(), kTime, QStringLiteral("abc"), QString());
        QCOMPARE(LogFileRecord::format(msg), QByteArray("Message:   2024.03.07 13:05:09.042:  Src:  abc\n"
                                                        "Metadata:  2024.03.07 13:05:09.042:  Src:  \n"));
    }

    // A field that ends with a line feed is not given a second one, so no empty line follows it.
    void lineFeedOnlyWhereMissing()
    {
        // The four-string overload writes the time text as given, so "T" appears unchanged where a
        // time stamp would stand.
        QCOMPARE(LogFileRecord::format(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("a\n"),
                                       QStringLiteral("m\n")),
                 QByteArray("Message:   T:  S:  a\nMetadata:  T:  S:  m\n"));
    }

    void bytesAreWrittenAsHexWhenThereIsNoText()
    {
        // A Message built from a QByteArray has no text, so payloadText shows the bytes as
        // upper-case hex, two digits each: 0x0A and 0xFF give "0AFF". When there is text, it is
        // returned as is.
        const Message bytes(QString(), QString(), kTime, QByteArray("\x0A\xFF", 2), QString());
        QCOMPARE(LogFileRecord::payloadText(bytes), QStringLiteral("0AFF"));
        const Message both(QString(), QString(), kTime, QStringLiteral("text"), QString());
        QCOMPARE(LogFileRecord::payloadText(both), QStringLiteral("text"));
    }

    // Each row is formatted, read back and compared field by field, with a second record behind
    // it. The rows put separators, time stamps, prefixes and line feeds inside fields, and none of
    // them may be taken for a field or record boundary.
    void fieldsComeBackWhole_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("metadata");
        QTest::newRow("plain") << QStringLiteral("ComDevice1") << QStringLiteral("abc") << QStringLiteral("meta");
        QTest::newRow("empty metadata") << QStringLiteral("S") << QStringLiteral("abc") << QString();
        // A colon without the two following spaces is not a separator, so "Bus:1" stays one
        // source.
        QTest::newRow("colon in source") << QStringLiteral("Bus:1") << QStringLiteral("x") << QString();
        // Only the separators right after the time and the source split fields, so the later ones
        // stay inside the text and the metadata.
        QTest::newRow("separator in text") << QStringLiteral("S") << QStringLiteral("a:  b:  c") << QStringLiteral("m:  n");
        QTest::newRow("time stamp in text") << QStringLiteral("S")
                                            << QStringLiteral("at 2023.01.02 03:04:05.006:  boot") << QString();
        // The empty line inside the text must not end the record.
        QTest::newRow("line feeds in text") << QStringLiteral("S") << QStringLiteral("first\nsecond\n\nfourth")
                                            << QString();
        QTest::newRow("line feeds in metadata") << QStringLiteral("S") << QStringLiteral("t")
                                                << QStringLiteral("one\ntwo");
        // The carriage returns stay in the payload, and since it already ends with '\n', none is
        // added.
        QTest::newRow("carriage returns") << QStringLiteral("S") << QStringLiteral("a\r\nb\r\n") << QString();
        QTest::newRow("non-ASCII") << QStringLiteral("Gerät") << QStringLiteral("Grüße, 温度 25℃ 😀")
                                   << QStringLiteral("ÄÖÜ");
        // Text that begins like a line prefix must not start a new record.
        QTest::newRow("text looks like a prefix") << QStringLiteral("S") << QStringLiteral("Message: not a record")
                                                  << QString();
    }

    void fieldsComeBackWhole()
    {
        QFETCH(QString, source);
        QFETCH(QString, text);
        QFETCH(QString, metadata);
        const Message msg(source, QString(), kTime, text, metadata);
        // A second record behind it shows that the first one ended where it should.
        const Message next(QStringLiteral("Next"), QString(), kTime.addMSecs(1), QStringLiteral("n"), QStringLiteral("m"));
        const QList<LogFileRecord> lRecords = readAllOwn(LogFileRecord::format(msg) + LogFileRecord::format(next));
        QCOMPARE(lRecords.size(), 2);
        const LogFileRecord& record = lRecords.first();
        QCOMPARE(record.m_strSource, source);
        QCOMPARE(record.m_tTimestamp, kTime);
        // The reader keeps the line feed that ended the payload, and format adds one only where it
        // is missing. So "first\nsecond\n\nfourth" comes back as "first\nsecond\n\nfourth\n",
        // while "a\r\nb\r\n" comes back unchanged.
        QCOMPARE(record.m_strPayload, text.endsWith(u'\n') ? text : text + u'\n');
        // Metadata comes back without a trailing line feed: "one\ntwo" is read as "one\ntwo".
        QCOMPARE(record.m_strMetadata, metadata);
        QCOMPARE(lRecords.at(1).m_strSource, QStringLiteral("Next"));
        QCOMPARE(lRecords.at(1).m_strPayload, QStringLiteral("n\n"));
        QCOMPARE(lRecords.at(1).m_tTimestamp, kTime.addMSecs(1));
    }

    // decodeLine takes a line as UTF-8 when it is valid, and otherwise maps every byte to one
    // Latin-1 character. In "cut UTF-8 sequence" the lone lead byte makes the line invalid, so
    // 0xC3 becomes 'Ã' instead of being dropped.
    void linesAreUtf8OrLatin1_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e") << QStringLiteral("Grüße");
        QTest::newRow("Latin-1") << QByteArray("Gr\xFC\xDF" "e") << QStringLiteral("Grüße");
        QTest::newRow("cut UTF-8 sequence") << QByteArray("a\xC3") << QStringLiteral("aÃ");
        QTest::newRow("ASCII") << QByteArray("plain\n") << QStringLiteral("plain\n");
    }

    void linesAreUtf8OrLatin1()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(LogFileRecord::decodeLine(bytes), text);
    }

    // Files written in Latin-1 by older versions still read; each line is decoded on its own.
    void latin1RecordReads()
    {
        const QList<LogFileRecord> lRecords = readAllOwn("Message:   2024.03.07 13:05:09.042:  S:  Gr\xFC\xDF" "e\n"
                                                         "Metadata:  2024.03.07 13:05:09.042:  S:  \xC3\x84\n");
        QCOMPARE(lRecords.size(), 1);
        // The message line is Latin-1 while the metadata line is valid UTF-8, so each is decoded
        // differently. The metadata again loses its line feed.
        QCOMPARE(lRecords.first().m_strPayload, QStringLiteral("Grüße\n"));
        QCOMPARE(lRecords.first().m_strMetadata, QStringLiteral("Ä"));
    }

    // Only the exact dotted form parses. Dashes, a day that does not exist in its month, a
    // relative seconds value, or one digit too many all give an invalid QDateTime.
    void timeStamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("valid") << kTimeText << kTime;
        QTest::newRow("other separators") << QStringLiteral("2024-03-07 13:05:09.042") << QDateTime();
        QTest::newRow("no such day") << QStringLiteral("2024.02.30 13:05:09.042") << QDateTime();
        QTest::newRow("relative") << QStringLiteral("12.345") << QDateTime();
        QTest::newRow("too long") << kTimeText + u'0' << QDateTime();
    }

    void timeStamps()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, time);
        QCOMPARE(LogFileRecord::parseTime(text), time);
        // timeText is checked only for valid rows, as the inverse of parseTime.
        if (time.isValid())
            QCOMPARE(LogFileRecord::timeText(time), text);
    }

    // The log window writes relative times and hand-made files may have none: the source is found all the same.
    void timeFieldForms_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("absolute") << QByteArray("Message:   2024.03.07 13:05:09.042:  S:  t\n") << kTime
                                  << QStringLiteral("S") << QStringLiteral("t\n");
        QTest::newRow("relative") << QByteArray("Message:   12.345:  S:  t\n") << QDateTime() << QStringLiteral("S")
                                  << QStringLiteral("t\n");
        QTest::newRow("negative relative") << QByteArray("Message:   -0.005:  S:  t\n") << QDateTime()
                                           << QStringLiteral("S") << QStringLiteral("t\n");
        QTest::newRow("no time") << QByteArray("Message:   S:  t\n") << QDateTime() << QStringLiteral("S")
                                 << QStringLiteral("t\n");
        // With no ":  " separator at all, everything after the prefix is payload and the source
        // stays empty.
        QTest::newRow("no separator") << QByteArray("Message:   just text\n") << QDateTime() << QString()
                                      << QStringLiteral("just text\n");
        // An empty source between two separators is kept empty, and the time still parses.
        QTest::newRow("empty source") << QByteArray("Message:   2024.03.07 13:05:09.042:  :  t\n") << kTime
                                      << QString() << QStringLiteral("t\n");
    }

    void timeFieldForms()
    {
        QFETCH(QByteArray, line);
        QFETCH(QDateTime, time);
        QFETCH(QString, source);
        QFETCH(QString, text);
        // Each input is a lone Message line with no Metadata line, yet readOwn still yields one
        // record with empty metadata.
        const QList<LogFileRecord> lRecords = readAllOwn(line);
        QCOMPARE(lRecords.size(), 1);
        QCOMPARE(lRecords.first().m_tTimestamp, time);
        QCOMPARE(lRecords.first().m_strSource, source);
        QCOMPARE(lRecords.first().m_strPayload, text);
        QVERIFY(lRecords.first().m_strMetadata.isEmpty());
    }

    void incompleteRecords()
    {
        // A Message line followed by another Message line closes record A without metadata. B gets
        // its Metadata line. A Metadata line with no Message line before it makes record C with an
        // empty payload. The final unterminated line is still a record, without an added '\n'. The
        // two stray lines at the top produce no record of their own.
        const QList<LogFileRecord> lRecords = readAllOwn("stray line\n"
                                                         "another\n"
                                                         "Message:   2024.03.07 13:05:09.042:  A:  only text\n"
                                                         "Message:   2024.03.07 13:05:09.042:  B:  second\n"
                                                         "Metadata:  2024.03.07 13:05:09.042:  B:  m2\n"
                                                         "Metadata:  2024.03.07 13:05:09.042:  C:  only metadata\n"
                                                         "Message:   no line end");
        QCOMPARE(lRecords.size(), 4);
        QCOMPARE(lRecords.at(0).m_strSource, QStringLiteral("A"));
        QCOMPARE(lRecords.at(0).m_strPayload, QStringLiteral("only text\n"));
        // An empty m_strMetadataLine shows that no Metadata line was taken into record A.
        QVERIFY(lRecords.at(0).m_strMetadataLine.isEmpty());
        QCOMPARE(lRecords.at(1).m_strPayload, QStringLiteral("second\n"));
        QCOMPARE(lRecords.at(1).m_strMetadata, QStringLiteral("m2"));
        QVERIFY(lRecords.at(2).m_strPayload.isEmpty());
        QCOMPARE(lRecords.at(2).m_strMetadata, QStringLiteral("only metadata"));
        QCOMPARE(lRecords.at(3).m_strPayload, QStringLiteral("no line end"));
    }

    void onlyStrayLines()
    {
        // A file of stray lines only still yields one record, with empty payload and metadata. An
        // empty file yields none.
        const QList<LogFileRecord> lRecords = readAllOwn("x\ny\n");
        QCOMPARE(lRecords.size(), 1);
        QVERIFY(lRecords.first().m_strPayload.isEmpty());
        QVERIFY(lRecords.first().m_strMetadata.isEmpty());
        QVERIFY(readAllOwn(QByteArray()).isEmpty());
    }

    void foreignLines_data()
    {
        QTest::addColumn<QString>("timeStamp");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("meta");
        // Matches the time text at the start of the foreign line. The dots are not escaped, so
        // they stand for any character.
        const QString strDefaultTime = QStringLiteral(
            "[0-9]{4,4}.[0-9]{2,2}.[0-9]{2,2} [0-9]{2,2}:[0-9]{2,2}:[0-9]{2,2}.[0-9]{3,3}");
        // With capture groups, the captured text is taken: "data=(\\w+)" yields ABCD and
        // "\\[(\\w+)\\]" yields rx, without the brackets.
        QTest::newRow("groups") << strDefaultTime << QStringLiteral("data=(\\w+)") << QStringLiteral("\\[(\\w+)\\]")
                                << kTime << QStringLiteral("ABCD") << QStringLiteral("rx");
        // The texts of several groups are joined without a separator: "data" and "ABCD" give
        // "dataABCD".
        QTest::newRow("several groups joined") << strDefaultTime << QStringLiteral("(data)=(\\w+)")
                                               << QStringLiteral("(\\[)(\\w+)") << kTime
                                               << QStringLiteral("dataABCD") << QStringLiteral("[rx");
        // Without groups the whole match is taken. [\\s\\S]* runs to the line end, and the payload
        // keeps the '\n' while the metadata is taken without it.
        QTest::newRow("whole match, line end kept in the text only")
            << strDefaultTime << QStringLiteral("data=[\\s\\S]*") << QStringLiteral("\\][\\s\\S]*") << kTime
            << QStringLiteral("data=ABCD\n") << QStringLiteral("] data=ABCD");
        QTest::newRow("empty expressions") << strDefaultTime << QString() << QString() << kTime << QString()
                                           << QString();
        // Invalid expressions give an invalid time and empty texts, yet the call still succeeds.
        QTest::newRow("invalid expressions") << QStringLiteral("(") << QStringLiteral("(") << QStringLiteral("[")
                                             << QDateTime() << QString() << QString();
        // The time expression matches only the clock part, which does not parse as a full time
        // stamp, so the time is invalid while the payload is still found.
        QTest::newRow("time in another form") << QStringLiteral("\\d+:\\d+:\\d+") << QStringLiteral("data=(\\w+)")
                                              << QString() << QDateTime() << QStringLiteral("ABCD") << QString();
    }

    void foreignLines()
    {
        QFETCH(QString, timeStamp);
        QFETCH(QString, payload);
        QFETCH(QString, metadata);
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QFETCH(QString, meta);
        QBuffer buffer;
        // Two lines: the first is taken apart, the second is a record of its own, and after the
        // second call there is nothing left to read.
        buffer.setData("2024.03.07 13:05:09.042 [rx] data=ABCD\nsecond\n");
        buffer.open(QIODevice::ReadOnly);
        const QRegularExpression reTime(timeStamp);
        const QRegularExpression rePayload(payload);
        const QRegularExpression reMetadata(metadata);
        LogFileRecord record;
        QVERIFY(record.readForeign(buffer, reTime, rePayload, reMetadata));
        QCOMPARE(record.m_tTimestamp, time);
        // Foreign lines never set a source.
        QVERIFY(record.m_strSource.isEmpty());
        QCOMPARE(record.m_strPayload, text);
        QCOMPARE(record.m_strMetadata, meta);
        QVERIFY(record.readForeign(buffer, reTime, rePayload, reMetadata));
        // m_strMessageLine holds the whole raw line read, line feed included.
        QCOMPARE(record.m_strMessageLine, QStringLiteral("second\n"));
        QVERIFY(!record.readForeign(buffer, reTime, rePayload, reMetadata));
    }
};

QTEST_GUILESS_MAIN(TestLogFileRecord)

#include "tst_logfilerecord.moc"
