// The device configuration dialog writes the common keys and the keys of each device page in their stored
// forms, switches pages, open modes and framing widgets with the device type, and Cancel goes back to what
// the project file holds.

#include "devicetestsupport.h"
#include "modaldialogs.h"
#include "testconfigitem.h"
#include "testfiles.h"

#include "app/globals.h"
#include "app/project.h"
#include "app/settings.h"
#include "devicedialogs/configurecomdevice.h"
#include "devicedialogs/configurecomdevicecan.h"
#include "devicedialogs/configurecomdevicefile.h"
#include "devicedialogs/configurecomdevicepipe.h"
#include "devicedialogs/configurecomdeviceprocess.h"
#include "devicedialogs/configurecomdevicers232.h"
#include "devicedialogs/configurecomdevicesocket.h"
#include "devices/configitemcomobject.h"


#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

using Owner = TestConfigItem<IT_COMOBJECT>;

const QString g_strItemKey = QStringLiteral("ConfigItem3");
const QString g_strGroup = QStringLiteral("ComDevice1");

// Every key of a group with its value as text, as a reader of the file sees it.
QMap<QString, QString> groupTexts(const QString& strFile, const QString& strGroup)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    QMap<QString, QString> texts;
    const QStringList lKeys = settings.allKeys();
    for (const QString& strKey : lKeys)
        texts.insert(strKey, settings.value(strKey).toString());
    return texts;
}

QString readKey(const QString& strFile, const QString& strGroup, const QString& strKey)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    return settings.value(strKey).toString();
}

// A widget of a form by its object name; a missing one ends the test run, as the form is then wrong.
template <class T>
T* w(const QObject* pParent, const char* pszName)
{
    T* pWidget = pParent->findChild<T*>(QLatin1String(pszName));
    if (!pWidget)
        qFatal("no widget %s", pszName);
    return pWidget;
}

QStringList comboTexts(const QComboBox* pBox)
{
    QStringList lTexts;
    for (int i = 0; i < pBox->count(); ++i)
        lTexts.append(pBox->itemText(i));
    return lTexts;
}

// Collects every log line; the password test looks through them.
QStringList* g_plLog = nullptr;
QtMessageHandler g_pfnPreviousHandler = nullptr;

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
    QList<QUrl> m_lUrls;

public Q_SLOTS:
    void open(const QUrl& url) { m_lUrls.append(url); }
};

class TestConfigureComDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void newObjectShowsAndStoresTheDefaults();
    void newObjectTakesTheLowestFreeName();
    void sendDelimiterEscapes_data();
    void sendDelimiterEscapes();
    void sendDelimiterThroughTheDialog_data();
    void sendDelimiterThroughTheDialog();
    void typeSelectsPageOpenModesAndFraming_data();
    void typeSelectsPageOpenModesAndFraming();
    void forcedBinaryModeIsGivenBack();
    void storedCanDeviceIsBinaryWhateverTheFileSays();
    void unknownTypeRemovesThePage();
    void storedTypeTheBoxDoesNotOfferStaysUnknown();
    void storedOpenModeTheTypeLacksShowsReadOnly();
    void binaryModeWinsOverLineMode();
    void labelsFollowTheFraming_data();
    void labelsFollowTheFraming();
    void pageRoundTrip_data();
    void pageRoundTrip();
    void cancelKeepsTheFileAndTheNextWrite();
    void cancelAfterTypeChangeRebuildsTheStoredPage();
    void everyWayOfClosingDiscardsAlsoAfterADrag_data();
    void everyWayOfClosingDiscardsAlsoAfterADrag();
    void okRunsTheProtocolWithTheOwner();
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
    QString projectFile() const { return m_pDir->filePath(QStringLiteral("project/bench.vop")); }
    // A dialog on the object ConfigItem3 whose object group is ComDevice1 with these keys.
    std::unique_ptr<ConfigureComDevice> dialogOn(const QVariantMap& keys, QObject* pReceiver = nullptr,
                                                 ConfigItem* pOwner = nullptr);
    void writeItemGroup(const QVariantMap& keys) { writeGroup(projectFile(), g_strItemKey, keys); }

    std::unique_ptr<QTemporaryDir> m_pDir;
    UrlCatcher m_catcher;
};

void TestConfigureComDevice::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    QVERIFY(QDir().mkpath(m_pDir->filePath(QStringLiteral("project"))));
    g_bDaemon = false;
    g_strEditor.clear();
    m_catcher.m_lUrls.clear();
}

void TestConfigureComDevice::cleanup()
{
    g_bDaemon = false;
    g_strEditor.clear();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    m_pDir.reset();
}

std::unique_ptr<ConfigureComDevice> TestConfigureComDevice::dialogOn(const QVariantMap& keys, QObject* pReceiver,
                                                                     ConfigItem* pOwner)
{
    writeItemGroup({{QStringLiteral("Title"), QStringLiteral("Bench")}, {QStringLiteral("ItemName"), g_strGroup}});
    if (!keys.isEmpty())
        writeGroup(projectFile(), g_strGroup, keys);
    return std::make_unique<ConfigureComDevice>(pReceiver, projectFile(), g_strItemKey, pOwner);
}

void TestConfigureComDevice::newObjectShowsAndStoresTheDefaults()
{
    writeItemGroup({{QStringLiteral("Position"), QPointF(1, 2)}});
    ConfigureComDevice dialog(nullptr, projectFile(), g_strItemKey, nullptr);

    QCOMPARE(w<QLineEdit>(&dialog, "lineEditAliasName")->text(), g_strItemKey);
    QCOMPARE(dialog.windowTitle(), g_strItemKey);
    QCOMPARE(dialog.getDeviceType(), QStringLiteral("unknown"));
    QVERIFY(w<QRadioButton>(&dialog, "radioButtonLineMode")->isChecked());
    QCOMPARE(w<QLineEdit>(&dialog, "lineEditReceiveLineDelimiter")->text(), QStringLiteral("\\n"));
    QCOMPARE(w<QLineEdit>(&dialog, "lineEditSendLineDelimiter")->text(), QStringLiteral("\\n"));
    QVERIFY(w<QLineEdit>(&dialog, "lineEditMetaDataReceive")->text().isEmpty());
    QCOMPARE(w<QComboBox>(&dialog, "comboBoxOpenMode")->count(), 0);
    QVERIFY(!dialog.getDevicePage());
    QCOMPARE(dialog.result(), -1);

    dialog.slotOk();
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("ItemName")), g_strGroup);
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("Title")), g_strItemKey);
    const QMap<QString, QString> expected = {
        {QStringLiteral("Title"), g_strItemKey},
        {QStringLiteral("DeviceType"), QStringLiteral("unknown")},
        {QStringLiteral("LineMode"), QStringLiteral("true")},
        {QStringLiteral("BinaryMode"), QStringLiteral("false")},
        {QStringLiteral("RunLengthEncodedMode"), QStringLiteral("false")},
        {QStringLiteral("ByteStuffingMode"), QStringLiteral("false")},
        {QStringLiteral("MetaDataReceive"), QString()},
        {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
        {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")},
        {QStringLiteral("OpenMode"), QString()},
    };
    QCOMPARE(groupTexts(projectFile(), g_strGroup), expected);
}

void TestConfigureComDevice::newObjectTakesTheLowestFreeName()
{
    writeGroup(projectFile(), QStringLiteral("ComDevice1"), {{QStringLiteral("DeviceType"), QStringLiteral("RS232")}});
    writeGroup(projectFile(), QStringLiteral("ComDevice3"), {{QStringLiteral("DeviceType"), QStringLiteral("Can")}});
    writeItemGroup({{QStringLiteral("Title"), QStringLiteral("Probe")}});
    ConfigureComDevice dialog(nullptr, projectFile(), g_strItemKey, nullptr);
    dialog.slotOk();
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("ItemName")), QStringLiteral("ComDevice2"));
    QCOMPARE(readKey(projectFile(), QStringLiteral("ComDevice2"), QStringLiteral("Title")), QStringLiteral("Probe"));
    // The other objects' groups are left alone.
    QCOMPARE(readKey(projectFile(), QStringLiteral("ComDevice1"), QStringLiteral("DeviceType")), QStringLiteral("RS232"));
}

void TestConfigureComDevice::sendDelimiterEscapes_data()
{
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<QString>("strStored");

    QTest::newRow("plain") << QStringLiteral(";") << QStringLiteral(";");
    QTest::newRow("line feed") << QStringLiteral("\\n") << QStringLiteral("\n");
    QTest::newRow("carriage return, line feed") << QStringLiteral("\\r\\n") << QStringLiteral("\r\n");
    QTest::newRow("one code") << QStringLiteral("\\x0003") << QString(QChar(3));
    QTest::newRow("two codes") << QStringLiteral("\\x0002\\x0003") << QString(QChar(2)) + QChar(3);
    QTest::newRow("upper and lower digits") << QStringLiteral("\\x00aF") << QString(QChar(0xAF));
    QTest::newRow("highest code") << QStringLiteral("\\xffff") << QString(QChar(0xFFFF));
    QTest::newRow("two digits stay") << QStringLiteral("\\x41") << QStringLiteral("\\x41");
    QTest::newRow("capital X stays") << QStringLiteral("\\X0041") << QStringLiteral("\\X0041");
    QTest::newRow("fifth digit is a character") << QStringLiteral("\\x00411") << QStringLiteral("A1");
    QTest::newRow("a produced backslash starts nothing") << QStringLiteral("\\x005Cn") << QStringLiteral("\\n");
    QTest::newRow("between texts") << QStringLiteral("a\\x0042c\\r") << QStringLiteral("aBc\r");
    QTest::newRow("backslash has no escape") << QStringLiteral("\\\\n") << QStringLiteral("\\\n");
    QTest::newRow("empty") << QString() << QString();
}

void TestConfigureComDevice::sendDelimiterEscapes()
{
    QFETCH(QString, strTyped);
    QFETCH(QString, strStored);
    QCOMPARE(ConfigureComDevice::sendDelimiterStored(strTyped), strStored);
}

void TestConfigureComDevice::sendDelimiterThroughTheDialog_data()
{
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<QString>("strStored");
    QTest::addColumn<QString>("strShownAgain");

    QTest::newRow("\\r\\n") << QStringLiteral("\\r\\n") << QStringLiteral("\r\n") << QStringLiteral("\\r\\n");
    // No way back for a character made by a code: it is shown as itself and stored unchanged again.
    QTest::newRow("\\x0003") << QStringLiteral("\\x0003") << QString(QChar(3)) << QString(QChar(3));
    QTest::newRow("\\x000A") << QStringLiteral("\\x000A") << QStringLiteral("\n") << QStringLiteral("\\n");
}

void TestConfigureComDevice::sendDelimiterThroughTheDialog()
{
    QFETCH(QString, strTyped);
    QFETCH(QString, strStored);
    QFETCH(QString, strShownAgain);

    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Process")}});
    w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->setText(strTyped);
    pDialog->slotOk();
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineDelimiterSend")), strStored);
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->text(), strShownAgain);
    // A second OK stores the same again.
    pDialog->slotOk();
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineDelimiterSend")), strStored);
}

void TestConfigureComDevice::typeSelectsPageOpenModesAndFraming_data()
{
    QTest::addColumn<QString>("strType");
    QTest::addColumn<QString>("strPageClass");
    QTest::addColumn<QStringList>("lOpenModes");
    QTest::addColumn<bool>("bFramingShown");

    const QStringList lAll = {QStringLiteral("ReadOnly"), QStringLiteral("WriteOnly"), QStringLiteral("ReadWrite")};
    QTest::newRow("RS232") << QStringLiteral("RS232") << QStringLiteral("ConfigureComDeviceRs232") << lAll << true;
    QTest::newRow("Can") << QStringLiteral("Can") << QStringLiteral("ConfigureComDeviceCan") << lAll << false;
    QTest::newRow("File") << QStringLiteral("File") << QStringLiteral("ConfigureComDeviceFile")
                          << QStringList{QStringLiteral("ReadOnly"), QStringLiteral("WriteOnly")} << true;
    QTest::newRow("Process") << QStringLiteral("Process") << QStringLiteral("ConfigureComDeviceProcess") << lAll
                             << true;
    QTest::newRow("Pipe") << QStringLiteral("Pipe") << QStringLiteral("ConfigureComDevicePipe") << lAll << true;
    QTest::newRow("Socket") << QStringLiteral("Socket") << QStringLiteral("ConfigureComDeviceSocket") << lAll << true;
    QTest::newRow("RawSocket") << QStringLiteral("RawSocket") << QStringLiteral("ConfigureComDeviceRawSocket") << lAll
                               << false;
}

void TestConfigureComDevice::typeSelectsPageOpenModesAndFraming()
{
    QFETCH(QString, strType);
    QFETCH(QString, strPageClass);
    QFETCH(QStringList, lOpenModes);
    QFETCH(bool, bFramingShown);

    auto pDialog = dialogOn({});
    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(strType);

    ConfigureComDevicePage* pPage = pDialog->getDevicePage();
    QCOMPARE(pPage ? QString::fromLatin1(pPage->metaObject()->className()) : QString(), strPageClass);
    QCOMPARE(comboTexts(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")), lOpenModes);
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->currentText(), QStringLiteral("ReadOnly"));
    const ConfigureComDevice* pWindow = pDialog.get();
    for (QWidget* pWidget : {static_cast<QWidget*>(w<QRadioButton>(pDialog.get(), "radioButtonLineMode")),
                             static_cast<QWidget*>(w<QCheckBox>(pDialog.get(), "checkBoxByteStuffingMode")),
                             static_cast<QWidget*>(w<QCheckBox>(pDialog.get(), "checkBoxRleMode")),
                             static_cast<QWidget*>(w<QLineEdit>(pDialog.get(), "lineEditReceiveLineDelimiter")),
                             static_cast<QWidget*>(w<QLabel>(pDialog.get(), "labelReceiveLineDelimiter")),
                             static_cast<QWidget*>(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")),
                             static_cast<QWidget*>(w<QLabel>(pDialog.get(), "labelSendLineDelimiter"))})
        QCOMPARE(pWidget->isVisibleTo(pWindow), bFramingShown);
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->isVisibleTo(pWindow));
    QVERIFY(w<QLineEdit>(pDialog.get(), "lineEditMetaDataReceive")->isVisibleTo(pWindow));
    QVERIFY(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->isVisibleTo(pWindow));
    if (!bFramingShown)
        QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->isChecked());

    // OK stores the type with the page's keys.
    pDialog->slotOk();
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("DeviceType")), strType);
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("OpenMode")), QStringLiteral("ReadOnly"));
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("BinaryMode")),
             bFramingShown ? QStringLiteral("false") : QStringLiteral("true"));
}

void TestConfigureComDevice::forcedBinaryModeIsGivenBack()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("RS232")}});
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonLineMode")->isChecked());

    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(QStringLiteral("Can"));
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->isChecked());
    QVERIFY(!w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->isVisibleTo(pDialog.get()));

    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(QStringLiteral("RS232"));
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonLineMode")->isChecked());
    QVERIFY(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->isVisibleTo(pDialog.get()));
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->currentText(), QStringLiteral("ReadOnly"));

    // Binary mode chosen by the user is given back as well.
    w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->setChecked(true);
    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(QStringLiteral("RawSocket"));
    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(QStringLiteral("Pipe"));
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->isChecked());
}

void TestConfigureComDevice::storedCanDeviceIsBinaryWhateverTheFileSays()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Can")},
                             {QStringLiteral("LineMode"), true},
                             {QStringLiteral("BinaryMode"), false}});
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->isChecked());
    pDialog->slotOk();
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("BinaryMode")), QStringLiteral("true"));
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineMode")), QStringLiteral("false"));
}

// Choosing "unknown" leaves no page behind whose keys its type would not read.
void TestConfigureComDevice::unknownTypeRemovesThePage()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("File")}});
    QVERIFY(pDialog->getDevicePage());
    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(QStringLiteral("unknown"));
    QVERIFY(!pDialog->getDevicePage());
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->count(), 3);
    pDialog->slotOk();
    QVERIFY(!groupTexts(projectFile(), g_strGroup).contains(QStringLiteral("SendMode")));
}

void TestConfigureComDevice::storedTypeTheBoxDoesNotOfferStaysUnknown()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("USB")},
                             {QStringLiteral("MetaDataReceive"), QStringLiteral("usb")}});
    QCOMPARE(pDialog->getDeviceType(), QStringLiteral("unknown"));
    QVERIFY(!pDialog->getDevicePage());
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->count(), 0);
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditMetaDataReceive")->text(), QStringLiteral("usb"));
    // Also after a cancel, which empties the box first.
    pDialog->slotCancel();
    QCOMPARE(pDialog->getDeviceType(), QStringLiteral("unknown"));
}

void TestConfigureComDevice::storedOpenModeTheTypeLacksShowsReadOnly()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("File")},
                             {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}});
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->currentText(), QStringLiteral("ReadOnly"));
    auto pOther = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("File")},
                            {QStringLiteral("OpenMode"), QStringLiteral("WriteOnly")}});
    QCOMPARE(w<QComboBox>(pOther.get(), "comboBoxOpenMode")->currentText(), QStringLiteral("WriteOnly"));
}

void TestConfigureComDevice::binaryModeWinsOverLineMode()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Pipe")},
                             {QStringLiteral("LineMode"), true},
                             {QStringLiteral("BinaryMode"), true}});
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->isChecked());
    QVERIFY(!w<QRadioButton>(pDialog.get(), "radioButtonLineMode")->isChecked());
}

void TestConfigureComDevice::labelsFollowTheFraming_data()
{
    QTest::addColumn<bool>("bBinary");
    QTest::addColumn<bool>("bStuffing");
    QTest::addColumn<bool>("bRle");
    QTest::addColumn<QString>("strReceiveLabel");
    QTest::addColumn<QString>("strSendLabel");

    const QString strLineReceive = QStringLiteral("Receive Line-Delimiter (RegExp)");
    const QString strLineSend = QStringLiteral("Send Line-Delimiter");
    QTest::newRow("stuffing") << true << true << false << QStringLiteral("Stuffing Byte (Escape)")
                              << QStringLiteral("FrameStart,FrameEnd");
    QTest::newRow("stuffing wins over RLE") << true << true << true << QStringLiteral("Stuffing Byte (Escape)")
                                            << QStringLiteral("FrameStart,FrameEnd");
    QTest::newRow("RLE") << true << false << true << QStringLiteral("Offset for RL") << QStringLiteral("Length for RL");
    QTest::newRow("plain binary") << true << false << false << strLineReceive << strLineSend;
    QTest::newRow("line mode") << false << true << true << strLineReceive << strLineSend;
}

void TestConfigureComDevice::labelsFollowTheFraming()
{
    QFETCH(bool, bBinary);
    QFETCH(bool, bStuffing);
    QFETCH(bool, bRle);
    QFETCH(QString, strReceiveLabel);
    QFETCH(QString, strSendLabel);

    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Socket")}});
    w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->setChecked(true);
    w<QCheckBox>(pDialog.get(), "checkBoxByteStuffingMode")->setChecked(bStuffing);
    w<QCheckBox>(pDialog.get(), "checkBoxRleMode")->setChecked(bRle);
    (bBinary ? w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode") : w<QRadioButton>(pDialog.get(), "radioButtonLineMode"))->setChecked(true);

    QCOMPARE(w<QLabel>(pDialog.get(), "labelReceiveLineDelimiter")->text(), strReceiveLabel);
    QCOMPARE(w<QLabel>(pDialog.get(), "labelSendLineDelimiter")->text(), strSendLabel);
    QCOMPARE(w<QCheckBox>(pDialog.get(), "checkBoxByteStuffingMode")->isEnabled(), bBinary);
    QCOMPARE(w<QCheckBox>(pDialog.get(), "checkBoxRleMode")->isEnabled(), bBinary);
    // Disabled boxes keep their state.
    QCOMPARE(w<QCheckBox>(pDialog.get(), "checkBoxByteStuffingMode")->isChecked(), bStuffing);
    QCOMPARE(w<QCheckBox>(pDialog.get(), "checkBoxRleMode")->isChecked(), bRle);
}

void TestConfigureComDevice::pageRoundTrip_data()
{
    QTest::addColumn<QString>("strType");
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QVariantMap>("expected");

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
    QTest::newRow("Socket new") << QStringLiteral("Socket") << QVariantMap()
                                << QVariantMap{{"Title", "Bench"},    {"LocalAddress", ""}, {"LocalPort", ""},
                                               {"RemoteAddress", ""}, {"RemotePort", ""},   {"Protocol", "Tcp"},
                                               {"Mode", "Server"},    {"DeviceName", ":"},  {"User", ""},
                                               {"Password", ""}};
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
    QTest::newRow("Socket Telnet kept under Server") << QStringLiteral("Socket")
                                                     << QVariantMap{{"Mode", "Server"}, {"Protocol", "Telnet"},
                                                                    {"LocalAddress", "h"}, {"LocalPort", "23"},
                                                                    {"User", "u"}}
                                                     << QVariantMap{{"Title", "Bench"},     {"LocalAddress", "h"},
                                                                    {"LocalPort", "23"},    {"RemoteAddress", ""},
                                                                    {"RemotePort", ""},     {"Protocol", "Telnet"},
                                                                    {"Mode", "Server"},     {"DeviceName", "h:23"},
                                                                    {"User", "u"},          {"Password", ""}};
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
    QTest::newRow("Pipe new") << QStringLiteral("Pipe") << QVariantMap()
                              << QVariantMap{{"Title", "Bench"}, {"DeviceName", ":"}, {"RxPipe", ""},
                                             {"TxPipe", ""},     {"Mode", "Server"}};
    QTest::newRow("Pipe both") << QStringLiteral("Pipe")
                               << QVariantMap{{"RxPipe", "R"}, {"TxPipe", "T"}, {"Mode", "Client"}}
                               << QVariantMap{{"Title", "Bench"}, {"DeviceName", "R:T"}, {"RxPipe", "R"},
                                              {"TxPipe", "T"},    {"Mode", "Client"}};
    QTest::newRow("Pipe receive only") << QStringLiteral("Pipe") << QVariantMap{{"RxPipe", "R"}, {"Mode", "CLIENT"}}
                                       << QVariantMap{{"Title", "Bench"}, {"DeviceName", "R:"}, {"RxPipe", "R"},
                                                      {"TxPipe", ""},     {"Mode", "Server"}};
    QTest::newRow("Process new") << QStringLiteral("Process") << QVariantMap()
                                 << QVariantMap{{"Title", "Bench"}, {"DeviceName", ""}, {"Parameters", ""},
                                                {"WorkingDir", ""}};
    QTest::newRow("Process stored") << QStringLiteral("Process")
                                    << QVariantMap{{"DeviceName", "bin/tool"}, {"Parameters", "-a  -b"},
                                                   {"WorkingDir", "/tmp"}}
                                    << QVariantMap{{"Title", "Bench"}, {"DeviceName", "bin/tool"},
                                                   {"Parameters", "-a  -b"}, {"WorkingDir", "/tmp"}};
}

void TestConfigureComDevice::pageRoundTrip()
{
    QFETCH(QString, strType);
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, expected);

    stored.insert(QStringLiteral("DeviceType"), strType);
    auto pDialog = dialogOn(stored);
    QCOMPARE(pDialog->getDeviceType(), strType);
    pDialog->slotOk();

    const QMap<QString, QString> written = groupTexts(projectFile(), g_strGroup);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(written.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(written.value(it.key()), it.value().toString());
    }
}

void TestConfigureComDevice::cancelKeepsTheFileAndTheNextWrite()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
                             {QStringLiteral("DeviceName"), QStringLiteral("/dev/ttyS1")},
                             {QStringLiteral("BaudRate"), QStringLiteral("9600")},
                             {QStringLiteral("MetaDataReceive"), QStringLiteral("meta")}});
    pDialog->slotOk();
    const QByteArray baBefore = readAll(projectFile());
    const QMap<QString, QString> groupBefore = groupTexts(projectFile(), g_strGroup);

    w<QLineEdit>(pDialog.get(), "lineEditAliasName")->setText(QStringLiteral("Typed"));
    w<QLineEdit>(pDialog.get(), "lineEditMetaDataReceive")->setText(QStringLiteral("typed"));
    w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->setChecked(true);
    auto* pPage = qobject_cast<ConfigureComDeviceRs232*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    w<QLineEdit>(pPage, "lineEditDeviceName")->setText(QStringLiteral("/dev/typed"));
    w<QComboBox>(pPage, "comboBoxBaudrate")->setCurrentText(QStringLiteral("300"));
    pDialog->slotCancel();

    QCOMPARE(pDialog->result(), 0);
    QCOMPARE(readAll(projectFile()), baBefore);
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditAliasName")->text(), QStringLiteral("Bench"));
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditMetaDataReceive")->text(), QStringLiteral("meta"));
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonLineMode")->isChecked());
    pPage = qobject_cast<ConfigureComDeviceRs232*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QCOMPARE(w<QLineEdit>(pPage, "lineEditDeviceName")->text(), QStringLiteral("/dev/ttyS1"));
    QCOMPARE(w<QComboBox>(pPage, "comboBoxBaudrate")->currentText(), QStringLiteral("9600"));

    // The owner's next write goes through the dialog: it stores nothing that was discarded.
    pDialog->writeSettings(QString(), QString());
    QCOMPARE(groupTexts(projectFile(), g_strGroup), groupBefore);
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("Title")), QStringLiteral("Bench"));
}

void TestConfigureComDevice::cancelAfterTypeChangeRebuildsTheStoredPage()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Pipe")},
                             {QStringLiteral("RxPipe"), QStringLiteral("rx")},
                             {QStringLiteral("OpenMode"), QStringLiteral("WriteOnly")}});
    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(QStringLiteral("Can"));
    QVERIFY(qobject_cast<ConfigureComDeviceCan*>(pDialog->getDevicePage()));
    pDialog->slotCancel();

    QCOMPARE(pDialog->getDeviceType(), QStringLiteral("Pipe"));
    auto* pPage = qobject_cast<ConfigureComDevicePipe*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QCOMPARE(w<QLineEdit>(pPage, "lineEditRxPipe")->text(), QStringLiteral("rx"));
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->currentText(), QStringLiteral("WriteOnly"));
    QVERIFY(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->isVisibleTo(pDialog.get()));
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonLineMode")->isChecked());
    QVERIFY(!groupTexts(projectFile(), g_strGroup).contains(QStringLiteral("BaudRate")));
}

void TestConfigureComDevice::everyWayOfClosingDiscardsAlsoAfterADrag_data()
{
    QTest::addColumn<QString>("strWay");
    QTest::newRow("Cancel button") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("close button") << QStringLiteral("close");
}

// The object writes what the dialog holds only during the dialog's OK: a drag while the dialog is open stores
// the new position and nothing of the edits, and each way of closing shows the file again.
void TestConfigureComDevice::everyWayOfClosingDiscardsAlsoAfterADrag()
{
    QFETCH(QString, strWay);
    writeItemGroup({{QStringLiteral("Title"), QStringLiteral("Bench")}, {QStringLiteral("ItemName"), g_strGroup},
                    {QStringLiteral("ItemType"), QStringLiteral("ComObject")}});
    writeGroup(projectFile(), g_strGroup,
               {{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
                {QStringLiteral("DeviceName"), QStringLiteral("/dev/ttyS1")},
                {QStringLiteral("BaudRate"), QStringLiteral("9600")},
                {QStringLiteral("MetaDataReceive"), QStringLiteral("meta")}});
    ConfigItemComObject owner(nullptr, nullptr, projectFile(), g_strItemKey);
    owner.slotConfigure();
    ConfigureComDevice* pDialog = owner.m_pConfigureComDevice;
    QVERIFY(pDialog);
    pDialog->slotOk();
    owner.slotConfigure();
    QVERIFY(pDialog->isVisible());
    const QMap<QString, QString> groupBefore = groupTexts(projectFile(), g_strGroup);

    w<QLineEdit>(pDialog, "lineEditAliasName")->setText(QStringLiteral("Typed"));
    w<QLineEdit>(pDialog, "lineEditMetaDataReceive")->setText(QStringLiteral("typed"));
    w<QRadioButton>(pDialog, "radioButtonBinaryMode")->setChecked(true);
    auto* pPage = qobject_cast<ConfigureComDeviceRs232*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    w<QLineEdit>(pPage, "lineEditDeviceName")->setText(QStringLiteral("/dev/typed"));

    owner.setPos(40, 50);
    owner.writeSettings();
    QCOMPARE(Settings(projectFile()).value(g_strItemKey + QStringLiteral("/Position")).toPointF(), QPointF(40, 50));
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("Title")), QStringLiteral("Bench"));
    QCOMPARE(groupTexts(projectFile(), g_strGroup), groupBefore);

    const QByteArray baBefore = readAll(projectFile());
    if (strWay == QLatin1String("cancel"))
        w<QPushButton>(pDialog, "pushButtonCancel")->click();
    else if (strWay == QLatin1String("escape"))
        QTest::keyClick(pDialog, Qt::Key_Escape);
    else
        QVERIFY(pDialog->close());
    QVERIFY(!pDialog->isVisible());
    QCOMPARE(pDialog->result(), 0);
    QCOMPARE(readAll(projectFile()), baBefore);
    QCOMPARE(w<QLineEdit>(pDialog, "lineEditAliasName")->text(), QStringLiteral("Bench"));
    QCOMPARE(w<QLineEdit>(pDialog, "lineEditMetaDataReceive")->text(), QStringLiteral("meta"));
    QVERIFY(w<QRadioButton>(pDialog, "radioButtonLineMode")->isChecked());
    pPage = qobject_cast<ConfigureComDeviceRs232*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QCOMPARE(w<QLineEdit>(pPage, "lineEditDeviceName")->text(), QStringLiteral("/dev/ttyS1"));

    // Nor does a drag after closing store anything discarded.
    owner.setPos(60, 70);
    owner.writeSettings();
    QCOMPARE(groupTexts(projectFile(), g_strGroup), groupBefore);
}

void TestConfigureComDevice::okRunsTheProtocolWithTheOwner()
{
    writeItemGroup({{QStringLiteral("Title"), QStringLiteral("Bench")}, {QStringLiteral("ItemName"), g_strGroup},
                    {QStringLiteral("ItemType"), QStringLiteral("ComObject")}});
    writeGroup(projectFile(), g_strGroup, {{QStringLiteral("DeviceType"), QStringLiteral("Process")}});
    Owner owner(nullptr, nullptr, projectFile(), g_strItemKey);
    ConfigureComDevice dialog(&owner, projectFile(), g_strItemKey, &owner);
    w<QLineEdit>(&dialog, "lineEditAliasName")->setText(QStringLiteral("Renamed"));
    auto* pPage = qobject_cast<ConfigureComDeviceProcess*>(dialog.getDevicePage());
    QVERIFY(pPage);
    w<QLineEdit>(pPage, "lineEditProgramName")->setText(QStringLiteral("cat"));

    dialog.slotOk();
    QCOMPARE(dialog.result(), 1);
    // The owner has written its item group and read the file again: it knows the device the page wrote.
    QCOMPARE(owner.m_strDeviceName, QStringLiteral("cat"));
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("ItemType")), QStringLiteral("ComObject"));
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("Title")), QStringLiteral("Renamed"));
}

void TestConfigureComDevice::frameBytes_data()
{
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<QString>("strStored");

    QTest::newRow("with comma") << QStringLiteral("02,03") << QStringLiteral("0203");
    QTest::newRow("stored form") << QStringLiteral("0203") << QStringLiteral("0203");
    QTest::newRow("lower case") << QStringLiteral("0a,fe") << QStringLiteral("0AFE");
    QTest::newRow("blanks") << QStringLiteral(" 02 , 03 ") << QStringLiteral("0203");
    QTest::newRow("one byte") << QStringLiteral("02") << QString();
    QTest::newRow("three digits") << QStringLiteral("020") << QString();
    QTest::newRow("three bytes") << QStringLiteral("02,03,04") << QString();
    QTest::newRow("semicolon") << QStringLiteral("02;03") << QString();
    QTest::newRow("not hex") << QStringLiteral("0G,03") << QString();
    QTest::newRow("single digits") << QStringLiteral("2,3") << QString();
    QTest::newRow("default delimiter") << QStringLiteral("\\n") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestConfigureComDevice::frameBytes()
{
    QFETCH(QString, strTyped);
    QFETCH(QString, strStored);
    QCOMPARE(ConfigureComDevice::frameBytesStored(strTyped), strStored);
    if (strStored.isEmpty())
        return;

    // Through the dialog, as the device object reads it: escape byte and two frame bytes.
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("RS232")}});
    w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->setChecked(true);
    w<QCheckBox>(pDialog.get(), "checkBoxByteStuffingMode")->setChecked(true);
    w<QLineEdit>(pDialog.get(), "lineEditReceiveLineDelimiter")->setText(QStringLiteral("10"));
    w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->setText(strTyped);
    pDialog->slotOk();
    QCOMPARE(pDialog->result(), 1);
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineDelimiterSend")), strStored);
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->text(), strStored);
}

void TestConfigureComDevice::frameBytesRefusedShowsABoxAndStoresNothing()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
                             {QStringLiteral("LineDelimiterSend"), QStringLiteral("0203")},
                             {QStringLiteral("BinaryMode"), true},
                             {QStringLiteral("ByteStuffingMode"), true}});
    const QByteArray baBefore = readAll(projectFile());
    w<QLineEdit>(pDialog.get(), "lineEditAliasName")->setText(QStringLiteral("Changed"));
    w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->setText(QStringLiteral("02-03"));

    QString strShown;
    answerNextModal<QMessageBox>([&strShown](QMessageBox* pBox) {
        strShown = pBox->text();
        pBox->accept();
    });
    pDialog->slotOk();
    QVERIFY(strShown.contains(QStringLiteral("FrameStart,FrameEnd")));
    QVERIFY(pDialog->result() != 1);
    QCOMPARE(readAll(projectFile()), baBefore);
    // What was typed stays for the user to mend.
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->text(), QStringLiteral("02-03"));

    // A write by the object keeps the stored frame bytes and writes the rest.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("frame bytes .*02-03.* kept")));
    pDialog->writeSettings(QString(), QString());
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineDelimiterSend")), QStringLiteral("0203"));
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("Title")), QStringLiteral("Changed"));
}

void TestConfigureComDevice::frameBytesRefusedInDaemonModeIsLogged()
{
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
void TestConfigureComDevice::frameBytesOfAHiddenFieldAreNotChecked()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Can")},
                             {QStringLiteral("ByteStuffingMode"), true}});
    pDialog->slotOk();
    QCOMPARE(pDialog->result(), 1);
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineDelimiterSend")), QStringLiteral("\n"));
}

void TestConfigureComDevice::newFileNameReachesThePage()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Process")}});
    const QString strMoved = m_pDir->filePath(QStringLiteral("moved/bench.vop"));
    QVERIFY(QDir().mkpath(QFileInfo(strMoved).absolutePath()));
    QVERIFY(QFile::copy(projectFile(), strMoved));
    pDialog->setFileName(strMoved);
    auto* pPage = qobject_cast<ConfigureComDeviceProcess*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QCOMPARE(pPage->m_strSettingsFile, strMoved);
    QCOMPARE(pPage->m_dirProjectPath.absolutePath(), QFileInfo(strMoved).absolutePath());

    w<QLineEdit>(pPage, "lineEditParameter")->setText(QStringLiteral("-v"));
    pDialog->slotOk();
    QCOMPARE(readKey(strMoved, g_strGroup, QStringLiteral("Parameters")), QStringLiteral("-v"));
    QVERIFY(readKey(projectFile(), g_strGroup, QStringLiteral("Parameters")).isEmpty());
}

void TestConfigureComDevice::canTestFrame_data()
{
    QTest::addColumn<QString>("strId");
    QTest::addColumn<bool>("bExtended");
    QTest::addColumn<QString>("strPayload");
    QTest::addColumn<QString>("strFrame");
    QTest::addColumn<QString>("strError");

    const QString strIdError = QStringLiteral("Wrong CAN ID.\nUse HEX digits.");
    const QString strPayloadError = QStringLiteral("Wrong CAN Payload.\nUse up to 16 HEX digits (8 Bytes).");
    const QString strOddError =
        QStringLiteral("Odd number of HEX digits in the CAN Payload.\nUse up to 16 HEX digits (8 Bytes).");
    QTest::newRow("standard") << "123" << false << "1122" << "00000123021122" << QString();
    QTest::newRow("highest standard") << "7FF" << false << "01" << "000007ff0101" << QString();
    QTest::newRow("standard too big") << "800" << false << "01" << QString()
                                      << QStringLiteral("CAN ID is to big (max. 7FF).");
    QTest::newRow("extended") << "800" << true << "01" << "800008000101" << QString();
    QTest::newRow("highest extended") << "1FFFFFFF" << true << "00" << "9fffffff0100" << QString();
    QTest::newRow("extended too big") << "20000000" << true << "00" << QString()
                                      << QStringLiteral("CAN ID is to big (max. 1FFFFFFF).");
    QTest::newRow("empty id") << "" << false << "00" << QString() << strIdError;
    QTest::newRow("id not hex") << "G1" << false << "00" << QString() << strIdError;
    QTest::newRow("id above 32 bits") << "100000000" << true << "00" << QString() << strIdError;
    QTest::newRow("empty payload") << "1" << false << "" << QString() << strPayloadError;
    QTest::newRow("odd payload") << "1" << false << "ABC" << QString() << strOddError;
    QTest::newRow("payload keeps its case") << "1" << false << "AbCd" << "0000000102AbCd" << QString();
    QTest::newRow("eight bytes") << "1" << false << "0011223344556677" << "00000001080011223344556677" << QString();
    QTest::newRow("payload above 64 bits") << "1" << false << "100000000000000000" << QString() << strPayloadError;
    QTest::newRow("payload with leading zeros beyond 8 bytes") << "1" << false << "000000000000000011"
                                                               << QString() << strPayloadError;
    QTest::newRow("payload with 0x") << "1" << false << "0x11" << QString() << strPayloadError;
    QTest::newRow("payload with blank") << "1" << false << "11 22" << QString() << strPayloadError;
    QTest::newRow("payload not hex") << "1" << false << "1G" << QString() << strPayloadError;
}

void TestConfigureComDevice::canTestFrame()
{
    QFETCH(QString, strId);
    QFETCH(bool, bExtended);
    QFETCH(QString, strPayload);
    QFETCH(QString, strFrame);
    QFETCH(QString, strError);

    QString strReason;
    QCOMPARE(ConfigureComDeviceCan::testFrame(strId, bExtended, strPayload, &strReason), strFrame);
    QCOMPARE(strReason, strError);
}

void TestConfigureComDevice::canTestFrameLeavesThroughTheReceiver()
{
    Owner receiver(nullptr, nullptr, projectFile(), g_strItemKey);
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Can")}}, &receiver);
    auto* pPage = qobject_cast<ConfigureComDeviceCan*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QSignalSpy spy(&receiver, SIGNAL(signalVMessage(Message)));
    w<QLineEdit>(pPage, "lineEditCanSendMessageID")->setText(QStringLiteral("123"));
    w<QLineEdit>(pPage, "lineEditCanSendMessagePayload")->setText(QStringLiteral("1122"));
    w<QPushButton>(pPage, "pushButtonCanSendMessageSend")->click();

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

void TestConfigureComDevice::canRefusedTestFrameIsReportedAndNotSent()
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
    QTest::ignoreMessage(QtInfoMsg, "MessageBox::warning: Send CAN message CAN ID is to big (max. 7FF).");
    w<QPushButton>(pPage, "pushButtonCanSendMessageSend")->click();
    QCOMPARE(spy.size(), 0);
}

void TestConfigureComDevice::passwordIsHiddenUnloggedAndItsFilesPrivate()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                             {QStringLiteral("Mode"), QStringLiteral("Client")},
                             {QStringLiteral("Protocol"), QStringLiteral("Telnet")}});
    const QString strBackup = Project::backupFileName(projectFile());
    QVERIFY(QFile::copy(projectFile(), strBackup));
    const QFile::Permissions publicMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(projectFile(), publicMode));
    QVERIFY(QFile::setPermissions(strBackup, publicMode));

    auto* pPage = qobject_cast<ConfigureComDeviceSocket*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QCOMPARE(w<QLineEdit>(pPage, "lineEditPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(w<QGroupBox>(pPage, "groupBoxUserPassword")->isVisibleTo(pPage));
    const QString strSecret = QStringLiteral("s3cr3t-pw");
    w<QLineEdit>(pPage, "lineEditUser")->setText(QStringLiteral("operator"));
    w<QLineEdit>(pPage, "lineEditPassword")->setText(strSecret);

    QStringList lLog;
    g_plLog = &lLog;
    g_pfnPreviousHandler = qInstallMessageHandler(collectLog);
    pDialog->slotOk();
    qInstallMessageHandler(g_pfnPreviousHandler);
    g_plLog = nullptr;

    QVERIFY(!lLog.isEmpty());
    for (const QString& strLine : std::as_const(lLog))
        QVERIFY2(!strLine.contains(strSecret), qPrintable(strLine));
    // The key and its stored form stay as they are.
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("Password")), strSecret);
    const QFile::Permissions groupOrOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QCOMPARE(QFile::permissions(projectFile()) & groupOrOther, QFile::Permissions());
    QCOMPARE(QFile::permissions(strBackup) & groupOrOther, QFile::Permissions());
    QVERIFY(QFile::permissions(projectFile()) & QFile::ReadOwner);
}

// Saving copies the project file to its backup, save-as to a new file: the copies are as private as the file.
void TestConfigureComDevice::privateProjectStaysPrivateWhenCopied()
{
    writeGroup(projectFile(), g_strGroup, {{QStringLiteral("Password"), QStringLiteral("pw")}});
    QVERIFY(QFile::setPermissions(projectFile(), QFile::ReadOwner | QFile::WriteOwner));
    const QString strCopy = m_pDir->filePath(QStringLiteral("project/copy.vop"));
    QString strError;
    QVERIFY2(Project::copyFile(projectFile(), strCopy, &strError), qPrintable(strError));
    QCOMPARE(QFile::permissions(strCopy) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QCOMPARE(readAll(strCopy), readAll(projectFile()));

    // An existing, readable target becomes private too.
    const QString strOpen = m_pDir->filePath(QStringLiteral("project/open.vop"));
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

void TestConfigureComDevice::processChooserStoresWhatTheDriverFinds_data()
{
    QTest::addColumn<QString>("strChosen");   // relative to the temporary directory
    QTest::addColumn<QString>("strWorkingDir");
    QTest::addColumn<QString>("strStored");   // "<abs>" stands for the chosen file's absolute path

    QTest::newRow("in the project directory") << "project/tool.sh" << QString() << "tool.sh";
    QTest::newRow("in its parent") << "tool.sh" << QString() << "../tool.sh";
    QTest::newRow("with a working directory") << "project/tool.sh" << "/tmp" << "<abs>";
    QTest::newRow("cancelled") << QString() << QString() << "old";
}

void TestConfigureComDevice::processChooserStoresWhatTheDriverFinds()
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
    if (!strChosen.isEmpty()) {
        strAbsolute = m_pDir->filePath(strChosen);
        writeAll(strAbsolute, "#!/bin/sh\n");
    }
    answerFileDialog(strAbsolute);
    w<QPushButton>(pPage, "pushButtonProgramName")->click();
    const QString strExpected = strStored == QLatin1String("<abs>") ? strAbsolute : strStored;
    QCOMPARE(w<QLineEdit>(pPage, "lineEditProgramName")->text(), strExpected);

    // What the driver makes of it: relative names against the working directory, else the project directory.
    const QString strBase = strWorkingDir.isEmpty() ? QFileInfo(projectFile()).absolutePath() : strWorkingDir;
    const QString strResolved = QDir::isRelativePath(strExpected) ? strBase + QLatin1Char('/') + strExpected : strExpected;
    if (!strChosen.isEmpty())
        QCOMPARE(QFileInfo(strResolved).canonicalFilePath(), QFileInfo(strAbsolute).canonicalFilePath());
}

void TestConfigureComDevice::fileChooserStoresRelativePath()
{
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

void TestConfigureComDevice::fileEditOpensTheFileTheDriverOpens()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("File")},
                             {QStringLiteral("DeviceName"), QStringLiteral("logs/run.vof")}});
    auto* pPage = qobject_cast<ConfigureComDeviceFile*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    const QString strExpected = QFileInfo(projectFile()).absolutePath() + QStringLiteral("/logs/run.vof");

    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
    w<QPushButton>(pPage, "pushButtonEdit")->click();
    QCOMPARE(m_catcher.m_lUrls.size(), 1);
    QCOMPARE(m_catcher.m_lUrls.first().toLocalFile(), strExpected);

    // An editor gets the path as its only argument.
    const QString strArgs = m_pDir->filePath(QStringLiteral("args.txt"));
    g_strEditor = writeScript(m_pDir->path(), QStringLiteral("editor.sh"),
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + strArgs.toUtf8() + "'; done\n");
    w<QPushButton>(pPage, "pushButtonEdit")->click();
    QTRY_COMPARE_WITH_TIMEOUT(readAll(strArgs), strExpected.toUtf8() + '\n', 20000);
    QCOMPARE(m_catcher.m_lUrls.size(), 1);
}

void TestConfigureComDevice::socketModeRules_data()
{
    QTest::addColumn<QString>("strMode");
    QTest::addColumn<QString>("strProtocol");
    QTest::addColumn<QString>("strLocalTitle");
    QTest::addColumn<QString>("strRemoteTitle"); // empty: hidden
    QTest::addColumn<bool>("bPortsShown");
    QTest::addColumn<bool>("bTelnetEnabled");
    QTest::addColumn<bool>("bLoginShown");

    QTest::newRow("server TCP") << "Server" << "Tcp" << "Local" << "Remote" << true << false << false;
    QTest::newRow("server UDP") << "Server" << "Udp" << "Local" << "Remote / Group" << true << false << false;
    QTest::newRow("server Uds") << "Server" << "Uds" << "Path to socket" << QString() << false << false << false;
    QTest::newRow("client UDP") << "Client" << "Udp" << "Local" << "Remote" << true << true << false;
    QTest::newRow("client Telnet") << "Client" << "Telnet" << "Local" << "Remote" << true << true << true;
    QTest::newRow("client Uds") << "Client" << "Uds" << "Path to socket" << QString() << false << true << false;
    QTest::newRow("server Telnet, greyed") << "Server" << "Telnet" << "Local" << "Remote" << true << false << true;
}

void TestConfigureComDevice::socketModeRules()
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
    QCOMPARE(w<QGroupBox>(pPage, "groupBoxRemote")->isVisibleTo(pPage), !strRemoteTitle.isEmpty());
    if (!strRemoteTitle.isEmpty())
        QCOMPARE(w<QGroupBox>(pPage, "groupBoxRemote")->title(), strRemoteTitle);
    QCOMPARE(w<QLineEdit>(pPage, "lineEditLocalPort")->isVisibleTo(pPage), bPortsShown);
    QCOMPARE(w<QLineEdit>(pPage, "lineEditRemotePort")->isVisibleTo(pPage), bPortsShown);
    QCOMPARE(w<QRadioButton>(pPage, "radioButtonTelnet")->isEnabled(), bTelnetEnabled);
    QCOMPARE(w<QGroupBox>(pPage, "groupBoxUserPassword")->isVisibleTo(pPage), bLoginShown);
}

void TestConfigureComDevice::rs232AdapterLayout()
{
    writeItemGroup({{QStringLiteral("Title"), QStringLiteral("Bench")}, {QStringLiteral("ItemName"), g_strGroup}});
    writeGroup(projectFile(), g_strGroup,
               {{QStringLiteral("BaudRate-RS232_1"), QStringLiteral("250000")}, {QStringLiteral("BaudRate"), QStringLiteral("9600")}});
    ConfigureComDeviceRs232 page(projectFile(), g_strItemKey, QStringLiteral("-RS232_1"), nullptr);
    page.setMode(1);
    page.readSettings();
    QVERIFY(!w<QComboBox>(&page, "comboBoxBaudrate")->isVisibleTo(&page));
    QVERIFY(!w<QGroupBox>(&page, "groupBoxHandshake")->isVisibleTo(&page));
    QVERIFY(w<QSpinBox>(&page, "spinBoxDelayTime")->isVisibleTo(&page));
    QCOMPARE(w<QLineEdit>(&page, "lineEditBaudrate")->text(), QStringLiteral("250000"));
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
    QVERIFY(!written.contains(QStringLiteral("DataBits")));
}

QTEST_MAIN(TestConfigureComDevice)
#include "tst_configurecomdevice.moc"
