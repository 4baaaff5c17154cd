// The pages of the device configuration dialog write their keys in their stored forms and check what they
// take: frame bytes, CAN test frames, passwords (kept private), program and file choosers, socket modes and the
// serial adapter's layout.

#include "configurecomdevicefixture.h"
#include "formwidgets.h"
#include "modaldialogs.h"
#include "testfiles.h"

#include "app/project.h"
#include "devicedialogs/configurecomdevicecan.h"
#include "devicedialogs/configurecomdevicefile.h"
#include "devicedialogs/configurecomdeviceprocess.h"
#include "devicedialogs/configurecomdevicers232.h"
#include "devicedialogs/configurecomdevicesocket.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QUrl>

namespace {

// Collects every log line; the password test looks through them.
QStringList* g_plLog = nullptr;
// The handler that was in place before collectLog. Every message is passed on to it, so the test's
// own output keeps working while lines are collected.
QtMessageHandler g_pfnPreviousHandler = nullptr;

// Appends each message text while g_plLog points at a list, which the password slot sets only
// around slotOk. It then forwards the message unchanged.
void collectLog(QtMsgType eType, const QMessageLogContext& context, const QString& strText)
{
    if (g_plLog)
        g_plLog->append(strText);
    g_pfnPreviousHandler(eType, context, strText);
}

} // namespace

// Stands in for the desktop's handler of "file" URLs.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Each URL handed to open, in the order it came. init clears the list before every slot.
    QList<QUrl> m_lUrls;

public Q_SLOTS:
    // QDesktopServices calls the handler by the method name "open". It must therefore stay a slot
    // taking a const QUrl reference.
    void open(const QUrl& url) { m_lUrls.append(url); }
};

// Private inheritance gives the slots the fixture's dialog builder, project file, temporary
// directory and key readers as plain members.
class TestConfigureComDevicePages : public QObject, private ComDeviceDialogFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pageRoundTrip_data();
    void pageRoundTrip();
    void frameBytes_data();
    void frameBytes();
    void frameBytesRefusedShowsABoxAndStoresNothing();
    void frameBytesRefusedInDaemonModeIsLogged();
    void frameBytesOfAHiddenFieldAreNotChecked();
    void newFileNameReachesThePage();
    void canTestFrame_data();
    void canTestFrame();
    void canTestFrameLeavesThroughTheReceiver();
    void canRefusedTestFrameIsReportedAndNotSent();
    void passwordIsHiddenUnloggedAndItsFilesPrivate();
    void privateProjectStaysPrivateWhenCopied();
    void processChooserStoresWhatTheDriverFinds_data();
    void processChooserStoresWhatTheDriverFinds();
    void fileChooserStoresRelativePath();
    void fileEditOpensTheFileTheDriverOpens();
    void socketModeRules_data();
    void socketModeRules();
    void rs232AdapterLayout();

private:
    UrlCatcher m_catcher;
};

// A new project for every slot, and an empty URL list, so counts in one slot do not include
// another slot's calls.
void TestConfigureComDevicePages::init()
{
    initProject();
    m_catcher.m_lUrls.clear();
}

void TestConfigureComDevicePages::cleanup()
{
    // Removing the handler after each slot means file URLs from other code no longer reach
    // m_catcher, whose lifetime is the test object's.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    cleanupProject();
}

void TestConfigureComDevicePages::pageRoundTrip_data()
{
    // Each row holds the device type, the keys stored in the device group before the dialog opens,
    // and the text every expected key must have after OK. Keys written but not listed are not
    // checked.
    QTest::addColumn<QString>("strType");
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QVariantMap>("expected");

    // The file page's default time stamp pattern, taken from the class so the rows follow it if it
    // changes.
    const QString strTimeStamp = ConfigureComDeviceFile::s_strDefaultTimeStampRegExp;
    QTest::newRow("RS232 new") << QStringLiteral("RS232") << QVariantMap()
                               << QVariantMap{{"Title", "Bench"},      {"DeviceName", ""},  {"BaudRate", "115200"},
                                              {"DataBits", "8"},       {"Parity", "None"},  {"StopBits", "1"},
                                              {"Handshake", "None"},   {"DelayTime", "0"}};
    QTest::newRow("RS232 stored") << QStringLiteral("RS232")
                                  << QVariantMap{{"DeviceName", "/dev/ttyUSB0"}, {"BaudRate", "921600"},
                                                 {"DataBits", "7"},              {"Parity", "Odd"},
                                                 {"StopBits", "2"},              {"Handshake", "Hardware"},
                                                 {"DelayTime", "12"}}
                                  << QVariantMap{{"Title", "Bench"},    {"DeviceName", "/dev/ttyUSB0"},
                                                 {"BaudRate", "921600"}, {"DataBits", "7"},
                                                 {"Parity", "Odd"},      {"StopBits", "2"},
                                                 {"Handshake", "Hardware"}, {"DelayTime", "12"}};
    // A baud rate of 14400 and 5 data bits fall back to 115200 and 8. Parity none comes out as
    // None. The Software handshake is kept, and a delay time of 70000 is capped at 65535.
    QTest::newRow("RS232 unknown values") << QStringLiteral("RS232")
                                          << QVariantMap{{"BaudRate", "14400"}, {"DataBits", "5"}, {"Parity", "none"},
                                                         {"Handshake", "Software"}, {"DelayTime", "70000"}}
                                          << QVariantMap{{"Title", "Bench"},   {"DeviceName", ""},
                                                         {"BaudRate", "115200"}, {"DataBits", "8"},
                                                         {"Parity", "None"},   {"StopBits", "1"},
                                                         {"Handshake", "Software"}, {"DelayTime", "65535"}};
    QTest::newRow("Can new") << QStringLiteral("Can") << QVariantMap()
                             << QVariantMap{{"Title", "Bench"},   {"DeviceName", ""},    {"BaudRate", "500000"},
                                            {"DelayTime", "0"},   {"Loopback", "false"}, {"CanFD", "false"},
                                            {"DataBaudrate", ""}};
    // Booleans and numbers stored as variants come back in text form: true as "true", 7 as "7".
    QTest::newRow("Can stored") << QStringLiteral("Can")
                                << QVariantMap{{"DeviceName", "/virtualcan/can1"}, {"BaudRate", "250000"},
                                               {"CanFD", true}, {"DataBaudrate", "2000000"}, {"Loopback", true},
                                               {"DelayTime", 7}}
                                << QVariantMap{{"Title", "Bench"},       {"DeviceName", "/virtualcan/can1"},
                                               {"BaudRate", "250000"},   {"DelayTime", "7"},
                                               {"Loopback", "true"},     {"CanFD", "true"},
                                               {"DataBaudrate", "2000000"}};
    QTest::newRow("File new") << QStringLiteral("File") << QVariantMap()
                              << QVariantMap{{"Title", "Bench"},
                                             {"DeviceName", ""},
                                             {"IsVorantisFile", "false"},
                                             {"TimeStampRegExp", strTimeStamp},
                                             {"PayloadRegExp", ""},
                                             {"MetadataRegExp", ""},
                                             {"BreakRegExp", ""},
                                             {"StartWithSimulation", "false"},
                                             {"StartMode", "Immediately"},
                                             {"RetardingTime", "0"},
                                             {"Repeat", "false"},
                                             {"SendMode", "RealTime"},
                                             {"ConstTimeValue", "0"},
                                             {"Multiplier", "0"}};
    // A retarding time of 70000 is capped at 65535. Multiplier 2.5 keeps its fraction as "2.5".
    QTest::newRow("File stored") << QStringLiteral("File")
                                 << QVariantMap{{"DeviceName", "logs/run.vof"}, {"IsVorantisFile", true},
                                                {"TimeStampRegExp", "T"},       {"PayloadRegExp", "P(.*)"},
                                                {"MetadataRegExp", "M"},        {"BreakRegExp", "STOP"},
                                                {"StartWithSimulation", true},  {"StartMode", "Retarding"},
                                                {"RetardingTime", 70000},       {"Repeat", true},
                                                {"SendMode", "Multiplied"},     {"ConstTimeValue", 20},
                                                {"Multiplier", 2.5}}
                                 << QVariantMap{{"Title", "Bench"},
                                                {"DeviceName", "logs/run.vof"},
                                                {"IsVorantisFile", "true"},
                                                {"TimeStampRegExp", "T"},
                                                {"PayloadRegExp", "P(.*)"},
                                                {"MetadataRegExp", "M"},
                                                {"BreakRegExp", "STOP"},
                                                {"StartWithSimulation", "true"},
                                                {"StartMode", "Retarding"},
                                                {"RetardingTime", "65535"},
                                                {"Repeat", "true"},
                                                {"SendMode", "Multiplied"},
                                                {"ConstTimeValue", "20"},
                                                {"Multiplier", "2.5"}};
    // Texts that match no choice exactly fall back to the defaults: "realtime" becomes RealTime
    // and "later" becomes Immediately. Multiplier 250 is stored as 100.
    QTest::newRow("File unknown texts") << QStringLiteral("File")
                                        << QVariantMap{{"SendMode", "realtime"}, {"StartMode", "later"},
                                                       {"Multiplier", 250}}
                                        << QVariantMap{{"Title", "Bench"},
                                                       {"DeviceName", ""},
                                                       {"IsVorantisFile", "false"},
                                                       {"TimeStampRegExp", strTimeStamp},
                                                       {"PayloadRegExp", ""},
                                                       {"MetadataRegExp", ""},
                                                       {"BreakRegExp", ""},
                                                       {"StartWithSimulation", "false"},
                                                       {"StartMode", "Immediately"},
                                                       {"RetardingTime", "0"},
                                                       {"Repeat", "false"},
                                                       {"SendMode", "RealTime"},
                                                       {"ConstTimeValue", "0"},
                                                       {"Multiplier", "100"}};
    // A new socket has empty addresses and ports, so DeviceName is the bare separator ":".
    QTest::newRow("Socket new") << QStringLiteral("Socket") << QVariantMap()
                                << QVariantMap{{"Title", "Bench"},    {"LocalAddress", ""}, {"LocalPort", ""},
                                               {"RemoteAddress", ""}, {"RemotePort", ""},   {"Protocol", "Tcp"},
                                               {"Mode", "Server"},    {"DeviceName", ":"},  {"User", ""},
                                               {"Password", ""}};
    // A client's DeviceName joins the remote address and port as "A:P". The local fields are still
    // stored as given.
    QTest::newRow("Socket TCP client") << QStringLiteral("Socket")
                                       << QVariantMap{{"Mode", "Client"},        {"Protocol", "Tcp"},
                                                      {"RemoteAddress", "A"},    {"RemotePort", "P"},
                                                      {"LocalAddress", "L"},     {"LocalPort", "1"}}
                                       << QVariantMap{{"Title", "Bench"},    {"LocalAddress", "L"},
                                                      {"LocalPort", "1"},    {"RemoteAddress", "A"},
                                                      {"RemotePort", "P"},   {"Protocol", "Tcp"},
                                                      {"Mode", "Client"},    {"DeviceName", "A:P"},
                                                      {"User", ""},          {"Password", ""}};
    QTest::newRow("Socket UDP server, empty port") << QStringLiteral("Socket")
                                                   << QVariantMap{{"Mode", "client"}, {"Protocol", "Udp"},
                                                                  {"LocalAddress", "0.0.0.0"}}
                                                   << QVariantMap{{"Title", "Bench"},         {"LocalAddress", "0.0.0.0"},
                                                                  {"LocalPort", ""},          {"RemoteAddress", ""},
                                                                  {"RemotePort", ""},         {"Protocol", "Udp"},
                                                                  {"Mode", "Server"},         {"DeviceName", "0.0.0.0:"},
                                                                  {"User", ""},               {"Password", ""}};
    // Telnet stays the protocol under Server even though socketModeRules shows its button greyed
    // there. DeviceName comes from the local side: "h:23".
    QTest::newRow("Socket Telnet kept under Server") << QStringLiteral("Socket")
                                                     << QVariantMap{{"Mode", "Server"}, {"Protocol", "Telnet"},
                                                                    {"LocalAddress", "h"}, {"LocalPort", "23"},
                                                                    {"User", "u"}}
                                                     << QVariantMap{{"Title", "Bench"},     {"LocalAddress", "h"},
                                                                    {"LocalPort", "23"},    {"RemoteAddress", ""},
                                                                    {"RemotePort", ""},     {"Protocol", "Telnet"},
                                                                    {"Mode", "Server"},     {"DeviceName", "h:23"},
                                                                    {"User", "u"},          {"Password", ""}};
    // For Uds, DeviceName is the socket path alone, without a port. LocalPort 9 and RemoteAddress
    // r are stored as given although the page hides them.
    QTest::newRow("Socket Uds server") << QStringLiteral("Socket")
                                       << QVariantMap{{"Protocol", "Uds"}, {"LocalAddress", "/tmp/s"},
                                                      {"LocalPort", "9"}, {"RemoteAddress", "r"}}
                                       << QVariantMap{{"Title", "Bench"},     {"LocalAddress", "/tmp/s"},
                                                      {"LocalPort", "9"},     {"RemoteAddress", "r"},
                                                      {"RemotePort", ""},     {"Protocol", "Uds"},
                                                      {"Mode", "Server"},     {"DeviceName", "/tmp/s"},
                                                      {"User", ""},           {"Password", ""}};
    // A local-socket client is reached under the path it connects to, as the server is.
    QTest::newRow("Socket Uds client") << QStringLiteral("Socket")
                                       << QVariantMap{{"Protocol", "Uds"}, {"Mode", "Client"},
                                                      {"LocalAddress", "/tmp/s"}, {"RemoteAddress", "r"}}
                                       << QVariantMap{{"Title", "Bench"},     {"LocalAddress", "/tmp/s"},
                                                      {"LocalPort", ""},      {"RemoteAddress", "r"},
                                                      {"RemotePort", ""},     {"Protocol", "Uds"},
                                                      {"Mode", "Client"},     {"DeviceName", "/tmp/s"},
                                                      {"User", ""},           {"Password", ""}};
    // A pipe's DeviceName joins the receive and transmit pipe names with ":". With both empty,
    // only ":" remains.
    QTest::newRow("Pipe new") << QStringLiteral("Pipe") << QVariantMap()
                              << QVariantMap{{"Title", "Bench"}, {"DeviceName", ":"}, {"RxPipe", ""},
                                             {"TxPipe", ""},     {"Mode", "Server"}};
    QTest::newRow("Pipe both") << QStringLiteral("Pipe")
                               << QVariantMap{{"RxPipe", "R"}, {"TxPipe", "T"}, {"Mode", "Client"}}
                               << QVariantMap{{"Title", "Bench"}, {"DeviceName", "R:T"}, {"RxPipe", "R"},
                                              {"TxPipe", "T"},    {"Mode", "Client"}};
    // Mode "CLIENT" in capitals comes out as Server, and a missing transmit pipe leaves "R:".
    QTest::newRow("Pipe receive only") << QStringLiteral("Pipe") << QVariantMap{{"RxPipe", "R"}, {"Mode", "CLIENT"}}
                                       << QVariantMap{{"Title", "Bench"}, {"DeviceName", "R:"}, {"RxPipe", "R"},
                                                      {"TxPipe", ""},     {"Mode", "Server"}};
    QTest::newRow("Process new") << QStringLiteral("Process") << QVariantMap()
                                 << QVariantMap{{"Title", "Bench"}, {"DeviceName", ""}, {"Parameters", ""},
                                                {"WorkingDir", ""}};
    // Parameters are stored exactly as typed, including the double blank.
    QTest::newRow("Process stored") << QStringLiteral("Process")
                                    << QVariantMap{{"DeviceName", "bin/tool"}, {"Parameters", "-a  -b"},
                                                   {"WorkingDir", "/tmp"}}
                                    << QVariantMap{{"Title", "Bench"}, {"DeviceName", "bin/tool"},
                                                   {"Parameters", "-a  -b"}, {"WorkingDir", "/tmp"}};
}

void TestConfigureComDevicePages::pageRoundTrip()
{
    QFETCH(QString, strType);
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, expected);

    // The row's keys get the DeviceType added, so the dialog opens on the page for that type, and
    // getDeviceType must report the same type back.
    stored.insert(QStringLiteral("DeviceType"), strType);
    auto pDialog = dialogOn(stored);
    QCOMPARE(pDialog->getDeviceType(), strType);
    // slotOk is called directly; no window needs to be shown to store the page.
    pDialog->slotOk();

    // groupTexts reads the group back as text, so rows given as variants and rows given as text
    // compare alike.
    const QMap<QString, QString> written = groupTexts(projectFile(), g_strGroup);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(written.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(written.value(it.key()), it.value().toString());
    }
}

void TestConfigureComDevicePages::frameBytes_data()
{
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<QString>("strStored");

    // Accepted input is exactly two bytes of two hex digits each. A comma between them and blanks
    // around them are dropped, and letters are upper-cased, so "0a,fe" becomes "0AFE".
    QTest::newRow("with comma") << QStringLiteral("02,03") << QStringLiteral("0203");
    QTest::newRow("stored form") << QStringLiteral("0203") << QStringLiteral("0203");
    QTest::newRow("lower case") << QStringLiteral("0a,fe") << QStringLiteral("0AFE");
    QTest::newRow("blanks") << QStringLiteral(" 02 , 03 ") << QStringLiteral("0203");
    // Everything else is refused with an empty result: one or three bytes, a semicolon, a non-hex
    // digit, single digits, the text of the default delimiter, and empty input.
    QTest::newRow("one byte") << QStringLiteral("02") << QString();
    QTest::newRow("three digits") << QStringLiteral("020") << QString();
    QTest::newRow("three bytes") << QStringLiteral("02,03,04") << QString();
    QTest::newRow("semicolon") << QStringLiteral("02;03") << QString();
    QTest::newRow("not hex") << QStringLiteral("0G,03") << QString();
    QTest::newRow("single digits") << QStringLiteral("2,3") << QString();
    QTest::newRow("default delimiter") << QStringLiteral("\\n") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestConfigureComDevicePages::frameBytes()
{
    QFETCH(QString, strTyped);
    QFETCH(QString, strStored);
    // The static check runs first. Rows it refuses end here; refusal through the dialog is covered
    // by the next slots.
    QCOMPARE(ConfigureComDevice::frameBytesStored(strTyped), strStored);
    if (strStored.isEmpty())
        return;

    // Through the dialog, as the device object reads it: escape byte and two frame bytes.
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("RS232")}});
    // Binary mode with byte stuffing makes the send field a pair of frame bytes, the case that
    // frameBytesStored checks.
    w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->setChecked(true);
    w<QCheckBox>(pDialog.get(), "checkBoxByteStuffingMode")->setChecked(true);
    w<QLineEdit>(pDialog.get(), "lineEditReceiveLineDelimiter")->setText(QStringLiteral("10"));
    w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->setText(strTyped);
    pDialog->slotOk();
    QCOMPARE(pDialog->result(), 1);
    // OK stores the normalized form and also writes it back into the field, so "02,03" then reads
    // "0203".
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineDelimiterSend")), strStored);
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->text(), strStored);
}

void TestConfigureComDevicePages::frameBytesRefusedShowsABoxAndStoresNothing()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
                             {QStringLiteral("LineDelimiterSend"), QStringLiteral("0203")},
                             {QStringLiteral("BinaryMode"), true},
                             {QStringLiteral("ByteStuffingMode"), true}});
    // A snapshot of the whole file, so any byte written by the refused OK would show.
    const QByteArray baBefore = readAll(projectFile());
    w<QLineEdit>(pDialog.get(), "lineEditAliasName")->setText(QStringLiteral("Changed"));
    w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->setText(QStringLiteral("02-03"));

    QString strShown;
    // slotOk opens the box modally and would block, so the answer is set up before the call. The
    // callback records the box's text and closes the box.
    answerNextModal<QMessageBox>([&strShown](QMessageBox* pBox) {
        strShown = pBox->text();
        pBox->accept();
    });
    pDialog->slotOk();
    QVERIFY(strShown.contains(QStringLiteral("FrameStart,FrameEnd")));
    // A refused value makes the whole OK fail. The result is not 1, and not even the changed alias
    // reaches the file.
    QVERIFY(pDialog->result() != 1);
    QCOMPARE(readAll(projectFile()), baBefore);
    // What was typed stays for the user to mend.
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->text(), QStringLiteral("02-03"));

    // A write by the object keeps the stored frame bytes and writes the rest.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("frame bytes .*02-03.* kept")));
    // A write by the object keeps the last stored frame bytes, "0203", and logs a warning naming
    // the refused text. It still writes the other fields, such as the new title.
    pDialog->writeSettings(QString(), QString());
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineDelimiterSend")), QStringLiteral("0203"));
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("Title")), QStringLiteral("Changed"));
}

void TestConfigureComDevicePages::frameBytesRefusedInDaemonModeIsLogged()
{
    // In daemon mode the box becomes an info line starting with MessageBox::warning. A Socket page
    // with byte stuffing and no stored send delimiter is refused, as the "default delimiter" row
    // predicts.
    g_bDaemon = true;
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                             {QStringLiteral("BinaryMode"), true},
                             {QStringLiteral("ByteStuffingMode"), true}});
    const QByteArray baBefore = readAll(projectFile());
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^MessageBox::warning:.*FrameStart,FrameEnd")));
    pDialog->slotOk();
    QVERIFY(pDialog->result() != 1);
    QCOMPARE(readAll(projectFile()), baBefore);
}

// For CAN the field is hidden and the user could not mend it: it is stored as before.
void TestConfigureComDevicePages::frameBytesOfAHiddenFieldAreNotChecked()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Can")},
                             {QStringLiteral("ByteStuffingMode"), true}});
    // Byte stuffing is on, but the Can page hides the field. OK succeeds and stores the default
    // delimiter, a single newline.
    pDialog->slotOk();
    QCOMPARE(pDialog->result(), 1);
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineDelimiterSend")), QStringLiteral("\n"));
}

void TestConfigureComDevicePages::newFileNameReachesThePage()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Process")}});
    // The project is copied into a new directory, so both the settings file and the project
    // directory change.
    const QString strMoved = m_pDir->filePath(QStringLiteral("moved/bench.vop"));
    QVERIFY(QDir().mkpath(QFileInfo(strMoved).absolutePath()));
    QVERIFY(QFile::copy(projectFile(), strMoved));
    // setFileName passes the new file down to the device page, which keeps both the file and its
    // directory for later reads and writes.
    pDialog->setFileName(strMoved);
    auto* pPage = qobject_cast<ConfigureComDeviceProcess*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QCOMPARE(pPage->m_strSettingsFile, strMoved);
    QCOMPARE(pPage->m_dirProjectPath.absolutePath(), QFileInfo(strMoved).absolutePath());

    w<QLineEdit>(pPage, "lineEditParameter")->setText(QStringLiteral("-v"));
    pDialog->slotOk();
    // Parameters are written only into the moved file; the original file has no Parameters key.
    QCOMPARE(readKey(strMoved, g_strGroup, QStringLiteral("Parameters")), QStringLiteral("-v"));
    QVERIFY(readKey(projectFile(), g_strGroup, QStringLiteral("Parameters")).isEmpty());
}

void TestConfigureComDevicePages::canTestFrame_data()
{
    // Each row has an ID, the extended flag, a payload, the expected frame text and the expected
    // reason. An empty frame always comes with a reason and a frame with none.
    QTest::addColumn<QString>("strId");
    QTest::addColumn<bool>("bExtended");
    QTest::addColumn<QString>("strPayload");
    QTest::addColumn<QString>("strFrame");
    QTest::addColumn<QString>("strError");

    const QString strIdError = QStringLiteral("Wrong CAN ID.\nUse HEX digits.");
    const QString strPayloadError = QStringLiteral("Wrong CAN Payload.\nUse up to 16 HEX digits (8 Bytes).");
    const QString strOddError =
        QStringLiteral("Odd number of HEX digits in the CAN Payload.\nUse up to 16 HEX digits (8 Bytes).");
    // A frame is eight hex digits of ID, two hex digits of payload length in bytes, then the
    // payload as typed. "123" with "1122" gives 00000123, 02 and 1122.
    QTest::newRow("standard") << "123" << false << "1122" << "00000123021122" << QString();
    // ID digits are written in lower case: 7FF becomes 000007ff.
    QTest::newRow("highest standard") << "7FF" << false << "01" << "000007ff0101" << QString();
    QTest::newRow("standard too big") << "800" << false << "01" << QString()
                                      << QStringLiteral("CAN ID is to big (max. 7FF).");
    // An extended ID has its top bit set: 0x800 becomes 80000800, and 1FFFFFFF becomes 9fffffff. A
    // standard ID above 7FF and an extended ID above 1FFFFFFF are refused with the limit in the
    // text.
    QTest::newRow("extended") << "800" << true << "01" << "800008000101" << QString();
    QTest::newRow("highest extended") << "1FFFFFFF" << true << "00" << "9fffffff0100" << QString();
    QTest::newRow("extended too big") << "20000000" << true << "00" << QString()
                                      << QStringLiteral("CAN ID is to big (max. 1FFFFFFF).");
    // IDs that are empty, not hex, or wider than 32 bits get the generic ID error, not the size
    // error.
    QTest::newRow("empty id") << "" << false << "00" << QString() << strIdError;
    QTest::newRow("id not hex") << "G1" << false << "00" << QString() << strIdError;
    QTest::newRow("id above 32 bits") << "100000000" << true << "00" << QString() << strIdError;
    // The payload must have 1 to 16 hex digits, in an even count. Leading zeros count as digits,
    // so 18 digits are refused although the value fits in 8 bytes. "0x", blanks and non-hex
    // letters are refused as well.
    QTest::newRow("empty payload") << "1" << false << "" << QString() << strPayloadError;
    QTest::newRow("odd payload") << "1" << false << "ABC" << QString() << strOddError;
    QTest::newRow("payload keeps its case") << "1" << false << "AbCd" << "0000000102AbCd" << QString();
    // Eight bytes is the largest payload, with length 08.
    QTest::newRow("eight bytes") << "1" << false << "0011223344556677" << "00000001080011223344556677" << QString();
    QTest::newRow("payload above 64 bits") << "1" << false << "100000000000000000" << QString() << strPayloadError;
    QTest::newRow("payload with leading zeros beyond 8 bytes") << "1" << false << "000000000000000011"
                                                               << QString() << strPayloadError;
    QTest::newRow("payload with 0x") << "1" << false << "0x11" << QString() << strPayloadError;
    QTest::newRow("payload with blank") << "1" << false << "11 22" << QString() << strPayloadError;
    QTest::newRow("payload not hex") << "1" << false << "1G" << QString() << strPayloadError;
}

void TestConfigureComDevicePages::canTestFrame()
{
    QFETCH(QString, strId);
    QFETCH(bool, bExtended);
    QFETCH(QString, strPayload);
    QFETCH(QString, strFrame);
    QFETCH(QString, strError);

    QString strReason;
    // testFrame is static and needs no dialog. strReason is compared too, so accepted rows must
    // leave it empty.
    QCOMPARE(ConfigureComDeviceCan::testFrame(strId, bExtended, strPayload, &strReason), strFrame);
    QCOMPARE(strReason, strError);
}

void TestConfigureComDevicePages::canTestFrameLeavesThroughTheReceiver()
{
    // Owner stands for the item that receives what the dialog sends. The spy listens on its
    // signalVMessage.
    Owner receiver(nullptr, nullptr, projectFile(), g_strItemKey);
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Can")}}, &receiver);
    auto* pPage = qobject_cast<ConfigureComDeviceCan*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QSignalSpy spy(&receiver, SIGNAL(signalVMessage(Message)));
    w<QLineEdit>(pPage, "lineEditCanSendMessageID")->setText(QStringLiteral("123"));
    w<QLineEdit>(pPage, "lineEditCanSendMessagePayload")->setText(QStringLiteral("1122"));
    w<QPushButton>(pPage, "pushButtonCanSendMessageSend")->click();

    // Send emits exactly one message. Its payload is the frame text, its source, target and
    // metadata are empty, and its time stamp is valid.
    QCOMPARE(spy.size(), 1);
    const Message msg = spy.at(0).at(0).value<Message>();
    QCOMPARE(msg.m_strPayload, QStringLiteral("00000123021122"));
    QVERIFY(msg.m_strSource.isEmpty());
    QVERIFY(msg.m_strTarget.isEmpty());
    QVERIFY(msg.m_strMetadata.isEmpty());
    QVERIFY(msg.m_tTimestamp.isValid());
    // Nothing of the box is stored.
    pDialog->slotOk();
    QVERIFY(!readAll(projectFile()).contains("1122"));
}

void TestConfigureComDevicePages::canRefusedTestFrameIsReportedAndNotSent()
{
    Owner receiver(nullptr, nullptr, projectFile(), g_strItemKey);
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Can")}}, &receiver);
    auto* pPage = qobject_cast<ConfigureComDeviceCan*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QSignalSpy spy(&receiver, SIGNAL(signalVMessage(Message)));
    w<QLineEdit>(pPage, "lineEditCanSendMessageID")->setText(QStringLiteral("800"));
    w<QLineEdit>(pPage, "lineEditCanSendMessagePayload")->setText(QStringLiteral("01"));

    QString strTitle;
    QString strText;
    // The box is answered before the click, because the click opens it modally. Its title and text
    // are recorded for the checks.
    answerNextModal<QMessageBox>([&](QMessageBox* pBox) {
        strTitle = pBox->windowTitle();
        strText = pBox->text();
        pBox->accept();
    });
    w<QPushButton>(pPage, "pushButtonCanSendMessageSend")->click();
    QCOMPARE(strTitle, QStringLiteral("Send CAN message"));
    QCOMPARE(strText, QStringLiteral("CAN ID is to big (max. 7FF)."));
    QCOMPARE(spy.size(), 0);

    g_bDaemon = true;
    // In daemon mode the same title and text become one info line, and again nothing is sent.
    QTest::ignoreMessage(QtInfoMsg, "MessageBox::warning: Send CAN message CAN ID is to big (max. 7FF).");
    w<QPushButton>(pPage, "pushButtonCanSendMessageSend")->click();
    QCOMPARE(spy.size(), 0);
}

void TestConfigureComDevicePages::passwordIsHiddenUnloggedAndItsFilesPrivate()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                             {QStringLiteral("Mode"), QStringLiteral("Client")},
                             {QStringLiteral("Protocol"), QStringLiteral("Telnet")}});
    // A backup is created, and both files are made readable by group and others first. The checks
    // below can then show that OK took those rights away.
    const QString strBackup = Project::backupFileName(projectFile());
    QVERIFY(QFile::copy(projectFile(), strBackup));
    const QFile::Permissions publicMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(projectFile(), publicMode));
    QVERIFY(QFile::setPermissions(strBackup, publicMode));

    auto* pPage = qobject_cast<ConfigureComDeviceSocket*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    // The password field hides its text, and a Telnet client shows the login group.
    QCOMPARE(w<QLineEdit>(pPage, "lineEditPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(w<QGroupBox>(pPage, "groupBoxUserPassword")->isVisibleTo(pPage));
    const QString strSecret = QStringLiteral("s3cr3t-pw");
    w<QLineEdit>(pPage, "lineEditUser")->setText(QStringLiteral("operator"));
    w<QLineEdit>(pPage, "lineEditPassword")->setText(strSecret);

    QStringList lLog;
    // Log lines are collected only around slotOk, and the previous handler is restored straight
    // after, so messages from the checks below are not collected.
    g_plLog = &lLog;
    g_pfnPreviousHandler = qInstallMessageHandler(collectLog);
    pDialog->slotOk();
    qInstallMessageHandler(g_pfnPreviousHandler);
    g_plLog = nullptr;

    // At least one line must have been logged; otherwise the scan below would pass without looking
    // at anything.
    QVERIFY(!lLog.isEmpty());
    for (const QString& strLine : std::as_const(lLog))
        QVERIFY2(!strLine.contains(strSecret), qPrintable(strLine));
    // The key and its stored form stay as they are.
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("Password")), strSecret);
    const QFile::Permissions groupOrOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    // After OK, neither the project nor its backup may be readable or writable by group or others.
    // The owner can still read the project.
    QCOMPARE(QFile::permissions(projectFile()) & groupOrOther, QFile::Permissions());
    QCOMPARE(QFile::permissions(strBackup) & groupOrOther, QFile::Permissions());
    QVERIFY(QFile::permissions(projectFile()) & QFile::ReadOwner);
}

// Saving copies the project file to its backup, save-as to a new file: the copies are as private as the file.
void TestConfigureComDevicePages::privateProjectStaysPrivateWhenCopied()
{
    // A project holding a password and readable by its owner only.
    writeGroup(projectFile(), g_strGroup, {{QStringLiteral("Password"), QStringLiteral("pw")}});
    QVERIFY(QFile::setPermissions(projectFile(), QFile::ReadOwner | QFile::WriteOwner));
    const QString strCopy = m_pDir->filePath(QStringLiteral("project/copy.vop"));
    QString strError;
    // copyFile reports failure through its return value, with the reason in strError.
    QVERIFY2(Project::copyFile(projectFile(), strCopy, &strError), qPrintable(strError));
    // A new copy gets no read rights for group or others, and its bytes are the same as the
    // project's.
    QCOMPARE(QFile::permissions(strCopy) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QCOMPARE(readAll(strCopy), readAll(projectFile()));

    // An existing, readable target becomes private too.
    const QString strOpen = m_pDir->filePath(QStringLiteral("project/open.vop"));
    // An existing target that others may read is made private by the copy as well.
    writeAll(strOpen, "x");
    QVERIFY(QFile::setPermissions(strOpen, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QVERIFY(Project::copyFile(projectFile(), strOpen, &strError));
    QCOMPARE(QFile::permissions(strOpen) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // A readable project is copied with the usual mode.
    QVERIFY(QFile::setPermissions(projectFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QString strPlain = m_pDir->filePath(QStringLiteral("project/plain.vop"));
    QVERIFY(Project::copyFile(projectFile(), strPlain, &strError));
    QVERIFY(QFile::permissions(strPlain) & QFile::ReadOwner);
}

void TestConfigureComDevicePages::processChooserStoresWhatTheDriverFinds_data()
{
    QTest::addColumn<QString>("strChosen");   // relative to the temporary directory
    QTest::addColumn<QString>("strWorkingDir");
    QTest::addColumn<QString>("strStored");   // "<abs>" stands for the chosen file's absolute path

    // With no working directory, the chosen program is stored relative to the project directory:
    // "tool.sh" inside it, "../tool.sh" one level up. With a working directory the absolute path
    // is stored. A cancelled chooser keeps "old".
    QTest::newRow("in the project directory") << "project/tool.sh" << QString() << "tool.sh";
    QTest::newRow("in its parent") << "tool.sh" << QString() << "../tool.sh";
    QTest::newRow("with a working directory") << "project/tool.sh" << "/tmp" << "<abs>";
    QTest::newRow("cancelled") << QString() << QString() << "old";
}

void TestConfigureComDevicePages::processChooserStoresWhatTheDriverFinds()
{
    QFETCH(QString, strChosen);
    QFETCH(QString, strWorkingDir);
    QFETCH(QString, strStored);

    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                             {QStringLiteral("DeviceName"), QStringLiteral("old")},
                             {QStringLiteral("WorkingDir"), strWorkingDir}});
    auto* pPage = qobject_cast<ConfigureComDeviceProcess*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QString strAbsolute;
    // The file is created so the chooser's answer exists and its canonical path can be resolved.
    // The cancelled row answers with an empty path.
    if (!strChosen.isEmpty()) {
        strAbsolute = m_pDir->filePath(strChosen);
        writeAll(strAbsolute, "#!/bin/sh\n");
    }
    // The answer is set up before the click, because the chooser is modal.
    answerFileDialog(strAbsolute);
    w<QPushButton>(pPage, "pushButtonProgramName")->click();
    // The "<abs>" placeholder is replaced by the absolute path the chooser returned.
    const QString strExpected = strStored == QLatin1String("<abs>") ? strAbsolute : strStored;
    QCOMPARE(w<QLineEdit>(pPage, "lineEditProgramName")->text(), strExpected);

    // What the driver makes of it: relative names against the working directory, else the project directory.
    const QString strBase = strWorkingDir.isEmpty() ? QFileInfo(projectFile()).absolutePath() : strWorkingDir;
    // A relative name is joined to the base. Canonical paths are compared so that "../" steps and
    // links in the temporary path still match. This is skipped after a cancel, since there is then
    // no file to resolve.
    const QString strResolved = QDir::isRelativePath(strExpected) ? strBase + QLatin1Char('/') + strExpected : strExpected;
    if (!strChosen.isEmpty())
        QCOMPARE(QFileInfo(strResolved).canonicalFilePath(), QFileInfo(strAbsolute).canonicalFilePath());
}

void TestConfigureComDevicePages::fileChooserStoresRelativePath()
{
    // The chosen log is stored relative to the project directory: "logs/run.vof" inside it,
    // "../outside.vof" outside it. A cancelled chooser keeps the last value.
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("File")}});
    auto* pPage = qobject_cast<ConfigureComDeviceFile*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QVERIFY(QDir().mkpath(m_pDir->filePath(QStringLiteral("project/logs"))));
    const QString strLog = m_pDir->filePath(QStringLiteral("project/logs/run.vof"));
    writeAll(strLog, "x\n");
    answerFileDialog(strLog);
    w<QPushButton>(pPage, "pushButtonChooseFileName")->click();
    QCOMPARE(w<QLineEdit>(pPage, "lineEditFileName")->text(), QStringLiteral("logs/run.vof"));

    const QString strOutside = m_pDir->filePath(QStringLiteral("outside.vof"));
    writeAll(strOutside, "x\n");
    answerFileDialog(strOutside);
    w<QPushButton>(pPage, "pushButtonChooseFileName")->click();
    QCOMPARE(w<QLineEdit>(pPage, "lineEditFileName")->text(), QStringLiteral("../outside.vof"));

    answerFileDialog(QString());
    w<QPushButton>(pPage, "pushButtonChooseFileName")->click();
    QCOMPARE(w<QLineEdit>(pPage, "lineEditFileName")->text(), QStringLiteral("../outside.vof"));
}

void TestConfigureComDevicePages::fileEditOpensTheFileTheDriverOpens()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("File")},
                             {QStringLiteral("DeviceName"), QStringLiteral("logs/run.vof")}});
    auto* pPage = qobject_cast<ConfigureComDeviceFile*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    // The stored relative name joined to the project directory; both ways of opening must receive
    // this path.
    const QString strExpected = QFileInfo(projectFile()).absolutePath() + QStringLiteral("/logs/run.vof");

    // Before an editor is set, Edit opens the file as a URL through QDesktopServices, and
    // m_catcher receives it here.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
    w<QPushButton>(pPage, "pushButtonEdit")->click();
    QCOMPARE(m_catcher.m_lUrls.size(), 1);
    QCOMPARE(m_catcher.m_lUrls.first().toLocalFile(), strExpected);

    // An editor gets the path as its only argument.
    const QString strArgs = m_pDir->filePath(QStringLiteral("args.txt"));
    // The script appends each argument it receives, one per line, to args.txt. The file's path is
    // written into the script inside single quotes.
    g_strEditor = writeScript(m_pDir->path(), QStringLiteral("editor.sh"),
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + strArgs.toUtf8() + "'; done\n");
    w<QPushButton>(pPage, "pushButtonEdit")->click();
    // The editor runs as a separate process, so the check waits up to 20 s. It expects the file to
    // hold exactly the path and one newline, meaning a single argument.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(strArgs), strExpected.toUtf8() + '\n', 20000);
    // With an editor set, the desktop handler is not used again; the catcher still holds one URL.
    QCOMPARE(m_catcher.m_lUrls.size(), 1);
}

void TestConfigureComDevicePages::socketModeRules_data()
{
    QTest::addColumn<QString>("strMode");
    QTest::addColumn<QString>("strProtocol");
    QTest::addColumn<QString>("strLocalTitle");
    QTest::addColumn<QString>("strRemoteTitle"); // empty: hidden
    QTest::addColumn<bool>("bPortsShown");
    QTest::addColumn<bool>("bTelnetEnabled");
    QTest::addColumn<bool>("bLoginShown");

    // Uds titles the local group "Path to socket" and hides the remote group and both ports. A UDP
    // server's remote group is titled "Remote / Group". The Telnet button is enabled only for
    // clients, and the login group shows for Telnet even when its button is greyed.
    QTest::newRow("server TCP") << "Server" << "Tcp" << "Local" << "Remote" << true << false << false;
    QTest::newRow("server UDP") << "Server" << "Udp" << "Local" << "Remote / Group" << true << false << false;
    QTest::newRow("server Uds") << "Server" << "Uds" << "Path to socket" << QString() << false << false << false;
    QTest::newRow("client UDP") << "Client" << "Udp" << "Local" << "Remote" << true << true << false;
    QTest::newRow("client Telnet") << "Client" << "Telnet" << "Local" << "Remote" << true << true << true;
    QTest::newRow("client Uds") << "Client" << "Uds" << "Path to socket" << QString() << false << true << false;
    QTest::newRow("server Telnet, greyed") << "Server" << "Telnet" << "Local" << "Remote" << true << false << true;
}

void TestConfigureComDevicePages::socketModeRules()
{
    QFETCH(QString, strMode);
    QFETCH(QString, strProtocol);
    QFETCH(QString, strLocalTitle);
    QFETCH(QString, strRemoteTitle);
    QFETCH(bool, bPortsShown);
    QFETCH(bool, bTelnetEnabled);
    QFETCH(bool, bLoginShown);

    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                             {QStringLiteral("Mode"), strMode},
                             {QStringLiteral("Protocol"), strProtocol}});
    auto* pPage = qobject_cast<ConfigureComDeviceSocket*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QCOMPARE(w<QGroupBox>(pPage, "groupBoxLocal")->title(), strLocalTitle);
    // isVisibleTo(pPage) judges visibility relative to the page, so it works without showing the
    // dialog.
    QCOMPARE(w<QGroupBox>(pPage, "groupBoxRemote")->isVisibleTo(pPage), !strRemoteTitle.isEmpty());
    if (!strRemoteTitle.isEmpty())
        QCOMPARE(w<QGroupBox>(pPage, "groupBoxRemote")->title(), strRemoteTitle);
    QCOMPARE(w<QLineEdit>(pPage, "lineEditLocalPort")->isVisibleTo(pPage), bPortsShown);
    QCOMPARE(w<QLineEdit>(pPage, "lineEditRemotePort")->isVisibleTo(pPage), bPortsShown);
    QCOMPARE(w<QRadioButton>(pPage, "radioButtonTelnet")->isEnabled(), bTelnetEnabled);
    QCOMPARE(w<QGroupBox>(pPage, "groupBoxUserPassword")->isVisibleTo(pPage), bLoginShown);
}

void TestConfigureComDevicePages::rs232AdapterLayout()
{
    // The item group carries the title Bench and points at the device group. That group holds a
    // baud rate under the suffixed key (250000) and under the plain key (9600).
    writeItemGroup({{QStringLiteral("Title"), QStringLiteral("Bench")}, {QStringLiteral("ItemName"), g_strGroup}});
    writeGroup(projectFile(), g_strGroup,
               {{QStringLiteral("BaudRate-RS232_1"), QStringLiteral("250000")}, {QStringLiteral("BaudRate"), QStringLiteral("9600")}});
    // The page is built on its own, with the suffix "-RS232_1" added to every key it reads and
    // writes.
    ConfigureComDeviceRs232 page(projectFile(), g_strItemKey, QStringLiteral("-RS232_1"), nullptr);
    // setMode(1) comes before readSettings. It hides the baud rate combo box and the handshake
    // group and shows the delay time. The baud rate then comes from the suffixed key, 250000, not
    // the plain 9600.
    page.setMode(1);
    page.readSettings();
    QVERIFY(!w<QComboBox>(&page, "comboBoxBaudrate")->isVisibleTo(&page));
    QVERIFY(!w<QGroupBox>(&page, "groupBoxHandshake")->isVisibleTo(&page));
    QVERIFY(w<QSpinBox>(&page, "spinBoxDelayTime")->isVisibleTo(&page));
    QCOMPARE(w<QLineEdit>(&page, "lineEditBaudrate")->text(), QStringLiteral("250000"));
    // Reading the written keys back, setConfiguration(9600, 7, 2, 2, 100) gives baud rate 9600, 7
    // data bits, parity Even from the third argument 2, 2 stop bits and a delay of 100. The item's
    // title is also written under the suffixed key.
    page.setConfiguration(9600, 7, 2, 2, 100);
    page.writeSettings();
    const QMap<QString, QString> written = groupTexts(projectFile(), g_strGroup);
    QCOMPARE(written.value(QStringLiteral("BaudRate-RS232_1")), QStringLiteral("9600"));
    QCOMPARE(written.value(QStringLiteral("DataBits-RS232_1")), QStringLiteral("7"));
    QCOMPARE(written.value(QStringLiteral("Parity-RS232_1")), QStringLiteral("Even"));
    QCOMPARE(written.value(QStringLiteral("StopBits-RS232_1")), QStringLiteral("2"));
    QCOMPARE(written.value(QStringLiteral("DelayTime-RS232_1")), QStringLiteral("100"));
    QCOMPARE(written.value(QStringLiteral("Title-RS232_1")), QStringLiteral("Bench"));
    // The keys without suffix are untouched.
    QCOMPARE(written.value(QStringLiteral("BaudRate")), QStringLiteral("9600"));
    // No plain DataBits key appears: the page writes only keys that carry its suffix.
    QVERIFY(!written.contains(QStringLiteral("DataBits")));
}

// QTEST_MAIN creates the application object the pages need and runs the private slots in
// declaration order, each between init and cleanup.
QTEST_MAIN(TestConfigureComDevicePages)
#include "tst_configurecomdevicepages.moc"
