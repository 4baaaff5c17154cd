// Where a received chunk may be cut: a collector frames the same messages from the portions as from the whole
// chunk, and only framings that frame a stream are cut at all.

#include "app/messagecollector.h"
#include "devices/receivedportions.h"

#include <QTest>

#include <functional>

namespace {

using Configure = std::function<void(MessageCollector&)>;

QByteArray lines(int iCount, const QByteArray& baEnd, const QByteArray& baText = "line")
{
    QByteArray ba;
    for (int i = 0; i < iCount; ++i)
        ba += baText + ' ' + QByteArray::number(i) + baEnd;
    return ba;
}

// Frames FD .. FE with FC as escape: every third frame has an escaped byte, some garbage between frames.
QByteArray stuffedFrames(int iCount)
{
    QByteArray ba;
    for (int i = 0; i < iCount; ++i) {
        ba += '\xFD';
        ba += QByteArray::number(i);
        // Frames 0, 3, 6 and so on carry the escape byte FC followed by 01 before their end byte.
        if (i % 3 == 0)
            ba += QByteArray("\xFC\x01", 2);
        ba += '\xFE';
        // Frames 0, 7, 14 and so on are followed by "junk", bytes outside any frame.
        if (i % 7 == 0)
            ba += "junk";
    }
    return ba;
}

// Frames with a two-byte big-endian length that counts itself and what follows.
QByteArray lengthFrames(int iCount)
{
    QByteArray ba;
    for (int i = 0; i < iCount; ++i) {
        const QByteArray baBody = QByteArray::number(i * 7919);
        // The length counts its own two bytes: for i = 1 the body "7919" has 4 bytes, so the
        // length is 6, written high byte first as 00 06.
        const int iLength = int(baBody.size()) + 2;
        ba += char(iLength >> 8);
        ba += char(iLength & 0xFF);
        ba += baBody;
    }
    return ba;
}

Message chunk(const QByteArray& ba)
{
    // Only the payload reaches the collector's framing here; the other fields stay empty and the
    // time is now.
    return Message(QString(), QString(), QDateTime::currentDateTime(), ba, QString());
}

// What the collector emits from the chunk, fed whole or in the portions portionEnd gives; the number of portions.
QStringList framed(const Configure& configure, const QByteArray& baChunk, bool bPortions, int* pPortions = nullptr)
{
    MessageCollector collector;
    // configure runs before the signal is connected and before any chunk is collected.
    configure(collector);
    QStringList lTexts;
    QObject::connect(&collector, &MessageCollector::signalMessage,
                     [&lTexts](const Message& msg) { lTexts.append(msg.m_strPayload); });
    int iPortions = 0;
    // Each pass feeds one portion from iFrom to iEnd and counts it; with bPortions false the first
    // pass takes the whole chunk, so a non-empty chunk counts as 1.
    for (qsizetype iFrom = 0; iFrom < baChunk.size(); ++iPortions) {
        const qsizetype iEnd = bPortions ? ReceivedPortions::portionEnd(collector, baChunk, iFrom) : baChunk.size();
        collector.collect(QStringLiteral("Source"), chunk(baChunk.mid(iFrom, iEnd - iFrom)), QString());
        iFrom = iEnd;
    }
    if (pPortions)
        *pPortions = iPortions;
    return lTexts;
}

void lineMode(MessageCollector& collector, const QString& strDelimiter)
{
    // Line mode is set by the flag and the receive delimiter together; the rows pass the delimiter
    // as escaped text "\\n", as an expression "[;|]", as hex "0A" or empty.
    collector.m_bLineMode = true;
    collector.m_strLineDelimiterReceive = strDelimiter;
}

} // namespace

// Lets QTest carry the configuring function in a data column.
Q_DECLARE_METATYPE(Configure)

class TestReceivedPortions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portionsFrameAsTheWholeChunk_data()
    {
        QTest::addColumn<Configure>("configure");
        QTest::addColumn<QByteArray>("baChunk");
        // bCut tells whether the chunk must be cut into more than one portion or stay exactly one.
        QTest::addColumn<bool>("bCut");

        const Configure lf = [](MessageCollector& c) { lineMode(c, QStringLiteral("\\n")); };
        QTest::newRow("lines") << lf << lines(8000, "\n") << true;
        QTest::newRow("lines ended by carriage return and line feed")
            << lf << lines(8000, "\r\n", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC") << true;
        QTest::newRow("lines ended by an expression")
            << Configure([](MessageCollector& c) { lineMode(c, QStringLiteral("[;|]")); })
            << lines(3000, ";") + lines(3000, "|\n") << true;
        // A single 100000-byte line comes before the short lines; the framing must still match and
        // the chunk must still be cut.
        QTest::newRow("a line longer than a portion") << lf << QByteArray(100000, 'a') + "\n" + lines(3000, "\n")
                                                    << true;
        // No line feed anywhere, so the chunk is expected to stay one portion.
        QTest::newRow("no line end in the chunk") << lf << QByteArray(70000, 'b') << false;
        QTest::newRow("byte stuffing")
            << Configure([](MessageCollector& c) {
                   c.m_bBinaryMode = true;
                   c.m_bByteStuffingMode = true;
                   c.m_strFrameStart = QStringLiteral("FD");
                   c.m_strFrameEnd = QStringLiteral("FE");
                   c.m_ucEscape = 0xFC;
               })
            << stuffedFrames(8000) << true;
        QTest::newRow("run length")
            << Configure([](MessageCollector& c) {
                   c.m_bBinaryMode = true;
                   c.m_bRunLengthEncodedMode = true;
                   // Two length bytes, as lengthFrames writes them.
                   c.m_uRleLength = 2;
               })
            << lengthFrames(8000) << true;
        // Each chunk is one message here: cutting it would change the messages.
        QTest::newRow("no framing") << Configure([](MessageCollector&) {}) << lines(8000, "\n") << false;
        QTest::newRow("binary without framing")
            << Configure([](MessageCollector& c) { c.m_bBinaryMode = true; }) << stuffedFrames(8000) << false;
        QTest::newRow("line mode without delimiter")
            << Configure([](MessageCollector& c) { lineMode(c, QString()); }) << lines(8000, "\n") << false;
        QTest::newRow("binary line mode")
            << Configure([](MessageCollector& c) {
                   lineMode(c, QStringLiteral("0A"));
                   c.m_bBinaryMode = true;
               })
            << lines(8000, "\n") << false;
        // Twenty lines are expected to stay one portion although their framing is cut elsewhere.
        QTest::newRow("a small chunk") << lf << lines(20, "\n") << false;
    }

    void portionsFrameAsTheWholeChunk()
    {
        QFETCH(Configure, configure);
        QFETCH(QByteArray, baChunk);
        QFETCH(bool, bCut);
        int iPortions = 0;
        // Each call builds its own collector, so nothing carries over from the whole run to the
        // portioned one.
        const QStringList lWhole = framed(configure, baChunk, false);
        const QStringList lPortions = framed(configure, baChunk, true, &iPortions);
        QCOMPARE(lPortions, lWhole);
        if (bCut) {
            // The portion count is shown when the check fails.
            QVERIFY2(iPortions > 1, qPrintable(QString::number(iPortions)));
            // The chunk must frame more than one message, so equal lists also show that messages
            // were kept apart across the cuts.
            QVERIFY(lWhole.size() > 1);
        } else {
            QCOMPARE(iPortions, 1);
        }
    }

    // A portion of line mode ends after a line feed, at most one portion long unless a line is longer.
    void linePortionsEndAfterALineFeed()
    {
        MessageCollector collector;
        lineMode(collector, QStringLiteral("\\n"));
        const QByteArray baChunk = lines(8000, "\n");
        for (qsizetype iFrom = 0; iFrom < baChunk.size();) {
            const qsizetype iEnd = ReceivedPortions::portionEnd(collector, baChunk, iFrom);
            // A portion is never empty; otherwise the loop here and the one in framed would not
            // advance.
            QVERIFY(iEnd > iFrom);
            QVERIFY(iEnd - iFrom <= ReceivedPortions::s_iPortionBytes);
            // Every portion, the last included, ends on a line feed, since the chunk itself ends
            // with one.
            QCOMPARE(baChunk.at(iEnd - 1), '\n');
            iFrom = iEnd;
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestReceivedPortions)
#include "tst_receivedportions.moc"
