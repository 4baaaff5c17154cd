/*
 * Qt Test suite that builds ComObject instances from device groups written to a temporary project
 * file and checks how the settings are read, how sent messages are framed on the wire, how
 * received data is framed and labelled, and how shared threads, failed opens and teardown behave.
 * Most tests use /bin/cat as a process device, so whatever goes out comes back in. A second object
 * in binary mode on the sender's thread shows the returned bytes as hex text. Messages arrive in a
 * MessageSink, and QTRY_ macros wait for data delivered by the device thread.
 */
#include "devicetestsupport.h"
#include "devices/comobject.h"
#include "devices/comthread.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Builds a text-payload message stamped with the current time; the first two string fields stay
// empty.
Message textMessage(const QString& strText, const QString& strMetadata = QString())
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), strText, strMetadata);
}

// Same as textMessage, but the QByteArray argument selects the byte-payload constructor.
Message bytesMessage(const QByteArray& baBytes, const QString& strMetadata = QString())
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), baBytes, strMetadata);
}

// The three fixed keys are inserted after the caller's keys, so they replace any DeviceType,
// DeviceName or OpenMode passed in extraKeys.
QVariantMap catDevice(const QVariantMap& extraKeys = QVariantMap())
{
    QVariantMap keys = extraKeys;
    keys.insert(QStringLiteral("DeviceType"), QStringLiteral("Process"));
    keys.insert(QStringLiteral("DeviceName"), QStringLiteral("/bin/cat"));
    keys.insert(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
    return keys;
}

} // namespace

class TestComObject : public QObject
{
    Q_OBJECT

private:
    // Holds the project file, the test scripts and the recorded log; every path the tests build
    // lies inside it.
    QTemporaryDir m_dir;
    QString m_strProject;

    // The project file is removed first, so the new object sees only the group written now and no
    // group left by an earlier test or data row. The constructor reads the settings, so tests
    // inspect fields right after this returns.
    std::unique_ptr<ComObject> makeObject(const QVariantMap& keys, const QString& strKey = QStringLiteral("ComDevice1"))
    {
        QFile::remove(m_strProject);
        writeGroup(m_strProject, strKey, keys);
        return std::make_unique<ComObject>(m_strProject, strKey);
    }

    // A second object on the sender's thread, in binary mode without framing: it sees the bytes that come back
    // from cat as hex text, exactly as they went out.
    std::unique_ptr<ComObject> wireReader(ComObject& sender, MessageSink& sink)
    {
        // No remove here: the group is added beside the sender's ComDevice1, which must stay in
        // the file.
        writeGroup(m_strProject, QStringLiteral("ComDevice2"), catDevice({{QStringLiteral("BinaryMode"), true}}));
        // Handing over the sender's thread makes both objects read from the same cat process.
        auto pReader = std::make_unique<ComObject>(m_strProject, QStringLiteral("ComDevice2"), sender.m_pThread);
        connect(pReader.get(), &ComObject::signalVMessage, &sink, &MessageSink::receive);
        // A failed open yields nullptr, which callers check with QVERIFY.
        if (!pReader->open(QStringLiteral("ComDevice2")))
            return nullptr;
        return pReader;
    }

    // A process device in line mode running a script, opened and started; its lines go to sink.
    std::unique_ptr<ComObject> startScript(const QString& strName, const QByteArray& baBody, MessageSink& sink)
    {
        // The receive delimiter is written as the two characters backslash and n; the send side
        // elsewhere uses a real newline. Line framing here splits the script's output at newlines,
        // so the escaped form is decoded when read.
        auto pObject = makeObject({{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                                   {QStringLiteral("DeviceName"), writeScript(m_dir.path(), strName, baBody)},
                                   {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                                   {QStringLiteral("LineMode"), true},
                                   {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}});
        connect(pObject.get(), &ComObject::signalVMessage, &sink, &MessageSink::receive);
        if (!pObject->open(QStringLiteral("ComDevice1")))
            return nullptr;
        // Data flows only after startDevice, which must follow a successful open.
        pObject->startDevice();
        return pObject;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Must run before any data row that stores a Message as a column value.
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
    }

    // A row's read value is expected both from the constructor (a thread exists) and from a later
    // readSettings call. Socket and process types are accepted without a DeviceName, RS232 is not,
    // and a missing or unknown type gives type value 0.
    void settingsNeedTypeAndName_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("type");
        const QString strType = QStringLiteral("DeviceType");
        const QString strName = QStringLiteral("DeviceName");
        QTest::newRow("socket without name") << QVariantMap{{strType, QStringLiteral("Socket")}} << true << 7;
        QTest::newRow("process without name") << QVariantMap{{strType, QStringLiteral("Process")}} << true << 5;
        QTest::newRow("RS-232 without name") << QVariantMap{{strType, QStringLiteral("RS232")}} << false << 1;
        QTest::newRow("no type") << QVariantMap{{strName, QStringLiteral("x")}} << false << 0;
        QTest::newRow("unknown type") << QVariantMap{{strType, QStringLiteral("Teletype")}, {strName, QStringLiteral("x")}}
                                      << true << 0;
    }

    void settingsNeedTypeAndName()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(bool, read);
        QFETCH(int, type);
        auto pObject = makeObject(keys);
        QCOMPARE(pObject->m_pThread != nullptr, read);
        QCOMPARE(int(pObject->m_eDeviceType), type);
        QCOMPARE(pObject->readSettings(), read);
    }

    // Without a Title key the title stays empty rather than taking a default.
    void titleAndMetadataPrefix()
    {
        auto pObject = makeObject(catDevice({{QStringLiteral("Title"), QStringLiteral("Dev")},
                                             {QStringLiteral("MetaDataReceive"), QStringLiteral("P:")}}));
        QCOMPARE(pObject->m_strTitle, QStringLiteral("Dev"));
        QCOMPARE(pObject->m_strMetaDataReceive, QStringLiteral("P:"));
        auto pUntitled = makeObject(catDevice());
        QVERIFY(pUntitled->m_strTitle.isEmpty());
    }

    // A recording (or the receive prefix) must not make link data a script request: such metadata is emptied
    // where the data enters the scene, and logged once per open.
    void scriptMetadataFromTheLinkIsDropped_data()
    {
        // Worked example: prefix "scr" plus recorded "ipt" give "script", so the check runs on the
        // joined metadata and the row expects it emptied. "xscript" passes unchanged, so only
        // metadata that starts with "script" is dropped. Delivered metadata keeps the newline read
        // from the log line.
        QTest::addColumn<QString>("strRecorded");
        QTest::addColumn<QString>("strPrefix");
        QTest::addColumn<QString>("strDelivered");
        QTest::addColumn<int>("iWarnings");
        QTest::newRow("replayed script") << "script" << "" << "" << 1;
        QTest::newRow("replayed translator request") << "script,translatorcallback,pMessage=1" << "" << "" << 1;
        QTest::newRow("prefix") << "x" << "script" << "" << 1;
        QTest::newRow("split between prefix and metadata") << "ipt" << "scr" << "" << 1;
        QTest::newRow("script later") << "xscript" << "" << "xscript\n" << 0;
        QTest::newRow("plain") << "log" << "P:" << "P:log\n" << 0;
    }

    void scriptMetadataFromTheLinkIsDropped()
    {
        QFETCH(QString, strRecorded);
        QFETCH(QString, strPrefix);
        QFETCH(QString, strDelivered);
        QFETCH(int, iWarnings);
        QFile log(m_dir.filePath(QStringLiteral("log.vof")));
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Two messages with the same metadata: one warning for two messages shows the warning is
        // given once per open, not once per message.
        for (int i = 0; i < 2; ++i)
            log.write(QStringLiteral("Message:   2024.03.07 13:05:09.00%1:  S:  so.processStart(0)\n"
                                     "Metadata:  2024.03.07 13:05:09.00%1:  S:  %2\n")
                          .arg(i)
                          .arg(strRecorded)
                          .toUtf8());
        log.close();
        // The device thread logs through this handler: it and the previous handler it passes on to are stored
        // before that thread exists, so no log line can meet a handler whose previous one is not yet known.
        // The handler goes again only after the object, and with it its thread, is gone.
        static QAtomicInt s_iWarnings;
        static QtMessageHandler s_previous = nullptr;
        // The statics outlive each data row, so the counter is reset for every row.
        s_iWarnings = 0;
        // The lambda captures nothing, which lets it convert to a plain QtMessageHandler; any
        // other message goes on to the previous handler.
        s_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& str) {
            if (type == QtWarningMsg && str.contains(QStringLiteral("cannot address scripts")))
                s_iWarnings.ref();
            else if (s_previous)
                s_previous(type, context, str);
        });
        // restore is declared before pObject, so it is destroyed after it and puts the previous
        // handler back only once the object is gone.
        struct Restore
        {
            ~Restore() { qInstallMessageHandler(s_previous); }
        } restore;
        // The relative name "log.vof" reaches the log written beside the project file.
        auto pObject = makeObject({{QStringLiteral("DeviceType"), QStringLiteral("File")},
                                   {QStringLiteral("DeviceName"), QStringLiteral("log.vof")},
                                   {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")},
                                   {QStringLiteral("IsVorantisFile"), true},
                                   {QStringLiteral("MetaDataReceive"), strPrefix}});
        MessageSink sink;
        connect(pObject.get(), &ComObject::signalVMessage, &sink, &MessageSink::receive);
        QVERIFY2(pObject->open(QStringLiteral("ComDevice1")), qPrintable(pObject->getErrorString()));
        // The read is started on the thread directly; the file's messages then arrive
        // asynchronously.
        pObject->m_pThread->startRead();
        QTRY_COMPARE(sink.m_lMessages.size(), 2);
        for (const Message& msg : std::as_const(sink.m_lMessages)) {
            QCOMPARE(msg.m_strMetadata, strDelivered);
            // The payload keeps the newline it had in the log.
            QCOMPARE(msg.m_strPayload, QStringLiteral("so.processStart(0)\n"));
        }
        QCOMPARE(s_iWarnings.loadRelaxed(), iWarnings);
        pObject->close();
    }

    // With an empty key nothing is read, no thread is made, and open fails without setting an
    // error string.
    void emptyKeyIsRefused()
    {
        QTest::ignoreMessage(QtDebugMsg, "ComObject::readSettings: strKey is empty");
        ComObject object(m_strProject, QString());
        QVERIFY(!object.m_pThread);
        QVERIFY(!object.open(QStringLiteral("ComDevice1")));
        QVERIFY(object.getErrorString().isEmpty());
    }

    // Worked examples: with stuffing, receive "10" is the hex escape 0x10 and send "0203" gives
    // frame start 02 and end 03. A send value that is not four characters clears the escape as
    // well as both frame bytes, "zz" clears only the escape, and "1FF" keeps its low 8 bits, 0xFF.
    // With run-length, receive is the offset and send the signed field size; without a send value,
    // the offset is left at 0 too.
    void framingKeys_data()
    {
        QTest::addColumn<bool>("stuffing");
        QTest::addColumn<bool>("runLength");
        QTest::addColumn<QString>("receive");
        QTest::addColumn<QString>("send");
        QTest::addColumn<uint>("escape");
        QTest::addColumn<QString>("frameStart");
        QTest::addColumn<uint>("frameStartByte");
        QTest::addColumn<uint>("frameEndByte");
        QTest::addColumn<quint32>("offset");
        QTest::addColumn<qint32>("fieldSize");

        QTest::newRow("stuffing") << true << false << "10" << "0203" << 0x10u << "02" << 2u << 3u << 0u << 0;
        QTest::newRow("stuffing, send not four characters") << true << false << "10" << "02,03" << 0u << ""
                                                            << 0u << 0u << 0u << 0;
        QTest::newRow("stuffing, not hex") << true << false << "zz" << "0203" << 0u << "02" << 2u << 3u << 0u << 0;
        QTest::newRow("stuffing, low 8 bits") << true << false << "1FF" << "0203" << 0xFFu << "02" << 2u << 3u << 0u
                                              << 0;
        QTest::newRow("run-length") << false << true << "1" << "-2" << 0u << "" << 0u << 0u << 1u << -2;
        QTest::newRow("run-length, offset not a number") << false << true << "x" << "2" << 0u << "" << 0u << 0u
                                                         << 0u << 2;
        QTest::newRow("run-length, no send delimiter") << false << true << "3" << "" << 0u << "" << 0u << 0u << 0u
                                                       << 0;
    }

    void framingKeys()
    {
        QFETCH(bool, stuffing);
        QFETCH(bool, runLength);
        QFETCH(QString, receive);
        QFETCH(QString, send);
        auto pObject = makeObject(catDevice({{QStringLiteral("BinaryMode"), true},
                                             {QStringLiteral("ByteStuffingMode"), stuffing},
                                             {QStringLiteral("RunLengthEncodedMode"), runLength},
                                             {QStringLiteral("LineDelimiterReceive"), receive},
                                             {QStringLiteral("LineDelimiterSend"), send}}));
        QTEST(uint(pObject->m_ucEscape), "escape");
        QTEST(pObject->m_strFrameStart, "frameStart");
        QTEST(uint(pObject->m_ucFrameStart), "frameStartByte");
        QTEST(uint(pObject->m_ucFrameEnd), "frameEndByte");
        QTEST(pObject->m_uRleOffset, "offset");
        QTEST(pObject->m_uRleLength, "fieldSize");
    }

    // Each row gives the hex text the reader object sees for one sent message.
    void sendFramingOnTheWire_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("wire");

        const QString strBinary = QStringLiteral("BinaryMode");
        const QString strRle = QStringLiteral("RunLengthEncodedMode");
        const QString strStuffing = QStringLiteral("ByteStuffingMode");
        const QString strReceive = QStringLiteral("LineDelimiterReceive");
        const QString strSend = QStringLiteral("LineDelimiterSend");
        const QVariantMap binary{{strBinary, true}};
        // (The receive side of the sender frames by a 2-byte length field as well, so it drops nothing.)
        const QVariantMap rle{{strBinary, true}, {strRle, true}, {strReceive, "0"}, {strSend, "2"}};
        const QVariantMap stuffing{{strBinary, true}, {strStuffing, true}, {strReceive, "10"}, {strSend, "0203"}};
        const QVariantMap line{{QStringLiteral("LineMode"), true}, {strSend, QStringLiteral("\r\n")}};

        QTest::newRow("hex text") << binary << textMessage(QStringLiteral("0a1B")) << "0A1B";
        QTest::newRow("bytes") << binary << bytesMessage("\x01\x02") << "0102";
        QTest::newRow("length prefix") << rle << bytesMessage("\x01\x02\x03") << "0003010203";
        QTest::newRow("length prefix, 300 bytes") << rle << bytesMessage(QByteArray(300, '\xAB'))
                                                  << QStringLiteral("012C") + QStringLiteral("AB").repeated(300);
        // 200 is 00C8: the high byte is zero and the low byte is above 0x7F.
        QTest::newRow("length prefix, 200 bytes") << rle << bytesMessage(QByteArray(200, '\x11'))
                                                  << QStringLiteral("00C8") + QStringLiteral("11").repeated(200);
        // Worked example: 01 02 10 03 04 goes out as start 02, data 01, then each special byte 02,
        // 10, 03 as escape 10 followed by F2, 00, F3 (the byte minus 0x10, modulo 256), then 04
        // and end 03.
        QTest::newRow("byte stuffing") << stuffing << bytesMessage("\x01\x02\x10\x03\x04") << "020110F2100010F30403";
        QTest::newRow("byte stuffing, frame bytes unset")
            << QVariantMap{{strBinary, true}, {strStuffing, true}, {strReceive, "10"}, {strSend, "02,03"}}
            << bytesMessage(QByteArray("\x00\x01", 2)) << "0000000100";
        // The length prefix is added first and then stuffed with the data: 02 becomes 0001 02, and
        // the 02 inside is escaped to 10 F2.
        QTest::newRow("length prefix, then stuffing")
            << QVariantMap{{strBinary, true}, {strRle, true}, {strStuffing, true}, {strReceive, "10"}, {strSend, "0203"}}
            << bytesMessage("\x02") << "02000110F203";
        // Text and bytes with the same content produce the same wire bytes; the delimiter CR LF
        // adds 0D 0A.
        QTest::newRow("line mode, text") << line << textMessage(QStringLiteral("AT")) << "41540D0A";
        QTest::newRow("line mode, bytes") << line << bytesMessage("AT") << "41540D0A";
        QTest::newRow("no framing") << QVariantMap() << textMessage(QStringLiteral("AT")) << "4154";
        // Text goes out as UTF-8, the encoding in which it is read back.
        QTest::newRow("no framing, text beyond ASCII")
            << QVariantMap() << textMessage(QStringLiteral("caf\u00e9 \u20acuro")) << "636166C3A920E282AC75726F";
        // The delimiter is framing: one byte per character (Latin-1), after the text in UTF-8.
        QTest::newRow("line mode, text beyond ASCII")
            << QVariantMap{{QStringLiteral("LineMode"), true}, {strSend, QStringLiteral("\u00a7\n")}}
            << textMessage(QStringLiteral("\u00e9")) << "C3A9A70A";
        QTest::newRow("line mode, bytes, delimiter beyond ASCII")
            << QVariantMap{{QStringLiteral("LineMode"), true}, {strSend, QStringLiteral("\u00a7\n")}}
            << bytesMessage("\xE9") << "E9A70A";
        // A delimiter of U+00FF becomes the single byte FF, not a two-byte UTF-8 sequence.
        QTest::newRow("line mode, delimiter FF")
            << QVariantMap{{QStringLiteral("LineMode"), true}, {strSend, QStringLiteral("\u00ff")}}
            << textMessage(QStringLiteral("AT")) << "4154FF";
        QTest::newRow("line mode, bytes, delimiter FF")
            << QVariantMap{{QStringLiteral("LineMode"), true}, {strSend, QStringLiteral("\u00ff")}}
            << bytesMessage("AT") << "4154FF";
    }

    void sendFramingOnTheWire()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(Message, message);
        QFETCH(QString, wire);
        // The reader is opened before the sender, on the sender's thread, so it is in place before
        // any data comes back.
        auto pSender = makeObject(catDevice(keys));
        MessageSink sink;
        auto pReader = wireReader(*pSender, sink);
        QVERIFY(pReader);
        QVERIFY(pSender->open(QStringLiteral("ComDevice1")));
        pSender->startDevice();
        pSender->sendMessage(message);
        QTRY_COMPARE(sink.texts(), wire);
        pReader.reset();
    }

    // Each row holds a message the run-length sender refuses and the part of the warning it must
    // log.
    void unsendableBinaryIsLogged_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("log");
        const QString strHex = QStringLiteral("not an even number");
        QTest::newRow("odd length") << textMessage(QStringLiteral("0A1")) << strHex;
        QTest::newRow("blank") << textMessage(QStringLiteral("0A 1B")) << strHex;
        QTest::newRow("not hex") << textMessage(QStringLiteral("0A[1")) << strHex;
        QTest::newRow("empty") << Message() << QStringLiteral("empty payload");
        // 65536 is one above the largest value a 16-bit length field holds.
        QTest::newRow("too long for the length prefix") << bytesMessage(QByteArray(65536, 'x'))
                                                        << QStringLiteral("16-bit length prefix");
    }

    void unsendableBinaryIsLogged()
    {
        QFETCH(Message, message);
        QFETCH(QString, log);
        auto pSender = makeObject(catDevice({{QStringLiteral("BinaryMode"), true},
                                             {QStringLiteral("RunLengthEncodedMode"), true},
                                             {QStringLiteral("LineDelimiterSend"), QStringLiteral("2")}}));
        MessageSink sink;
        auto pReader = wireReader(*pSender, sink);
        QVERIFY(pReader);
        QVERIFY(pSender->open(QStringLiteral("ComDevice1")));
        pSender->startDevice();
        // QTest fails the row if no matching warning appears, so the refusal must actually be
        // logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ComObject::sendMessage: ComDevice1: .*")
                                                              + QRegularExpression::escape(log)));
        pSender->sendMessage(message);
        // Only "0001FF" may arrive: nothing of the refused message reaches the wire, and the
        // object still sends afterwards.
        pSender->sendMessage(textMessage(QStringLiteral("FF")));
        QTRY_COMPARE(sink.texts(), QStringLiteral("0001FF"));
    }

    // setBinMode may come in metadata or payload, alone or among comma-separated items; a
    // non-number sets binary mode off, any nonzero number sets it on, and other commands leave it
    // as it was.
    void setBinMode_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<Message>("command");
        QTest::addColumn<bool>("binaryAfter");
        QTest::newRow("metadata 0") << true << textMessage(QString(), QStringLiteral("setBinMode=0")) << false;
        QTest::newRow("not a number") << true << textMessage(QStringLiteral("setBinMode=abc")) << false;
        QTest::newRow("2") << false << textMessage(QStringLiteral("setBinMode=2")) << true;
        QTest::newRow("among other items") << false << textMessage(QStringLiteral("a,setBinMode=1,b")) << true;
        QTest::newRow("other command") << true << textMessage(QStringLiteral("open")) << true;
    }

    void setBinMode()
    {
        QFETCH(bool, binary);
        QFETCH(Message, command);
        auto pObject = makeObject(catDevice({{QStringLiteral("BinaryMode"), binary}}));
        // The object is never opened: the binary flag changes without a device.
        pObject->sendCommand(command);
        QTEST(pObject->m_bBinaryMode, "binaryAfter");
    }

    void commandReachesTheDriver()
    {
        MessageSink sink;
        // The script prints its own PID and then execs cat, so the PID read back is that of the
        // running cat.
        auto pObject = startScript(QStringLiteral("pid.sh"), "echo $$\nexec cat\n", sink);
        QVERIFY(pObject);
        QTRY_COMPARE(sink.m_lMessages.size(), 1);
        const qint64 iPid = sink.texts().toLongLong();
        QVERIFY(processExists(iPid));
        // One command carries both parts: setBinMode in the metadata changes the flag at once, and
        // close in the payload reaches the driver, which ends the process.
        pObject->sendCommand(textMessage(QStringLiteral("close"), QStringLiteral("setBinMode=1")));
        QVERIFY(pObject->m_bBinaryMode);
        QTRY_VERIFY(!processExists(iPid));
    }

    void receivedMessagesAreFramedUnlessRaw()
    {
        auto pObject = makeObject(catDevice({{QStringLiteral("Title"), QStringLiteral("Dev")},
                                             {QStringLiteral("MetaDataReceive"), QStringLiteral("P:")},
                                             {QStringLiteral("LineMode"), true},
                                             {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}}));
        MessageSink sink;
        connect(pObject.get(), &ComObject::signalVMessage, &sink, &MessageSink::receive);
        // The raw message contains a newline but must come through as one unsplit message.
        Message raw = bytesMessage("a\nb", QStringLiteral("block"));
        raw.m_bRaw = true;
        // receiveMessage is called on the test thread and the sink is checked without waiting, so
        // emission is synchronous here.
        pObject->receiveMessage(raw);
        pObject->receiveMessage(bytesMessage("c\n", QStringLiteral("stdout")));
        QCOMPARE(sink.m_lMessages.size(), 2);
        const Message passed = sink.m_lMessages.at(0);
        QCOMPARE(passed.m_baPayload, raw.m_baPayload);
        QCOMPARE(passed.m_strMetadata, raw.m_strMetadata);
        QCOMPARE(passed.m_tTimestamp, raw.m_tTimestamp);
        QVERIFY(passed.m_strSource.isEmpty());
        QVERIFY(passed.m_bRaw);
        const Message framed = sink.m_lMessages.at(1);
        QCOMPARE(framed.m_strPayload, QStringLiteral("c"));
        QCOMPARE(framed.m_strSource, QStringLiteral("Dev"));
        // The framed message has its delimiter stripped, the title as source and the receive
        // prefix before its metadata.
        QCOMPARE(framed.m_strMetadata, QStringLiteral("P:stdout"));
    }

    // What is sent as text comes back from cat as the same text, in every text framing.
    void textSurvivesTheRoundTrip_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<QString>("text");
        const QVariantMap line{{QStringLiteral("LineMode"), true},
                               {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                               {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")}};
        QTest::newRow("line mode") << line << QStringLiteral("caf\u00e9 \u20acuro");
        // The last character lies outside the Basic Multilingual Plane, so it is a surrogate pair
        // in QString and four bytes in UTF-8.
        QTest::newRow("no framing") << QVariantMap() << QStringLiteral("caf\u00e9 \u20acuro \U0001F600");
        QTest::newRow("ASCII, line mode") << line << QStringLiteral("plain ASCII");
    }

    void textSurvivesTheRoundTrip()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(QString, text);
        auto pObject = makeObject(catDevice(keys));
        MessageSink sink;
        connect(pObject.get(), &ComObject::signalVMessage, &sink, &MessageSink::receive);
        QVERIFY(pObject->open(QStringLiteral("ComDevice1")));
        pObject->startDevice();
        pObject->sendMessage(textMessage(text));
        QTRY_COMPARE(sink.texts(), text);
    }

    // Standard output and standard error of a process are framed apart: a partial line of one is never joined
    // to a line of the other, and each keeps its own time-out (a rest flushed by it carries no metadata).
    void processStreamsAreFramedApart_data()
    {
        QTest::addColumn<QByteArray>("script");
        // Sorted because the relative order of stdout and stderr lines is not fixed.
        QTest::addColumn<QStringList>("lines"); // "metadata:text", sorted
        QTest::newRow("partial output around an error line")
            << QByteArray("printf 'compiling ... '\necho warning >&2\necho done\n")
            << QStringList{QStringLiteral("stderr:warning"), QStringLiteral("stdout:compiling ... done")};
        QTest::newRow("partial error line around output")
            << QByteArray("printf 'error: ' >&2\necho output\necho 'disk full' >&2\n")
            << QStringList{QStringLiteral("stderr:error: disk full"), QStringLiteral("stdout:output")};
        // Neither rest ends in a newline, so each is flushed by its own time-out and carries empty
        // metadata, hence the leading colon.
        QTest::newRow("unterminated rests of both")
            << QByteArray("printf 'out-rest'\nprintf 'err-rest' >&2\n")
            << QStringList{QStringLiteral(":err-rest"), QStringLiteral(":out-rest")};
    }

    void processStreamsAreFramedApart()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, lines);
        MessageSink sink;
        auto pObject = startScript(QStringLiteral("streams.sh"), script, sink);
        QVERIFY(pObject);
        const auto framedLines = [&sink]() {
            QStringList lLines;
            for (const Message& msg : std::as_const(sink.m_lMessages))
                lLines.append(msg.m_strMetadata + QLatin1Char(':') + msg.m_strPayload);
            lLines.sort();
            return lLines;
        };
        QTRY_COMPARE(framedLines(), lines);
    }

    // The same, step by step: the program writes its next portion only when it reads a line, so that the partial
    // output surely waits in the framing when the error line arrives.
    void processStreamsAreFramedApartStepByStep()
    {
        MessageSink sink;
        auto pObject = startScript(QStringLiteral("steps.sh"),
                                   "printf 'compiling ... '\nread go\necho warning >&2\nread go\necho done\n", sink);
        QVERIFY(pObject);
        const auto lines = [&sink]() {
            QStringList lLines;
            for (const Message& msg : std::as_const(sink.m_lMessages))
                lLines.append(msg.m_strMetadata + QLatin1Char(':') + msg.m_strPayload);
            return lLines;
        };
        // 14 is the length of "compiling ... ", the partial stdout line held in the framing while
        // the script waits on its first read.
        QTRY_COMPARE(pObject->pendingBytes(), qsizetype(14));
        // The newline wakes the script's read; cat is not involved, the script reads its own
        // standard input.
        pObject->sendMessage(textMessage(QStringLiteral("\n")));
        QTRY_COMPARE(lines(), QStringList{QStringLiteral("stderr:warning")});
        pObject->sendMessage(textMessage(QStringLiteral("\n")));
        QTRY_COMPARE(lines(), QStringList({QStringLiteral("stderr:warning"), QStringLiteral("stdout:compiling ... done")}));
    }

    // "stale" has no delimiter and stays pending; startDevice must drop it, or the next line would
    // come out as "stalex".
    void startingTheDeviceForgetsThePartialLine()
    {
        auto pObject = makeObject(catDevice({{QStringLiteral("LineMode"), true},
                                             {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}}));
        MessageSink sink;
        connect(pObject.get(), &ComObject::signalVMessage, &sink, &MessageSink::receive);
        QVERIFY(pObject->open(QStringLiteral("ComDevice1")));
        pObject->receiveMessage(bytesMessage("stale"));
        pObject->startDevice();
        pObject->receiveMessage(bytesMessage("x\n"));
        QCOMPARE(sink.texts(), QStringLiteral("x"));
    }

    void sharedThread()
    {
        const QVariantMap lineKeys{{QStringLiteral("LineMode"), true},
                                   {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                                   {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")}};
        auto pOwner = makeObject(catDevice(lineKeys));
        writeGroup(m_strProject, QStringLiteral("ComDevice2"), catDevice(lineKeys));
        // Built with the owner's thread, so open marks it as sharing and both objects use one cat
        // process.
        ComObject* pShared = new ComObject(m_strProject, QStringLiteral("ComDevice2"), pOwner->m_pThread);
        MessageSink ownerSink;
        MessageSink sharedSink;
        connect(pOwner.get(), &ComObject::signalVMessage, &ownerSink, &MessageSink::receive);
        connect(pShared, &ComObject::signalVMessage, &sharedSink, &MessageSink::receive);

        QVERIFY(pOwner->open(QStringLiteral("ComDevice1")));
        QVERIFY(pShared->open(QStringLiteral("ComDevice2")));
        QVERIFY(pShared->m_bSharedThread);
        QCOMPARE(pShared->m_pThread, pOwner->m_pThread);
        // A second open of an already open object fails.
        QVERIFY(!pShared->open(QStringLiteral("ComDevice2")));
        pOwner->startDevice();
        // Closing and stopping the sharing object leave the device alone.
        pShared->stopRead();
        pShared->stopDevice();
        pShared->close();
        // The sharing object still counts as open after close.
        QVERIFY(pShared->m_bIsOpen);

        pOwner->sendMessage(textMessage(QStringLiteral("from owner")));
        pShared->sendMessage(textMessage(QStringLiteral("from shared")));
        const QString strBoth = QStringLiteral("from ownerfrom shared");
        // Both objects receive everything cat returns, so each sink holds both lines in the order
        // sent, delimiters stripped.
        QTRY_COMPARE(ownerSink.texts(), strBoth);
        QTRY_COMPARE(sharedSink.texts(), strBoth);
        for (const Message& msg : std::as_const(sharedSink.m_lMessages))
            QCOMPARE(msg.m_strSource, QString());
        // Deleting the sharing object must leave the owner's thread running.
        delete pShared;
        QVERIFY(pOwner->m_pThread->isRunning());
    }

    void failedOpenKeepsTheError_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::newRow("type without driver")
            << QVariantMap{{QStringLiteral("DeviceType"), QStringLiteral("unknown")}, {QStringLiteral("DeviceName"), "x"}};
        QTest::newRow("missing program") << QVariantMap{{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                                                        {QStringLiteral("DeviceName"), QStringLiteral("/no/program")}};
    }

    void failedOpenKeepsTheError()
    {
        QFETCH(QVariantMap, keys);
        // The constructor makes a thread, but a failed open removes it again and leaves the error
        // string empty.
        auto pObject = makeObject(keys);
        QVERIFY(pObject->m_pThread);
        QVERIFY(!pObject->open(QStringLiteral("ComDevice1")));
        QVERIFY(!pObject->m_pThread);
        QVERIFY(pObject->getErrorString().isEmpty());
        // Without a thread every request does nothing.
        pObject->startDevice();
        pObject->sendMessage(textMessage(QStringLiteral("x")));
        pObject->sendCommand(textMessage(QStringLiteral("open")));
        pObject->close();
    }

    void destroyedWhileDataFlows()
    {
        MessageSink sink;
        // yes floods standard output, so the object is destroyed while data is still arriving.
        auto pObject = startScript(QStringLiteral("flood.sh"), "echo $$\nexec yes\n", sink);
        QVERIFY(pObject);
        QTRY_VERIFY(sink.m_lMessages.size() > 1000);
        // The first line is the PID echoed before exec, which is then the PID of yes.
        const qint64 iPid = sink.m_lMessages.first().m_strPayload.toLongLong();
        QVERIFY(processExists(iPid));
        // No waiting after reset: the process must be gone by the time the destructor returns.
        pObject.reset();
        QVERIFY(!processExists(iPid));
    }
};

// Creates a QCoreApplication, whose event loop QTRY_ waits spin to deliver queued signals from
// device threads.
QTEST_GUILESS_MAIN(TestComObject)

#include "tst_comobject.moc"
