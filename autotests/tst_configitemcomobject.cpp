// The communication object shows the picture and tool bar of its device type, passes what it is sent down to
// its device and what comes up on to the scene, answers scripts with its configuration and keeps one
// configuration dialog.

#include "devicetestsupport.h"
#include "testfiles.h"

#include "app/globals.h"
#include "app/settings.h"
#include "devicedialogs/configurecomdevice.h"
#include "devicedialogs/configurecomdevicepage.h"
#include "devices/configitemcomobject.h"
#include "scene/configscene.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// The item group every test writes; g_strGroup is the object group that the item names through
// ItemName.
const QString g_strKey = QStringLiteral("ConfigItem3");
const QString g_strGroup = QStringLiteral("ComDevice1");

// The tool bar as its action texts, separators as "|".
QStringList toolBarTexts(const QToolBar* pToolBar)
{
    QStringList lTexts;
    const QList<QAction*> lActions = pToolBar->actions();
    for (const QAction* pAction : lActions)
        lTexts.append(pAction->isSeparator() ? QStringLiteral("|") : pAction->text());
    return lTexts;
}

// Opens the project file through the program's Settings class and returns one key of one group as
// text.
QString readKey(const QString& strFile, const QString& strGroup, const QString& strKey)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    return settings.value(strKey).toString();
}

} // namespace

// Stands in for the desktop's handler of "file" URLs.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> m_lUrls;

public Q_SLOTS:
    // Kept under the name "open" because helpPage registers this slot by that name for "file"
    // URLs.
    void open(const QUrl& url) { m_lUrls.append(url); }
};

// Each test gets its own temporary directory with a project file, and runs in the program's
// directory so the relative picture paths resolve.
class TestConfigItemComObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void factoryBuildsTheObject();
    void pictureAndToolBarOfTheType_data();
    void pictureAndToolBarOfTheType();
    void sameTypeKeepsTheUserPicture();
    void storedPictureStaysOverTheType();
    void brokenStoredPictureGivesTheTypesPicture();
    void emptyTitleBecomesTheNextFreeName();
    void inputGoesDownUnchanged();
    void deviceInputGoesOnToTheScene();
    void commandsToTheDevice();
    void processCommandNamesReplayActions_data();
    void processCommandNamesReplayActions();
    void replayWithoutConnectedProjectDoesNothing();
    void configuration();
    void configurationOfAnUnnamedObjectIsEmpty();
    void oneDialogShownWithoutBlocking();
    void okOfTheDialogAppliesTheType();
    void cancelledDialogWritesNothingDiscarded();
    void newFileNameReachesTheDialog();
    void doubleClickConfigures();
    void helpPage();

private:
    // Lives in a "project" subfolder that init creates; newFileNameReachesTheDialog copies it to a
    // sibling folder.
    QString projectFile() const { return m_pDir->filePath(QStringLiteral("project/bench.vop")); }
    std::unique_ptr<ConfigItemComObject> object(const QVariantMap& objectKeys, const QVariantMap& itemKeys = {});

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<ConfigScene> m_pScene;
    QList<ConfigItem*> m_lItems;
    QString m_strOldCurrent;
    UrlCatcher m_catcher;
};

void TestConfigItemComObject::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    QVERIFY(QDir().mkpath(m_pDir->filePath(QStringLiteral("project"))));
    // The program runs in its own directory, where the pictures are.
    m_strOldCurrent = QDir::currentPath();
    // The help page path is built from this directory, as helpPage checks.
    g_strProgramPath = QFileInfo(QStringLiteral(VORANTIS_BINARY)).absolutePath();
    QVERIFY(QDir::setCurrent(g_strProgramPath));
    // Without the pictures, the picture checks would fail for a reason unrelated to the object.
    QVERIFY(QFile::exists(QStringLiteral("./images/rs232.png")));
    // A scene without a parent, owned by m_pScene and reset first in cleanup.
    m_pScene = std::make_unique<ConfigScene>(nullptr);
}

void TestConfigItemComObject::cleanup()
{
    m_pScene.reset();
    // Returns to the directory the run started in.
    QDir::setCurrent(m_strOldCurrent);
    // Drops the handler helpPage installs, so no later test opens URLs into m_catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    m_catcher.m_lUrls.clear();
    m_pDir.reset();
}

// Writes an item group titled "Bench" of type ComObject that names ComDevice1, overlays itemKeys
// on it, and writes the object group only when objectKeys is non-empty. It then constructs the
// object directly rather than through the factory. For example, object({}) leaves ComDevice1
// unwritten, so the device type is missing.
std::unique_ptr<ConfigItemComObject> TestConfigItemComObject::object(const QVariantMap& objectKeys,
                                                                     const QVariantMap& itemKeys)
{
    QVariantMap item = {{QStringLiteral("Title"), QStringLiteral("Bench")}, {QStringLiteral("ItemName"), g_strGroup},
                        {QStringLiteral("ItemType"), QStringLiteral("ComObject")}};
    for (auto it = itemKeys.cbegin(); it != itemKeys.cend(); ++it)
        item.insert(it.key(), it.value());
    writeGroup(projectFile(), g_strKey, item);
    if (!objectKeys.isEmpty())
        writeGroup(projectFile(), g_strGroup, objectKeys);
    return std::make_unique<ConfigItemComObject>(m_pScene.get(), &m_lItems, projectFile(), g_strKey);
}

void TestConfigItemComObject::factoryBuildsTheObject()
{
    // Built by type name through ConfigItem::create rather than by constructor.
    std::unique_ptr<ConfigItem> pItem(ConfigItem::create(m_pScene.get(), &m_lItems, projectFile(),
                                                         QStringLiteral("ConfigItem1"), QStringLiteral("ComObject")));
    QVERIFY(qobject_cast<ConfigItemComObject*>(pItem.get()));
    QCOMPARE(pItem->m_eItemType, IT_COMOBJECT);
    QCOMPARE(pItem->m_dScale, 0.75);
    // Storing the item writes its group name and type into the item group.
    pItem->writeSettings();
    QCOMPARE(readKey(projectFile(), QStringLiteral("ConfigItem1"), QStringLiteral("ItemName")), g_strGroup);
    QCOMPARE(readKey(projectFile(), QStringLiteral("ConfigItem1"), QStringLiteral("ItemType")),
             QStringLiteral("ComObject"));
    // The default picture is not stored; without a dialog the object writes nothing into its object group but
    // the base's "Active".
    QVERIFY(readKey(projectFile(), QStringLiteral("ConfigItem1"), QStringLiteral("Picture")).isEmpty());
    Settings settings(projectFile());
    settings.beginGroup(g_strGroup);
    QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("Active")});
}

// Each row pairs a stored DeviceType with the picture and tool bar texts it must produce.
void TestConfigItemComObject::pictureAndToolBarOfTheType_data()
{
    QTest::addColumn<QString>("strType");
    QTest::addColumn<QString>("strPicture");
    QTest::addColumn<QStringList>("lToolBar");

    // Types with a picture of their own get "ComDevice" texts; every other value falls back to the
    // unknown picture with "ComObject" texts.
    const QStringList lDevice = {"Configure ComDevice", "|", "ComDevice Help"};
    const QStringList lPlain = {"Configure ComObject", "|", "ComObject Help"};
    QTest::newRow("RS232") << "RS232" << "./images/rs232.png" << lDevice;
    QTest::newRow("Can") << "Can" << "./images/canbus.png" << lDevice;
    // Only File adds replay actions, each prefixed with the title "Bench".
    QTest::newRow("File") << "File" << "./images/harddisk.png"
                          << (lDevice + QStringList{"|", "Bench: play", "Bench: pause", "Bench: stop"});
    QTest::newRow("Process") << "Process" << "./images/process.png" << lDevice;
    QTest::newRow("Pipe") << "Pipe" << "./images/pipe.png" << lDevice;
    QTest::newRow("Socket") << "Socket" << "./images/network.png" << lDevice;
    QTest::newRow("RawSocket") << "RawSocket" << "./images/network.png" << lDevice;
    QTest::newRow("Audio") << "Audio" << "./images/unknown-comdevice.png" << lPlain;
    QTest::newRow("USB") << "USB" << "./images/unknown-comdevice.png" << lPlain;
    // Type names match case-sensitively: "rs232" counts as unknown.
    QTest::newRow("lower case") << "rs232" << "./images/unknown-comdevice.png" << lPlain;
    // With no DeviceType key at all, the result is the same as for an unknown type.
    QTest::newRow("missing") << QString() << "./images/unknown-comdevice.png" << lPlain;
}

void TestConfigItemComObject::pictureAndToolBarOfTheType()
{
    QFETCH(QString, strType);
    QFETCH(QString, strPicture);
    QFETCH(QStringList, lToolBar);

    QVariantMap keys;
    // The "missing" row leaves the object group unwritten.
    if (!strType.isEmpty())
        keys.insert(QStringLiteral("DeviceType"), strType);
    auto pObject = object(keys);
    QCOMPARE(pObject->m_strPicture, strPicture);
    // With no stored picture, the current picture equals the type's default.
    QCOMPARE(pObject->m_strDefaultPicture, strPicture);
    QVERIFY(!pObject->pixmap().isNull());
    QVERIFY(pObject->m_pToolBar);
    QCOMPARE(toolBarTexts(pObject->m_pToolBar), lToolBar);
    // The tool bar is built hidden.
    QVERIFY(pObject->m_pToolBar->isHidden());
}

// Setting the same type again, by enum or by name, keeps a picture set through setPixmap and the
// same tool bar object. A different type replaces both; unlike a picture stored in the item group,
// a setPixmap picture gives way to the new type's picture.
void TestConfigItemComObject::sameTypeKeepsTheUserPicture()
{
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("File")}});
    QToolBar* pToolBar = pObject->m_pToolBar;
    pObject->setPixmap(QStringLiteral("./images/pipe.png"));
    pObject->setDeviceType(DT_FILE);
    pObject->setDeviceType(QStringLiteral("File"));
    QCOMPARE(pObject->m_strPicture, QStringLiteral("./images/pipe.png"));
    // Comparing pointers shows the tool bar was not rebuilt.
    QCOMPARE(pObject->m_pToolBar, pToolBar);
    // Another type brings its own picture and tool bar.
    pObject->setDeviceType(DT_CAN);
    QCOMPARE(pObject->m_strPicture, QStringLiteral("./images/canbus.png"));
    // Three entries: the File replay actions are gone with the File type.
    QCOMPARE(toolBarTexts(pObject->m_pToolBar).size(), 3);
}

// The picture the user set on the scene stays over the picture of the type, whichever type comes later, and is
// stored again; the type's picture becomes the default the user can return to.
void TestConfigItemComObject::storedPictureStaysOverTheType()
{
    // The second map goes into the item group, where the user's picture is stored.
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("RS232")}},
                          {{QStringLiteral("Picture"), QStringLiteral("./images/pipe.png")}});
    QCOMPARE(pObject->m_strPicture, QStringLiteral("./images/pipe.png"));
    QCOMPARE(pObject->m_strDefaultPicture, QStringLiteral("./images/rs232.png"));
    pObject->setDeviceType(DT_CAN);
    QCOMPARE(pObject->m_strPicture, QStringLiteral("./images/pipe.png"));
    QCOMPARE(pObject->m_strDefaultPicture, QStringLiteral("./images/canbus.png"));
    // The user's picture is written back, not the default of the new type.
    pObject->writeSettings();
    QCOMPARE(readKey(projectFile(), g_strKey, QStringLiteral("Picture")), QStringLiteral("./images/pipe.png"));
}

// A stored picture that cannot be loaded leaves no picture of another kind on the object.
void TestConfigItemComObject::brokenStoredPictureGivesTheTypesPicture()
{
    // "gone.png" cannot be loaded, so the Pipe picture takes its place and the pixmap stays
    // non-null.
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("Pipe")}},
                          {{QStringLiteral("Picture"), QStringLiteral("gone.png")}});
    QCOMPARE(pObject->m_strPicture, QStringLiteral("./images/pipe.png"));
    QVERIFY(!pObject->pixmap().isNull());
}

// Given an empty title, with ComDevice1 already written as an object group, the title becomes
// ComDevice2.
void TestConfigItemComObject::emptyTitleBecomesTheNextFreeName()
{
    writeGroup(projectFile(), QStringLiteral("ComDevice1"), {{QStringLiteral("DeviceType"), QStringLiteral("Pipe")}});
    writeGroup(projectFile(), g_strKey, {{QStringLiteral("Title"), QString()}});
    ConfigItemComObject item(m_pScene.get(), &m_lItems, projectFile(), g_strKey);
    QCOMPARE(item.m_strTitle, QStringLiteral("ComDevice2"));
}

// Each receive slot re-emits its message on the matching V signal with every field unchanged. The
// slots are called by name, so they must be invokable through the meta-object.
void TestConfigItemComObject::inputGoesDownUnchanged()
{
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("Process")}});
    QSignalSpy commands(pObject.get(), SIGNAL(signalVCommand(Message)));
    QSignalSpy messages(pObject.get(), SIGNAL(signalVMessage(Message)));
    QSignalSpy responses(pObject.get(), SIGNAL(signalVResponse(Message)));
    Message msg(QStringLiteral("Terminal"), QStringLiteral("Bench"), QDateTime::currentDateTime(),
                QStringLiteral("text"), QStringLiteral("meta"));
    QVERIFY(QMetaObject::invokeMethod(pObject.get(), "receiveCommand", Q_ARG(Message, msg)));
    QVERIFY(QMetaObject::invokeMethod(pObject.get(), "receiveMessage", Q_ARG(Message, msg)));
    QVERIFY(QMetaObject::invokeMethod(pObject.get(), "receiveResponse", Q_ARG(Message, msg)));
    // One call per slot, so each spy must hold exactly one message.
    for (QSignalSpy* pSpy : {&commands, &messages, &responses}) {
        QCOMPARE(pSpy->size(), 1);
        const Message sent = pSpy->at(0).at(0).value<Message>();
        QCOMPARE(sent.m_strSource, msg.m_strSource);
        QCOMPARE(sent.m_strTarget, msg.m_strTarget);
        QCOMPARE(sent.m_strPayload, msg.m_strPayload);
        QCOMPARE(sent.m_strMetadata, msg.m_strMetadata);
        QCOMPARE(sent.m_tTimestamp, msg.m_tTimestamp);
    }
}

// What the device frames is passed on as the object's own message and response, and never back down.
void TestConfigItemComObject::deviceInputGoesOnToTheScene()
{
    // processMessage and processResponse emit nothing on the downward message signal; only that
    // signal is watched.
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("Process")}});
    QSignalSpy down(pObject.get(), SIGNAL(signalVMessage(Message)));
    Message msg(QStringLiteral("Bench"), QString(), QDateTime::currentDateTime(), QStringLiteral("line"), QString());
    QVERIFY(QMetaObject::invokeMethod(pObject.get(), "processMessage", Q_ARG(Message, msg)));
    QVERIFY(QMetaObject::invokeMethod(pObject.get(), "processResponse", Q_ARG(Message, msg)));
    QCOMPARE(down.size(), 0);
}

// Each setter sends a command with "name=value" metadata, the title as source and an empty
// payload. handleCommand instead sends its text as payload, with no source and no metadata. Every
// command has a valid timestamp and no target.
void TestConfigItemComObject::commandsToTheDevice()
{
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("RS232")}});
    QSignalSpy spy(pObject.get(), SIGNAL(signalVCommand(Message)));
    QVERIFY(QMetaObject::invokeMethod(pObject.get(), "setBinMode", Q_ARG(bool, true)));
    QVERIFY(QMetaObject::invokeMethod(pObject.get(), "setBinMode", Q_ARG(bool, false)));
    QVERIFY(QMetaObject::invokeMethod(pObject.get(), "RS232_setBaudRate", Q_ARG(int, 9600)));
    QVERIFY(QMetaObject::invokeMethod(pObject.get(), "handleCommand", Q_ARG(QString, QStringLiteral("reopen"))));
    QCOMPARE(spy.size(), 4);

    // A bool true is written as 1 and false as 0; the fourth command carries no metadata.
    const QStringList lMetadata = {"setBinMode=1", "setBinMode=0", "RS232_setBaudRate=9600", ""};
    for (int i = 0; i < 4; ++i) {
        const Message msg = spy.at(i).at(0).value<Message>();
        QCOMPARE(msg.m_strMetadata, lMetadata.at(i));
        QVERIFY(msg.m_strTarget.isEmpty());
        QVERIFY(msg.m_tTimestamp.isValid());
        QCOMPARE(msg.m_strSource, i < 3 ? QStringLiteral("Bench") : QString());
        QCOMPARE(msg.m_strPayload, i < 3 ? QString() : QStringLiteral("reopen"));
    }
    // The device object finds the mode where it looks for it.
    QCOMPARE(spy.at(0).at(0).value<Message>().findParameter(QStringLiteral(","), QStringLiteral("setBinMode=.*"),
                                                             QStringLiteral("setBinMode=")),
             QStringLiteral("1"));
}

// Each row gives one command text and the log line of the slot it must run.
void TestConfigItemComObject::processCommandNamesReplayActions_data()
{
    QTest::addColumn<QString>("strCommand");
    QTest::addColumn<QString>("strLogged"); // empty: nothing runs

    // Each lowercase name runs its replay slot, which is detected by the log line that slot
    // prints.
    QTest::newRow("play") << "play" << "ConfigItemComObject::slotFilePlay";
    QTest::newRow("pause") << "pause" << "ConfigItemComObject::slotFilePause";
    QTest::newRow("record") << "record" << "ConfigItemComObject::slotFileRecord";
    QTest::newRow("stop") << "stop" << "ConfigItemComObject::slotFileStop";
    QTest::newRow("clear") << "clear" << "ConfigItemComObject::slotFileClear";
    // Names match exactly: a capital letter or a trailing blank runs nothing.
    QTest::newRow("capital") << "Play" << QString();
    QTest::newRow("with blank") << "play " << QString();
}

void TestConfigItemComObject::processCommandNamesReplayActions()
{
    QFETCH(QString, strCommand);
    QFETCH(QString, strLogged);

    // A File object, the type whose tool bar carries the replay actions.
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("File")}});
    QStringList lLog;
    // Static because the handler is a lambda without captures, turned into a plain function
    // pointer; this pointer gives it the test's list and is cleared once the handler is removed.
    static QStringList* s_plLog = nullptr;
    s_plLog = &lLog;
    // Keeps only lines from the replay slots; all other output is swallowed while this handler is
    // installed.
    const QtMessageHandler pfnOld = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& s) {
        if (s.startsWith(QLatin1String("ConfigItemComObject::slotFile")))
            s_plLog->append(s);
    });
    pObject->processCommand(Message(QString(), QString(), QDateTime::currentDateTime(), strCommand, QString()));
    // The old handler is back before the comparison runs.
    qInstallMessageHandler(pfnOld);
    s_plLog = nullptr;
    QCOMPARE(lLog, strLogged.isEmpty() ? QStringList() : QStringList{strLogged});
}

// Triggering the "Bench: " replay actions sends no command while no project is connected.
void TestConfigItemComObject::replayWithoutConnectedProjectDoesNothing()
{
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("File")}});
    QSignalSpy commands(pObject.get(), SIGNAL(signalVCommand(Message)));
    const QList<QAction*> lActions = pObject->m_pToolBar->actions();
    for (QAction* pAction : lActions) {
        // Only the replay actions are triggered; configure and help would open a dialog or a URL.
        if (pAction->text().startsWith(QLatin1String("Bench: ")))
            pAction->trigger();
    }
    QCOMPARE(commands.size(), 0);
}

// Without an argument, getConfiguration joins "key=value" for each key of the object group with
// commas, three keys giving three items in no fixed order. With a key, it returns that key's whole
// value as a string. An unknown key, or one in the wrong case, gives an empty string.
void TestConfigItemComObject::configuration()
{
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
                           {QStringLiteral("DeviceName"), QStringLiteral("COM1")},
                           {QStringLiteral("PayloadRegExp"), QStringLiteral("a=(.*)=b")}});
    const QStringList lItems = pObject->getConfiguration().split(QLatin1Char(','));
    QCOMPARE(lItems.size(), 3);
    QVERIFY(lItems.contains(QStringLiteral("DeviceType=RS232")));
    QVERIFY(lItems.contains(QStringLiteral("DeviceName=COM1")));

    QJSValue value = pObject->getConfiguration(QStringLiteral("DeviceName"));
    QVERIFY(value.isString());
    QCOMPARE(value.toString(), QStringLiteral("COM1"));
    // The whole value, also when it holds "=".
    QCOMPARE(pObject->getConfiguration(QStringLiteral("PayloadRegExp")).toString(), QStringLiteral("a=(.*)=b"));
    value = pObject->getConfiguration(QStringLiteral("BaudRate"));
    QVERIFY(value.isString());
    QVERIFY(value.toString().isEmpty());
    QVERIFY(pObject->getConfiguration(QStringLiteral("devicename")).toString().isEmpty());

    // Reachable by name, as scripts reach it.
    QString strAll;
    // The no-argument form must be callable by name and return a QString.
    QVERIFY(QMetaObject::invokeMethod(pObject.get(), "getConfiguration", Q_RETURN_ARG(QString, strAll)));
    // Two commas mean three items.
    QCOMPARE(strAll.count(QLatin1Char(',')), 2);
}

// Without ItemName, the object names no group, so both forms return empty even though ComDevice5
// holds a key. A "group/key" path does not reach another group either.
void TestConfigItemComObject::configurationOfAnUnnamedObjectIsEmpty()
{
    writeGroup(projectFile(), QStringLiteral("ComDevice5"), {{QStringLiteral("Password"), QStringLiteral("pw")}});
    writeGroup(projectFile(), g_strKey, {{QStringLiteral("Title"), QStringLiteral("Bench")}});
    ConfigItemComObject item(m_pScene.get(), &m_lItems, projectFile(), g_strKey);
    QVERIFY(item.m_strItemName.isEmpty());
    QVERIFY(item.getConfiguration().isEmpty());
    QVERIFY(item.getConfiguration(QStringLiteral("ComDevice5/Password")).toString().isEmpty());
}

// The first slotConfigure creates the dialog, shows it without modality and stores it in both
// pointers. A later call reuses the same dialog and shows it again. The dialog opens on the stored
// device type.
void TestConfigItemComObject::oneDialogShownWithoutBlocking()
{
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("Pipe")}});
    QVERIFY(!pObject->m_pConfigureComDevice);
    pObject->slotConfigure();
    ConfigureComDevice* pDialog = pObject->m_pConfigureComDevice;
    QVERIFY(pDialog);
    QCOMPARE(pObject->m_pConfigureDialog, pDialog);
    QVERIFY(pDialog->isVisible());
    QVERIFY(!pDialog->isModal());
    QCOMPARE(pDialog->getDeviceType(), QStringLiteral("Pipe"));

    // Only hidden, so the dialog object lives on for the second call.
    pDialog->hide();
    pObject->slotConfigure();
    QCOMPARE(pObject->m_pConfigureComDevice, pDialog);
    QVERIFY(pDialog->isVisible());

    // A new title reaches the dialog's name field.
    pObject->setTitle(QStringLiteral("Renamed"));
    QCOMPARE(pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Renamed"));
}

// OK applies the type chosen in the dialog together with the title. The object takes the new
// picture and a tool bar whose replay actions carry the new title. Both groups get the title, and
// the object group gets the type and a SendMode value that the test never set.
void TestConfigItemComObject::okOfTheDialogAppliesTheType()
{
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("Pipe")}});
    pObject->slotConfigure();
    ConfigureComDevice* pDialog = pObject->m_pConfigureComDevice;
    pDialog->findChild<QComboBox*>(QStringLiteral("comboBoxDeviceType"))->setCurrentText(QStringLiteral("File"));
    pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Replay"));
    // Called directly, without a click.
    pDialog->slotOk();

    QVERIFY(!pDialog->isVisible());
    // 1 is QDialog::Accepted.
    QCOMPARE(pDialog->result(), 1);
    QCOMPARE(pObject->m_strTitle, QStringLiteral("Replay"));
    QCOMPARE(pObject->m_eDeviceType, DT_FILE);
    QCOMPARE(pObject->m_strPicture, QStringLiteral("./images/harddisk.png"));
    QVERIFY(toolBarTexts(pObject->m_pToolBar).contains(QStringLiteral("Replay: play")));
    QCOMPARE(readKey(projectFile(), g_strKey, QStringLiteral("Title")), QStringLiteral("Replay"));
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("Title")), QStringLiteral("Replay"));
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("DeviceType")), QStringLiteral("File"));
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("SendMode")), QStringLiteral("RealTime"));

    // Configuring again rereads the file into the dialog.
    writeGroup(projectFile(), g_strGroup, {{QStringLiteral("MetaDataReceive"), QStringLiteral("edited")}});
    // The key written straight into the file shows up in the open dialog.
    pObject->slotConfigure();
    QCOMPARE(pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditMetaDataReceive"))->text(),
             QStringLiteral("edited"));
}

// An edit in a cancelled dialog is dropped. Saving afterwards still writes through the dialog, yet
// the port stays 4000, and the dialog's field returns to 4000.
void TestConfigItemComObject::cancelledDialogWritesNothingDiscarded()
{
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                           {QStringLiteral("LocalPort"), QStringLiteral("4000")}});
    pObject->slotConfigure();
    ConfigureComDevice* pDialog = pObject->m_pConfigureComDevice;
    pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditLocalPort"))->setText(QStringLiteral("9999"));
    // The type is set to the value it already has.
    pDialog->findChild<QComboBox*>(QStringLiteral("comboBoxDeviceType"))->setCurrentText(QStringLiteral("Socket"));
    pDialog->slotCancel();
    QVERIFY(!pDialog->isVisible());

    // Saving the scene writes the object through its dialog.
    pObject->writeSettings();
    QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("LocalPort")), QStringLiteral("4000"));
    QCOMPARE(pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditLocalPort"))->text(), QStringLiteral("4000"));
}

// setFileName moves the object, its dialog and the dialog's device page to the new file. The copy
// comes first, so the new file already holds the same groups.
void TestConfigItemComObject::newFileNameReachesTheDialog()
{
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("File")}});
    pObject->slotConfigure();
    const QString strMoved = m_pDir->filePath(QStringLiteral("elsewhere/bench.vop"));
    QVERIFY(QDir().mkpath(QFileInfo(strMoved).absolutePath()));
    QVERIFY(QFile::copy(projectFile(), strMoved));
    pObject->setFileName(strMoved);
    QCOMPARE(pObject->m_strSettingsFile, strMoved);
    QCOMPARE(pObject->m_pConfigureComDevice->m_strSettingsFile, strMoved);
    QCOMPARE(pObject->m_pConfigureComDevice->getDevicePage()->m_strSettingsFile, strMoved);
}

void TestConfigItemComObject::doubleClickConfigures()
{
    auto pObject = object({{QStringLiteral("DeviceType"), QStringLiteral("RS232")}});
    m_pScene->addItem(pObject.get());
    QGraphicsSceneMouseEvent direct(QEvent::GraphicsSceneMouseDoubleClick);
    direct.setButton(Qt::LeftButton);
    // Cleared first, so isAccepted afterwards shows the item itself accepted the double click.
    direct.setAccepted(false);
    m_pScene->sendEvent(pObject.get(), &direct);
    QVERIFY(direct.isAccepted());
    QVERIFY(pObject->m_pConfigureComDevice);
    QVERIFY(pObject->m_pConfigureComDevice->isVisible());
    // Removed before the unique_ptr deletes the object, so the scene no longer holds it when
    // cleanup destroys the scene.
    m_pScene->removeItem(pObject.get());
}

// slotHelp opens the ComObjects help page as a local file under the program directory, which
// m_catcher records instead of the desktop.
void TestConfigItemComObject::helpPage()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
    // No keys and therefore no device type; the help page is still the ComObjects page.
    auto pObject = object({});
    pObject->slotHelp();
    QCOMPARE(m_catcher.m_lUrls.size(), 1);
    QCOMPARE(m_catcher.m_lUrls.first().toLocalFile(), g_strProgramPath + QStringLiteral("/doc/html/pageComObjects.html"));
}

QTEST_MAIN(TestConfigItemComObject)
#include "tst_configitemcomobject.moc"
