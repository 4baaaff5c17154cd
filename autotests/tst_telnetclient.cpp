/*
 * Drives a TelnetClient against a scripted local TestTcpServer and checks what it passes on, what
 * it sends back and which signals it raises. connectClient builds a fresh server and client pair
 * and records each signal into m_lEvents in arrival order, while message text also collects in
 * m_strText. serve and serveBytewise push server output and then wait until it has reached
 * m_strText, which fixes where one read ends and the next begins. cleanup destroys the client
 * before the server and empties the recorded state, so each test starts from nothing. Checks on
 * received() compare everything the server has read so far, so a later check includes earlier
 * bytes.
 */
#include "devicetestsupport.h"
#include "devices/telnetclient.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestTelnetClient : public QObject
{
    Q_OBJECT

private:
    // Recreated by connectClient in each test and released in cleanup, after the client that talks
    // to it.
    std::unique_ptr<TestTcpServer> m_pServer;
    std::unique_ptr<TelnetClient> m_pClient;
    QStringList m_lEvents;  // "message:<text>", "loginRequired", "loginFailed", "loggedIn", "loggedOut"
    // All message texts joined in arrival order; serve compares against it to know a portion has
    // arrived, so it only grows while a test runs.
    QString m_strText;

    // A client connected to a fresh scripted server; answers loginRequired with the given credentials.
    bool connectClient(const QString& strUser = QStringLiteral("user\r\n"),
                       const QString& strPassword = QStringLiteral("secret\r\n"))
    {
        m_pServer = std::make_unique<TestTcpServer>();
        if (!m_pServer->listen())
            return false;
        m_pClient = std::make_unique<TelnetClient>();
        connect(m_pClient.get(), &TelnetClient::message, this, [this](const QString& strText) {
            m_lEvents.append(QStringLiteral("message:") + strText);
            m_strText += strText;
        });
        // loginRequired is recorded and answered inside the slot, before the prompt's own message
        // is recorded, as loginRequiredComesBeforeThePromptText checks.
        connect(m_pClient.get(), &TelnetClient::loginRequired, this, [this, strUser, strPassword] {
            m_lEvents.append(QStringLiteral("loginRequired"));
            // Credentials go out as given, so the defaults carry their own CR LF; the tests expect
            // received() to be exactly "user\r\n" followed by "secret\r\n".
            m_pClient->login(strUser, strPassword);
        });
        connect(m_pClient.get(), &TelnetClient::loginFailed, this, [this] { m_lEvents.append(QStringLiteral("loginFailed")); });
        connect(m_pClient.get(), &TelnetClient::loggedIn, this, [this] { m_lEvents.append(QStringLiteral("loggedIn")); });
        connect(m_pClient.get(), &TelnetClient::loggedOut, this, [this] { m_lEvents.append(QStringLiteral("loggedOut")); });
        // A client-side success does not mean the server has registered the connection, so that is
        // awaited separately below before send() or connection() are used.
        if (!m_pClient->connectToHost(QStringLiteral("127.0.0.1"), m_pServer->port(), 10000))
            return false;
        // Exactly one accepted connection is required, so m_pServer->connection() has a single
        // peer.
        return QTest::qWaitFor([this] { return m_pServer->count() == 1; }, 10000);
    }

    // Sends text and waits until the client has passed it on, so the next portion arrives in a read of its own.
    bool serve(const QByteArray& baText)
    {
        // The expected total is built before sending: with m_strText "ab" and baText "c" the wait
        // ends once m_strText is "abc". A portion that does not decode on its own would never
        // match, so portions must be whole UTF-8 text.
        const QString strExpected = m_strText + QString::fromUtf8(baText);
        m_pServer->send(baText);
        return QTest::qWaitFor([&] { return m_strText == strExpected; }, 10000);
    }

    // Sends the text a byte at a time, each in a read of its own.
    bool serveBytewise(const QByteArray& baText)
    {
        // Each byte waits for its own delivery, so "login: " reaches the client in seven separate
        // reads and the prompt has to be recognised across them.
        for (const char c : baText) {
            if (!serve(QByteArray(1, c)))
                return false;
        }
        return true;
    }

private Q_SLOTS:
    // Client first, so it is gone before its server; events and text are cleared so the next
    // test's expectations start empty.
    void cleanup()
    {
        m_pClient.reset();
        m_pServer.reset();
        m_lEvents.clear();
        m_strText.clear();
    }

    void refusesEveryOption()
    {
        QVERIFY(connectClient());
        // With 255 as IAC (see tst_telnetprotocol.cpp), DO 24 must be refused with WONT 24, and
        // WILL 1 and WILL 3 with DONT 1 and DONT 3, while the trailing "hi" still arrives as text.
        m_pServer->send(byteValues({255, 253, 24, 255, 251, 1, 255, 251, 3}) + "hi");
        QTRY_COMPARE(m_strText, QStringLiteral("hi"));
        QTRY_COMPARE(m_pServer->received(), byteValues({255, 252, 24, 255, 254, 1, 255, 254, 3}));
    }

    void connectToClosedPortFails()
    {
        const quint16 uPort = freeTcpPort();
        TelnetClient client;
        QSignalSpy errors(&client, &TelnetClient::connectionError);
        QVERIFY(!client.connectToHost(QStringLiteral("127.0.0.1"), uPort, 10000));
        QVERIFY(!client.isConnected());
        // Without a connection sendData returns -1 instead of a byte count.
        QCOMPARE(client.sendData("x"), qint64(-1));
    }

    void loginAnswersThePrompts_data()
    {
        // Both rows run the same exchange; the bytewise row spreads every prompt over many reads.
        QTest::addColumn<bool>("bytewise");
        QTest::newRow("prompts whole") << false;
        QTest::newRow("prompts a byte at a time") << true;
    }

    void loginAnswersThePrompts()
    {
        QFETCH(bool, bytewise);
        QVERIFY(connectClient());
        const auto serveText = [&](const QByteArray& baText) { return bytewise ? serveBytewise(baText) : serve(baText); };
        QVERIFY(serveText("Debian GNU/Linux 12\r\nhost login: "));
        // The login name goes out only once "login: " ends the banner, not on the banner's earlier
        // lines.
        QTRY_COMPARE(m_pServer->received(), QByteArray("user\r\n"));
        // The server echoes the name as a terminal would; only the Password prompt after it may
        // trigger the password.
        QVERIFY(serveText("user\r\nPassword: "));
        QTRY_COMPARE(m_pServer->received(), QByteArray("user\r\nsecret\r\n"));
        // Text after the password ends the login with loggedIn, and loginRequired was raised once
        // for the whole exchange.
        QVERIFY(serveText("\r\nLast login: Mon Jan  1 from 127.0.0.1\r\n$ "));
        QTRY_VERIFY(m_lEvents.contains(QStringLiteral("loggedIn")));
        QCOMPARE(m_lEvents.count(QStringLiteral("loginRequired")), 1);
        QVERIFY(!m_lEvents.contains(QStringLiteral("loginFailed")));
        // A "login:" in later output is no prompt any more.
        QVERIFY(serveText("login: "));
        // Compared without waiting, since nothing new is expected: the server's whole input is
        // still just the two answers.
        QCOMPARE(m_pServer->received(), QByteArray("user\r\nsecret\r\n"));
    }

    // The login is asked for before the prompt's text is passed on.
    void loginRequiredComesBeforeThePromptText()
    {
        QVERIFY(connectClient());
        QVERIFY(serve("login: "));
        QCOMPARE(m_lEvents, QStringList({QStringLiteral("loginRequired"), QStringLiteral("message:login: ")}));
    }

    void failedLoginIsNotRepeated_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // Three ways a server rejects the password: a message, a fresh login prompt, or a fresh
        // password prompt.
        QTest::newRow("incorrect") << QByteArray("\r\nLogin incorrect\r\n");
        QTest::newRow("prompt again") << QByteArray("\r\nlogin: ");
        QTest::newRow("password again") << QByteArray("\r\nPassword: ");
    }

    void failedLoginIsNotRepeated()
    {
        QFETCH(QByteArray, reply);
        QVERIFY(connectClient());
        QVERIFY(serve("login: "));
        QVERIFY(serve("Password: "));
        QTRY_COMPARE(m_pServer->received(), QByteArray("user\r\nsecret\r\n"));
        QVERIFY(serve(reply));
        // A further prompt after the rejection must not resend the credentials; received() still
        // holds only the first pair.
        QVERIFY(serve("login: "));
        QVERIFY(m_lEvents.contains(QStringLiteral("loginFailed")));
        QVERIFY(!m_lEvents.contains(QStringLiteral("loggedIn")));
        QCOMPARE(m_pServer->received(), QByteArray("user\r\nsecret\r\n"));
    }

    void textOutsidePromptsIsNoPrompt_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Each row looks like a prompt but has text after "login:", ends the line there, or lacks
        // the colon, so nothing may be sent.
        QTest::newRow("login: followed by text") << QByteArray("Last login: today\r\n");
        QTest::newRow("login: followed by a line end") << QByteArray("login:\r\n");
        QTest::newRow("no colon") << QByteArray("login ");
    }

    void textOutsidePromptsIsNoPrompt()
    {
        QFETCH(QByteArray, text);
        QVERIFY(connectClient());
        QVERIFY(serve(text));
        QVERIFY(!m_lEvents.contains(QStringLiteral("loginRequired")));
        QVERIFY(m_pServer->received().isEmpty());
    }

    void utf8SplitAcrossReadsIsDecoded()
    {
        QVERIFY(connectClient());
        // The second byte of the ü's two-byte encoding comes in the next send, so the client has
        // to keep the incomplete sequence until the rest arrives.
        m_pServer->send("Gr\xC3");
        QTest::qWait(50);  // only makes a separate read likely; the check holds either way
        m_pServer->send("\xBC\xC3\x9F\r\n");
        QTRY_COMPARE(m_strText, QStringLiteral("Gr\u00FC\u00DF\r\n"));
    }

    void dataGoesOutWithIacDoubled()
    {
        QVERIFY(connectClient());
        // sendData returns the caller's count of 4, though five bytes go out once the 255 is
        // doubled.
        QCOMPARE(m_pClient->sendData(byteValues({'a', 255, 0, 'b'})), qint64(4));
        QTRY_COMPARE(m_pServer->received(), byteValues({'a', 255, 255, 0, 'b'}));
    }

    void dataInIsUnescaped()
    {
        QVERIFY(connectClient());
        m_pServer->send(byteValues({'x', 255, 255, 'y'}));
        // The doubled 255 becomes a single 0xFF data byte, which the UTF-8 decoding turns into
        // U+FFFD.
        QTRY_COMPARE(m_strText, QStringLiteral("x\uFFFDy"));  // a lone 0xFF is no UTF-8
    }

    void logoutAsksTheServer()
    {
        QVERIFY(connectClient());
        // logout sends DO 18; the server's WILL 18 is taken as agreement and raises loggedOut.
        m_pClient->logout();
        QTRY_COMPARE(m_pServer->received(), byteValues({255, 253, 18}));
        m_pServer->send(byteValues({255, 251, 18}));
        QTRY_VERIFY(m_lEvents.contains(QStringLiteral("loggedOut")));
        // The agreement is not answered.
        QTest::qWait(20);
        QCOMPARE(m_pServer->received(), byteValues({255, 253, 18}));
    }

    void sendAfterTheServerLeftFails()
    {
        QVERIFY(connectClient());
        QSignalSpy errors(m_pClient.get(), &TelnetClient::connectionError);
        m_pServer->connection()->disconnectFromHost();
        // isConnected turns false only after the client has noticed the close, hence the polling.
        QTRY_VERIFY(!m_pClient->isConnected());
        QCOMPARE(m_pClient->sendData("late"), qint64(-1));
        // Exactly one connectionError, carrying RemoteHostClosedError, for the server's close; the
        // failed send after it raises none.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().value<QAbstractSocket::SocketError>(), QAbstractSocket::RemoteHostClosedError);
    }

    void closeSendsWhatIsPending()
    {
        QVERIFY(connectClient());
        m_pClient->sendData("bye");
        // close follows sendData without waiting, yet the server still receives "bye" before the
        // connection drops.
        m_pClient->close();
        QTRY_COMPARE(m_pServer->received(), QByteArray("bye"));
        QTRY_COMPARE(m_pServer->connection()->state(), QAbstractSocket::UnconnectedState);
    }
};

QTEST_GUILESS_MAIN(TestTelnetClient)

#include "tst_telnetclient.moc"
