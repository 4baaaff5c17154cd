/*
 * Checks Message, a value type carrying source and target names, their projects, a timestamp, a
 * text or byte payload, metadata and a raw flag. The tests cover its constructors, copying, and
 * delivery through a queued connection to another thread. They also cover the lookup of parameters
 * in the message's text and metadata. initTestCase registers the meta type before any test runs,
 * which the queued delivery needs. The parameter tests are table-driven: each row builds a message
 * from text and metadata and compares one call's result.
 */
#include "app/message.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

// Emits a Message by value; over a queued connection it must be copied into the event that reaches
// the other thread.
class MessageSender : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void signalMessage(Message mMsg);
};

class MessageReceiver : public QObject
{
    Q_OBJECT
public:
    // Read by the test only after thread.wait(), which orders it after the slot's writes in the
    // receiving thread.
    Message m_msgReceived;
    // Set last, after the message: the test thread polls it while the receiving thread sets it.
    std::atomic<QThread*> m_pReceivingThread{nullptr};
public Q_SLOTS:
    void slotMessage(Message mMsg)
    {
        m_msgReceived = mMsg;
        m_pReceivingThread.store(QThread::currentThread());
    }
};

class TestMessage : public QObject
{
    Q_OBJECT

private:
    // Every field differs from its default, so a copy that drops any field fails compareAllFields.
    // The byte payload is built with an explicit length of 3, so its leading zero byte is kept.
    static Message fullMessage()
    {
        Message msg(QStringLiteral("Source"), QStringLiteral("Target"),
                    QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678)), QStringLiteral("text"),
                    QStringLiteral("meta"));
        msg.m_strSourceProject = QStringLiteral("ProjectA");
        msg.m_strTargetProject = QStringLiteral("BROADCAST");
        msg.m_baPayload = QByteArray("\x00\x01\xff", 3);
        msg.m_bRaw = true;
        return msg;
    }

    // A failing QCOMPARE returns only from this helper; the calling test then goes on to its next
    // step, with the failure already recorded.
    static void compareAllFields(const Message& actual, const Message& expected)
    {
        QCOMPARE(actual.m_strSource, expected.m_strSource);
        QCOMPARE(actual.m_strSourceProject, expected.m_strSourceProject);
        QCOMPARE(actual.m_strTarget, expected.m_strTarget);
        QCOMPARE(actual.m_strTargetProject, expected.m_strTargetProject);
        QCOMPARE(actual.m_tTimestamp, expected.m_tTimestamp);
        QCOMPARE(actual.m_strPayload, expected.m_strPayload);
        QCOMPARE(actual.m_baPayload, expected.m_baPayload);
        QCOMPARE(actual.m_strMetadata, expected.m_strMetadata);
        QCOMPARE(actual.m_bRaw, expected.m_bRaw);
    }

private Q_SLOTS:
    // Registration must come before any queued connection carries a Message and before the name
    // lookup in queuedConnectionAcrossThreadsKeepsEveryField.
    void initTestCase() { registerMessageMetaType(); }

    void defaultMessageIsEmpty()
    {
        const Message msg;
        QVERIFY(msg.m_tTimestamp.isNull());
        QVERIFY(msg.m_strPayload.isEmpty());
        QVERIFY(msg.m_baPayload.isEmpty());
        QVERIFY(!msg.m_bRaw);
        const Message copy(msg);
        QVERIFY(copy.m_tTimestamp.isNull());
        QVERIFY(!copy.m_bRaw);
    }

    // Each constructor fills one payload, QString or QByteArray, and leaves the other one empty.
    void constructorsSetTheirFields()
    {
        const QDateTime t = QDateTime::currentDateTime();
        const Message text(QStringLiteral("s"), QStringLiteral("t"), t, QStringLiteral("hello"), QStringLiteral("m"));
        QCOMPARE(text.m_strPayload, QStringLiteral("hello"));
        QVERIFY(text.m_baPayload.isEmpty());
        QVERIFY(text.m_strSourceProject.isEmpty());
        QVERIFY(!text.m_bRaw);

        const Message bytes(QStringLiteral("s"), QStringLiteral("t"), t, QByteArray("\x01\x02"), QStringLiteral("m"));
        QCOMPARE(bytes.m_baPayload, QByteArray("\x01\x02"));
        QVERIFY(bytes.m_strPayload.isEmpty());
        QCOMPARE(bytes.m_tTimestamp, t);
        QCOMPARE(bytes.m_strMetadata, QStringLiteral("m"));
    }

    void copyAndAssignmentKeepEveryField()
    {
        const Message original = fullMessage();
        const Message copy(original);
        compareAllFields(copy, original);

        Message assigned;
        assigned = original;
        compareAllFields(assigned, original);

        // Assigning through a reference to itself must keep every field.
        Message& self = assigned;
        assigned = self;
        compareAllFields(assigned, original);

        // Copies are independent values.
        assigned.m_strPayload = QStringLiteral("changed");
        QCOMPARE(original.m_strPayload, QStringLiteral("text"));
    }

    void queuedConnectionAcrossThreadsKeepsEveryField()
    {
        QThread thread;
        MessageReceiver receiver;
        // The receiver lives in the worker thread, so its slot runs there, while the sender emits
        // from the test thread.
        receiver.moveToThread(&thread);
        MessageSender sender;
        connect(&sender, &MessageSender::signalMessage, &receiver, &MessageReceiver::slotMessage,
                Qt::QueuedConnection);
        // The string-based form needs the registered name "Message".
        QVERIFY(QMetaType::fromName("Message").isValid());
        thread.start();

        const Message original = fullMessage();
        Q_EMIT sender.signalMessage(original);
        // The slot's atomic store is polled until it names the worker thread, which shows the slot
        // ran there; the wait is capped at 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.m_pReceivingThread.load(), &thread, 10000);
        thread.quit();
        thread.wait();
        compareAllFields(receiver.m_msgReceived, original);
    }

    // The text is split at the separator and the first part matching the pattern wins, with the
    // key removed: "a,RS232_setBaudRate=19200,b" yields 19200. Metadata is searched only when the
    // text has no match. With capture groups their texts are joined: "id=ab-12" yields ab and 12,
    // giving "ab12".
    void findParameter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QString baudPattern = QStringLiteral("RS232_setBaudRate=.*");
        const QString baudKey = QStringLiteral("RS232_setBaudRate=");
        const QString binPattern = QStringLiteral("setBinMode=.*");
        const QString binKey = QStringLiteral("setBinMode=");
        QTest::newRow("value among other items") << "a,RS232_setBaudRate=19200,b" << "" << baudPattern << baudKey << "19200";
        QTest::newRow("single item") << "setBinMode=1" << "" << binPattern << binKey << "1";
        QTest::newRow("absent") << "nothing here" << "also nothing" << binPattern << binKey << "";
        QTest::newRow("found in metadata") << "plain text" << "x,setBinMode=0" << binPattern << binKey << "0";
        QTest::newRow("text wins over metadata") << "setBinMode=1" << "setBinMode=0" << binPattern << binKey << "1";
        QTest::newRow("first matching part") << "setBinMode=1,setBinMode=0" << "" << binPattern << binKey << "1";
        QTest::newRow("capture groups joined") << "id=ab-12" << "" << "id=(\\w+)-(\\d+)" << "id=" << "ab12";
        QTest::newRow("empty message") << "" << "" << binPattern << binKey << "";
    }

    void findParameter()
    {
        QFETCH(QString, text);
        QFETCH(QString, metadata);
        QFETCH(QString, pattern);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const Message msg(QString(), QString(), QDateTime(), text, metadata);
        QCOMPARE(msg.findParameter(QStringLiteral(","), pattern, key), expected);
    }

    // An empty separator makes every character a part: one beyond the BMP too, not two halves of it.
    void findParameterOfSingleCharacters()
    {
        const QString strBeyond = QString::fromUtf8("\xf0\x9f\x98\x80");
        const Message msg(QString(), QString(), QDateTime(), QStringLiteral("a") + strBeyond + QStringLiteral("b"),
                          QString());
        // The pattern is the character itself and the key is empty, so the whole part comes back
        // unchanged.
        QCOMPARE(msg.findParameter(QString(), strBeyond, QString()), strBeyond);
        QCOMPARE(msg.findParameter(QString(), QStringLiteral("b"), QString()), QStringLiteral("b"));
    }

    // The rows pin what comes back for a name: "Baud" on "x=1,Baud=9600" gives 9600, "a" on "a==b"
    // gives "=b", and "Baud" on "Baudrate=5" gives "rate=5". Text is searched before metadata,
    // matching is case-sensitive, and a name with no value gives an empty string.
    void getParameter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("key=value") << "x=1,Baud=9600" << "" << "Baud" << "9600";
        QTest::newRow("only one equals sign removed") << "a==b" << "" << "a" << "=b";
        QTest::newRow("prefix, not whole key") << "Baudrate=5" << "" << "Baud" << "rate=5";
        QTest::newRow("from metadata") << "nothing" << "stream=stderr" << "stream" << "stderr";
        QTest::newRow("text first") << "k=text" << "k=meta" << "k" << "text";
        QTest::newRow("case-sensitive") << "baud=1" << "" << "Baud" << "";
        QTest::newRow("empty message") << "" << "" << "a" << "";
        QTest::newRow("name without value") << "flag" << "" << "flag" << "";
    }

    void getParameter()
    {
        QFETCH(QString, text);
        QFETCH(QString, metadata);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const Message msg(QString(), QString(), QDateTime(), text, metadata);
        QCOMPARE(msg.getParameter(QStringLiteral(","), name), expected);
    }
};

QTEST_GUILESS_MAIN(TestMessage)
#include "tst_message.moc"
