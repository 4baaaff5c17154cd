// The device configuration dialog writes the common keys in their stored forms, switches pages, open modes and
// framing widgets with the device type, and Cancel goes back to what the project file holds.

#include "configurecomdevicefixture.h"
#include "formwidgets.h"
#include "testfiles.h"

#include "devicedialogs/configurecomdevicecan.h"
#include "devicedialogs/configurecomdevicefile.h"
#include "devicedialogs/configurecomdevicepipe.h"
#include "devicedialogs/configurecomdeviceprocess.h"
#include "devicedialogs/configurecomdevicers232.h"
#include "devicedialogs/configurecomdevicesocket.h"
#include "devices/configitemcomobject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Collects a combo box's item texts in index order, so a whole list of open modes can be checked
// with one QCOMPARE; an empty box gives an empty list.
QStringList comboTexts(const QComboBox* pBox)
{
    QStringList lTexts;
    for (int i = 0; i < pBox->count(); ++i)
        lTexts.append(pBox->itemText(i));
    return lTexts;
}

} // namespace

// Every test function, and every data row, starts from a fresh project: QtTest calls init before
// each one and cleanup after it, and both hand the work to the privately inherited fixture.
class TestConfigureComDevice : public QObject, private ComDeviceDialogFixture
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
    void cancelKeepsTheFileAndTheNextWrite();
    void cancelAfterTypeChangeRebuildsTheStoredPage();
    void everyWayOfClosingDiscardsAlsoAfterADrag_data();
    void everyWayOfClosingDiscardsAlsoAfterADrag();
    void okRunsTheProtocolWithTheOwner();
};

void TestConfigureComDevice::init()
{
    initProject();
}

void TestConfigureComDevice::cleanup()
{
    cleanupProject();
}

// A new object has only a Position in its item group and no ItemName yet, so the dialog takes the
// item key as its alias and title and starts in line mode with no type.
void TestConfigureComDevice::newObjectShowsAndStoresTheDefaults()
{
    writeItemGroup({{QStringLiteral("Position"), QPointF(1, 2)}});
    ConfigureComDevice dialog(nullptr, projectFile(), g_strItemKey, nullptr);

    QCOMPARE(w<QLineEdit>(&dialog, "lineEditAliasName")->text(), g_strItemKey);
    QCOMPARE(dialog.windowTitle(), g_strItemKey);
    QCOMPARE(dialog.getDeviceType(), QStringLiteral("unknown"));
    QVERIFY(w<QRadioButton>(&dialog, "radioButtonLineMode")->isChecked());
    // Both delimiter fields show the two characters backslash and n, not a real line feed.
    QCOMPARE(w<QLineEdit>(&dialog, "lineEditReceiveLineDelimiter")->text(), QStringLiteral("\\n"));
    QCOMPARE(w<QLineEdit>(&dialog, "lineEditSendLineDelimiter")->text(), QStringLiteral("\\n"));
    QVERIFY(w<QLineEdit>(&dialog, "lineEditMetaDataReceive")->text().isEmpty());
    QCOMPARE(w<QComboBox>(&dialog, "comboBoxOpenMode")->count(), 0);
    QVERIFY(!dialog.getDevicePage());
    // Before any OK or Cancel the result is -1, which differs from the 0 and 1 checked after
    // closing.
    QCOMPARE(dialog.result(), -1);

    dialog.slotOk();
    QCOMPARE(dialog.result(), 1);
    // OK gives the object a group named after the fixture's group name and records that name under
    // ItemName in the item group.
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("ItemName")), g_strGroup);
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("Title")), g_strItemKey);
    // The group must hold exactly these ten keys: booleans as "true" and "false", and an empty
    // open mode and metadata as empty strings. The receive delimiter keeps backslash-n as typed,
    // while the send delimiter becomes a real line feed.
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

// ComDevice1 and ComDevice3 are taken, so OK must choose ComDevice2, the lowest gap, rather than
// ComDevice4; the title Probe follows into that new group.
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

// A backslash followed by a lower-case x and exactly four hex digits, in either case, makes one
// character, so typing backslash-x0041 stores A. A fifth digit stays as text: backslash-x00411
// becomes A1. Two digits, or a capital X, are not an escape and are kept as typed.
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
    // Backslash-x005C produces a backslash, but the result is not scanned again, so it and the
    // following n stay two characters instead of becoming a line feed.
    QTest::newRow("a produced backslash starts nothing") << QStringLiteral("\\x005Cn") << QStringLiteral("\\n");
    QTest::newRow("between texts") << QStringLiteral("a\\x0042c\\r") << QStringLiteral("aBc\r");
    // The typed text is backslash, backslash, n. The first backslash is kept because there is no
    // escape for a backslash itself, and the second one still starts backslash-n, so the stored
    // value is a backslash followed by a line feed.
    QTest::newRow("backslash has no escape") << QStringLiteral("\\\\n") << QStringLiteral("\\\n");
    QTest::newRow("empty") << QString() << QString();
}

void TestConfigureComDevice::sendDelimiterEscapes()
{
    QFETCH(QString, strTyped);
    QFETCH(QString, strStored);
    // Calls the static conversion directly, with no dialog and no project file.
    QCOMPARE(ConfigureComDevice::sendDelimiterStored(strTyped), strStored);
}

// Each row gives the typed text, the stored value and the text the field shows after OK reloads
// it.
void TestConfigureComDevice::sendDelimiterThroughTheDialog_data()
{
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<QString>("strStored");
    QTest::addColumn<QString>("strShownAgain");

    QTest::newRow("\\r\\n") << QStringLiteral("\\r\\n") << QStringLiteral("\r\n") << QStringLiteral("\\r\\n");
    // No way back for a character made by a code: it is shown as itself and stored unchanged again.
    QTest::newRow("\\x0003") << QStringLiteral("\\x0003") << QString(QChar(3)) << QString(QChar(3));
    // A code that yields a line feed comes back in the short backslash-n form, because the field
    // shows a stored line feed as that escape and not as a code.
    QTest::newRow("\\x000A") << QStringLiteral("\\x000A") << QStringLiteral("\n") << QStringLiteral("\\n");
}

void TestConfigureComDevice::sendDelimiterThroughTheDialog()
{
    QFETCH(QString, strTyped);
    QFETCH(QString, strStored);
    QFETCH(QString, strShownAgain);

    // A Process device is used because its framing widgets, the send delimiter among them, stay
    // visible.
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Process")}});
    w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->setText(strTyped);
    pDialog->slotOk();
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineDelimiterSend")), strStored);
    // OK also refreshes the field from the stored value, so it shows the display form of what was
    // written, not what was typed.
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->text(), strShownAgain);
    // A second OK stores the same again.
    pDialog->slotOk();
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LineDelimiterSend")), strStored);
}

// Each row gives the type, the class name of its page, the open modes it offers and whether the
// framing widgets are visible. File offers only two modes, and Can and RawSocket hide the framing
// widgets.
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

    // An empty group starts the dialog at the unknown type, so each row is a change away from
    // unknown.
    auto pDialog = dialogOn({});
    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(strType);

    ConfigureComDevicePage* pPage = pDialog->getDevicePage();
    // The page is identified by its meta-object class name, and a missing page gives an empty
    // string, so a wrong page class or a missing page fails the same check.
    QCOMPARE(pPage ? QString::fromLatin1(pPage->metaObject()->className()) : QString(), strPageClass);
    QCOMPARE(comboTexts(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")), lOpenModes);
    // Whichever list the type brings, ReadOnly is selected after the switch.
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->currentText(), QStringLiteral("ReadOnly"));
    // isVisibleTo asks whether a widget would be visible once the dialog is shown, so visibility
    // is checked without ever showing the dialog.
    const ConfigureComDevice* pWindow = pDialog.get();
    for (QWidget* pWidget : {static_cast<QWidget*>(w<QRadioButton>(pDialog.get(), "radioButtonLineMode")),
                             static_cast<QWidget*>(w<QCheckBox>(pDialog.get(), "checkBoxByteStuffingMode")),
                             static_cast<QWidget*>(w<QCheckBox>(pDialog.get(), "checkBoxRleMode")),
                             static_cast<QWidget*>(w<QLineEdit>(pDialog.get(), "lineEditReceiveLineDelimiter")),
                             static_cast<QWidget*>(w<QLabel>(pDialog.get(), "labelReceiveLineDelimiter")),
                             static_cast<QWidget*>(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")),
                             static_cast<QWidget*>(w<QLabel>(pDialog.get(), "labelSendLineDelimiter"))})
        QCOMPARE(pWidget->isVisibleTo(pWindow), bFramingShown);
    // The binary radio button, the metadata field and the open mode box stay visible for every
    // type.
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->isVisibleTo(pWindow));
    QVERIFY(w<QLineEdit>(pDialog.get(), "lineEditMetaDataReceive")->isVisibleTo(pWindow));
    QVERIFY(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->isVisibleTo(pWindow));
    // A type that hides the framing widgets also forces binary mode on.
    if (!bFramingShown)
        QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->isChecked());

    // OK stores the type with the page's keys.
    pDialog->slotOk();
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("DeviceType")), strType);
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("OpenMode")), QStringLiteral("ReadOnly"));
    // BinaryMode is stored as "true" exactly for the rows whose framing is hidden, here Can and
    // RawSocket.
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("BinaryMode")),
             bFramingShown ? QStringLiteral("false") : QStringLiteral("true"));
}

// Going from RS232 to Can forces binary mode and hides the delimiters. Going back to RS232
// restores line mode and shows them again.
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
    // The box is refilled for RS232, and the selection falls back to ReadOnly.
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->currentText(), QStringLiteral("ReadOnly"));

    // Binary mode chosen by the user is given back as well.
    w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->setChecked(true);
    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(QStringLiteral("RawSocket"));
    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(QStringLiteral("Pipe"));
    // After RawSocket forced binary, Pipe gets back the binary choice the user made before, not
    // line mode, so the dialog restores whatever mode was checked before the force.
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->isChecked());
}

// The file claims line mode for a Can device, but the dialog still opens in binary mode. The first
// OK corrects both keys, to BinaryMode "true" and LineMode "false".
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
    // File offered two open modes, but after the switch to unknown the box holds all three. A
    // stored unknown type, as in the other tests, shows none.
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->count(), 3);
    pDialog->slotOk();
    // OK after the switch must leave no SendMode key in the group.
    QVERIFY(!groupTexts(projectFile(), g_strGroup).contains(QStringLiteral("SendMode")));
}

// USB is not offered by the type box, so it reads as unknown with no page and no open modes. The
// common keys still load, as the metadata field shows.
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
    // The reload after Cancel again maps USB to unknown rather than to an empty type.
    QCOMPARE(pDialog->getDeviceType(), QStringLiteral("unknown"));
}

// File offers no ReadWrite, so a stored ReadWrite shows as ReadOnly. A stored mode that File does
// offer, WriteOnly, is kept.
void TestConfigureComDevice::storedOpenModeTheTypeLacksShowsReadOnly()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("File")},
                             {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}});
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->currentText(), QStringLiteral("ReadOnly"));
    auto pOther = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("File")},
                            {QStringLiteral("OpenMode"), QStringLiteral("WriteOnly")}});
    QCOMPARE(w<QComboBox>(pOther.get(), "comboBoxOpenMode")->currentText(), QStringLiteral("WriteOnly"));
}

// With both flags true in the file, BinaryMode decides and line mode ends up unchecked.
void TestConfigureComDevice::binaryModeWinsOverLineMode()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Pipe")},
                             {QStringLiteral("LineMode"), true},
                             {QStringLiteral("BinaryMode"), true}});
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->isChecked());
    QVERIFY(!w<QRadioButton>(pDialog.get(), "radioButtonLineMode")->isChecked());
}

// Stuffing takes precedence over RLE: with binary mode and both boxes checked, the labels read
// "Stuffing Byte (Escape)" and "FrameStart,FrameEnd". RLE alone gives the offset and length
// labels. Plain binary and line mode both keep the delimiter labels.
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
    // Binary mode is checked before the boxes are set, so in the line-mode row the boxes are
    // checked first and then disabled by the final switch.
    w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->setChecked(true);
    w<QCheckBox>(pDialog.get(), "checkBoxByteStuffingMode")->setChecked(bStuffing);
    w<QCheckBox>(pDialog.get(), "checkBoxRleMode")->setChecked(bRle);
    (bBinary ? w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode") : w<QRadioButton>(pDialog.get(), "radioButtonLineMode"))->setChecked(true);

    QCOMPARE(w<QLabel>(pDialog.get(), "labelReceiveLineDelimiter")->text(), strReceiveLabel);
    QCOMPARE(w<QLabel>(pDialog.get(), "labelSendLineDelimiter")->text(), strSendLabel);
    QCOMPARE(w<QCheckBox>(pDialog.get(), "checkBoxByteStuffingMode")->isEnabled(), bBinary);
    // Both boxes are enabled exactly in binary mode.
    QCOMPARE(w<QCheckBox>(pDialog.get(), "checkBoxRleMode")->isEnabled(), bBinary);
    // Disabled boxes keep their state.
    QCOMPARE(w<QCheckBox>(pDialog.get(), "checkBoxByteStuffingMode")->isChecked(), bStuffing);
    QCOMPARE(w<QCheckBox>(pDialog.get(), "checkBoxRleMode")->isChecked(), bRle);
}

void TestConfigureComDevice::cancelKeepsTheFileAndTheNextWrite()
{
    // The first OK writes the stored state, and its exact bytes become the baseline that Cancel
    // must leave untouched.
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
                             {QStringLiteral("DeviceName"), QStringLiteral("/dev/ttyS1")},
                             {QStringLiteral("BaudRate"), QStringLiteral("9600")},
                             {QStringLiteral("MetaDataReceive"), QStringLiteral("meta")}});
    pDialog->slotOk();
    const QByteArray baBefore = readAll(projectFile());
    const QMap<QString, QString> groupBefore = groupTexts(projectFile(), g_strGroup);

    // Edits are made to the common fields, the mode and the RS232 page, so Cancel has something to
    // undo in each of them.
    w<QLineEdit>(pDialog.get(), "lineEditAliasName")->setText(QStringLiteral("Typed"));
    w<QLineEdit>(pDialog.get(), "lineEditMetaDataReceive")->setText(QStringLiteral("typed"));
    w<QRadioButton>(pDialog.get(), "radioButtonBinaryMode")->setChecked(true);
    // qobject_cast gives null when the page is not an RS232 page, which the following QVERIFY
    // catches.
    auto* pPage = qobject_cast<ConfigureComDeviceRs232*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    w<QLineEdit>(pPage, "lineEditDeviceName")->setText(QStringLiteral("/dev/typed"));
    w<QComboBox>(pPage, "comboBoxBaudrate")->setCurrentText(QStringLiteral("300"));
    pDialog->slotCancel();

    // Cancel sets the result to 0, leaves the file unchanged byte for byte, and reloads every
    // widget from the file.
    QCOMPARE(pDialog->result(), 0);
    QCOMPARE(readAll(projectFile()), baBefore);
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditAliasName")->text(), QStringLiteral("Bench"));
    QCOMPARE(w<QLineEdit>(pDialog.get(), "lineEditMetaDataReceive")->text(), QStringLiteral("meta"));
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonLineMode")->isChecked());
    // The page is fetched again after Cancel instead of reusing the earlier pointer.
    pPage = qobject_cast<ConfigureComDeviceRs232*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QCOMPARE(w<QLineEdit>(pPage, "lineEditDeviceName")->text(), QStringLiteral("/dev/ttyS1"));
    QCOMPARE(w<QComboBox>(pPage, "comboBoxBaudrate")->currentText(), QStringLiteral("9600"));

    // The owner's next write goes through the dialog: it stores nothing that was discarded.
    pDialog->writeSettings(QString(), QString());
    QCOMPARE(groupTexts(projectFile(), g_strGroup), groupBefore);
    // The item group's title stays Bench even though Typed had been entered as the alias before
    // Cancel.
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("Title")), QStringLiteral("Bench"));
}

void TestConfigureComDevice::cancelAfterTypeChangeRebuildsTheStoredPage()
{
    auto pDialog = dialogOn({{QStringLiteral("DeviceType"), QStringLiteral("Pipe")},
                             {QStringLiteral("RxPipe"), QStringLiteral("rx")},
                             {QStringLiteral("OpenMode"), QStringLiteral("WriteOnly")}});
    // The switch to Can builds a Can page in place of the Pipe page.
    w<QComboBox>(pDialog.get(), "comboBoxDeviceType")->setCurrentText(QStringLiteral("Can"));
    QVERIFY(qobject_cast<ConfigureComDeviceCan*>(pDialog->getDevicePage()));
    pDialog->slotCancel();

    // Cancel rebuilds a Pipe page from the stored keys, so RxPipe, the WriteOnly open mode, the
    // visible delimiters and line mode all come back.
    QCOMPARE(pDialog->getDeviceType(), QStringLiteral("Pipe"));
    auto* pPage = qobject_cast<ConfigureComDevicePipe*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    QCOMPARE(w<QLineEdit>(pPage, "lineEditRxPipe")->text(), QStringLiteral("rx"));
    QCOMPARE(w<QComboBox>(pDialog.get(), "comboBoxOpenMode")->currentText(), QStringLiteral("WriteOnly"));
    QVERIFY(w<QLineEdit>(pDialog.get(), "lineEditSendLineDelimiter")->isVisibleTo(pDialog.get()));
    QVERIFY(w<QRadioButton>(pDialog.get(), "radioButtonLineMode")->isChecked());
    // The group has no BaudRate key after Cancel.
    QVERIFY(!groupTexts(projectFile(), g_strGroup).contains(QStringLiteral("BaudRate")));
}

void TestConfigureComDevice::everyWayOfClosingDiscardsAlsoAfterADrag_data()
{
    QTest::addColumn<QString>("strWay");
    // Each row names one way of closing: the Cancel button, the Escape key, or closing the window.
    QTest::newRow("Cancel button") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("close button") << QStringLiteral("close");
}

// The object writes what the dialog holds only during the dialog's OK: a drag while the dialog is open stores
// the new position and nothing of the edits, and each way of closing shows the file again.
void TestConfigureComDevice::everyWayOfClosingDiscardsAlsoAfterADrag()
{
    QFETCH(QString, strWay);
    // The item group names the device group and the ComObject type, so the owner built below reads
    // the stored RS232 settings.
    writeItemGroup({{QStringLiteral("Title"), QStringLiteral("Bench")}, {QStringLiteral("ItemName"), g_strGroup},
                    {QStringLiteral("ItemType"), QStringLiteral("ComObject")}});
    writeGroup(projectFile(), g_strGroup,
               {{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
                {QStringLiteral("DeviceName"), QStringLiteral("/dev/ttyS1")},
                {QStringLiteral("BaudRate"), QStringLiteral("9600")},
                {QStringLiteral("MetaDataReceive"), QStringLiteral("meta")}});
    ConfigItemComObject owner(nullptr, nullptr, projectFile(), g_strItemKey);
    // slotConfigure creates the dialog, which the test then reaches through the owner's member.
    owner.slotConfigure();
    ConfigureComDevice* pDialog = owner.m_pConfigureComDevice;
    QVERIFY(pDialog);
    pDialog->slotOk();
    // After OK, configuring again must show that same dialog object again, so the later edits
    // happen in a dialog the owner keeps.
    owner.slotConfigure();
    QVERIFY(pDialog->isVisible());
    const QMap<QString, QString> groupBefore = groupTexts(projectFile(), g_strGroup);

    w<QLineEdit>(pDialog, "lineEditAliasName")->setText(QStringLiteral("Typed"));
    w<QLineEdit>(pDialog, "lineEditMetaDataReceive")->setText(QStringLiteral("typed"));
    w<QRadioButton>(pDialog, "radioButtonBinaryMode")->setChecked(true);
    auto* pPage = qobject_cast<ConfigureComDeviceRs232*>(pDialog->getDevicePage());
    QVERIFY(pPage);
    w<QLineEdit>(pPage, "lineEditDeviceName")->setText(QStringLiteral("/dev/typed"));

    // A drag while the dialog is open: writeSettings must store the new position but keep the
    // title and the device group as they were.
    owner.setPos(40, 50);
    owner.writeSettings();
    QCOMPARE(Settings(projectFile()).value(g_strItemKey + QStringLiteral("/Position")).toPointF(), QPointF(40, 50));
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("Title")), QStringLiteral("Bench"));
    QCOMPARE(groupTexts(projectFile(), g_strGroup), groupBefore);

    const QByteArray baBefore = readAll(projectFile());
    // Escape is sent as a key click to the dialog, and close() must return true, so none of the
    // three ways is refused.
    if (strWay == QLatin1String("cancel"))
        w<QPushButton>(pDialog, "pushButtonCancel")->click();
    else if (strWay == QLatin1String("escape"))
        QTest::keyClick(pDialog, Qt::Key_Escape);
    else
        QVERIFY(pDialog->close());
    // Every way gives result 0, an unchanged file and widgets reloaded from the file, including a
    // freshly built RS232 page.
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
    // The group is compared with its state from before the edits, not just with the file read
    // right before closing.
    QCOMPARE(groupTexts(projectFile(), g_strGroup), groupBefore);
}

void TestConfigureComDevice::okRunsTheProtocolWithTheOwner()
{
    // Unlike the tests that pass nullptr, the dialog here gets the Owner as its parent and as its
    // last argument, so OK reaches the owner.
    writeItemGroup({{QStringLiteral("Title"), QStringLiteral("Bench")}, {QStringLiteral("ItemName"), g_strGroup},
                    {QStringLiteral("ItemType"), QStringLiteral("ComObject")}});
    writeGroup(projectFile(), g_strGroup, {{QStringLiteral("DeviceType"), QStringLiteral("Process")}});
    Owner owner(nullptr, nullptr, projectFile(), g_strItemKey);
    ConfigureComDevice dialog(&owner, projectFile(), g_strItemKey, &owner);
    w<QLineEdit>(&dialog, "lineEditAliasName")->setText(QStringLiteral("Renamed"));
    auto* pPage = qobject_cast<ConfigureComDeviceProcess*>(dialog.getDevicePage());
    QVERIFY(pPage);
    // The program name is entered on the Process page, and the owner can only learn it from the
    // file.
    w<QLineEdit>(pPage, "lineEditProgramName")->setText(QStringLiteral("cat"));

    dialog.slotOk();
    QCOMPARE(dialog.result(), 1);
    // The owner has written its item group and read the file again: it knows the device the page wrote.
    QCOMPARE(owner.m_strDeviceName, QStringLiteral("cat"));
    // The owner's own write keeps ItemType as ComObject, and the group title takes the new alias.
    QCOMPARE(readKey(projectFile(), g_strItemKey, QStringLiteral("ItemType")), QStringLiteral("ComObject"));
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("Title")), QStringLiteral("Renamed"));
}

// QTEST_MAIN creates the application object that the widgets need and runs the private slots in
// order. The moc include follows because the Q_OBJECT test class is defined in this source file.
QTEST_MAIN(TestConfigureComDevice)
#include "tst_configurecomdevice.moc"
