/*
 * Exercises MessageCollector, which turns received chunks into framed messages emitted through
 * signalMessage. Each test sets the collector's mode members directly and feeds chunks through
 * collect. Helpers in the anonymous namespace build a collector for a Config, wrap chunks as
 * Messages, cut streams at chosen positions and call slotDelimiterTimeout in place of the
 * delimiter timer's expiry. The data-driven tests cover line mode with literal and expression
 * delimiters, byte stuffing, run-length frames, pass-through, UTF-8 characters split across chunks
 * and pauses, and dropping unfinished data when a link's peer changes. Most tests gather emitted
 * payload texts through a lambda; a few use QSignalSpy and the real timer, which need the event
 * loop that QTEST_GUILESS_MAIN provides.
 */
#include "app/messagecollector.h"

#include "twopartlines.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <utility>

namespace {

// RunLengthLines combines line mode with run-length framing, and NoFraming clears every framing
// flag in configure.
enum Framing { LineMode, ByteStuffing, RunLength, RunLengthLines, NoFraming };

// One framing setup for a test row; configure turns it into the collector's members, and
// Q_DECLARE_METATYPE below lets it travel in a QTest data column.
struct Config
{
    // LineMode is the default, so a Config with only a delimiter set frames lines.
    Framing eFraming = LineMode;
    // In binary mode, payloads are handled as upper-case hex text: the bytes 01 02 FF come out as
    // "0102FF".
    bool bBinary = false;
    // Given as the collector reads it, with escapes such as "\\n" as text; empty means no
    // delimiter.
    QString strDelimiter;
    // Size of the length field in bytes; the tests give a negative size for a field that puts its
    // least significant byte first (-2 reads 04 00 as four) and 0 for no field at all, which they
    // expect to be a framing error.
    qint32 iRleLength = 2;
    // Number of bytes in front of the length field; with offset 1 and a one-byte field, 7E 03 AA
    // BB is one frame of 1 + 3 bytes.
    quint32 uRleOffset = 0;
};

// Writes the collector's members directly instead of going through any settings path, so each test
// controls exactly one framing.
void configure(MessageCollector& collector, const Config& config)
{
    collector.m_bBinaryMode = config.bBinary;
    // Line mode also applies to RunLengthLines, so that framing is cut by both a delimiter and a
    // length.
    collector.m_bLineMode = config.eFraming == LineMode || config.eFraming == RunLengthLines;
    // Run-length framing is on for both RunLength and RunLengthLines.
    collector.m_bRunLengthEncodedMode = config.eFraming == RunLength || config.eFraming == RunLengthLines;
    collector.m_bByteStuffingMode = config.eFraming == ByteStuffing;
    collector.m_strLineDelimiterReceive = config.strDelimiter;
    // The markers and escape are set only for byte stuffing; every other framing leaves the
    // collector's own defaults in place.
    if (config.eFraming == ByteStuffing) {
        collector.m_strFrameStart = QStringLiteral("FD");
        collector.m_strFrameEnd = QStringLiteral("FE");
        // Unlike the markers, which are hex text, the escape is a byte value.
        collector.m_ucEscape = 0xFC;
    }
    // The run-length values are copied for every framing, where they only matter when run-length
    // mode is on.
    collector.m_uRleOffset = config.uRleOffset;
    collector.m_uRleLength = config.iRleLength;
}

// Wraps raw bytes as a received chunk stamped with the current time; strMetadata lets a test check
// how the collector combines it with its prefix.
Message bytesMessage(const QByteArray& baBytes, const QString& strMetadata = QString())
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), baBytes, strMetadata);
}

// The same wrapping for a text payload, which a binary-mode collector reads as hex digits (see
// binaryTextIsDecodedFromHex).
Message textMessage(const QString& strText)
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), strText, QString());
}

// Texts of everything the collector emits while the chunks are fed; with bFlush the rest that waits for its line
// end is flushed as the delimiter time-out would.
QStringList framed(const Config& config, const QList<QByteArray>& lChunks, bool bFlush = true)
{
    // A fresh collector per call, so no rest left by an earlier call can leak into the result.
    MessageCollector collector;
    configure(collector, config);
    QStringList lTexts;
    // Only the payload text is kept; the connection is direct, so texts are appended during
    // collect itself.
    QObject::connect(&collector, &MessageCollector::signalMessage,
                     [&lTexts](const Message& msg) { lTexts.append(msg.m_strPayload); });
    for (const QByteArray& baChunk : lChunks)
        collector.collect(QStringLiteral("Source"), bytesMessage(baChunk), QString());
    // State 1 is the armed delimiter timer, i.e. a rest waits for its line end; calling the slot
    // directly flushes it at once without waiting for the real time-out.
    if (bFlush && collector.m_iDelimiterTimerState == 1)
        collector.slotDelimiterTimeout();
    return lTexts;
}

// Cuts are absolute positions in ascending order, giving one more chunk than cuts: "abcdef" cut at
// {2, 4} gives "ab", "cd", "ef", and equal cuts give an empty chunk between them.
QList<QByteArray> splitAt(const QByteArray& ba, const QList<qsizetype>& lCuts)
{
    QList<QByteArray> lChunks;
    qsizetype iFrom = 0;
    // Each chunk runs from the previous cut up to this one, so the cuts are not lengths.
    for (const qsizetype iCut : lCuts) {
        lChunks.append(ba.mid(iFrom, iCut - iFrom));
        iFrom = iCut;
    }
    // The remainder after the last cut, which is empty when the last cut equals the size.
    lChunks.append(ba.mid(iFrom));
    return lChunks;
}

// Lets iMs of silence pass as the event loop would let it: every expiry of the delimiter timer that falls within
// that time fires, in order, each after the interval it was started with.
void letSilencePass(MessageCollector& collector, int iMs)
{
    // Sum of the intervals of the expiries simulated so far; an expiry fires only if it ends
    // within iMs.
    int iElapsed = 0;
    // The cap of 1000 ends the loop if the slot keeps re-arming the timer, and the loop also ends
    // once the slot leaves the timer stopped.
    for (int iExpiries = 0; iExpiries < 1000 && collector.m_timerDelimiter.isActive(); ++iExpiries) {
        // The interval is read again on each pass, since the slot may restart the timer with a
        // different one.
        iElapsed += collector.m_timerDelimiter.interval();
        if (iElapsed > iMs)
            return;
        // Stopped before the slot runs, so that a slot that re-arms the timer is seen as active on
        // the next pass and one that does not ends the loop.
        collector.m_timerDelimiter.stop();
        collector.slotDelimiterTimeout();
    }
}

// The kinds of delimiter a text link is framed with: plain text (cut on the bytes), expressions (cut on the
// decoded text), none in line mode, and no framing at all.
QList<std::pair<const char*, Config>> textDelimiterKinds()
{
    // The delimiter is the escaped text "\\n", as a user would enter it, not a real newline.
    Config literal;
    literal.strDelimiter = QStringLiteral("\\n");
    Config literalCrLf;
    literalCrLf.strDelimiter = QStringLiteral("\\r\\n");
    Config expression;
    expression.strDelimiter = QStringLiteral("\\r?\\n");
    Config expressionClass;
    expressionClass.strDelimiter = QStringLiteral("[;|]");
    Config lineWithoutDelimiter;
    Config none;
    none.eFraming = NoFraming;
    return {{"literal \\n", literal},
            {"literal \\r\\n", literalCrLf},
            {"expression \\r?\\n", expression},
            {"expression [;|]", expressionClass},
            {"line mode without delimiter", lineWithoutDelimiter},
            {"no framing", none}};
}

// Everything emitted, joined, without the line ends that the framings without a delimiter pass on.
QString joinedText(const QStringList& lTexts)
{
    // Joined without a separator, so the pieces a time-out cut apart read as the original text
    // again.
    QString strAll = lTexts.join(QString());
    strAll.remove(QLatin1Char('\r'));
    strAll.remove(QLatin1Char('\n'));
    return strAll;
}

// One configuration of each framing, as the tests of a peer change use them.
struct PeerChangeConfigs
{
    // Line-mode configs keep the default LineMode framing and differ only in their delimiter; the
    // binary framings get bBinary because their markers and lengths are read from hex text.
    PeerChangeConfigs()
    {
        literal.strDelimiter = QStringLiteral("\\n");
        expression.strDelimiter = QStringLiteral("\\r?\\n");
        stuffing.eFraming = ByteStuffing;
        stuffing.bBinary = true;
        runLength.eFraming = RunLength;
        runLength.bBinary = true;
        runLengthLines.eFraming = RunLengthLines;
        runLengthLines.bBinary = true;
        // "XX" is not hex, so in binary mode this delimiter can never match and the run-length
        // frames alone cut the data.
        runLengthLines.strDelimiter = QStringLiteral("XX");
        none.eFraming = NoFraming;
    }
    Config literal;
    Config expression;
    Config stuffing;
    Config runLength;
    Config runLengthLines;
    Config none;
};

} // namespace

// Needed for QTest::addColumn<Config> and QFETCH(Config, ...).
Q_DECLARE_METATYPE(Config)

class TestMessageCollector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests, so Message is registered before any test reads signal arguments
    // as Message from a QSignalSpy.
    void initTestCase() { registerMessageMetaType(); }

    // Each row gives the chunks, the lines expected without any time-out, and the extra lines that
    // come out only when the waiting rest is flushed.
    void lineMode_data()
    {
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<bool>("runLength");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("flushed");

        // A literal two-character delimiter, escaped as the collector reads it.
        const QString strCrLf = QStringLiteral("\\r\\n");
        QTest::newRow("CR LF split over chunks") << strCrLf << false << false
                                                 << QList<QByteArray>{"ab", "c\r\ndef\r\n"}
                                                 << QStringList{"abc", "def"} << QStringList();
        // CR is a line end of its own, so "abc\r" is complete at once and the LF that follows
        // starts nothing; "def" has no line end and waits for the flush.
        QTest::newRow("CR alone ends the line") << strCrLf << false << false << QList<QByteArray>{"abc\r", "\ndef"}
                                                << QStringList{"abc"} << QStringList{"def"};
        // Consecutive delimiters give no empty lines between them: "a;;;b;" yields just "a" and
        // "b".
        QTest::newRow("run of delimiters ends one line") << QStringLiteral(";") << false << false
                                                         << QList<QByteArray>{"a;;;b;"} << QStringList{"a", "b"}
                                                         << QStringList();
        // Leading LFs and the trailing CR LF only end empty lines, which are skipped, so "a" is
        // the single line.
        QTest::newRow("empty lines are never emitted") << QStringLiteral("\\n") << false << false
                                                       << QList<QByteArray>{"\n\n\na\n\r\n"} << QStringList{"a"}
                                                       << QStringList();
        // With ";" as delimiter, CR ends "a" and LF ends "b" as well; "d" after the last ";" waits
        // for the flush.
        QTest::newRow("CR and LF end lines whatever the delimiter")
            << QStringLiteral(";") << false << false << QList<QByteArray>{"a\rb\nc;d"} << QStringList{"a", "b", "c"}
            << QStringList{"d"};
        // "EN" at the end of the first chunk must wait until "D" arrives to be known as the
        // delimiter; otherwise "aaEN" would go out as text.
        QTest::newRow("literal delimiter split over chunks") << QStringLiteral("END") << false << false
                                                             << QList<QByteArray>{"aaEN", "Dbb"} << QStringList{"aa"}
                                                             << QStringList{"bb"};
        // The expression E.D matches "ExD" only after the second chunk brings "xD".
        QTest::newRow("expression delimiter split over chunks")
            << QStringLiteral("E.D") << false << false << QList<QByteArray>{"aaE", "xDbb"} << QStringList{"aa"}
            << QStringList{"bb"};
        // "[0-9]" is taken as an expression: each digit cuts, and "23" in a row is one run of
        // delimiters, leaving "ab", "cd", then "ef" for the flush.
        QTest::newRow("delimiter is an expression, not text") << QStringLiteral("[0-9]") << false << false
                                                              << QList<QByteArray>{"ab1cd23ef"}
                                                              << QStringList{"ab", "cd"} << QStringList{"ef"};
        // Both characters are cut inside their UTF-8 sequences; the expected lines show the bytes
        // held until the sequence is complete.
        QTest::newRow("UTF-8 character split over chunks") << QStringLiteral("\\n") << false << false
                                                           << QList<QByteArray>{"\xC3", "\xA4x\n\xE2\x82", "\xAC\n"}
                                                           << QStringList{QStringLiteral("äx"), QStringLiteral("€")}
                                                           << QStringList();
        QTest::newRow("UTF-8 split, expression delimiter")
            << QStringLiteral("\\r?\\n") << false << false << QList<QByteArray>{"\xC3", "\xA4x\r\n"}
            << QStringList{QStringLiteral("äx")} << QStringList();
        // The delimiter "0A" is matched in the hex text "41420A43" of the bytes, not against raw
        // bytes.
        QTest::newRow("binary: delimiter in the hex text") << QStringLiteral("0A") << true << false
                                                           << QList<QByteArray>{"\x41\x42\x0A\x43"}
                                                           << QStringList{"4142"} << QStringList{"43"};
        // The bytes 10 A0 give the hex text "10A0", where "0A" spans the two bytes: the line
        // before it is "1" and the rest "0" is half a byte.
        QTest::newRow("binary: delimiter across a byte boundary") << QStringLiteral("0A") << true << false
                                                                  << QList<QByteArray>{"\x10\xA0"}
                                                                  << QStringList{"1"} << QStringList{"0"};
        // Run-length lines: the two frames come out as their hex text, and none of the zero bytes
        // in front of them appears in any frame.
        QTest::newRow("run-length lines") << QStringLiteral("XX") << true << true
                                          << QList<QByteArray>{QByteArray::fromHex("00000002AABB0001CC")}
                                          << QStringList{"0002AABB", "0001CC"} << QStringList();
        // A lone zero byte cannot start a frame and is dropped, also at the end of what has arrived.
        QTest::newRow("run-length lines drop a lone 00")
            << QStringLiteral("XX") << true << true
            << QList<QByteArray>{QByteArray::fromHex("00"), QByteArray::fromHex("03AABBCC")}
            << QStringList() << QStringList{"03AABBCC"};
        // Zero bytes alone in a later chunk are not emitted, even when the rest is flushed.
        QTest::newRow("run-length lines: zero bytes in a later chunk")
            << QStringLiteral("XX") << true << true
            << QList<QByteArray>{QByteArray::fromHex("0001AA"), QByteArray::fromHex("0000")}
            << QStringList{"0001AA"} << QStringList();
        // Here three zero bytes behind a complete frame in the same chunk give a second message,
        // "0000".
        QTest::newRow("run-length lines: zero bytes behind a frame")
            << QStringLiteral("XX") << true << true << QList<QByteArray>{QByteArray::fromHex("0001AA000000")}
            << QStringList{"0001AA", "0000"} << QStringList();
    }

    // Each row runs twice on fresh collectors: first without the time-out flush, then with it,
    // which must add exactly the flushed lines.
    void lineMode()
    {
        QFETCH(QString, delimiter);
        QFETCH(bool, binary);
        QFETCH(bool, runLength);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, flushed);

        Config config;
        config.eFraming = runLength ? RunLengthLines : LineMode;
        config.bBinary = binary;
        config.strDelimiter = delimiter;
        // Without flushing, only the lines that were complete come out.
        QCOMPARE(framed(config, chunks, false), lines);
        // With flushing, the waiting rest follows as the last messages.
        QCOMPARE(framed(config, chunks, true), lines + flushed);
    }

    // "(" does not compile as an expression; the collector warns, and the row shows CR and LF
    // still ending lines.
    void invalidDelimiterLeavesCrLf()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^MessageCollector::collect: .*valid")));
        Config config;
        config.strDelimiter = QStringLiteral("(");
        // "a(b" ends at LF; "c" comes from the flush that framed does by default.
        QCOMPARE(framed(config, {"a(b\nc"}), (QStringList{"a(b", "c"}));
    }

    // Binary mode with none of the framing flags set: each chunk is converted and emitted whole.
    void binaryTextIsDecodedFromHex()
    {
        MessageCollector collector;
        collector.m_bBinaryMode = true;
        QSignalSpy spy(&collector, &MessageCollector::signalMessage);
        // A text payload in binary mode is read as hex digits and decoded into the text that is
        // emitted.
        collector.collect(QStringLiteral("S"), textMessage(QStringLiteral("43616E4572726F724672616D65")), QString());
        // A byte payload goes the other way and comes out as upper-case hex text.
        collector.collect(QStringLiteral("S"), bytesMessage(QByteArray::fromHex("0102FF")), QString());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).value<Message>().m_strPayload, QStringLiteral("CanErrorFrame"));
        QCOMPARE(spy.at(1).at(0).value<Message>().m_strPayload, QStringLiteral("0102FF"));
    }

    // Framings that cut nothing: each chunk is expected to come out as its own message with its
    // text unchanged.
    void passThrough_data()
    {
        QTest::addColumn<Config>("config");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("messages");

        Config line;
        // In line mode with no delimiter, CR LF stays in the text and even an empty chunk gives an
        // empty message, unlike the empty lines that line mode drops.
        QTest::newRow("line mode without delimiter") << line << QList<QByteArray>{"a\r\n", "b", ""}
                                                     << QStringList{"a\r\n", "b", ""};
        Config none;
        none.eFraming = NoFraming;
        QTest::newRow("no framing") << none << QList<QByteArray>{"x;y", "z\n"} << QStringList{"x;y", "z\n"};
        // A chunk that ends inside a UTF-8 sequence gives only its complete characters; the held
        // bytes join the next chunk.
        QTest::newRow("no framing keeps a split character whole")
            << none << QList<QByteArray>{"a\xE2\x82", "\xAC"} << QStringList{"a", QStringLiteral("€")};
        Config binary;
        binary.eFraming = NoFraming;
        binary.bBinary = true;
        // Each chunk in binary mode becomes its own hex text.
        QTest::newRow("binary") << binary << QList<QByteArray>{"\x01\x02", "\xFF"} << QStringList{"0102", "FF"};
    }

    void passThrough()
    {
        QFETCH(Config, config);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, messages);
        QCOMPARE(framed(config, chunks, false), messages);
    }

    // Markers are FD (start) and FE (end) with escape FC, as configure sets them; rows give raw
    // bytes and the payloads expected as hex text.
    void byteStuffing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("frames");

        auto hex = [](const char* p) { return QByteArray::fromHex(p); };
        // The escape and the byte behind it come out as one byte, FD here, and the markers
        // themselves are not part of the payload.
        QTest::newRow("escape") << QList<QByteArray>{hex("FD01FC01FE")} << QStringList{"01FD"};
        // Bytes in front of the start marker belong to no frame and are not emitted.
        QTest::newRow("text in front stays out") << QList<QByteArray>{hex("AAFD0102FE")} << QStringList{"0102"};
        // A chunk without any marker gives nothing, and does not spoil the frame in the next
        // chunk.
        QTest::newRow("no markers are dropped") << QList<QByteArray>{hex("0102"), hex("FD03FE")}
                                                << QStringList{"03"};
        // A frame whose end marker comes in a later chunk is held and emitted whole.
        QTest::newRow("waits for its end marker") << QList<QByteArray>{hex("FD0102"), hex("FE")}
                                                  << QStringList{"0102"};
        QTest::newRow("several frames") << QList<QByteArray>{hex("FD01FEFD02FEBBFD03FE")}
                                        << QStringList{"01", "02", "03"};
        // An end marker in front of the first start marker is dropped with what precedes it; the frame behind it
        // is complete and goes out at once.
        QTest::newRow("end marker without start") << QList<QByteArray>{hex("01FEFD02FE")} << QStringList{"02"};
        // The empty second chunk checks that the dropped leading bytes do not come back when more
        // data is collected.
        QTest::newRow("end marker without start, next chunk") << QList<QByteArray>{hex("01FEFD02FE"), QByteArray()}
                                                              << QStringList{"02"};
        // Stray end markers and the bytes between frames are skipped; all three frames still come
        // out in order.
        QTest::newRow("stray end markers between frames")
            << QList<QByteArray>{hex("FD01FEAAFEFEFD02FEBBFEFD03FE")} << QStringList{"01", "02", "03"};
        // The second frame never sees an end marker, so only "01" comes out even after the flush.
        QTest::newRow("start and end byte alike") << QList<QByteArray>{hex("FD01FEFD02FD")} << QStringList{"01"};
        // An escape right in front of the end marker stays in the payload as FC, and FE still ends
        // the frame.
        QTest::newRow("escape at the end is kept") << QList<QByteArray>{hex("FD01FCFE")} << QStringList{"01FC"};
        // The hex text "FD0FDEFE" contains "FD" starting at an odd digit, inside 0F DE; markers
        // are only matched on whole bytes, so 0F DE is the payload.
        QTest::newRow("markers only at byte boundaries") << QList<QByteArray>{hex("FD0FDEFE")}
                                                         << QStringList{"0FDE"};
    }

    // Runs with the default flush; byte-stuffed frames are expected to be complete on their own,
    // so the flush adds nothing.
    void byteStuffing()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, frames);
        Config config;
        config.eFraming = ByteStuffing;
        config.bBinary = true;
        QCOMPARE(framed(config, chunks), frames);
    }

    // Each chunk has noise in front of a complete frame; if the noise were kept, the buffer would
    // grow with every chunk.
    void byteStuffingDoesNotHoardNoise()
    {
        MessageCollector collector;
        Config config;
        config.eFraming = ByteStuffing;
        config.bBinary = true;
        configure(collector, config);
        int iFrames = 0;
        connect(&collector, &MessageCollector::signalMessage, [&iFrames]() { ++iFrames; });
        // 10000 chunks make any leftover that builds up per chunk far larger than the limit
        // checked below.
        for (int i = 0; i < 10000; ++i)
            collector.collect(QStringLiteral("S"), bytesMessage(QByteArray::fromHex("AAFD01FE")), QString());
        QCOMPARE(iFrames, 10000);
        // The buffer size is printed on failure; fewer than 16 characters means at most a few
        // bytes of hex text remain.
        QVERIFY2(collector.m_strRxBuffer.size() < 16, qPrintable(QString::number(collector.m_strRxBuffer.size())));
    }

    // Frame size is offset plus the length field's value, which counts the field itself: 00 04 AA
    // BB is one frame of four bytes.
    void runLength_data()
    {
        QTest::addColumn<quint32>("offset");
        QTest::addColumn<qint32>("fieldSize");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("frames");

        auto hex = [](const char* p) { return QByteArray::fromHex(p); };
        // Length 4 with a two-byte field covers exactly the chunk.
        QTest::newRow("whole frame") << 0u << 2 << QList<QByteArray>{hex("0004AABB")} << QStringList{"0004AABB"};
        // "0003AA" is complete; the trailing 00 starts a second field that 02 completes, giving
        // "0002", a frame of just its field; BB is left over and not emitted, even with the flush.
        QTest::newRow("rest waits") << 0u << 2 << QList<QByteArray>{hex("0003AA00"), hex("02BB")}
                                    << QStringList{"0003AA", "0002"};
        // "0002" is a complete frame by itself; the lone 00 after it waits for a second field byte
        // and is never emitted.
        QTest::newRow("length field alone waits") << 0u << 2 << QList<QByteArray>{hex("0002"), hex("00")}
                                                  << QStringList{"0002"};
        // With size -2 the field 04 00 is read least significant byte first, so the length is 4.
        QTest::newRow("least significant byte first") << 0u << -2 << QList<QByteArray>{hex("0400AABB")}
                                                      << QStringList{"0400AABB"};
        // Field at offset 1 has value 3, so the frame is 1 + 3 = 4 bytes; the trailing 7E waits
        // for its field and is not emitted.
        QTest::newRow("offset in front of the field") << 1u << 1 << QList<QByteArray>{hex("7E03AABB7E")}
                                                      << QStringList{"7E03AABB"};
    }

    void runLength()
    {
        QFETCH(quint32, offset);
        QFETCH(qint32, fieldSize);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, frames);
        Config config;
        config.eFraming = RunLength;
        config.bBinary = true;
        config.uRleOffset = offset;
        config.iRleLength = fieldSize;
        QCOMPARE(framed(config, chunks), frames);
    }

    // Each row must make the collector warn about run-length framing; QTest fails the row if the
    // expected warning never comes.
    void runLengthZeroIsAFramingError_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<qint32>("fieldSize");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("frames");
        // The first field reads zero, a framing error; after the warning the next field 00 03
        // gives the frame 00 03 AA.
        QTest::newRow("zero length field") << true << 2 << QByteArray::fromHex("00000003AA") << QStringList{"0003AA"};
        // A field size of 0 can give no frame at all.
        QTest::newRow("no length field") << true << 0 << QByteArray::fromHex("010203") << QStringList();
        // Text leaves an odd number of characters: the last "byte" is one character.
        QTest::newRow("no length field, odd text") << false << 0 << QByteArray("abc") << QStringList();
    }

    // Runs with the default flush; the ignored warning is required, so a row that raises no
    // run-length warning fails.
    void runLengthZeroIsAFramingError()
    {
        QFETCH(bool, binary);
        QFETCH(qint32, fieldSize);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, frames);
        // The warning must begin with the collector's method name and "run-length".
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^MessageCollector::collect: run-length")));
        Config config;
        config.eFraming = RunLength;
        config.bBinary = binary;
        config.iRleLength = fieldSize;
        QCOMPARE(framed(config, {bytes}), frames);
    }

    // Well-formed streams give the same messages however the link cuts them into chunks.
    void chunkingGivesSameMessages_data()
    {
        // Each row is a well-formed stream for one framing; the test compares its framing in one
        // piece against every way of cutting it.
        QTest::addColumn<Config>("config");
        QTest::addColumn<QByteArray>("stream");

        Config crlf;
        crlf.strDelimiter = QStringLiteral("\\r\\n");
        // Ends with "four", which only the time-out flush delivers, so the flush also runs for
        // every cut.
        QTest::newRow("CR LF") << crlf << QByteArray("one\r\ntwo\r\n\r\nthree\r\nfour");
        Config word;
        word.strDelimiter = QStringLiteral("END");
        // "ENDEND" is a run of delimiters, and "c " keeps its trailing space.
        QTest::newRow("word") << word << QByteArray("aENDbENDENDc ENDd");
        Config set;
        set.strDelimiter = QStringLiteral("[;|]");
        QTest::newRow("character class") << set << QByteArray("a;b||c;\nd|e");
        Config optionalCr;
        optionalCr.strDelimiter = QStringLiteral("\\r?\\n");
        QTest::newRow("optional CR") << optionalCr << QByteArray("a\r\nb\nc\r\n\r\nd");
        Config utf8;
        utf8.strDelimiter = QStringLiteral("\\n");
        // Several characters of two, three and four UTF-8 bytes, so cuts fall inside each length.
        QTest::newRow("UTF-8") << utf8 << QByteArray("\xC3\xA4\xC3\xB6\n\xE2\x82\xAC x \xF0\x9F\x98\x80\n");
        Config beyondBmp;
        beyondBmp.strDelimiter = QString::fromUtf8("\xF0\x9F\x98\x80");
        // A delimiter beyond the BMP is a surrogate pair in UTF-16; the stream holds a different
        // character of the same length next to it, so half of a pair must not match.
        QTest::newRow("delimiter beyond the BMP")
            << beyondBmp << QByteArray("a\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "b");
        Config binaryLines;
        binaryLines.bBinary = true;
        binaryLines.strDelimiter = QStringLiteral("0D0A");
        // Binary line mode on hex text, with a two-byte delimiter that cuts can split.
        QTest::newRow("binary lines") << binaryLines << QByteArray::fromHex("01020D0A03040D0A0D0A05");
        Config stuffing;
        stuffing.eFraming = ByteStuffing;
        stuffing.bBinary = true;
        // Frames with escapes and an empty frame FD FE, so cuts fall between escape and escaped
        // byte.
        QTest::newRow("byte stuffing") << stuffing << QByteArray::fromHex("FD01FC01FEFD02FC00FEFDFEFD0304FE");
        Config runLength;
        runLength.eFraming = RunLength;
        runLength.bBinary = true;
        // Five run-length frames, the last of which is only its field, so cuts fall inside fields
        // and inside payloads.
        QTest::newRow("run-length") << runLength << QByteArray::fromHex("0004AABB0003CC00050102030002" "0003EE");
        // A frame longer than the chunks around it waits where it grows; the short ones behind it are cut from
        // the chunk that ends it.
        QByteArray baLong = QByteArray::fromHex("FD");
        // 40 payload bytes 10..37, none of which is FC, FD or FE, so the frame stays one frame.
        for (int i = 0; i < 40; ++i)
            baLong += char(0x10 + i);
        // Behind the long frame come short frames, a byte between frames and an unfinished frame
        // at the end, which is never emitted.
        baLong += QByteArray::fromHex("FC01FEFD01FEFD0203FE00FD04");
        QTest::newRow("long stuffed frame") << stuffing << baLong;
        QByteArray baLongRun = QByteArray::fromHex("002A");
        for (int i = 0; i < 40; ++i)
            baLongRun += char(0x20 + i);
        baLongRun += QByteArray::fromHex("0003AA0004BBCC0002");
        QTest::newRow("long run-length frame") << runLength << baLongRun;
    }

    // Each split is framed by a fresh collector inside framed, so cuts cannot influence each
    // other.
    void chunkingGivesSameMessages()
    {
        QFETCH(Config, config);
        QFETCH(QByteArray, stream);

        // The one-piece result is the reference; it must not be empty, or every comparison below
        // would pass trivially.
        const QStringList lExpected = framed(config, {stream});
        QVERIFY(!lExpected.isEmpty());
        QList<QByteArray> lBytes;
        // One byte per chunk is the finest possible cut.
        for (const char c : stream)
            lBytes.append(QByteArray(1, c));
        QCOMPARE(framed(config, lBytes), lExpected);
        // Every pair of cuts 1 <= i <= j < size gives three chunks; i == j leaves an empty middle
        // chunk, which must change nothing.
        for (qsizetype i = 1; i < stream.size(); ++i) {
            for (qsizetype j = i; j < stream.size(); ++j) {
                // For a 10-byte stream this is 45 splits, each framed from scratch.
                const QList<QByteArray> lChunks = splitAt(stream, {i, j});
                QCOMPARE(framed(config, lChunks), lExpected);
            }
        }
    }

    // Checks the fields a framed message gets, apart from its text.
    void framedMessageCarriesSourceMetadataAndTime()
    {
        MessageCollector collector;
        collector.m_bLineMode = true;
        collector.m_strLineDelimiterReceive = QStringLiteral("\\n");
        QSignalSpy spy(&collector, &MessageCollector::signalMessage);
        const QDateTime tBefore = QDateTime::currentDateTime();
        Message received = bytesMessage("a\nb\n", QStringLiteral("stdout"));
        // The received timestamp is set far in the past, so the check below proves the message
        // carries a new time instead.
        received.m_tTimestamp = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        collector.collect(QStringLiteral("Title"), received, QStringLiteral("P:"));
        QCOMPARE(spy.count(), 2);
        for (const QList<QVariant>& args : std::as_const(spy)) {
            const Message msg = args.at(0).value<Message>();
            QCOMPARE(msg.m_strSource, QStringLiteral("Title"));
            // The prefix passed to collect is put in front of the received metadata: "P:" +
            // "stdout".
            QCOMPARE(msg.m_strMetadata, QStringLiteral("P:stdout"));
            QVERIFY(msg.m_strTarget.isEmpty());
            QVERIFY(msg.m_baPayload.isEmpty());
            QVERIFY(!msg.m_bRaw);
            // The framed message is stamped when it is emitted, not with the time of the chunk it
            // came from.
            QVERIFY(msg.m_tTimestamp >= tBefore);
        }
    }

    // Uses the real delimiter timer through the event loop, so it takes at least the time-out.
    void delimiterTimeoutFlushesRest()
    {
        MessageCollector collector;
        collector.m_bLineMode = true;
        collector.m_strLineDelimiterReceive = QStringLiteral("\\n");
        QSignalSpy spy(&collector, &MessageCollector::signalMessage);
        QElapsedTimer timer;
        timer.start();
        // "x" is ended by LF and goes out at once; "ab" waits.
        collector.collect(QStringLiteral("First"), bytesMessage("x\nab", QStringLiteral("m")), QStringLiteral("P:"));
        collector.collect(QStringLiteral("Last"), bytesMessage("c", QStringLiteral("m")), QStringLiteral("P:"));
        // "c" from the second call only joins the waiting rest, so still one message.
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.wait(5000));
        // The flush must not come before 330 ms after the first chunk.
        QVERIFY2(timer.elapsed() >= 330, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(spy.count(), 2);
        const Message msg = spy.at(1).at(0).value<Message>();
        QCOMPARE(msg.m_strPayload, QStringLiteral("abc"));
        QCOMPARE(msg.m_strSource, QStringLiteral("Last"));
        // Unlike a line ended by its delimiter, a rest flushed by the time-out carries no metadata
        // in this test.
        QVERIFY(msg.m_strMetadata.isEmpty());
        QCOMPARE(collector.m_iDelimiterTimerState, 0);
    }

    // Checks that each chunk re-arms the time-out instead of letting the first one run on.
    void dataRestartsDelimiterTimeout()
    {
        MessageCollector collector;
        collector.m_bLineMode = true;
        collector.m_strLineDelimiterReceive = QStringLiteral("\\n");
        collector.collect(QStringLiteral("S"), bytesMessage("a"), QString());
        // 50 ms pass before the second chunk.
        QTest::qWait(50);
        collector.collect(QStringLiteral("S"), bytesMessage("b"), QString());
        QCOMPARE(collector.m_iDelimiterTimerState, 1);
        // More than 300 ms remain only if the second chunk started the timer anew.
        QVERIFY(collector.m_timerDelimiter.remainingTime() > 300);
    }

    // A program's output reaches a pipe in blocks cut at any byte, and the next block may come seconds later: the
    // bytes of an unfinished character wait for the rest however long the pause, with every kind of delimiter.
    // The time-out may deliver the text in front of the character; the character itself is never given up.
    void pauseInsideACharacter_data()
    {
        // Every pause, character and delimiter kind is combined, giving 3 x 3 x 6 = 54 rows.
        QTest::addColumn<Config>("config");
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("pauseMs");
        const QStringList lCharacters{QStringLiteral("ö"), QStringLiteral("€"), QStringLiteral("😀")};
        // All three pauses are longer than the time-out, so the timer fires at least once inside
        // each pause.
        for (const int iPauseMs : {500, 2500, 5000}) {
            for (const QString& strCharacter : lCharacters) {
                for (const auto& [pszKind, config] : textDelimiterKinds()) {
                    // The row name gives the character's UTF-8 length in bytes: 2, 3 or 4.
                    QTest::addRow("%d ms, %d bytes, %s", iPauseMs, int(strCharacter.toUtf8().size()), pszKind)
                        << config << strCharacter << iPauseMs;
                }
            }
        }
    }

    // The text is cut inside its one multi-byte character, and silence is let pass between chunks
    // and at the end.
    void pauseInsideACharacter()
    {
        QFETCH(Config, config);
        QFETCH(QString, character);
        QFETCH(int, pauseMs);
        const QString strText = QStringLiteral("Größe ") + character + QStringLiteral(" ok");
        const QByteArray baLine = (strText + QLatin1Char('\n')).toUtf8();
        // Byte offset where the character begins: "Größe " has two two-byte letters, so 8; for the
        // three-byte character the cut lists are {9}, {10} and {9, 10}.
        const qsizetype iCharacter = QStringLiteral("Größe ").toUtf8().size();
        const qsizetype iCharacterBytes = character.toUtf8().size();
        // Cut once at each byte inside the character, and once between all of its bytes.
        QList<QList<qsizetype>> lCutsList;
        QList<qsizetype> lEveryByte;
        // Positions 1 to size-1 inside the character are the only cuts that split it.
        for (qsizetype i = 1; i < iCharacterBytes; ++i) {
            lCutsList.append({iCharacter + i});
            lEveryByte.append(iCharacter + i);
        }
        // The last cut list splits the character between all of its bytes at once.
        lCutsList.append(lEveryByte);
        for (const QList<qsizetype>& lCuts : std::as_const(lCutsList)) {
            MessageCollector collector;
            configure(collector, config);
            QStringList lTexts;
            QObject::connect(&collector, &MessageCollector::signalMessage,
                             [&lTexts](const Message& msg) { lTexts.append(msg.m_strPayload); });
            const QList<QByteArray> lChunks = splitAt(baLine, lCuts);
            for (qsizetype i = 0; i < lChunks.size(); ++i) {
                // No silence before the first chunk; each later chunk follows a pause.
                if (i > 0)
                    letSilencePass(collector, pauseMs);
                collector.collect(QStringLiteral("S"), bytesMessage(lChunks.at(i)), QString());
            }
            // A last pause lets the time-out flush whatever still waits, since not every framing
            // ends the line by itself.
            letSilencePass(collector, pauseMs);
            QString strCuts = QStringLiteral("cut at");
            for (const qsizetype iCut : lCuts)
                strCuts += QLatin1Char(' ') + QString::number(iCut);
            // A replacement character would mean the collector decoded half a sequence; the cut
            // positions are printed on failure.
            QVERIFY2(!lTexts.join(QString()).contains(QChar(QChar::ReplacementCharacter)), qPrintable(strCuts));
            QCOMPARE(joinedText(lTexts), strText);
            // The last message must start with the character, so it was held whole and sent with
            // what follows it, never split from its bytes.
            QVERIFY2(lTexts.last().startsWith(character), qPrintable(strCuts));
            // Nothing is left afterwards, so the pauses and flushes emitted everything.
            QCOMPARE(collector.pendingBytes(), qsizetype(0));
        }
    }

    // Only the link's end (or a stop) lets an unfinished character go: as it is, a replacement character, after
    // the text in front of it. Nothing of it is held afterwards to be joined to what comes next.
    void linkEndLetsAnUnfinishedCharacterGo_data()
    {
        // Pause 0 flushes right after the chunk; 5000 lets time-outs fire first.
        QTest::addColumn<Config>("config");
        QTest::addColumn<int>("pauseMs");
        for (const int iPauseMs : {0, 5000}) {
            for (const auto& [pszKind, config] : textDelimiterKinds())
                QTest::addRow("%d ms, %s", iPauseMs, pszKind) << config << iPauseMs;
        }
    }

    // flushRest stands for the link ending, which alone may give up an incomplete sequence.
    void linkEndLetsAnUnfinishedCharacterGo()
    {
        QFETCH(Config, config);
        QFETCH(int, pauseMs);
        MessageCollector collector;
        configure(collector, config);
        QStringList lTexts;
        QObject::connect(&collector, &MessageCollector::signalMessage,
                         [&lTexts](const Message& msg) { lTexts.append(msg.m_strPayload); });
        // "abc" is followed by an incomplete UTF-8 sequence of two bytes.
        collector.collect(QStringLiteral("S"), bytesMessage("abc\xE2\x82"), QString());
        letSilencePass(collector, pauseMs);
        // After the flush, the two bytes leave as decoded, with replacement characters.
        collector.flushRest();
        const QString strBroken = QString::fromUtf8("\xE2\x82");
        QVERIFY(strBroken.contains(QChar(QChar::ReplacementCharacter)));
        QCOMPARE(joinedText(lTexts), QStringLiteral("abc") + strBroken);
        QCOMPARE(collector.pendingBytes(), qsizetype(0));
        QCOMPARE(collector.m_iDelimiterTimerState, 0);
        lTexts.clear();
        // The sequence's last byte arrives too late: it decodes on its own and is not joined with
        // the bytes already given up.
        collector.collect(QStringLiteral("S"), bytesMessage("\xACnext\n"), QString());
        letSilencePass(collector, pauseMs);
        // That late byte alone also decodes to replacement characters, so the expected text is
        // built the same way.
        QCOMPARE(joinedText(lTexts), QString::fromUtf8("\xAC") + QStringLiteral("next"));
    }

    // Binary hex text can hold half a byte (an expression delimiter matched across a byte boundary): the link's
    // end lets it leave as the time-out would, and no time-out runs on afterwards.
    void linkEndFlushesHalfAByteOfHexText()
    {
        // Binary line mode with an expression that matches "0A" or "0D" in the hex text.
        MessageCollector collector;
        collector.m_bLineMode = true;
        collector.m_bBinaryMode = true;
        // "0A|0D" is an expression, so it matches across byte boundaries.
        collector.m_strLineDelimiterReceive = QStringLiteral("0A|0D");
        QStringList lTexts;
        QObject::connect(&collector, &MessageCollector::signalMessage,
                         [&lTexts](const Message& msg) { lTexts.append(msg.m_strPayload); });
        // Hex text "10A0": "0A" spans both bytes, leaving "1" in front and half a byte, "0",
        // behind it.
        collector.collect(QStringLiteral("S"), bytesMessage("\x10\xA0"), QString());
        QCOMPARE(lTexts, QStringList{QStringLiteral("1")});
        collector.flushRest();
        // The half byte comes out as it is, and the timer is stopped so no time-out follows.
        QCOMPARE(lTexts, (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
        QCOMPARE(collector.m_iDelimiterTimerState, 0);
        QVERIFY(!collector.m_timerDelimiter.isActive());
    }

    // What one peer left unfinished is never joined to the next peer's data.
    void peerChangeDropsUnfinishedData_data()
    {
        // Each row gives data from one peer that stays unfinished, data from the next peer, what
        // must come out and how many bytes the first peer leaves behind.
        QTest::addColumn<Config>("config");
        QTest::addColumn<QByteArray>("peer1");
        QTest::addColumn<QByteArray>("peer2");
        QTest::addColumn<QStringList>("framed");
        QTest::addColumn<int>("dropped");

        // One config per framing, shared by the rows below.
        const PeerChangeConfigs c;

        // "peer1-partial" is 13 bytes without a line end.
        QTest::newRow("line, literal delimiter") << c.literal << QByteArray("peer1-partial")
                                                 << QByteArray("peer2-line\n") << QStringList{"peer2-line"} << 13;
        QTest::newRow("line, expression delimiter") << c.expression << QByteArray("peer1-partial")
                                                    << QByteArray("peer2-line\r\n") << QStringList{"peer2-line"}
                                                    << 13;
        // "caf" and a UTF-8 lead byte make 4 bytes; the lead byte must not join the "x" of the
        // next peer.
        QTest::newRow("line, half a UTF-8 character") << c.literal << QByteArray("caf\xC3") << QByteArray("x\n")
                                                      << QStringList{"x"} << 4;
        // A frame without its end marker, 3 bytes.
        QTest::newRow("byte stuffing") << c.stuffing << QByteArray::fromHex("FD0102") << QByteArray::fromHex("FD05FE")
                                       << QStringList{"05"} << 3;
        // The field asks for 6 bytes; only 3 have come.
        QTest::newRow("run-length") << c.runLength << QByteArray::fromHex("0006AA")
                                    << QByteArray::fromHex("0004BBCC") << QStringList{"0004BBCC"} << 3;
        // In run-length lines mode these 3 bytes are held too.
        QTest::newRow("run-length lines") << c.runLengthLines << QByteArray::fromHex("0004AA")
                                          << QByteArray::fromHex("0002BBCC") << QStringList{"0002BBCC"} << 3;
    }

    // The peer change is modelled by calling dropUnframed between the two peers' data.
    void peerChangeDropsUnfinishedData()
    {
        QFETCH(Config, config);
        QFETCH(QByteArray, peer1);
        QFETCH(QByteArray, peer2);
        QFETCH(QStringList, framed);
        QFETCH(int, dropped);

        MessageCollector collector;
        configure(collector, config);
        QStringList lTexts;
        QObject::connect(&collector, &MessageCollector::signalMessage,
                         [&lTexts](const Message& msg) { lTexts.append(msg.m_strPayload); });
        collector.collect(QStringLiteral("Link"), bytesMessage(peer1), QString());
        QVERIFY(lTexts.isEmpty());
        // Before the drop the collector reports exactly the unfinished bytes as pending.
        QCOMPARE(collector.pendingBytes(), qsizetype(dropped));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^MessageCollector::dropUnframed: Link: .* %1 "
                                                                          "byte\\(s\\) of an unfinished line or frame dropped$")
                                                               .arg(dropped)));
        // The return value is the count of dropped bytes, and the ignored info message must name
        // the same count; QTest fails the row if that message is not logged.
        QCOMPARE(collector.dropUnframed(QStringLiteral("Link")), qsizetype(dropped));
        QCOMPARE(collector.m_iDelimiterTimerState, 0);
        collector.collect(QStringLiteral("Link"), bytesMessage(peer2), QString());
        // A second peer's line may wait for the time-out, so the slot is run directly as in
        // framed.
        if (collector.m_iDelimiterTimerState == 1)
            collector.slotDelimiterTimeout();
        QCOMPARE(lTexts, framed);
        // Nothing held: nothing dropped, nothing logged.
        QCOMPARE(collector.dropUnframed(QStringLiteral("Link")), qsizetype(0));
    }

    // When the link's peer changes, every line or frame that was complete is out already; only a truly
    // unfinished rest is dropped, with its size. The chunks come as bytes, or as text whose hex digits decode to
    // the chunk's hex text, so that the framing works on text.
    void completeFramesAreOutWhenThePeerChanges_data()
    {
        // Unlike the test above, chunks hold complete frames before the unfinished rest, and the
        // test checks those are out before the drop.
        QTest::addColumn<Config>("config");
        QTest::addColumn<bool>("asHexText");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("framed");
        QTest::addColumn<int>("dropped");

        auto hex = [](const char* p) { return QByteArray::fromHex(p); };
        const PeerChangeConfigs c;
        // The second chunk begins with bytes and a stray end marker before a full frame; the last
        // chunk opens a frame it never ends.
        const QList<QByteArray> lStrayEndInTheMiddle{hex("FD0102FE"), hex("0708FEFD090AFE"), hex("FD0B0CFE"),
                                                    hex("FD0D")};

        // "c" is the one pending byte.
        QTest::newRow("line, literal delimiter") << c.literal << false << QList<QByteArray>{"a\n", "b\nc"}
                                                 << QStringList{"a", "b"} << 1;
        // "cd" is 2 pending bytes.
        QTest::newRow("line, expression delimiter") << c.expression << false << QList<QByteArray>{"a\r\nb", "\r\ncd"}
                                                    << QStringList{"a", "b"} << 2;
        // Only FD 0D, 2 bytes, remains of the last chunk.
        QTest::newRow("byte stuffing, stray end marker in the middle chunk")
            << c.stuffing << false << lStrayEndInTheMiddle << QStringList{"0102", "090A", "0B0C"} << 2;
        QTest::newRow("byte stuffing on hex text, stray end marker in the middle chunk")
            << c.stuffing << true << lStrayEndInTheMiddle << QStringList{"0102", "090A", "0B0C"} << 2;
        // Every frame is complete when the last chunk arrives, so nothing is dropped.
        QTest::newRow("byte stuffing, frames behind a stray end marker in the last chunk")
            << c.stuffing << false << QList<QByteArray>{hex("FD01"), hex("02FEAAFEFD03FEFD04FE")}
            << QStringList{"0102", "03", "04"} << 0;
        QTest::newRow("byte stuffing on hex text, frames behind a stray end marker in the last chunk")
            << c.stuffing << true << QList<QByteArray>{hex("FD01"), hex("02FEAAFEFD03FEFD04FE")}
            << QStringList{"0102", "03", "04"} << 0;
        // 00 04 AA BB completes the first frame; 00 04 CC is 3 pending bytes.
        QTest::newRow("run-length") << c.runLength << false << QList<QByteArray>{hex("0004AA"), hex("BB0004CC")}
                                    << QStringList{"0004AABB"} << 3;
        // "0001AA" is out; "0002BB" is held, 3 bytes.
        QTest::newRow("run-length lines") << c.runLengthLines << false
                                          << QList<QByteArray>{hex("0001AA"), hex("0002BB")} << QStringList{"0001AA"}
                                          << 3;
        // Without framing, each chunk goes out as it comes, so nothing is ever pending.
        QTest::newRow("no framing") << c.none << false << QList<QByteArray>{"ab", "c"} << QStringList{"ab", "c"} << 0;
    }

    // The count in the log line and in pendingBytes is in bytes, also when the chunks came as hex
    // text.
    void completeFramesAreOutWhenThePeerChanges()
    {
        QFETCH(Config, config);
        QFETCH(bool, asHexText);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, framed);
        QFETCH(int, dropped);

        MessageCollector collector;
        configure(collector, config);
        QStringList lTexts;
        QObject::connect(&collector, &MessageCollector::signalMessage,
                         [&lTexts](const Message& msg) { lTexts.append(msg.m_strPayload); });
        for (const QByteArray& baChunk : chunks) {
            // For text, each chunk is hex-encoded twice: bytes FD 01 become "FD01", whose ASCII
            // bytes give the text "46443031"; binary mode decodes that back to "FD01", which the
            // byte stuffing then frames.
            collector.collect(QStringLiteral("Link"), asHexText ? textMessage(QString::fromLatin1(baChunk.toHex().toUpper().toHex()))
                                                                : bytesMessage(baChunk),
                              QString());
        }
        QCOMPARE(lTexts, framed);
        // The count of pending bytes matches the rows' dropped column before anything is dropped.
        QCOMPARE(collector.pendingBytes(), qsizetype(dropped));
        // The info message is expected only when something is dropped; with nothing held,
        // dropUnframed must log nothing.
        if (dropped > 0) {
            QTest::ignoreMessage(QtInfoMsg, QStringLiteral("MessageCollector::dropUnframed: Link: the link's peer "
                                                           "changed, %1 byte(s) of an unfinished line or frame "
                                                           "dropped")
                                                .arg(dropped)
                                                .toUtf8()
                                                .constData());
        }
        // Dropping gives no more messages: the frames emitted stay the same.
        QCOMPARE(collector.dropUnframed(QStringLiteral("Link")), qsizetype(dropped));
        QCOMPARE(lTexts, framed);
    }

    // A line far longer than its chunks comes out whole, however it is cut.
    void longLineInSmallChunks_data()
    {
        // The delimiter never occurs inside the line, so the line can only end when the last chunk
        // arrives.
        QTest::addColumn<QString>("delimiter");
        QTest::newRow("literal") << QStringLiteral("\\n");
        QTest::newRow("expression") << QStringLiteral("\\r?\\n");
        QTest::newRow("literal of two characters") << QStringLiteral("\\r\\n");
    }

    // Runs without the time-out flush, so both lines must be ended by the final chunk.
    void longLineInSmallChunks()
    {
        QFETCH(QString, delimiter);
        QByteArray baLine;
        // Numbers and spaces until at least 1 MiB; all ASCII, so the bytes read as Latin-1 equal
        // the expected text.
        for (int i = 0; baLine.size() < 1024 * 1024; ++i)
            baLine += QByteArray::number(i) + ' ';
        QList<QByteArray> lChunks;
        // Chunks of 4093 bytes, so the line spans about 257 chunks.
        for (qsizetype i = 0; i < baLine.size(); i += 4093)
            lChunks.append(baLine.mid(i, 4093));
        // For "\\n" the CR also ends the line; each empty line between the line ends is dropped.
        lChunks.append("\r\nnext\r\n");
        Config config;
        config.strDelimiter = delimiter;
        const QStringList lLines = framed(config, lChunks, false);
        QCOMPARE(lLines.size(), 2);
        // QVERIFY instead of QCOMPARE keeps a failure from printing both strings of over a
        // megabyte.
        QVERIFY(lLines.at(0) == QString::fromLatin1(baLine));
        QCOMPARE(lLines.at(1), QStringLiteral("next"));
    }

    // A line that ends within the bound (16 MiB) is one message, however many chunks and bytes it takes.
    void lineEndingWithinTheBoundIsOneMessage_data()
    {
        // Each row gives a delimiter, the line length in bytes, bytes appended to the line's last
        // chunk and a chunk that ends the line and adds "next".
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<qsizetype>("iBytes");
        QTest::addColumn<QByteArray>("baEnd");
        QTest::addColumn<QByteArray>("baNext");
        for (const QString& strDelimiter : {QStringLiteral("\\n"), QStringLiteral("\\r?\\n")}) {
            // "\\n" has two characters and "\\r?\\n" six, which names the kind.
            const QByteArray baKind = strDelimiter.size() == 2 ? "literal" : "expression";
            // A 2.6 MB line ended only by the LF at the start of baNext.
            QTest::addRow("%s, 2.6 MB", baKind.constData()) << strDelimiter << qsizetype(2600000) << QByteArray()
                                                           << QByteArray("\nnext\n");
            QTest::addRow("%s, just within 16 MiB", baKind.constData())
                << strDelimiter << qsizetype(16 * 1024 * 1024 - 1) << QByteArray() << QByteArray("\nnext\n");
        }
        // The delimiter's first bytes end one chunk, the rest begin the next.
        QTest::newRow("delimiter across chunks") << QStringLiteral("<END>") << qsizetype(2600000)
                                                 << QByteArray("<EN") << QByteArray("D>next<END>");
        // A line just over 64 KiB, decoded ahead once the chunk that ends with the delimiter's first bytes has
        // come: those bytes are kept undecoded, however long the delimiter.
        QTest::newRow("long delimiter across chunks") << QStringLiteral("</record>") << qsizetype(65636)
                                                      << QByteArray("</reco") << QByteArray("rd>next</record>");
    }

    // No line may come out before baNext arrives, whatever the line's length up to the bound.
    void lineEndingWithinTheBoundIsOneMessage()
    {
        QFETCH(QString, delimiter);
        QFETCH(qsizetype, iBytes);
        QFETCH(QByteArray, baEnd);
        QFETCH(QByteArray, baNext);
        MessageCollector collector;
        Config config;
        config.strDelimiter = delimiter;
        configure(collector, config);
        QStringList lLines;
        connect(&collector, &MessageCollector::signalMessage,
                [&lLines](const Message& msg) { lLines.append(msg.m_strPayload); });
        // Characters of one and of two bytes, so that chunks end inside characters.
        QByteArray baLine;
        // Three bytes more than the target, room for the pattern's overshoot before the truncate.
        baLine.reserve(iBytes + 3);
        while (baLine.size() < iBytes)
            baLine += "{\"k\":\"\xc3\xa9\"},";
        // Cut to exactly iBytes, which may split the last two-byte character.
        baLine.truncate(iBytes);
        // A lead byte left at the very end is replaced, so the line is valid UTF-8 and compares
        // equal to its decoding.
        if (quint8(baLine.back()) == 0xc3)
            baLine.back() = 'x';
        // 8191 bytes per chunk, an odd size, so chunk ends fall inside the two-byte characters.
        const qsizetype iChunk = 8191;
        for (qsizetype i = 0; i < baLine.size(); i += iChunk) {
            // The delimiter's first bytes are glued to the last chunk only.
            const QByteArray baChunk = baLine.mid(i, iChunk) + (i + iChunk >= baLine.size() ? baEnd : QByteArray());
            collector.collect(QStringLiteral("S"), bytesMessage(baChunk), QString());
        }
        // The delimiter is not complete yet, so nothing may have gone out.
        QVERIFY(lLines.isEmpty());
        collector.collect(QStringLiteral("S"), bytesMessage(baNext), QString());
        QCOMPARE(lLines.size(), 2);
        // The whole line is checked with == to avoid printing megabytes on failure.
        QVERIFY(lLines.at(0) == QString::fromUtf8(baLine));
        QCOMPARE(lLines.at(1), QStringLiteral("next"));
    }

    // A delimiter given as an expression is looked for again a little before the end of what waited, for it may
    // have begun there. That search starts on a character boundary, also among characters beyond the BMP (two
    // UTF-16 units each): the lines are laid out so that 1,024 units back from the end of each part lies the
    // second half of a pair.
    void expressionSearchStartsOnACharacter_data()
    {
        // Each row gives a delimiter expression, the bytes that end a line with it and a
        // multi-byte character used to fill the lines.
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QByteArray>("baEnd");
        QTest::addColumn<QByteArray>("baCharacter");
        const QByteArray baBeyond("\xF0\x9F\x98\x80");
        // A delimiter of two characters can begin in one part and end in the next.
        QTest::newRow("[;]{2}, beyond the BMP") << QStringLiteral("[;]{2}") << QByteArray(";;") << baBeyond;
        QTest::newRow("[;]{2}, within the BMP")
            << QStringLiteral("[;]{2}") << QByteArray(";;") << QByteArray("\xE2\x82\xAC");
        QTest::newRow("\\x03, beyond the BMP") << QStringLiteral("\\x03") << QByteArray("\x03") << baBeyond;
    }

    // Three lines, each cut into two chunks, are framed together.
    void expressionSearchStartsOnACharacter()
    {
        QFETCH(QString, delimiter);
        QFETCH(QByteArray, baEnd);
        QFETCH(QByteArray, baCharacter);
        QList<QByteArray> lChunks;
        QStringList lExpected;
        for (int i = 0; i < 3; ++i) {
            // twoPartLine builds line i in two parts around the character; its text is the
            // expected line.
            const TwoPartLine line = twoPartLine(baCharacter, 600, i, baEnd);
            // Only a four-byte character is a surrogate pair in UTF-16, so only then is the layout
            // check meaningful.
            if (baCharacter.size() == 4)
                QVERIFY(pairHalfAt1024Back(line.baFirst) && pairHalfAt1024Back(line.baFirst + line.baSecond));
            lChunks << line.baFirst << line.baSecond;
            lExpected << line.strText;
        }
        Config config;
        config.strDelimiter = delimiter;
        // With the default flush, all three lines must come out exactly.
        QCOMPARE(framed(config, lChunks), lExpected);
    }

    // A start marker whose end never comes: what waits is bounded, and a frame beginning at a later start marker
    // still comes out whole.
    void endlessFrameIsBounded()
    {
        // Byte stuffing with a start marker that never gets its end marker.
        MessageCollector collector;
        Config config;
        config.eFraming = ByteStuffing;
        config.bBinary = true;
        configure(collector, config);
        QStringList lFrames;
        connect(&collector, &MessageCollector::signalMessage,
                [&lFrames](const Message& msg) { lFrames.append(msg.m_strPayload); });
        // The lone start marker opens a frame that the noise below keeps growing.
        collector.collect(QStringLiteral("S"), bytesMessage(QByteArray::fromHex("FD")), QString());
        qsizetype iMostHeld = 0;
        // 1 MiB of 0x01 per chunk, which is neither a marker nor the escape.
        const QByteArray baNoise(1 << 20, char(0x01));
        for (int i = 0; i < 40; ++i) {
            collector.collect(QStringLiteral("S"), bytesMessage(baNoise), QString());
            iMostHeld = qMax(iMostHeld, collector.pendingBytes());
        }
        // What is held may reach 16 MiB plus at most one chunk, never the full 40 MiB fed.
        QVERIFY(iMostHeld <= 16 * 1024 * 1024 + baNoise.size());
        // A new start marker and payload; the earlier unfinished frame must not be joined to it.
        collector.collect(QStringLiteral("S"), bytesMessage(QByteArray::fromHex("FD0203")), QString());
        collector.collect(QStringLiteral("S"), bytesMessage(QByteArray::fromHex("FE")), QString());
        QCOMPARE(lFrames, QStringList{QStringLiteral("0203")});
    }

    // Uses the real time-out through the event loop.
    void clearedBufferIsNotFlushedLater()
    {
        MessageCollector collector;
        collector.m_bLineMode = true;
        collector.m_strLineDelimiterReceive = QStringLiteral("\\n");
        QSignalSpy spy(&collector, &MessageCollector::signalMessage);
        collector.collect(QStringLiteral("S"), bytesMessage("old"), QString());
        // The held "old" is thrown away here; a later time-out must not bring it back.
        collector.clearRxBuffer();
        collector.collect(QStringLiteral("S"), bytesMessage("new"), QString());
        QCOMPARE(spy.count(), 0);
        // spy.wait returns at the first emission, which must be the time-out flush of "new" alone.
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.at(0).at(0).value<Message>().m_strPayload, QStringLiteral("new"));
    }
};

// Provides a QCoreApplication, so the timer and spy.wait have an event loop.
QTEST_GUILESS_MAIN(TestMessageCollector)

#include "tst_messagecollector.moc"
