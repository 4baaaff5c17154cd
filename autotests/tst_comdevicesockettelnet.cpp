// The socket device as a Telnet client: its log-in and log-out, the lines it sends, and a server gone or missing.

#include "sockettestsupport.h"

class TestComDeviceSocketTelnet : public QObject, private SocketDeviceFixture
{
    Q_OBJECT

private:
    // Each test overrides single entries with insert on the returned map, which replaces the value
    // already stored under that key.
    static QVariantMap telnetKeys(quint16 uPort)
    {
        return {{QStringLiteral("Protocol"), QStringLiteral("Telnet")},
                {QStringLiteral("Mode"), QStringLiteral("Client")},
                {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("RemotePort"), uPort},
                {QStringLiteral("User"), QStringLiteral("admin")},
                {QStringLiteral("Password"), QStringLiteral("pa55word")},
                {QStringLiteral("LineDelimiterSend"), QStringLiteral("\r\n")}};
    }

private Q_SLOTS:
    void initTestCase() { initProject(); }
    // Closing after every test function keeps one test's connection from reaching into the next,
    // since each test opens its own device.
    void cleanup() { closeDevice(); }

    // ---- Telnet -----------------------------------------------------------------------------------------------

    // The send delimiter is the configured one until the first text arrives, a line feed from then on. The user
    // name is text (UTF-8), the delimiter after it framing (one byte per character).
    void telnetLogsInAndExchangesData_data()
    {
        // banner is text the server sends before the log-in prompt (empty means none), userBytes
        // the expected encoding of user, and lineEnd the bytes expected after each log-in answer.
        QTest::addColumn<QByteArray>("banner");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("userBytes");
        QTest::addColumn<QByteArray>("lineEnd");
        const QString strAdmin = QStringLiteral("admin");
        QTest::newRow("prompt first") << QByteArray() << QStringLiteral("\r\n") << strAdmin << QByteArray("admin")
                                      << QByteArray("\r\n");
        // Once the banner text has arrived, the send delimiter becomes a line feed, so both
        // answers end with "\n" instead of the configured "\r\n".
        QTest::newRow("banner first") << QByteArray("Welcome\r\n") << QStringLiteral("\r\n") << strAdmin
                                      << QByteArray("admin") << QByteArray("\n");
        // Worked case: "jörg" goes out as UTF-8, so ö becomes C3 B6; the delimiter § ÿ goes one
        // byte per character, A7 FF, and the FF byte is written twice, giving three bytes.
        QTest::newRow("delimiter beyond ASCII, user beyond ASCII")
            << QByteArray() << QStringLiteral("\u00a7\u00ff") << QStringLiteral("j\u00f6rg")
            << QByteArray("j\xC3\xB6rg") << QByteArray("\xA7\xFF\xFF", 3);
    }

    void telnetLogsInAndExchangesData()
    {
        QFETCH(QByteArray, banner);
        QFETCH(QString, delimiter);
        QFETCH(QString, user);
        QFETCH(QByteArray, userBytes);
        QFETCH(QByteArray, lineEnd);
        TestTcpServer server;
        QVERIFY(server.listen());
        LogCapture log;
        QVariantMap keys = telnetKeys(server.port());
        keys.insert(QStringLiteral("LineDelimiterSend"), delimiter);
        keys.insert(QStringLiteral("User"), user);
        QVERIFY(openDevice(keys));
        // Waits until the server has accepted the device's connection before talking to it.
        QTRY_COMPARE(server.count(), 1);
        // The device must answer this fixed six-byte sequence with exactly the six bytes compared
        // next, before any log-in traffic.
        server.send(QByteArray("\xFF\xFD\x18\xFF\xFB\x01", 6));
        QTRY_COMPARE(server.received(), QByteArray("\xFF\xFC\x18\xFF\xFE\x01", 6));
        // Drains the socket and empties the record of received bytes, so later received()
        // comparisons see only the log-in answers.
        server.connection()->readAll();
        server.m_lReceived[0].clear();
        if (!banner.isEmpty()) {
            server.send(banner);
            // The banner reaches the sink unchanged, read back as Latin-1.
            QTRY_COMPARE(m_sink.texts(), QString::fromLatin1(banner));
        }
        server.send("login: ");
        QTRY_COMPARE(server.received(), userBytes + lineEnd);
        server.send("Password: ");
        // received() accumulates, so this expected value still begins with the user answer before
        // adding the password and its line end.
        QTRY_COMPARE(server.received(), userBytes + lineEnd + "pa55word" + lineEnd);
        server.send("\r\n$ ");
        // Each chunk the server sent shows up in the sink followed by a line feed, so "\r\n$ " is
        // seen as "\r\n$ \n".
        QTRY_VERIFY(m_sink.texts().endsWith(QStringLiteral("\r\n$ \n")));
        QCOMPARE(m_sink.texts(), QString::fromLatin1(banner) + QStringLiteral("login: \nPassword: \n\r\n$ \n"));

        server.m_lReceived[0].clear();
        // After log-in the line end is "\n", and the 0xFF data byte is doubled on the wire: 3
        // bytes in, 5 out.
        send(QByteArray("a\xFF" "b", 3));
        QTRY_COMPARE(server.received(), QByteArray("a\xFF\xFF" "b\n", 5));
        // "abc" has no line end, yet it appears with one "\n"; "line\n" already ends with one and
        // gets no second.
        server.send("abc");
        QTRY_VERIFY(m_sink.texts().endsWith(QStringLiteral("$ \nabc\n")));
        server.send("line\n");
        QTRY_VERIFY(m_sink.texts().endsWith(QStringLiteral("abc\nline\n")));

        // The password must not appear in any captured log line.
        for (const QString& strLine : log.lines())
            QVERIFY2(!strLine.contains(QStringLiteral("pa55word")), qPrintable(strLine));
        QVERIFY(log.lines().contains(QStringLiteral("ComDeviceSocket::telnetLoginRequired")));
    }

    // Each line reaches the Telnet server with one line end, whether the device object's line framing added it
    // or the Telnet link does.
    void telnetSendsEachLineOnce_data()
    {
        // lineMode sets the LineMode key; each entry of texts is sent as its own message, and wire
        // is all the bytes the server must have received.
        QTest::addColumn<bool>("lineMode");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QByteArray>("wire");
        const QStringList lHello{QStringLiteral("hello 1"), QStringLiteral("hello 2")};
        QTest::newRow("line framing, LF") << true << QStringLiteral("\n") << lHello << QByteArray("hello 1\nhello 2\n");
        QTest::newRow("no framing, LF") << false << QStringLiteral("\n") << lHello << QByteArray("hello 1\nhello 2\n");
        QTest::newRow("line framing, CR LF") << true << QStringLiteral("\r\n") << lHello
                                             << QByteArray("hello 1\r\nhello 2\r\n");
        // The text already ends with a line feed, so neither the configured "\r\n" nor a second
        // "\n" is added.
        QTest::newRow("no framing, text ends with LF")
            << false << QStringLiteral("\r\n") << QStringList{QStringLiteral("ls\n")} << QByteArray("ls\n");
        // é goes out as the two UTF-8 bytes C3 A9, and the "\n" delimiter follows.
        QTest::newRow("no framing, UTF-8 text") << false << QStringLiteral("\n")
                                                << QStringList{QStringLiteral("caf\u00e9")} << QByteArray("caf\xC3\xA9\n");
        // A delimiter beyond ASCII goes out one byte per character, whichever side adds it, after UTF-8 text.
        QTest::newRow("line framing, delimiter beyond ASCII")
            << true << QStringLiteral("\u00a7") << QStringList{QStringLiteral("caf\u00e9"), QStringLiteral("ls")}
            << QByteArray("caf\xC3\xA9\xA7ls\xA7");
        QTest::newRow("no framing, delimiter beyond ASCII")
            << false << QStringLiteral("\u00a7") << QStringList{QStringLiteral("caf\u00e9"), QStringLiteral("ls")}
            << QByteArray("caf\xC3\xA9\xA7ls\xA7");
    }

    void telnetSendsEachLineOnce()
    {
        QFETCH(bool, lineMode);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, wire);
        TestTcpServer server;
        QVERIFY(server.listen());
        QFile::remove(m_strProject);
        QVariantMap keys = telnetKeys(server.port());
        keys.insert(QStringLiteral("LineMode"), lineMode);
        keys.insert(QStringLiteral("LineDelimiterSend"), delimiter);
        // Goes through a device object instead of openDevice, so the object's LineMode framing
        // takes part in what reaches the wire.
        auto pObject = openObject(QStringLiteral("ComDevice1"), keys);
        QVERIFY(pObject);
        QTRY_COMPARE(server.count(), 1);
        // Each text is a separate message; comparing the whole wire catches a line end added
        // twice.
        for (const QString& strText : std::as_const(texts))
            pObject->sendMessage(textMessage(strText));
        QTRY_COMPARE(server.received(), wire);
        pObject->close();
    }

    void telnetCloseLogsOut()
    {
        TestTcpServer server;
        QVERIFY(server.listen());
        QVERIFY(openDevice(telnetKeys(server.port())));
        QTRY_COMPARE(server.count(), 1);
        // Closing must first send the three log-out bytes and then drop the connection; the test
        // waits for both in that order.
        m_pThread->close();
        QTRY_COMPARE(server.received(), QByteArray("\xFF\xFD\x12", 3));
        QTRY_COMPARE(server.connection()->state(), QAbstractSocket::UnconnectedState);
    }

    void telnetThatLostItsServerRefusesData()
    {
        TestTcpServer server;
        QVERIFY(server.listen());
        QVERIFY(openDevice(telnetKeys(server.port())));
        QTRY_COMPARE(server.count(), 1);
        // While connected, a one-byte write reports 1.
        QCOMPARE(writeNow("x"), qint64(1));
        // The capture starts only now, so it holds the lines caused by the disconnect.
        LogCapture log;
        server.connection()->disconnectFromHost();
        QTRY_VERIFY(log.lines().contains(QStringLiteral("ComDeviceSocket::telnetConnectionError: RemoteHostClosedError")));
        // After the connection error is logged, writes are refused with -1.
        QCOMPARE(writeNow("y"), qint64(-1));
    }

    void telnetWithoutServerFailsToOpen()
    {
        LogCapture log;
        // freeTcpPort gives a port nobody listens on, so the connection fails and open reports
        // false.
        QVERIFY(!openDevice(telnetKeys(freeTcpPort())));
        QVERIFY(log.lines().contains(QStringLiteral("ComDeviceSocket::open: TELNET: m_bTelnetClientOpened = false")));
    }
};

QTEST_GUILESS_MAIN(TestComDeviceSocketTelnet)

#include "tst_comdevicesockettelnet.moc"
