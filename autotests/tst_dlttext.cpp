/*
 * Tests DltText, which turns one parsed DLT message into a line of text. Each test builds message
 * bytes with the fixture's Header, message() and argument() helpers, feeds them through a
 * DltStreamBuffer into a DltMessage, and compares the text or only the payload part after the
 * header. Header fields, type names, control responses, non-verbose payloads, the 256-byte cap and
 * verbose arguments in both byte orders are checked this way. Two tests read files written by the
 * real libdlt through writeWithLibdlt(). initTestCase() must run first, because the expected
 * timestamps assume UTC.
 */
#include "dltfixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace dltfixture;

namespace {

// Every header-text expectation starts with this, so the tests rely on message() leaving the
// storage time at zero seconds and zero microseconds.
const QString g_strZero = QStringLiteral("1970/01/01 00:00:00.000000");

// Returns the single text, or "<N messages>" so that a comparison fails visibly when the bytes
// parse into no message or into several.
QString textOf(const QByteArray& baMessage)
{
    const QStringList lTexts = textsOf(baMessage);
    return lTexts.size() == 1 ? lTexts.first() : QStringLiteral("<%1 messages>").arg(lTexts.size());
}

// The payload text of a message with the given header: what follows the header text.
QString payloadOf(const Header& h, const QByteArray& baPayload)
{
    // The buffer, text converter and message are local, so no state carries over between calls;
    // dlt_message_init() and dlt_message_free() must stay paired around the use of msg.
    DltStreamBuffer buffer;
    DltText text;
    DltMessage msg;
    dlt_message_init(&msg, 0);
    buffer.append(message(h, baPayload));
    QString strPayload = QStringLiteral("<none>");
    if (buffer.nextMessage(&msg)) {
        const QString strAll = text.text(msg);
        const QString strHeader = text.headerText(msg);
        // Skips the header text and the one separator character after it; if the header were "A
        // B", the payload of "A B x" would be "x".
        strPayload = strAll.mid(strHeader.size() + 1);
    }
    dlt_message_free(&msg, 0);
    return strPayload;
}

// Puts the subtype in the high nibble and the message type in bits 1 to 3, leaving bit 0 (the
// verbose flag) clear; subtype 2 gives (2 << 4) | (DLT_TYPE_CONTROL << 1).
Header control(int iSubtype)
{
    Header h;
    h.uMsin = quint8((iSubtype << 4) | (DLT_TYPE_CONTROL << 1));
    return h;
}

// Keeps the default Header, which the header tests show to be a verbose info log with an extended
// header, and only sets the argument count and byte order.
Header verbose(int iCount, bool bBigEndian = false)
{
    Header h;
    h.uNoar = quint8(iCount);
    h.bBigEndian = bBigEndian;
    return h;
}

// Without an extended header there is no verbose flag, so the text reports non-verbose and shows
// no ids, type or subtype.
Header nonverbose()
{
    Header h;
    h.bExtended = false;
    return h;
}

} // namespace

class TstDltText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // tzset() is needed after changing TZ so that the C library rereads the zone and the later
        // local-time conversions produce UTC text.
        qputenv("TZ", "UTC");
        tzset();
    }

    void headerFields_data()
    {
        QTest::addColumn<QByteArray>("baMessage");
        QTest::addColumn<QString>("strExpected");
        // The same Header is changed step by step, so each row inherits the fields set for the
        // rows before it.
        Header h;
        h.uNoar = 0;
        // Fields appear as storage time, timestamp in units of 0.1 ms, message counter, ECU,
        // application id, context id, session id, type, subtype, mode and argument count; the
        // empty ECU leaves two spaces.
        QTest::newRow("extended only") << message(h, QByteArray())
                                       << g_strZero + QStringLiteral(" 0.0000 0  APP CON 0 log info verbose 0 ");
        h.baEcu = "ECU1";
        h.iSessionId = 4711;
        // 12345 in units of 0.1 ms is shown as 1.2345.
        h.iTimestamp = 12345;
        h.uMcnt = 200;
        QTest::newRow("all fields") << message(h, QByteArray())
                                    << g_strZero + QStringLiteral(" 1.2345 200 ECU1 APP CON 4711 log info verbose 0 ");
        // Ids hold four characters, so "LONGID" is expected cut to "LONG", while the one-character
        // "C" stays short.
        h.baApid = "LONGID";
        h.baCtid = "C";
        QTest::newRow("four-byte ids") << message(h, QByteArray())
                                       << g_strZero + QStringLiteral(" 1.2345 200 ECU1 LONG C 4711 log info verbose 0 ");
        Header n;
        n.bExtended = false;
        n.baEcu = "E";
        n.iTimestamp = 10000;
        // The empty ids, type and subtype each leave a gap, which gives the runs of spaces in the
        // expected text.
        QTest::newRow("no extended header") << message(n, QByteArray())
                                            << g_strZero + QStringLiteral(" 1.0000 0 E   0   non-verbose 0 ");
    }

    void headerFields()
    {
        QFETCH(QByteArray, baMessage);
        QFETCH(QString, strExpected);
        QCOMPARE(textOf(baMessage), strExpected);
    }

    void typeNames_data()
    {
        QTest::addColumn<int>("iType");
        QTest::addColumn<int>("iSubtype");
        QTest::addColumn<QString>("strExpected");
        // Subtypes 0 and 7 have no log level name and are expected as empty strings; the
        // application and network tables likewise end with an empty entry.
        const char* const aLog[] = {"", "fatal", "error", "warn", "info", "debug", "verbose", ""};
        for (int i = 0; i < 8; ++i)
            QTest::addRow("log %d", i) << 0 << i << QStringLiteral("log %1").arg(QLatin1String(aLog[i]));
        const char* const aApp[] = {"", "variable", "func_in", "func_out", "state", "vfb", ""};
        for (int i = 0; i < 7; ++i)
            QTest::addRow("app %d", i) << 1 << i << QStringLiteral("app_trace %1").arg(QLatin1String(aApp[i]));
        const char* const aNw[] = {"", "ipc", "can", "flexray", "most", "vfb", ""};
        for (int i = 0; i < 7; ++i)
            QTest::addRow("nw %d", i) << 2 << i << QStringLiteral("nw_trace %1").arg(QLatin1String(aNw[i]));
        // Type 5 has no name, so both the type and the subtype are empty and only the space
        // between them remains.
        QTest::newRow("unknown type") << 5 << 1 << QStringLiteral(" ");
    }

    void typeNames()
    {
        QFETCH(int, iType);
        QFETCH(int, iSubtype);
        QFETCH(QString, strExpected);
        Header h;
        // The verbose bit is left clear, so every row expects "non-verbose" after the type names.
        h.uMsin = quint8((iSubtype << 4) | (iType << 1));
        const QString strText = textOf(message(h, QByteArray()));
        QCOMPARE(strText, g_strZero + QStringLiteral(" 0.0000 0  APP CON 0 ") + strExpected
                              + QStringLiteral(" non-verbose 0 ")
                              + (iType == 0 || iType > 3 ? QString() : QString()));
    }

    void controlPayloads_data()
    {
        // Subtype 1 is a request, 2 a response and 3 a time message; responses are expected as
        // "[service status]" followed by the decoded data.
        QTest::addColumn<int>("iSubtype");
        QTest::addColumn<QByteArray>("baPayload");
        QTest::addColumn<QString>("strExpected");
        QTest::newRow("sw version ok") << 2 << QByteArray::fromHex("130000000005000000") + QByteArray("DLT 2.18")
                                       << QStringLiteral("[get_software_version ok] DLT 2.18");
        // When the bytes are too few for the decoded field, the expected text shows the leftover
        // bytes in hex instead.
        QTest::newRow("sw version short") << 2 << QByteArray::fromHex("1300000000aabb")
                                          << QStringLiteral("[get_software_version ok] aa bb");
        QTest::newRow("connected") << 2 << QByteArray::fromHex("020f000000") + QByteArray("\x02remo", 5)
                                   << QStringLiteral("[connection_info ok] connected remo");
        QTest::newRow("disconnected") << 2 << QByteArray::fromHex("020f000000") + QByteArray("\x01remo", 5)
                                      << QStringLiteral("[connection_info ok] disconnected remo");
        QTest::newRow("connection other") << 2 << QByteArray::fromHex("020f000000") + QByteArray("\x07" "ab\0\0", 5)
                                          << QStringLiteral("[connection_info ok] unknown ab");
        QTest::newRow("connection short") << 2 << QByteArray::fromHex("020f00000002")
                                          << QStringLiteral("[connection_info ok] 02");
        QTest::newRow("timezone DST") << 2 << QByteArray::fromHex("030f000000100e000001")
                                      << QStringLiteral("[timezone ok] 3600 s DST");
        QTest::newRow("timezone") << 2 << QByteArray::fromHex("030f000000f0f1ffff00")
                                  << QStringLiteral("[timezone ok] -3600 s ");
        QTest::newRow("marker") << 2 << QByteArray::fromHex("040f000000") << QStringLiteral("MARKER");
        // Status 8 has a name, status 9 has none and yields an empty name, and status 5 is shown
        // as its number.
        QTest::newRow("status 8") << 2 << QByteArray::fromHex("0100000008") << QStringLiteral("[set_log_level no_matching_context_id] ");
        QTest::newRow("status 9") << 2 << QByteArray::fromHex("0100000009") << QStringLiteral("[set_log_level ] ");
        QTest::newRow("status 5") << 2 << QByteArray::fromHex("050000000501") << QStringLiteral("[store_config 5] 01");
        QTest::newRow("status error") << 2 << QByteArray::fromHex("1400000002") << QStringLiteral("[message_buffer_overflow error] ");
        QTest::newRow("status not supported") << 2 << QByteArray::fromHex("010f000001")
                                              << QStringLiteral("[unregister_context not_supported] ");
        // A response too short for a status still yields the bracket with an empty service and an
        // empty status.
        QTest::newRow("response without status") << 2 << QByteArray::fromHex("0100") << QStringLiteral("[ ] ");
        QTest::newRow("unknown service") << 2 << QByteArray::fromHex("9900000000") << QStringLiteral("[ ok] ");
        QTest::newRow("request") << 1 << QByteArray::fromHex("1100000004") + QByteArray("remo")
                                 << QStringLiteral("[set_default_log_level] 04 72 65 6d 6f");
        QTest::newRow("request no data") << 1 << QByteArray::fromHex("13000000") << QStringLiteral("[get_software_version] ");
        // A request shorter than a service id is expected to give an empty bracket and no data.
        QTest::newRow("request short") << 1 << QByteArray::fromHex("13") << QStringLiteral("[] ");
        QTest::newRow("time") << 3 << QByteArray::fromHex("0c000000") << QStringLiteral("[get_local_time] ");
    }

    void controlPayloads()
    {
        QFETCH(int, iSubtype);
        QFETCH(QByteArray, baPayload);
        QFETCH(QString, strExpected);
        QCOMPARE(payloadOf(control(iSubtype), baPayload), strExpected);
    }

    void serviceNames()
    {
        // Index 0 and index 21, one past the last standard service, are expected to map to the
        // empty string.
        const char* const aNames[] = {"",
                                      "set_log_level",
                                      "set_trace_status",
                                      "get_log_info",
                                      "get_default_log_level",
                                      "store_config",
                                      "reset_to_factory_default",
                                      "set_com_interface_status",
                                      "set_com_interface_max_bandwidth",
                                      "set_verbose_mode",
                                      "set_message_filtering",
                                      "set_timing_packets",
                                      "get_local_time",
                                      "use_ecu_id",
                                      "use_session_id",
                                      "use_timestamp",
                                      "use_extended_header",
                                      "set_default_log_level",
                                      "set_default_trace_status",
                                      "get_software_version",
                                      "message_buffer_overflow",
                                      ""};
        for (int i = 0; i <= 21; ++i)
            QCOMPARE(DltText::serviceName(quint32(i)), QLatin1String(aNames[i]));
        QCOMPARE(DltText::serviceName(0xF01), QStringLiteral("unregister_context"));
        // An unknown id inside the 0xF00 range must give a null QString, not a number.
        QCOMPARE(DltText::serviceName(0xF05), QString());
        // Statuses 3 to 7 have no names and come back as their decimal digits; 9 comes back empty.
        const char* const aStatus[] = {"ok", "not_supported", "error", "3", "4", "5", "6", "7", "no_matching_context_id", ""};
        for (int i = 0; i <= 9; ++i)
            QCOMPARE(DltText::statusName(quint8(i)), QLatin1String(aStatus[i]));
    }

    void nonverbosePayloads_data()
    {
        QTest::addColumn<QByteArray>("baPayload");
        QTest::addColumn<QString>("strExpected");
        // The first four bytes are read as the message id and shown in brackets; here no data
        // follows, so nothing else is appended.
        QTest::newRow("id only") << QByteArray::fromHex("66000000") << QStringLiteral("[102]");
        // The data is shown twice: as text with each byte that is not printable ASCII replaced by
        // '-', then after '|' as space-separated hex.
        QTest::newRow("printable and other") << QByteArray::fromHex("66000000") + QByteArray("Ab \x01\x7f~", 6)
                                             << QStringLiteral("[102] Ab --~|41 62 20 01 7f 7e");
        // Fewer than four bytes leave no room for an id, so only the hex dump is expected.
        QTest::newRow("under four bytes") << QByteArray::fromHex("6600") << QStringLiteral("66 00");
        QTest::newRow("line feed") << QByteArray::fromHex("01000000") + QByteArray("a\nb") << QStringLiteral("[1] a-b|61 0a 62");
    }

    void nonverbosePayloads()
    {
        QFETCH(QByteArray, baPayload);
        QFETCH(QString, strExpected);
        QCOMPARE(payloadOf(nonverbose(), baPayload), strExpected);
    }

    void cap256()
    {
        // 300 bytes exceed the cap, so both the text and the hex dump stop after 256 bytes: 256
        // pairs with 255 spaces give 256 * 3 - 1 = 767 characters.
        const QByteArray baData(300, 'x');
        const QString strNv = payloadOf(nonverbose(), QByteArray::fromHex("01000000") + baData);
        QCOMPARE(strNv, QStringLiteral("[1] ") + QString(256, QLatin1Char('x')) + QLatin1Char('|')
                            + QStringLiteral("78 ").repeated(255) + QStringLiteral("78"));
        // The raw argument announces all 300 bytes in its 16-bit length, yet only 256 of them are
        // expected in the hex output.
        const QString strRaw = payloadOf(verbose(1), argument(DLT_TYPE_INFO_RAWD, value<quint16>(300) + baData));
        QCOMPARE(strRaw.size(), 256 * 3 - 1);
    }

    void verboseArguments_data()
    {
        QTest::addColumn<bool>("bBigEndian");
        QTest::addColumn<int>("iCount");
        QTest::addColumn<QByteArray>("baPayload");
        QTest::addColumn<QString>("strExpected");
        // Each value is encoded with value<T>(x, be) in the same byte order as the header flag;
        // one-byte values need no order.
        for (bool be : {false, true}) {
            const char* pszOrder = be ? "BE" : "LE";
            QTest::addRow("%s bool", pszOrder)
                << be << 2
                << argument(DLT_TYPE_INFO_BOOL | DLT_TYLE_8BIT, QByteArray(1, '\1'), be)
                       + argument(DLT_TYPE_INFO_BOOL | DLT_TYLE_8BIT, QByteArray(1, '\0'), be)
                << QStringLiteral("true false");
            QTest::addRow("%s integers", pszOrder)
                << be << 8
                << argument(DLT_TYPE_INFO_SINT | DLT_TYLE_8BIT, value<qint8>(-5), be)
                       + argument(DLT_TYPE_INFO_UINT | DLT_TYLE_8BIT, value<quint8>(250), be)
                       + argument(DLT_TYPE_INFO_SINT | DLT_TYLE_16BIT, value<qint16>(-300, be), be)
                       + argument(DLT_TYPE_INFO_UINT | DLT_TYLE_16BIT, value<quint16>(65000, be), be)
                       + argument(DLT_TYPE_INFO_SINT | DLT_TYLE_32BIT, value<qint32>(-70000, be), be)
                       + argument(DLT_TYPE_INFO_UINT | DLT_TYLE_32BIT, value<quint32>(4000000000u, be), be)
                       + argument(DLT_TYPE_INFO_SINT | DLT_TYLE_64BIT, value<qint64>(-5000000000ll, be), be)
                       + argument(DLT_TYPE_INFO_UINT | DLT_TYLE_64BIT, value<quint64>(18000000000000000000ull, be), be)
                << QStringLiteral("-5 250 -300 65000 -70000 4000000000 -5000000000 18000000000000000000");
            QTest::addRow("%s hex and binary", pszOrder)
                << be << 3
                << argument(DLT_TYPE_INFO_UINT | DLT_TYLE_16BIT | DLT_SCOD_HEX, value<quint16>(0xab, be), be)
                       + argument(DLT_TYPE_INFO_UINT | DLT_TYLE_8BIT | DLT_SCOD_BIN, value<quint8>(5), be)
                       + argument(DLT_TYPE_INFO_SINT | DLT_TYLE_32BIT | DLT_SCOD_HEX, value<qint32>(-1, be), be)
                << QStringLiteral("0x00ab 0b00000101 0xffffffff");
            QTest::addRow("%s floats", pszOrder)
                << be << 3
                << argument(DLT_TYPE_INFO_FLOA | DLT_TYLE_16BIT, value<quint16>(0x3e00, be), be)
                       + argument(DLT_TYPE_INFO_FLOA | DLT_TYLE_32BIT, value<float>(1.1f, be), be)
                       + argument(DLT_TYPE_INFO_FLOA | DLT_TYLE_64BIT, value<double>(-2.5e100, be), be)
                << QStringLiteral("1.5 1.1 -2.5e+100");
            QTest::addRow("%s strings", pszOrder)
                << be << 2
                << argument(DLT_TYPE_INFO_STRG, stringBody("Hello", true, be), be)
                       + argument(DLT_TYPE_INFO_STRG | DLT_SCOD_UTF8, stringBody("Gr\xc3\xbc\xc3\x9f" "e", true, be), be)
                << QStringLiteral("Hello Grüße");
            QTest::addRow("%s raw", pszOrder) << be << 1
                                              << argument(DLT_TYPE_INFO_RAWD, value<quint16>(3, be) + QByteArray("\x01\xab\xff", 3), be)
                                              << QStringLiteral("01 ab ff");
            // With variable info a value carries a name length, for numbers also a unit length,
            // then the zero-terminated name and unit before the value; only the value is expected
            // in the output.
            QTest::addRow("%s variable info", pszOrder)
                << be << 3
                << argument(DLT_TYPE_INFO_UINT | DLT_TYLE_32BIT | DLT_TYPE_INFO_VARI,
                            value<quint16>(5, be) + value<quint16>(4, be) + QByteArray("name\0m/s\0", 9)
                                + value<quint32>(42, be),
                            be)
                       // A string's length comes before its name, as libdlt writes it.
                       + argument(DLT_TYPE_INFO_STRG | DLT_TYPE_INFO_VARI,
                                  value<quint16>(5, be) + value<quint16>(2, be) + QByteArray("n\0", 2)
                                      + QByteArray("text\0", 5),
                                  be)
                       + argument(DLT_TYPE_INFO_BOOL | DLT_TYLE_8BIT | DLT_TYPE_INFO_VARI,
                                  value<quint16>(2, be) + QByteArray("b\0", 2) + QByteArray(1, '\1'), be)
                << QStringLiteral("42 text true");
        }
        QTest::newRow("hello 5") << false << 2
                                 << argument(DLT_TYPE_INFO_STRG, stringBody("Hello"))
                                        + argument(DLT_TYPE_INFO_SINT | DLT_TYLE_32BIT, value<qint32>(5))
                                 << QStringLiteral("Hello 5");
        // Any argument that cannot be decoded is expected to print as "?" and end the payload, so
        // the following argument is not shown.
        QTest::newRow("string without terminator") << false << 2
                                                   << argument(DLT_TYPE_INFO_STRG, stringBody("abc", false))
                                                          + argument(DLT_TYPE_INFO_UINT | DLT_TYLE_8BIT, "\x01")
                                                   << QStringLiteral("?");
        QTest::newRow("string past the end") << false << 1
                                             << argument(DLT_TYPE_INFO_STRG, value<quint16>(50) + QByteArray("abc\0", 4))
                                             << QStringLiteral("?");
        // Carriage return and line feed are expected to be dropped from string arguments, not
        // replaced.
        QTest::newRow("line feed in string") << false << 1 << argument(DLT_TYPE_INFO_STRG, stringBody("a\r\nb"))
                                             << QStringLiteral("ab");
        // Arrays, structs, fixed-point values, 128-bit integers and a zero type info are not
        // decoded and each yields "?".
        QTest::newRow("array") << false << 2
                               << argument(DLT_TYPE_INFO_ARAY | DLT_TYPE_INFO_UINT | DLT_TYLE_8BIT, "\x01\x00\x05")
                               << QStringLiteral("?");
        QTest::newRow("struct") << false << 1 << argument(DLT_TYPE_INFO_STRU, "\x00\x00") << QStringLiteral("?");
        QTest::newRow("fixed point") << false << 1
                                     << argument(DLT_TYPE_INFO_SINT | DLT_TYLE_32BIT | DLT_TYPE_INFO_FIXP, QByteArray(12, '\0'))
                                     << QStringLiteral("?");
        QTest::newRow("128 bit") << false << 1 << argument(DLT_TYPE_INFO_UINT | DLT_TYLE_128BIT, QByteArray(16, '\0'))
                                 << QStringLiteral("?");
        QTest::newRow("no type") << false << 1 << argument(0, QByteArray()) << QStringLiteral("?");
        // Arguments decoded before the failure stay in the text, and only the cut value becomes
        // "?".
        QTest::newRow("value cut") << false << 2
                                   << argument(DLT_TYPE_INFO_UINT | DLT_TYLE_8BIT, "\x07")
                                          + argument(DLT_TYPE_INFO_UINT | DLT_TYLE_32BIT, "\x01\x02")
                                   << QStringLiteral("7 ?");
        // When the header announces more arguments than the payload holds, the missing ones end in
        // a single "?".
        QTest::newRow("fewer arguments than announced") << false << 3
                                                        << argument(DLT_TYPE_INFO_UINT | DLT_TYLE_8BIT, "\x07")
                                                        << QStringLiteral("7 ?");
        // Two bytes are too few for the four-byte type info, so the very first argument fails.
        QTest::newRow("type info cut") << false << 1 << QByteArray("\x40\x00", 2) << QStringLiteral("?");
    }

    void verboseArguments()
    {
        QFETCH(bool, bBigEndian);
        QFETCH(int, iCount);
        QFETCH(QByteArray, baPayload);
        QFETCH(QString, strExpected);
        QCOMPARE(payloadOf(verbose(iCount, bBigEndian), baPayload), strExpected);
    }

    void verboseHeaderShowsLevelAndMode()
    {
        Header h = verbose(2);
        // Only the end of the text is checked, so the storage time and other header fields do not
        // matter here.
        const QString strText = textOf(message(h, argument(DLT_TYPE_INFO_STRG, stringBody("Hello"))
                                                      + argument(DLT_TYPE_INFO_SINT | DLT_TYLE_32BIT, value<qint32>(5))));
        QVERIFY2(strText.endsWith(QStringLiteral(" log info verbose 2 Hello 5")), qPrintable(strText));
    }

    void libdltWrittenVerbose()
    {
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("verbose.dlt"));
        // The file is written by the real libdlt, so these tests check the parser against that
        // library's encoding rather than against the fixture's.
        QVERIFY(writeWithLibdlt(QStringLiteral("verbose"), strFile));
        QStringList lLogs;
        // Only lines with the writer's application and context ids are kept; any other message in
        // the file is skipped.
        for (const QString& strText : textsOf(linkMessagesOf(strFile).join()))
            if (strText.contains(QStringLiteral(" WRIT CTX1 ")))
                // After the ids comes the session id (the writer's process id), then type and subtype.
                lLogs.append(strText.section(QStringLiteral(" WRIT CTX1 "), 1).section(QLatin1Char(' '), 1));
        QCOMPARE(lLogs, QStringList({QStringLiteral("log info verbose 2 Hello 5"),
                                     QStringLiteral("log warn verbose 4 1234 true 300.5 linefeed")}));
    }

    // Names of arguments stand between a string's or raw block's length and its data; strings marked ASCII
    // often hold UTF-8.
    void libdltWrittenArguments_data()
    {
        QTest::addColumn<QString>("strMode");
        QTest::addColumn<QStringList>("lExpected");
        // The raw block in the second expected message is shown as hex, and the argument after it
        // still decodes.
        QTest::newRow("named") << QStringLiteral("named")
                               << QStringList({QStringLiteral("log info verbose 3 42 2.5 v"),
                                               QStringLiteral("log info verbose 2 01 02 03 after")});
        // The same non-ASCII text is expected three times, including for the strings marked ASCII,
        // so those bytes are expected to be read as UTF-8.
        QTest::newRow("non-ASCII text")
            << QStringLiteral("text")
            << QStringList({QStringLiteral("log info verbose 3 gr\u00fc\u00dfe \u2603 gr\u00fc\u00dfe \u2603 gr\u00fc\u00dfe")});
    }

    void libdltWrittenArguments()
    {
        QFETCH(QString, strMode);
        QFETCH(QStringList, lExpected);
        QTemporaryDir dir;
        const QString strFile = dir.filePath(strMode + QStringLiteral(".dlt"));
        QVERIFY(writeWithLibdlt(strMode, strFile));
        QStringList lLogs;
        for (const QString& strText : textsOf(linkMessagesOf(strFile).join()))
            if (strText.contains(QStringLiteral(" WRIT CTX1 ")))
                lLogs.append(strText.section(QStringLiteral(" WRIT CTX1 "), 1).section(QLatin1Char(' '), 1));
        QCOMPARE(lLogs, lExpected);
    }

    void storageTimeInLocalTime()
    {
        Header h;
        QByteArray baMessage = message(h, QByteArray());
        DltStreamBuffer buffer;
        DltText text;
        DltMessage msg;
        dlt_message_init(&msg, 0);
        buffer.append(baMessage);
        QVERIFY(buffer.nextMessage(&msg));
        // The storage header is changed after parsing, and headerText() is expected to reflect the
        // new values on each call.
        msg.storageheader->seconds = 1305029670;
        msg.storageheader->microseconds = 828120;
        QVERIFY(text.headerText(msg).startsWith(QStringLiteral("2011/05/10 12:14:30.828120 ")));
        // Microseconds are expected zero-padded to six digits, so 5 is printed as 000005.
        msg.storageheader->microseconds = 5;
        QVERIFY(text.headerText(msg).startsWith(QStringLiteral("2011/05/10 12:14:30.000005 ")));
        msg.storageheader->seconds = 1305029671;
        QVERIFY(text.headerText(msg).startsWith(QStringLiteral("2011/05/10 12:14:31.000005 ")));
        dlt_message_free(&msg, 0);
    }
};

// Creates a QCoreApplication-based main that runs every private slot; the moc include after it is
// needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_GUILESS_MAIN(TstDltText)
#include "tst_dlttext.moc"
