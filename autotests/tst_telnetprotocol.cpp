/*
 * Feeds byte streams into a TelnetProtocol and checks the two outputs receive appends to: data
 * meant for the user and replies meant for the server, along with escape and the logout handshake.
 * feed builds one protocol per call and splits the input at given positions, so one instance has
 * to carry half-read commands from one receive to the next. separatesDataAndAnswers runs each
 * table row whole, with one cut at each inner position, and byte by byte, and demands the same
 * result every time. The logout tests check that after logoutRequest the next WILL 18 counts as
 * agreement, reported once through takeLoggedOut.
 */
#include "devicetestsupport.h"
#include "devices/telnetprotocol.h"

#include <QTest>

namespace {

// Both fields collect output across receive calls, which the cut tests rely on, since receive
// appends rather than replaces.
struct Result
{
    QByteArray baData;
    QByteArray baReply;
};

// Feeds baInput in portions of the given sizes (the last portion takes the rest).
Result feed(const QByteArray& baInput, const QList<qsizetype>& lCuts)
{
    TelnetProtocol protocol;
    Result result;
    qsizetype iPos = 0;
    for (const qsizetype iCut : lCuts) {
        // lCuts holds ascending absolute positions, not lengths: {2, 5} on 8 bytes feeds bytes
        // 0-1, then 2-4, then 5-7 in the call below. An empty list feeds everything at once, and
        // an empty input makes that call with length zero.
        protocol.receive(baInput.constData() + iPos, iCut - iPos, result.baData, result.baReply);
        iPos = iCut;
    }
    protocol.receive(baInput.constData() + iPos, baInput.size() - iPos, result.baData, result.baReply);
    return result;
}

// Command bytes as the tables use them; option numbers stay bare numbers.
constexpr int IAC = 255;
constexpr int DONT = 254;
constexpr int DO = 253;
constexpr int WONT = 252;
constexpr int WILL = 251;
constexpr int SB = 250;
constexpr int SE = 240;

} // namespace

class TestTelnetProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void separatesDataAndAnswers_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("plain text") << QByteArray("login: ") << QByteArray("login: ") << QByteArray();
        QTest::newRow("escaped 255") << byteValues({'a', IAC, IAC, 'b'}) << byteValues({'a', 255, 'b'}) << QByteArray();
        // A refusal mirrors the request with the same option: WILL is answered with DONT, DO with
        // WONT.
        QTest::newRow("offer refused") << byteValues({IAC, WILL, 1, 'x'}) << QByteArray("x") << byteValues({IAC, DONT, 1});
        QTest::newRow("request refused") << byteValues({IAC, DO, 24}) << QByteArray() << byteValues({IAC, WONT, 24});
        // A WONT or DONT gets no reply, and the byte after its option is data again.
        QTest::newRow("switching off needs no answer")
            << byteValues({IAC, WONT, 1, IAC, DONT, 3, 'y'}) << QByteArray("y") << QByteArray();
        QTest::newRow("several requests in a row") << byteValues({IAC, DO, 1, IAC, WILL, 3, IAC, DO, 31})
                                                   << QByteArray() << byteValues({IAC, WONT, 1, IAC, DONT, 3, IAC, WONT, 31});
        // 255 right after DO is the option byte, not a new IAC.
        QTest::newRow("option 255") << byteValues({IAC, DO, 255, 'z'}) << QByteArray("z") << byteValues({IAC, WONT, 255});
        // Everything from IAC SB up to IAC SE is dropped, the doubled 255 and the 'q' inside
        // included; only the bytes around it remain.
        QTest::newRow("subnegotiation skipped")
            << byteValues({'a', IAC, SB, 24, 1, IAC, IAC, 'q', IAC, SE, 'b'}) << QByteArray("ab") << QByteArray();
        // An IAC with any command other than SE also ends the subnegotiation, and that command is
        // then handled as usual.
        QTest::newRow("subnegotiation without SE ends at the next command")
            << byteValues({IAC, SB, 24, 1, IAC, DO, 5, 'c'}) << QByteArray("c") << byteValues({IAC, WONT, 5});
        // Two-byte commands are removed and answered with nothing.
        QTest::newRow("commands without option carry nothing")
            << byteValues({'a', IAC, 241, IAC, 249, IAC, 246, IAC, 242, 'b'}) << QByteArray("ab") << QByteArray();
        // A NUL is dropped only right after CR; elsewhere it stays data, and CR LF passes
        // unchanged.
        QTest::newRow("CR NUL is a bare carriage return") << byteValues({'a', '\r', 0, 'b'}) << QByteArray("a\rb") << QByteArray();
        QTest::newRow("CR LF stays") << QByteArray("a\r\nb") << QByteArray("a\r\nb") << QByteArray();
        QTest::newRow("NUL elsewhere is data") << byteValues({'a', 0, 'b'}) << byteValues({'a', 0, 'b'}) << QByteArray();
        // Bytes from 128 to 254 pass as data; only 255 starts a command.
        QTest::newRow("data bytes above 127") << byteValues({0xC3, 0xA4, 0x80, 0xFE}) << byteValues({0xC3, 0xA4, 0x80, 0xFE})
                                              << QByteArray();
    }

    // The same result whole, cut once at every position, and a byte at a time.
    void separatesDataAndAnswers()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, reply);
        Result whole = feed(input, {});
        QCOMPARE(whole.baData, data);
        QCOMPARE(whole.baReply, reply);
        QList<qsizetype> lEveryByte;
        // For a 4-byte input the single cuts at 1, 2 and 3 are tried one by one, each on a fresh
        // protocol, and then {1, 2, 3} together gives four one-byte reads.
        for (qsizetype i = 1; i < input.size(); ++i) {
            const Result cut = feed(input, {i});
            QVERIFY2(cut.baData == data && cut.baReply == reply, qPrintable(QStringLiteral("cut at %1").arg(i)));
            lEveryByte.append(i);
        }
        const Result single = feed(input, lEveryByte);
        QCOMPARE(single.baData, data);
        QCOMPARE(single.baReply, reply);
    }

    void logoutIsAcknowledgedOnce()
    {
        TelnetProtocol protocol;
        // logoutRequest hands back the bytes for the caller to send, IAC DO 18.
        QCOMPARE(protocol.logoutRequest(), byteValues({IAC, DO, 18}));
        QByteArray baData;
        QByteArray baReply;
        protocol.receive(byteValues({IAC, WILL, 18}).constData(), 3, baData, baReply);
        // The WILL answering our own DO is the agreement itself and gets no reply.
        QVERIFY(baReply.isEmpty());
        // takeLoggedOut reports the logout once and then clears it.
        QVERIFY(protocol.takeLoggedOut());
        QVERIFY(!protocol.takeLoggedOut());
        // Offered again without our request it is refused like any option.
        protocol.receive(byteValues({IAC, WILL, 18}).constData(), 3, baData, baReply);
        QCOMPARE(baReply, byteValues({IAC, DONT, 18}));
        QVERIFY(!protocol.takeLoggedOut());
    }

    void refusedLogoutIsNoLogout()
    {
        TelnetProtocol protocol;
        protocol.logoutRequest();
        QByteArray baData;
        QByteArray baReply;
        // A WONT 18 after the request is a refusal: no reply and no logout.
        protocol.receive(byteValues({IAC, WONT, 18}).constData(), 3, baData, baReply);
        QVERIFY(baReply.isEmpty());
        QVERIFY(!protocol.takeLoggedOut());
    }

    void escapeDoublesEveryIac_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("none") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("one") << byteValues({1, 255, 2}) << byteValues({1, 255, 255, 2});
        QTest::newRow("run") << byteValues({255, 255}) << byteValues({255, 255, 255, 255});
    }

    void escapeDoublesEveryIac()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        // Whatever escape produces, receive must turn back into the original bytes, for each row
        // here.
        const QByteArray baEscaped = TelnetProtocol::escape(input);
        QCOMPARE(baEscaped, output);
        // What goes out comes back as it was.
        QCOMPARE(feed(baEscaped, {}).baData, input);
    }
};

QTEST_GUILESS_MAIN(TestTelnetProtocol)

#include "tst_telnetprotocol.moc"
