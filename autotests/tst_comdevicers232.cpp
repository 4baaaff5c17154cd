/*
 * Exercises the RS232 serial driver against a pseudo-terminal, from reading the settings group of
 * a project file and turning line settings into terminal flags, through passing bytes both ways,
 * up to refused opens, baud rate commands, cancelled reads, open modes, failed writes and read
 * timing. Each test gets a new PtyMaster in init(), and open() writes group ComDevice1 pointing at
 * its slave and starts a ComThread whose messages land in m_sink. Checks on the driver's own state
 * run in the driver's thread through inDriverThread(), while a few tests build a ComDeviceRs232
 * directly and drive it from the test thread. cleanup() closes the thread before dropping it and
 * the pseudo-terminal, then empties the sink, so no test sees another's port or messages.
 */
#include "devicetestsupport.h"
#include "inthreadof.h"
#include "devices/comdevicers232.h"
#include "devices/comthread.h"
#include "devices/termiosport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Whether this process holds a descriptor of strPath.
bool isHeldOpen(const QString& strPath)
{
    // Each entry is a descriptor number whose symbolic link points at what it has open; the target
    // is compared exactly, so strPath must be spelled as the link reports it.
    const QDir dir(QStringLiteral("/proc/self/fd"));
    const QStringList lEntries = dir.entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString& strEntry : lEntries) {
        if (QFile::symLinkTarget(dir.filePath(strEntry)) == strPath)
            return true;
    }
    return false;
}

// Returns 256 * iRepeat bytes counting 0 to 255 over and over, the index wrapping through & 0xff;
// iRepeat 4 gives 1024 bytes, every value four times in ascending runs.
QByteArray everyByte(int iRepeat)
{
    QByteArray ba;
    for (int i = 0; i < 256 * iRepeat; ++i)
        ba += char(i & 0xff);
    return ba;
}

} // namespace

class TestComDeviceRs232 : public QObject
{
    Q_OBJECT

private:
    // Holds the project file for the whole run; its path is fixed once in initTestCase().
    QTemporaryDir m_dir;
    QString m_strProject;
    // New for each test in init() and dropped in cleanup().
    std::unique_ptr<PtyMaster> m_pPty;
    // Created by open(); empty until a test opens a port.
    std::unique_ptr<ComThread> m_pThread;
    // Collects what the driver emits; cleared after each test.
    MessageSink m_sink;

    // A complete, valid setting set for strDevice (9600 baud, 8 data bits, no parity, one stop
    // bit, no handshake, read and write), which tests change one key at a time.
    QVariantMap lineKeys(const QString& strDevice) const
    {
        return {{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
                {QStringLiteral("DeviceName"), strDevice},
                {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                {QStringLiteral("BaudRate"), QStringLiteral("9600")},
                {QStringLiteral("DataBits"), QStringLiteral("8")},
                {QStringLiteral("Parity"), QStringLiteral("None")},
                {QStringLiteral("StopBits"), QStringLiteral("1")},
                {QStringLiteral("Handshake"), QStringLiteral("None")}};
    }

    // Writes group ComDevice1 (keys mapped to an invalid QVariant are left out) and opens it on a fresh thread.
    bool open(const QVariantMap& keys)
    {
        // Starting from no file means only the keys written now can be in the group.
        QFile::remove(m_strProject);
        QVariantMap written;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            if (it.value().isValid())
                written.insert(it.key(), it.value());
        }
        writeGroup(m_strProject, QStringLiteral("ComDevice1"), written);
        // Assigning destroys any thread an earlier open() left.
        m_pThread = std::make_unique<ComThread>(m_strProject, QStringLiteral("ComDevice1"), DT_RS232, QString());
        connect(m_pThread.get(), &ComThread::signalMessageReceived, &m_sink, &MessageSink::receive);
        // The driver exists even when this returns false, which openIsRefused() relies on to
        // inspect it.
        return m_pThread->open(QStringLiteral("ComDevice1"));
    }

    // overrides replace keys of lineKeys(); an override holding an invalid QVariant makes open()
    // leave that key out entirely.
    bool openPty(const QVariantMap& overrides = {})
    {
        QVariantMap keys = lineKeys(m_pPty->slave());
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            keys.insert(it.key(), it.value());
        return open(keys);
    }

    // Assumes the thread made an RS232 driver; serialTypesRunThisDriver() checks that for each
    // serial type.
    ComDeviceRs232* driver() const { return static_cast<ComDeviceRs232*>(m_pThread->m_pComDevice); }

    // Runs f in the driver's thread, after everything handed to it before, and returns its result.
    template <class F>
    auto inDriverThread(F f)
    {
        return inThreadOf(driver(), f);
    }

    // Returns once the driver thread has handled everything handed to it before the call.
    void sync()
    {
        inDriverThread([] { return true; });
    }

    void send(const QByteArray& baData)
    {
        // Only the payload is filled; source, timestamp and metadata stay empty.
        m_pThread->slotSendMessage(Message(QString(), QString(), QDateTime(), baData, QString()));
    }

    void command(const QString& strText, const QString& strMetadata = QString())
    {
        // The command can come as text or, with empty text, in strMetadata;
        // baudRateCommandReopensAtTheNewRate() uses both.
        m_pThread->slotSendCommand(Message(QString(), QString(), QDateTime(), strText, strMetadata));
    }

    // Both directions carry a few bytes.
    void checkTraffic(const QByteArray& baTag)
    {
        // take() gives everything written to the port so far, so only the part after iSent belongs
        // to this call; m_sink.bytes() likewise holds all payloads received so far.
        const qsizetype iSent = m_pPty->take().size();
        send(baTag);
        QTRY_COMPARE(m_pPty->take().mid(iSent), baTag);
        const qsizetype iReceived = m_sink.bytes().size();
        QVERIFY(m_pPty->put(baTag));
        QTRY_COMPARE(m_sink.bytes().mid(iReceived), baTag);
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
    }

    void init()
    {
        // A fresh pseudo-terminal per test keeps bytes and line settings from leaking between
        // tests.
        m_pPty = std::make_unique<PtyMaster>();
        QVERIFY(m_pPty->isValid());
    }

    void cleanup()
    {
        // The thread is closed and dropped before the pseudo-terminal, so the driver lets go of
        // the slave while the master still exists.
        if (m_pThread)
            m_pThread->close();
        m_pThread.reset();
        m_pPty.reset();
        m_sink.m_lMessages.clear();
    }

    // The outside-hardware and adapter types without a driver of their own talk through a serial port.
    void serialTypesRunThisDriver_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("RS232") << int(DT_RS232);
        QTest::newRow("reserved") << int(DT_RESERVED);
        QTest::newRow("OptolyzerV2") << int(DT_OPTOLYZER_V2);
        QTest::newRow("telmCanV2") << int(DT_TELMCAN_V2);
    }

    void serialTypesRunThisDriver()
    {
        QFETCH(int, type);
        // The thread is only constructed, never opened: the row checks which driver type it
        // creates.
        writeGroup(m_strProject, QStringLiteral("ComDevice1"), lineKeys(m_pPty->slave()));
        ComThread thread(m_strProject, QStringLiteral("ComDevice1"), device_t(type), QString());
        QVERIFY(qobject_cast<ComDeviceRs232*>(thread.m_pComDevice));
    }

    void settingsTextsGiveCodes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        const QString strBaud = QStringLiteral("BaudRate");
        // lRates[i] is paired with lCodes[i], so both lists must keep the same length and order;
        // "19200" pairs with 9.
        const QStringList lRates = {QStringLiteral("300"),    QStringLiteral("600"),    QStringLiteral("1200"),
                                    QStringLiteral("2400"),   QStringLiteral("4800"),   QStringLiteral("9600"),
                                    QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("57600"),
                                    QStringLiteral("115200"), QStringLiteral("230400"), QStringLiteral("460800"),
                                    QStringLiteral("921600")};
        const QList<int> lCodes = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
        for (int i = 0; i < lRates.size(); ++i)
            QTest::addRow("baud %s", qPrintable(lRates[i])) << strBaud << lRates[i] << lCodes[i];
        // Rates outside the list, a trailing blank or no text all give 0: the match is exact.
        QTest::newRow("baud 110 has no text") << strBaud << QStringLiteral("110") << 0;
        QTest::newRow("baud 14400 has no text") << strBaud << QStringLiteral("14400") << 0;
        QTest::newRow("baud with blank") << strBaud << QStringLiteral("9600 ") << 0;
        QTest::newRow("baud empty") << strBaud << QString() << 0;
        QTest::newRow("data bits 7") << QStringLiteral("DataBits") << QStringLiteral("7") << 1;
        QTest::newRow("data bits 8") << QStringLiteral("DataBits") << QStringLiteral("8") << 2;
        QTest::newRow("data bits 6") << QStringLiteral("DataBits") << QStringLiteral("6") << 0;
        QTest::newRow("parity None") << QStringLiteral("Parity") << QStringLiteral("None") << 3;
        QTest::newRow("parity Even") << QStringLiteral("Parity") << QStringLiteral("Even") << 1;
        QTest::newRow("parity Odd") << QStringLiteral("Parity") << QStringLiteral("Odd") << 2;
        // Case matters for parity and handshake texts: lower case gives 0.
        QTest::newRow("parity lower case") << QStringLiteral("Parity") << QStringLiteral("none") << 0;
        QTest::newRow("stop bits 1") << QStringLiteral("StopBits") << QStringLiteral("1") << 1;
        QTest::newRow("stop bits 2") << QStringLiteral("StopBits") << QStringLiteral("2") << 3;
        QTest::newRow("stop bits 1.5") << QStringLiteral("StopBits") << QStringLiteral("1.5") << 0;
        QTest::newRow("handshake None") << QStringLiteral("Handshake") << QStringLiteral("None") << 0;
        QTest::newRow("handshake Hardware") << QStringLiteral("Handshake") << QStringLiteral("Hardware") << 1;
        QTest::newRow("handshake Software") << QStringLiteral("Handshake") << QStringLiteral("Software") << 2;
        QTest::newRow("handshake lower case") << QStringLiteral("Handshake") << QStringLiteral("hardware") << 0;
    }

    void settingsTextsGiveCodes()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, code);
        QVariantMap keys = lineKeys(QStringLiteral("/dev/null"));
        keys.insert(key, text);
        writeGroup(m_strProject, QStringLiteral("ComDevice1"), keys);
        // Constructing reads the group; /dev/null is never opened here.
        ComDeviceRs232 driver(nullptr, m_strProject, QStringLiteral("ComDevice1"));
        // Mapping every key to its member lets each row check just the key it changed.
        const QMap<QString, int> codes = {{QStringLiteral("BaudRate"), driver.m_eBaudRate},
                                          {QStringLiteral("DataBits"), driver.m_eDataBits},
                                          {QStringLiteral("Parity"), driver.m_eParity},
                                          {QStringLiteral("StopBits"), driver.m_eStopBits},
                                          {QStringLiteral("Handshake"), driver.m_eHandshake}};
        QCOMPARE(codes.value(key), code);
    }

    // What a pseudo-terminal cannot show (parity, 7 data bits) is checked where the codes become flags.
    void lineSettingsBecomeTerminalFlags_data()
    {
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<bool>("hardwareFlow");
        QTest::addColumn<uint>("flags");
        using P = TermiosPort;
        QTest::newRow("8N1") << 8 << int(P::ParityNone) << int(P::StopBitsOne) << false << uint(CS8);
        QTest::newRow("7E1") << 7 << int(P::ParityEven) << int(P::StopBitsOne) << false << uint(CS7 | PARENB);
        QTest::newRow("7O2") << 7 << int(P::ParityOdd) << int(P::StopBitsTwo) << false
                             << uint(CS7 | PARENB | PARODD | CSTOPB);
        QTest::newRow("8N2 RTS/CTS") << 8 << int(P::ParityNone) << int(P::StopBitsTwo) << true
                                     << uint(CS8 | CSTOPB | CRTSCTS);
    }

    void lineSettingsBecomeTerminalFlags()
    {
        QFETCH(int, dataBits);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        QFETCH(bool, hardwareFlow);
        QFETCH(uint, flags);
        TermiosPort::LineSettings line;
        line.iBaudRate = 19200;
        line.iDataBits = dataBits;
        line.eParity = TermiosPort::Parity(parity);
        line.eStopBits = TermiosPort::StopBits(stopBits);
        line.bHardwareFlow = hardwareFlow;
        // Whatever the line had before is replaced.
        termios t = {};
        // The termios starts with flags the conversion must clear; CS5 proves the CSIZE bits are
        // overwritten rather than added to.
        t.c_cflag = CS5 | PARENB | PARODD | CSTOPB | CRTSCTS;
        t.c_lflag = ICANON | ECHO | ISIG;
        t.c_iflag = ICRNL | IXON;
        t.c_oflag = OPOST;
        t.c_cc[VMIN] = 1;
        QString strError;
        QVERIFY(TermiosPort::applyLineSettings(line, &t, &strError));
        // Only the bits the settings decide are compared with the row; CREAD and CLOCAL must be
        // set in every case.
        const tcflag_t lineFlags = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
        QCOMPARE(uint(t.c_cflag & lineFlags), flags);
        QVERIFY(t.c_cflag & CREAD);
        QVERIFY(t.c_cflag & CLOCAL);
        QCOMPARE(uint(t.c_lflag & (ICANON | ECHO | ISIG)), 0u);
        QCOMPARE(uint(t.c_iflag & (ICRNL | IXON)), 0u);
        QCOMPARE(uint(t.c_oflag & OPOST), 0u);
        // VMIN and VTIME both 0 make a read return at once with whatever has arrived, even
        // nothing.
        QCOMPARE(int(t.c_cc[VMIN]), 0);
        QCOMPARE(int(t.c_cc[VTIME]), 0);
        // Input and output speed both follow iBaudRate.
        QCOMPARE(::cfgetospeed(&t), speed_t(B19200));
        QCOMPARE(::cfgetispeed(&t), speed_t(B19200));
    }

    void lineSettingsWithoutTerminalEquivalent_data()
    {
        QTest::addColumn<int>("baudRate");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("stopBits");
        // Each row has exactly one value with no terminal equivalent; the other fields are
        // ordinary.
        QTest::newRow("14400 baud") << 14400 << 8 << int(TermiosPort::StopBitsOne);
        QTest::newRow("1.5 stop bits") << 9600 << 8 << int(TermiosPort::StopBitsOneAndHalf);
        QTest::newRow("6 data bits") << 9600 << 6 << int(TermiosPort::StopBitsOne);
    }

    void lineSettingsWithoutTerminalEquivalent()
    {
        QFETCH(int, baudRate);
        QFETCH(int, dataBits);
        QFETCH(int, stopBits);
        TermiosPort::LineSettings line;
        line.iBaudRate = baudRate;
        line.iDataBits = dataBits;
        line.eStopBits = TermiosPort::StopBits(stopBits);
        termios t = {};
        QString strError;
        // Refusal must come with an explanation in strError.
        QVERIFY(!TermiosPort::applyLineSettings(line, &t, &strError));
        QVERIFY(!strError.isEmpty());
    }

    void bytesPassUnchangedBothWays()
    {
        QVERIFY(openPty());
        m_pThread->startDevice();
        // Line ends, control characters and flow-control bytes must not be interpreted by the terminal.
        const QByteArray baData = everyByte(4);
        QVERIFY(m_pPty->put(baData));
        QTRY_COMPARE(m_sink.bytes(), baData);
        // Incoming data is split into messages of at most 256 bytes, each with a timestamp and
        // without source or metadata.
        for (const Message& msg : std::as_const(m_sink.m_lMessages)) {
            QVERIFY(msg.m_strSource.isEmpty());
            QVERIFY(msg.m_strMetadata.isEmpty());
            QVERIFY(msg.m_tTimestamp.isValid());
            QVERIFY(msg.m_baPayload.size() <= 256);
        }
        send(baData);
        // Text payloads go out as their bytes, after earlier data, with the line end untouched.
        m_pThread->slotSendMessage(Message(QString(), QString(), QDateTime(), QStringLiteral("text\n"), QString()));
        QTRY_COMPARE(m_pPty->take(), baData + "text\n");
    }

    // A port that takes only part of a write, or nothing while its buffer is full, loses nothing.
    void bulkDataSurvivesFullBuffers()
    {
        // The highest rate keeps the time to move the bulk data down.
        QVERIFY(openPty({{QStringLiteral("BaudRate"), QStringLiteral("921600")}}));
        m_pThread->startDevice();
        // 64 blocks of 4096 bytes make 262144 bytes in each direction.
        const QByteArray baBlock = everyByte(16);
        const int iBlocks = 64;
        for (int i = 0; i < iBlocks; ++i)
            send(baBlock);
        // The port's buffer is far smaller than what was sent: with nothing read, the driver is left holding data.
        QVERIFY(inDriverThread([this] { return !driver()->m_baTxBuffer.isEmpty() || !driver()->m_lTxQueue.isEmpty(); }));
        QByteArray baExpected;
        for (int i = 0; i < iBlocks; ++i)
            baExpected += baBlock;
        // The size is awaited first, with 60 seconds allowed, and the content compared once all
        // has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(m_pPty->take().size(), baExpected.size(), 60000);
        QCOMPARE(m_pPty->take(), baExpected);

        // The same volume is sent back towards the driver.
        QVERIFY(m_pPty->put(baExpected));
        QTRY_COMPARE_WITH_TIMEOUT(m_sink.bytes().size(), baExpected.size(), 60000);
        QCOMPARE(m_sink.bytes(), baExpected);
    }

    void openIsRefused_data()
    {
        QTest::addColumn<QVariantMap>("overrides");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("error"); // what the box about the failed open shows
        // An invalid QVariant makes open() leave the key out of the group.
        const QVariant missing;
        QTest::newRow("baud 14400") << QVariantMap{{QStringLiteral("BaudRate"), QStringLiteral("14400")}}
                                    << QStringLiteral("not supported baud rate")
                                    << QStringLiteral("not supported baud rate");
        QTest::newRow("baud 110") << QVariantMap{{QStringLiteral("BaudRate"), QStringLiteral("110")}}
                                  << QStringLiteral("not supported baud rate")
                                  << QStringLiteral("not supported baud rate");
        QTest::newRow("no baud") << QVariantMap{{QStringLiteral("BaudRate"), missing}}
                                 << QStringLiteral("not supported baud rate")
                                 << QStringLiteral("not supported baud rate");
        QTest::newRow("no data bits") << QVariantMap{{QStringLiteral("DataBits"), missing}}
                                      << QStringLiteral("not supported data bits")
                                      << QStringLiteral("not supported data bits");
        QTest::newRow("no parity") << QVariantMap{{QStringLiteral("Parity"), missing}}
                                   << QStringLiteral("not supported parity")
                                   << QStringLiteral("not supported parity");
        QTest::newRow("no stop bits") << QVariantMap{{QStringLiteral("StopBits"), missing}}
                                      << QStringLiteral("not supported stop bits")
                                      << QStringLiteral("not supported stop bits");
        // The log column is a regular expression, hence the escaped parentheses; the error column
        // is a plain prefix.
        QTest::newRow("software handshake") << QVariantMap{{QStringLiteral("Handshake"), QStringLiteral("Software")}}
                                            << QStringLiteral("not supported RTS \\(request-to-send\\) flow control")
                                            << QStringLiteral("not supported RTS (request-to-send) flow control");
        QTest::newRow("open mode in wrong case") << QVariantMap{{QStringLiteral("OpenMode"), QStringLiteral("readwrite")}}
                                                 << QStringLiteral("not supported open mode")
                                                 << QStringLiteral("not supported open mode");
        // Here the log and the error text differ.
        QTest::newRow("no device name") << QVariantMap{{QStringLiteral("DeviceName"), missing}}
                                        << QStringLiteral("m_strDevice is empty")
                                        << QStringLiteral("no port named");
        QTest::newRow("missing device") << QVariantMap{{QStringLiteral("DeviceName"), QStringLiteral("/dev/no-such-port")}}
                                        << QStringLiteral("unable to open comport ErrorNumber: 2 \\(No such file or "
                                                          "directory\\)")
                                        << QStringLiteral("unable to open /dev/no-such-port: No such file or directory");
        // /dev/null opens, but as it is no terminal its line settings cannot be read.
        QTest::newRow("not a terminal") << QVariantMap{{QStringLiteral("DeviceName"), QStringLiteral("/dev/null")}}
                                        << QStringLiteral("unable to get comport cfg settings")
                                        << QStringLiteral("unable to get comport cfg settings");
        // A pseudo-terminal accepts the request but keeps 8 data bits without parity: read back, it is refused.
        QTest::newRow("parity the terminal drops") << QVariantMap{{QStringLiteral("Parity"), QStringLiteral("Even")}}
                                                   << QStringLiteral("unable to set comport cfg settings \\(the terminal "
                                                                     "does not take the parity\\)")
                                                   << QStringLiteral("unable to set comport cfg settings (the terminal "
                                                                     "does not take the parity");
        QTest::newRow("data bits the terminal drops") << QVariantMap{{QStringLiteral("DataBits"), QStringLiteral("7")}}
                                                      << QStringLiteral("unable to set comport cfg settings \\(the "
                                                                        "terminal does not take the data bits\\)")
                                                      << QStringLiteral("unable to set comport cfg settings (the "
                                                                        "terminal does not take the data bits");
    }

    void openIsRefused()
    {
        QFETCH(QVariantMap, overrides);
        QFETCH(QString, log);
        QFETCH(QString, error);
        // The debug line must appear, matched from its start; an expected message that never comes
        // fails the test.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^ComDeviceRs232::open: ") + log));
        QVERIFY(!openPty(overrides));
        QVERIFY(!driver()->m_bIsOpen);
        // The error is compared as a prefix, since it can carry more text; on failure the whole
        // string is printed.
        QVERIFY2(driver()->getErrorString().startsWith(error), qPrintable(driver()->getErrorString()));
        QVERIFY(!driver()->m_port.isOpen());
        // The port is not held after a refusal.
        QVERIFY(!isHeldOpen(m_pPty->slave()));
    }

    void openTakesTheLineSettings_data()
    {
        QTest::addColumn<QVariantMap>("overrides");
        QTest::addColumn<uint>("speed");
        QTest::addColumn<uint>("flags");
        // No overrides means the lineKeys() defaults.
        QTest::newRow("9600 8N1") << QVariantMap() << uint(B9600) << uint(CS8);
        QTest::newRow("two stop bits, RTS/CTS")
            << QVariantMap{{QStringLiteral("BaudRate"), QStringLiteral("115200")},
                           {QStringLiteral("StopBits"), QStringLiteral("2")},
                           {QStringLiteral("Handshake"), QStringLiteral("Hardware")}}
            << uint(B115200) << uint(CS8 | CSTOPB | CRTSCTS);
        // A handshake in lower case or left out gives no flow control instead of refusing the
        // open, unlike Software.
        QTest::newRow("handshake in wrong case is none")
            << QVariantMap{{QStringLiteral("Handshake"), QStringLiteral("hardware")}} << uint(B9600) << uint(CS8);
        QTest::newRow("no handshake is none")
            << QVariantMap{{QStringLiteral("Handshake"), QVariant()}} << uint(B9600) << uint(CS8);
    }

    void openTakesTheLineSettings()
    {
        QFETCH(QVariantMap, overrides);
        QFETCH(uint, speed);
        QFETCH(uint, flags);
        QVERIFY(openPty(overrides));
        // The slave's settings are read back from the master side of the pseudo-terminal.
        const termios t = m_pPty->attributes();
        QCOMPARE(uint(::cfgetospeed(&t)), speed);
        QCOMPARE(uint(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)), flags);
        QCOMPARE(uint(t.c_lflag & (ICANON | ECHO)), 0u);
    }

    void baudRateCommandReopensAtTheNewRate()
    {
        QVERIFY(openPty());
        m_pThread->startDevice();
        QCOMPARE(m_pPty->speed(), speed_t(B9600));
        // A leading item before the comma does not stop the command from being recognised.
        command(QStringLiteral("x,RS232_setBaudRate=19200"));
        // The command is handled in the driver thread; sync() makes sure it has run before the
        // speed is read.
        sync();
        QCOMPARE(m_pPty->speed(), speed_t(B19200));
        QVERIFY(driver()->m_bIsOpen);
        checkTraffic("after 19200");
        // The form a scene object sends: the command in the metadata.
        command(QString(), QStringLiteral("RS232_setBaudRate=57600"));
        sync();
        QCOMPARE(m_pPty->speed(), speed_t(B57600));
        checkTraffic("after 57600");
        // A rate the port cannot take leaves it open at the rate it has.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^ComDeviceRs232::slotCommand: not supported baud rate 12345, ")));
        // 12345 has no terminal speed, so a warning is logged and nothing changes.
        command(QStringLiteral("RS232_setBaudRate=12345"));
        sync();
        QVERIFY(driver()->m_bIsOpen);
        QCOMPARE(m_pPty->speed(), speed_t(B57600));
        checkTraffic("after 12345");
    }

    void baudRateCommandOnAClosedPortLastsUntilTheNextOpen()
    {
        QVERIFY(openPty());
        m_pThread->close();
        // Given while closed, the command must not open the port.
        command(QStringLiteral("RS232_setBaudRate=19200"));
        sync();
        QVERIFY(!driver()->m_bIsOpen);
        QVERIFY(!isHeldOpen(m_pPty->slave()));
        // The next open takes the rate from the group again, not the one commanded.
        QVERIFY(m_pThread->open(QStringLiteral("ComDevice1")));
        QCOMPARE(m_pPty->speed(), speed_t(B9600));
    }

    // A stop from another thread (the device thread's stopRead and stopDevice call cancelRead in the caller's
    // thread) ends the read step that follows without reading; what has arrived stays for the next step.
    void cancelledReadStepLeavesTheDataForTheNext()
    {
        QVERIFY(openPty());
        QVERIFY(m_pPty->put("x"));
        // The test thread waits up to 10 seconds for the byte to become readable on the driver's
        // own descriptor, so the reads below cannot miss it for lack of data.
        pollfd readable{driver()->m_port.handle(), POLLIN, 0};
        QCOMPARE(::poll(&readable, 1, 10000), 1);
        // Called from the test thread, not the driver thread.
        driver()->cancelRead();
        char c = 0;
        // The cancelled step returns 0 although a byte is waiting; the following step gets it.
        QCOMPARE(inDriverThread([this, &c] { return driver()->readData(&c, 1); }), qint64(0));
        QCOMPARE(inDriverThread([this, &c] { return driver()->readData(&c, 1); }), qint64(1));
        QCOMPARE(c, 'x');
    }

    void genericCommandsDoNothing()
    {
        QVERIFY(openPty());
        m_pThread->startDevice();
        // An unchanged handle shows none of these commands closed or reopened the port.
        const int iHandle = driver()->m_port.handle();
        for (const QString& strCommand : {QStringLiteral("close"), QStringLiteral("open"), QStringLiteral("reopen")})
            command(strCommand);
        sync();
        QVERIFY(driver()->m_bIsOpen);
        QCOMPARE(driver()->m_port.handle(), iHandle);
        checkTraffic("still open");
    }

    void secondOpenKeepsThePortOpen()
    {
        QVERIFY(openPty());
        m_pThread->startDevice();
        // The exact debug text, spelling included, must be logged by the second open.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("ComDeviceRs232::open: device %1 is all ready opened")
                                                        .arg(m_pPty->slave())));
        // A second open succeeds without touching the open port.
        QVERIFY(m_pThread->open(QStringLiteral("ComDevice1")));
        QVERIFY(driver()->m_bIsOpen);
        checkTraffic("once");
    }

    void openModes_data()
    {
        QTest::addColumn<QString>("openMode");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("writes");
        QTest::newRow("ReadOnly") << QStringLiteral("ReadOnly") << true << false;
        QTest::newRow("WriteOnly") << QStringLiteral("WriteOnly") << false << true;
    }

    void openModes()
    {
        QFETCH(QString, openMode);
        QFETCH(bool, reads);
        QFETCH(bool, writes);
        QVERIFY(openPty({{QStringLiteral("OpenMode"), openMode}}));
        m_pThread->startDevice();
        // Without write access each send is refused and its bytes dropped, both with a warning.
        if (!writes) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not open for writing$")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("write failed, 4 bytes dropped$")));
        }
        send("sent");
        QVERIFY(m_pPty->put("received"));
        // Both directions have been handed to the driver before anything is checked.
        sync();
        if (writes)
            QTRY_COMPARE(m_pPty->take(), QByteArray("sent"));
        if (reads)
            QTRY_COMPARE(m_sink.bytes(), QByteArray("received"));
        // A write-only port is never read: what arrives stays in the line.
        if (!reads) {
            // Another round in the driver thread plus processing events lets any queued message
            // reach the sink before it is checked for emptiness.
            sync();
            QCoreApplication::processEvents();
            QVERIFY(m_sink.m_lMessages.isEmpty());
        }
    }

    // A write that fails (the other end has gone) is logged and its data dropped; later data is not blocked.
    void failedWriteDropsItsData()
    {
        QVERIFY(openPty());
        m_pThread->startDevice();
        // With the master gone, writes on the slave fail.
        m_pPty->close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^ComDeviceRs232::writeData: error on writing to .*, errno = 5 ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("write failed, 4 bytes dropped$")));
        send("lost");
        // After the driver thread has run twice, the dropped data must not remain in the transmit
        // buffer.
        sync();
        sync();
        QVERIFY(driver()->m_baTxBuffer.isEmpty());
    }

    // Until the first bytes the port is polled every 10 ms, then at once after data and up to 5 ms apart.
    void readStepsBackOff()
    {
        writeGroup(m_strProject, QStringLiteral("ComDevice1"), lineKeys(m_pPty->slave()));
        // Built without a thread: read() runs in the test thread and messages arrive directly.
        ComDeviceRs232 driver(nullptr, m_strProject, QStringLiteral("ComDevice1"));
        // The interval is already 10 before the port is opened.
        QCOMPARE(driver.m_iReadInterval, 10);
        driver.slotOpen(QStringLiteral("ComDevice1"));
        QVERIFY(driver.m_bIsOpen);
        MessageSink sink;
        connect(&driver, &ComDevice::signalMessageReceived, &sink, &MessageSink::receive);
        // A read step with nothing waiting leaves the interval at 10.
        driver.read();
        QCOMPARE(driver.m_iReadInterval, 10);
        QVERIFY(m_pPty->put("x"));
        // The pseudo-terminal hands the byte over in the background.
        QDeadlineTimer deadline(30000);
        // Reads are retried every millisecond, up to 30 seconds, until the byte has come through.
        while (sink.m_lMessages.isEmpty() && !deadline.hasExpired()) {
            QTest::qWait(1);
            driver.read();
        }
        // Right after data the next step follows at once.
        QCOMPARE(driver.m_iReadInterval, 0);
        // Each further empty step lengthens the interval by 1 ms until it stays at 5.
        for (int iExpected : {1, 2, 3, 4, 5, 5}) {
            driver.read();
            QCOMPARE(driver.m_iReadInterval, iExpected);
        }
        QCOMPARE(sink.bytes(), QByteArray("x"));
        // slotClose() releases the descriptor of the slave.
        driver.slotClose();
        QVERIFY(!isHeldOpen(m_pPty->slave()));
    }

    // A device thread that ends without closing its port does not leave it held.
    void endingTheThreadReleasesThePort()
    {
        QVERIFY(openPty());
        QVERIFY(isHeldOpen(m_pPty->slave()));
        // Destroying the thread without close() must still release the descriptor.
        m_pThread.reset();
        QVERIFY(!isHeldOpen(m_pPty->slave()));
    }
};

// Creates a QCoreApplication without a GUI and runs the private slots in order, with init() and
// cleanup() around each test.
QTEST_GUILESS_MAIN(TestComDeviceRs232)

#include "tst_comdevicers232.moc"
