// The way from a message to a plotter value: the compiled search, the hexadecimal reading and what gives no
// point.

#include "app/message.h"
#include "app/parameterfinder.h"
#include "viewers/plottervalue.h"

#include <QtTest>

#include <cmath>

namespace {

// Counts warning messages only; each counting test sets it to zero right before installing
// countingHandler, so earlier output of the run is not counted.
int g_iWarnings = 0;
// Holds what qInstallMessageHandler returned when countingHandler went in; countingHandler calls
// it unconditionally, so it must be set by that same call, and it is installed again afterwards.
QtMessageHandler g_pPreviousHandler = nullptr;

// Counts QtWarningMsg and nothing else, then hands every message on to the replaced handler so the
// test output still shows it.
void countingHandler(QtMsgType eType, const QMessageLogContext& context, const QString& strMsg)
{
    if (eType == QtWarningMsg)
        ++g_iWarnings;
    g_pPreviousHandler(eType, context, strMsg);
}

// Every message gets the same source and a fixed timestamp, so only the searched text and the
// metadata differ between rows; the metadata defaults to a null string.
Message message(const QString& strText, const QString& strMetadata = QString())
{
    return Message(QStringLiteral("src"), QString(), QDateTime::fromMSecsSinceEpoch(1000), strText, strMetadata);
}

} // namespace

class TestPlotterValue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row builds one PlotterValue from delimiter, expression, removal and the hexadecimal
    // settings, and states whether extract gives a point and with what value.
    void extract_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("removal");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<bool>("point");
        QTest::addColumn<double>("value");

        const QString text = QStringLiteral("T=21.5;H=40");
        // "(.+)" takes the whole text as the hexadecimal digits, so the hex rows test the reading
        // alone.
        const QString any = QStringLiteral("(.+)");
        const QString sixteenF = QStringLiteral("FFFFFFFFFFFFFFFF");
        // The worked examples.
        QTest::newRow("group") << text << "" << ";" << "T=([0-9.]+)" << "" << false << false << quint64(0) << false << true << 21.5;
        // The expression has no group, so the whole match "H=40" is taken and the removal text
        // strips "H=" from it, leaving 40.
        QTest::newRow("whole match, removal") << text << "" << ";" << "H=[0-9]+" << "H=" << false << false << quint64(0) << false << true << 40.0;
        // Two bytes are taken from the end of "0A1B2C3D", that is 2C 3D, read big-endian as 0x2C3D
        // = 11325; the little-endian row reverses them to 0x3D2C = 15660.
        QTest::newRow("hex 2 bytes") << "0A1B2C3D" << "" << ";" << any << "" << true << false << quint64(2) << false << true << 11325.0;
        QTest::newRow("hex 2 bytes little-endian") << "0A1B2C3D" << "" << ";" << any << "" << true << false << quint64(2) << true << true << 15660.0;
        // FFFE read signed over two bytes is the two's complement -2.
        QTest::newRow("hex 2 bytes signed") << "FFFE" << "" << ";" << any << "" << true << true << quint64(2) << false << true << -2.0;
        // Widths, order and sign.
        QTest::newRow("sixteen F signed") << sixteenF << "" << ";" << any << "" << true << true << quint64(8) << false << true << -1.0;
        // All sixteen digits read unsigned give 18446744073709551615, which as a double compares
        // equal to 2^64; the row above reads the same bits signed as -1.
        QTest::newRow("sixteen F unsigned") << sixteenF << "" << ";" << any << "" << true << false << quint64(8) << false << true << 18446744073709551615.0;
        // One byte little-endian is just the last byte, AB = 171; with a single byte the order
        // makes no difference.
        QTest::newRow("1 byte little-endian") << "1234AB" << "" << ";" << any << "" << true << false << quint64(1) << true << true << 171.0;
        // These rows expect a point in every case; where the reading gives nothing usable, as
        // signed over three bytes, a zero width or a non-hex digit, that point is 0.
        QTest::newRow("3 bytes signed") << "FFFFFF" << "" << ";" << any << "" << true << true << quint64(3) << false << true << 0.0;
        QTest::newRow("0 bytes") << "FF" << "" << ";" << any << "" << true << false << quint64(0) << false << true << 0.0;
        // An odd count of digits reads as if a 0 led it: "ABC" is bytes 0A BC, so two bytes
        // big-endian give 0x0ABC = 2748.
        QTest::newRow("odd length") << "ABC" << "" << ";" << any << "" << true << false << quint64(2) << false << true << 2748.0;
        // Asked for eight little-endian bytes, 0A BC are padded with six zero bytes in front and
        // all eight read backwards, which puts BC at the top: 0xBC0A000000000000.
        QTest::newRow("odd length little-endian, 8 bytes") << "ABC" << "" << ";" << any << "" << true << false << quint64(8) << true << true << double(0xBC0A000000000000ULL);
        QTest::newRow("whole odd text little-endian") << "ABC" << "" << ";" << any << "" << true << false << quint64(10) << true << true << 0.0;
        QTest::newRow("non-hex digit") << "12G4" << "" << ";" << any << "" << true << false << quint64(2) << false << true << 0.0;
        // Twenty digits make ten bytes; asking for nine of them gives 0.
        QTest::newRow("20 digits, 9 bytes") << "12345678901234567890" << "" << ";" << any << "" << true << false << quint64(9) << false << true << 0.0;
        // Byte counts far above the text's length read the whole two-byte text big-endian: FF10 =
        // 65296, both for 4294967295 and for the largest quint64.
        QTest::newRow("stored 4294967295 bytes") << "FF10" << "" << ";" << any << "" << true << false << quint64(4294967295ULL) << false << true << 65296.0;
        QTest::newRow("huge byte count") << "FF10" << "" << ";" << any << "" << true << false << quint64(-1) << false << true << 65296.0;
        // Where the text is looked for.
        QTest::newRow("metadata fallback") << "no value" << "a;T=3.5" << ";" << "T=([0-9.]+)" << "" << false << false << quint64(0) << false << true << 3.5;
        // "1;b" is found in text and metadata only across the delimiter, and such a match gives no
        // point.
        QTest::newRow("match across the delimiter") << "a=1;b=2" << "1;b" << ";" << "1;b" << "" << false << false << quint64(0) << false << false << 0.0;
        // With an empty delimiter a one-character match is found but a two-character one is not,
        // as the next row shows.
        QTest::newRow("empty delimiter, one character") << "x7y" << "" << "" << "[0-9]" << "" << false << false << quint64(0) << false << true << 7.0;
        QTest::newRow("empty delimiter, two characters") << "x77y" << "" << "" << "[0-9]{2}" << "" << false << false << quint64(0) << false << false << 0.0;
        // Text that is no number still gives a point of 0, whereas inf and nan, below, give none.
        QTest::newRow("no number") << "v=12abc" << "" << ";" << "v=(.*)" << "" << false << false << quint64(0) << false << true << 0.0;
        QTest::newRow("inf") << "v=inf" << "" << ";" << "v=(.*)" << "" << false << false << quint64(0) << false << false << 0.0;
        QTest::newRow("nan") << "v=nan" << "" << ";" << "v=(.*)" << "" << false << false << quint64(0) << false << false << 0.0;
        // Beyond what an axis can show the point would never be in view: skipped like inf.
        QTest::newRow("1e300") << "v=1e300" << "" << ";" << "v=(.*)" << "" << false << false << quint64(0) << false << false << 0.0;
        // Both 1e300 and -1e251 are skipped while 1e249 gives a point, so the limit on the
        // magnitude lies between 1e249 and 1e251.
        QTest::newRow("-1e251") << "v=-1e251" << "" << ";" << "v=(.*)" << "" << false << false << quint64(0) << false << false << 0.0;
        QTest::newRow("1e249") << "v=1e249" << "" << ";" << "v=(.*)" << "" << false << false << quint64(0) << false << true << 1e249;
        // The removal takes away the whole match "v=", and the empty remainder gives no point.
        QTest::newRow("empty after removal") << "v=" << "" << ";" << "v=" << "v=" << false << false << quint64(0) << false << false << 0.0;
        QTest::newRow("no match") << "x" << "y" << ";" << "v=" << "" << false << false << quint64(0) << false << false << 0.0;
    }

    void extract()
    {
        QFETCH(QString, text);
        QFETCH(QString, metadata);
        QFETCH(QString, delimiter);
        QFETCH(QString, expression);
        QFETCH(QString, removal);
        QFETCH(bool, hex);
        QFETCH(bool, isSigned);
        QFETCH(quint64, bytes);
        QFETCH(bool, littleEndian);
        QFETCH(bool, point);
        QFETCH(double, value);

        const PlotterValue plotterValue(QStringLiteral("v"), delimiter, expression, removal, hex, isSigned, bytes,
                                        littleEndian);
        // The sentinel must survive every call that gives no point: extract may write its output
        // only when it returns true.
        double dValue = -12345.0;
        QCOMPARE(plotterValue.extract(message(text, metadata), &dValue), point);
        if (point)
            QCOMPARE(dValue, value);
        else
            QCOMPARE(dValue, -12345.0);
        // The string form of the message finds the same text.
        const Message msg = message(text, metadata);
        // Message::findParameter and a ParameterFinder built from the same three strings must
        // agree on every row.
        QCOMPARE(msg.findParameter(delimiter, expression, removal),
                 ParameterFinder(delimiter, expression, removal).find(msg));
    }

    // One row breaks the search expression, the other only the removal expression.
    void invalidExpressionReportedOnce_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("removal");
        QTest::newRow("expression") << "T=([0-9" << "";
        QTest::newRow("removal") << "T=([0-9.]+)" << "(";
    }

    void invalidExpressionReportedOnce()
    {
        QFETCH(QString, expression);
        QFETCH(QString, removal);
        g_iWarnings = 0;
        // Installed before the PlotterValue is constructed, so a warning given while its
        // expressions are compiled is counted too.
        g_pPreviousHandler = qInstallMessageHandler(countingHandler);
        const PlotterValue plotterValue(QStringLiteral("v"), QStringLiteral(";"), expression, removal, false,
                                        false, 0, false);
        int iPoints = 0;
        // The value is built once and asked a thousand times; exactly one warning shows the broken
        // expression is reported per value, not per message.
        for (int i = 0; i < 1000; ++i) {
            double dValue = 0;
            iPoints += plotterValue.extract(message(QStringLiteral("T=21.5;H=40")), &dValue) ? 1 : 0;
        }
        // The old handler goes back before any comparison, because a failing QCOMPARE returns at
        // once and would leave countingHandler installed.
        qInstallMessageHandler(g_pPreviousHandler);
        QCOMPARE(g_iWarnings, 1);
        // A broken removal expression removes nothing; a broken expression finds nothing.
        QCOMPARE(iPoints, removal.isEmpty() ? 0 : 1000);
    }

    // Values beyond what an axis shows are skipped with one log line per variable, not one per message.
    void hugeValuesReportedOnce()
    {
        g_iWarnings = 0;
        g_pPreviousHandler = qInstallMessageHandler(countingHandler);
        const PlotterValue plotterValue(QStringLiteral("v"), QStringLiteral(";"), QStringLiteral("v=(.*)"), QString(),
                                        false, false, 0, false);
        int iPoints = 0;
        for (int i = 0; i < 100; ++i) {
            double dValue = 0;
            // Odd i gives "v=1e280", even i "v=-1e280": both signs fall under the one warning.
            iPoints += plotterValue.extract(message(QStringLiteral("v=%1e280").arg(i % 2 ? 1 : -1)), &dValue) ? 1 : 0;
        }
        double dValue = 0;
        // A normal value afterwards still gives a point, so skipping huge values does not disable
        // the variable.
        const bool bNormal = plotterValue.extract(message(QStringLiteral("v=3")), &dValue);
        qInstallMessageHandler(g_pPreviousHandler);
        QCOMPARE(iPoints, 0);
        QCOMPARE(g_iWarnings, 1);
        QVERIFY(bNormal);
        QCOMPARE(dValue, 3.0);
    }

    void capturedGroupsAndAnchors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        // Two captured groups are joined without a separator, "ab" and "12" giving "ab12"; an
        // optional group that took no part leaves the whole match.
        QTest::newRow("groups joined") << "id=ab-12" << "id=(\\w+)-(\\d+)" << "ab12";
        QTest::newRow("optional group unused gives whole match") << "b" << "(a)?b" << "b";
        // As the anchor rows show, the whole text must match first, then the parts are tried from
        // the first and the first part that matches gives the result, which is why "=(\d)$" on
        // "x=1;y=2" yields 1 and not 2.
        QTest::newRow("anchor needs a match in the whole text first") << "x=1;y=2" << "^y=(\\d)" << "";
        QTest::newRow("anchor at the start of a part") << "y=2;x=1" << "^x=(\\d)" << "";
        QTest::newRow("anchor at the start of the first part") << "y=2;x=1" << "^y=(\\d)" << "2";
        QTest::newRow("anchor at the end of a part") << "x=1;y=2" << "=(\\d)$" << "1";
    }

    void capturedGroupsAndAnchors()
    {
        QFETCH(QString, text);
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        const Message msg = message(text);
        // An empty expected string stands for nothing found.
        QCOMPARE(ParameterFinder(QStringLiteral(";"), expression, QString()).find(msg), expected);
    }
};

// No widgets are needed, so a core application runs the test.
QTEST_GUILESS_MAIN(TestPlotterValue)
#include "tst_plottervalue.moc"

