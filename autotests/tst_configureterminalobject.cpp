// The terminal's dialog on a real project: its defaults, the four keys as typed, the item name it makes up,
// Cancel in its three forms, and the window taking the keys at the next connect.

#include "formwidgets.h"
#include "scenefixture.h"

#include "scene/plaintextedit.h"
#include "viewers/childwindowterminalobject.h"
#include "viewers/configitemterminalobject.h"
#include "viewers/configureterminalobject.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Item key of the terminal under test; openObject writes the item under this key and object()
// looks it up by it, so the two must agree.
const QString g_strItemKey = QStringLiteral("ConfigItem1");

} // namespace

// Every test slot starts from a fresh project through init and drops it in cleanup, so keys
// written to the project file before openObject are read when the project loads.
class TestConfigureTerminalObject : public QObject
{
    Q_OBJECT

private:
    // Holds the project file, the open project and its scene items; init and cleanup reset it
    // around each test.
    SceneFixture m_fixture;

    // A terminal "Term" sending to a recorder; without an object group name unless one is given.
    ConfigItemTerminalObject* openObject(const QString& strItemName = QString())
    {
        // Both items go into the file before openProject, so the project finds them at load; an
        // empty strItemName writes the terminal without a group name, which makes the dialog
        // choose one on OK.
        writeItem(m_fixture.projectFile(), g_strItemKey, QStringLiteral("Term"), QStringLiteral("TerminalObject"),
                  {QStringLiteral("ConfigItem2")}, QPointF(), true, strItemName);
        writeItem(m_fixture.projectFile(), QStringLiteral("ConfigItem2"), QStringLiteral("Rec"));
        m_fixture.openProject();
        return object();
    }

    // Looks the item up again on each call, because reopening the project in scenePictureStays
    // replaces the object.
    ConfigItemTerminalObject* object() const
    {
        // dynamic_cast gives null when the key names no item or an item of another type, which is
        // why callers QVERIFY the result.
        return dynamic_cast<ConfigItemTerminalObject*>(m_fixture.item(g_strItemKey));
    }

    ConfigureTerminalObject* configure(ConfigItemTerminalObject* pObject)
    {
        // The dialog is read back from m_pConfigureDialog; cancelDiscards keeps using pDialog
        // after a second slotConfigure, so the tests rely on that member still holding the same
        // dialog.
        pObject->slotConfigure();
        return dynamic_cast<ConfigureTerminalObject*>(pObject->m_pConfigureDialog);
    }

    void connectProject()
    {
        // Disconnect, reread, then connect: the window takes the stored keys only in this order,
        // which is how the tests show that OK changes the window at the next connect and not
        // before.
        m_fixture.m_pProject->disconnectConfigItems();
        m_fixture.m_pProject->readSettings();
        m_fixture.m_pProject->connectConfigItems();
    }

    // Opens a new Settings on the project file for every lookup, so it reads what the dialog has
    // just written.
    QVariant stored(const QString& strKey) const { return Settings(m_fixture.projectFile()).value(strKey); }

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void newObjectDefaultsStoredOnOk()
    {
        // The lowest free name is 2: 1 is taken by another group.
        Settings(m_fixture.projectFile()).setValue(QStringLiteral("TerminalObject1/Title"), QStringLiteral("other"));
        // No item name is given, so the group name has to be made up by the dialog.
        ConfigItemTerminalObject* pObject = openObject();
        QVERIFY(pObject);
        ConfigureTerminalObject* pDialog = configure(pObject);
        QVERIFY(pDialog);
        // The title and the alias field both come from the item title "Term" written by
        // openObject.
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Term"));
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Term"));
        QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxInputField"))->isChecked());
        QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxEchoMode"))->isChecked());
        // The receive delimiter is shown as the two characters backslash and r, not as a carriage
        // return.
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditReceiveLineDelimiter"))->text(), QStringLiteral("\\r"));
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditSendLineDelimiter"))->text().size(), 1);

        w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
        // A result of 1 equals QDialog::Accepted.
        QCOMPARE(pDialog->result(), 1);
        QCOMPARE(stored(QStringLiteral("ConfigItem1/ItemName")).toString(), QStringLiteral("TerminalObject2"));
        QCOMPARE(pObject->m_strItemName, QStringLiteral("TerminalObject2"));
        // Booleans land in the file as the text "false".
        QCOMPARE(stored(QStringLiteral("TerminalObject2/InputField")).toString(), QStringLiteral("false"));
        QCOMPARE(stored(QStringLiteral("TerminalObject2/EchoMode")).toString(), QStringLiteral("false"));
        QCOMPARE(stored(QStringLiteral("TerminalObject2/LineDelimiterReceive")).toString(), QStringLiteral("\\r"));
        // Unlike the receive delimiter, the send delimiter is stored as the single carriage-return
        // character, matching the one-character field checked above.
        QCOMPARE(stored(QStringLiteral("TerminalObject2/LineDelimiterSend")).toString(), QStringLiteral("\r"));
        // Group 1 belongs to the other object and gets no key; no group past the chosen one is
        // created.
        QVERIFY(!Settings(m_fixture.projectFile()).contains(QStringLiteral("TerminalObject1/LineDelimiterSend")));
        QVERIFY(!Settings(m_fixture.projectFile()).childGroups().contains(QStringLiteral("TerminalObject3")));

        // The window has no delimiter until the next connect.
        ChildWindowTerminalObject* pWindow = pObject->window();
        // The recorder is fetched before the reconnect so that it sees the message the window
        // sends.
        auto* pRecorder = m_fixture.testItem<IT_FILTEROBJECT>(QStringLiteral("ConfigItem2"));
        connectProject();
        QTest::sendKeyEvent(QTest::Click, pWindow->m_pPlainTextEdit, Qt::Key_Return, QStringLiteral("\r"),
                            Qt::NoModifier);
        // The received text ends in the one carriage return stored as the send delimiter.
        QCOMPARE(pRecorder->m_lReceived, QStringList{QStringLiteral("message:\r")});
    }

    void keysStoredAsTyped_data()
    {
        QTest::addColumn<bool>("bInputField");
        QTest::addColumn<bool>("bEchoMode");
        QTest::addColumn<QString>("strReceive");
        QTest::addColumn<QString>("strSend");
        // Rows cover backslash escapes typed as text, both delimiters empty, and a receive
        // delimiter that no pattern check accepts; the dialog stores all of them unchanged.
        QTest::newRow("backslash r backslash n") << true << false << QStringLiteral("\\n") << QStringLiteral("\\r\\n");
        QTest::newRow("echo, empty delimiters") << false << true << QString() << QString();
        QTest::newRow("not a valid expression") << true << true << QStringLiteral("([") << QStringLiteral(";");
    }

    void keysStoredAsTyped()
    {
        QFETCH(bool, bInputField);
        QFETCH(bool, bEchoMode);
        QFETCH(QString, strReceive);
        QFETCH(QString, strSend);
        // Named group, so every key below is under TerminalObject1.
        ConfigItemTerminalObject* pObject = openObject(QStringLiteral("TerminalObject1"));
        QVERIFY(pObject);
        ConfigureTerminalObject* pDialog = configure(pObject);
        w<QCheckBox>(pDialog, QStringLiteral("checkBoxInputField"))->setChecked(bInputField);
        w<QCheckBox>(pDialog, QStringLiteral("checkBoxEchoMode"))->setChecked(bEchoMode);
        auto* pReceive = w<QLineEdit>(pDialog, QStringLiteral("lineEditReceiveLineDelimiter"));
        // The fields hold defaults, so without clear the typed text would be appended to them.
        pReceive->clear();
        // keyClicks types one character at a time, so "\\n" arrives as a backslash followed by n.
        QTest::keyClicks(pReceive, strReceive);
        auto* pSend = w<QLineEdit>(pDialog, QStringLiteral("lineEditSendLineDelimiter"));
        pSend->clear();
        QTest::keyClicks(pSend, strSend);
        // Calls the OK slot directly instead of clicking, which keeps the focus of the line edits
        // out of the way.
        pDialog->slotOk();
        QCOMPARE(stored(QStringLiteral("TerminalObject1/InputField")).toBool(), bInputField);
        QCOMPARE(stored(QStringLiteral("TerminalObject1/EchoMode")).toBool(), bEchoMode);
        // Read back exactly as typed, with no escape translation.
        QCOMPARE(stored(QStringLiteral("TerminalObject1/LineDelimiterReceive")).toString(), strReceive);
        QCOMPARE(stored(QStringLiteral("TerminalObject1/LineDelimiterSend")).toString(), strSend);

        connectProject();
        ChildWindowTerminalObject* pWindow = pObject->window();
        // After connect the window holds the send delimiter as the typed text.
        QCOMPARE(pWindow->m_strLineDelimiterSend, strSend);
        QCOMPARE(pWindow->m_bEchoMode, bEchoMode);
        // The input edit is visible only when InputField was checked.
        QCOMPARE(!pWindow->m_pPlainTextEditInput->isHidden(), bInputField);
    }

    // Cancel, Escape and the close button discard; the object's next write stores none of it either.
    void cancelDiscards_data()
    {
        QTest::addColumn<int>("iHow");
        // iHow picks the way out: 0 clicks Cancel, 1 presses Escape, 2 closes the window.
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close") << 2;
    }

    void cancelDiscards()
    {
        QFETCH(int, iHow);
        // An existing send delimiter, which the cancelled edit "X" must not replace.
        Settings(m_fixture.projectFile()).setValue(QStringLiteral("TerminalObject1/LineDelimiterSend"), QStringLiteral("\\n"));
        ConfigItemTerminalObject* pObject = openObject(QStringLiteral("TerminalObject1"));
        QVERIFY(pObject);
        ConfigureTerminalObject* pDialog = configure(pObject);
        w<QCheckBox>(pDialog, QStringLiteral("checkBoxInputField"))->setChecked(true);
        w<QLineEdit>(pDialog, QStringLiteral("lineEditSendLineDelimiter"))->setText(QStringLiteral("X"));
        w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Renamed"));
        if (iHow == 0)
            w<QPushButton>(pDialog, QStringLiteral("pushButtonCancel"))->click();
        else if (iHow == 1)
            QTest::keyClick(pDialog, Qt::Key_Escape);
        else
            pDialog->close();
        // Result 0 equals QDialog::Rejected for all three ways.
        QCOMPARE(pDialog->result(), 0);
        QVERIFY(!pDialog->isVisible());
        // Writing after the cancel proves that the object did not take the edits, not only that
        // the dialog did not write them.
        pObject->writeSettings();
        QVERIFY(!Settings(m_fixture.projectFile()).contains(QStringLiteral("TerminalObject1/InputField")));
        QCOMPARE(stored(QStringLiteral("TerminalObject1/LineDelimiterSend")).toString(), QStringLiteral("\\n"));
        QCOMPARE(stored(QStringLiteral("ConfigItem1/Title")).toString(), QStringLiteral("Term"));
        // The dialog fields themselves fall back to the file values after the cancel.
        QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxInputField"))->isChecked());
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditSendLineDelimiter"))->text(), QStringLiteral("\\n"));
        // Opened again, it shows the file.
        pObject->slotConfigure();
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Term"));
    }

    void typedTitleBecomesTheObjectsAndTheWindows()
    {
        ConfigItemTerminalObject* pObject = openObject(QStringLiteral("TerminalObject1"));
        QVERIFY(pObject);
        ConfigureTerminalObject* pDialog = configure(pObject);
        // Only the alias is changed; it is the item title.
        w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Modem"));
        // OK alone updates the object and its window; no reconnect is needed for the title.
        pDialog->slotOk();
        QCOMPARE(pObject->m_strTitle, QStringLiteral("Modem"));
        QCOMPARE(pObject->window()->m_strTitle, QStringLiteral("Modem"));
        QCOMPARE(stored(QStringLiteral("ConfigItem1/Title")).toString(), QStringLiteral("Modem"));
    }

    // A picture set on the scene survives the dialog's OK and the next opening of the project.
    void scenePictureStays()
    {
        // A real 8 by 8 image is saved so that the picture path refers to an existing file in the
        // project directory.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_fixture.m_pDir->filePath(QStringLiteral("modem.png"))));
        // The picture is stored as a path relative to the project directory before the project is
        // opened.
        Settings(m_fixture.projectFile()).setValue(QStringLiteral("ConfigItem1/Picture"), QStringLiteral("modem.png"));
        ConfigItemTerminalObject* pObject = openObject(QStringLiteral("TerminalObject1"));
        QVERIFY(pObject);
        QCOMPARE(pObject->m_strPicture, QStringLiteral("modem.png"));
        // OK without touching the picture must not replace it with the default.
        configure(pObject)->slotOk();
        QCOMPARE(pObject->m_strPicture, QStringLiteral("modem.png"));
        QCOMPARE(stored(QStringLiteral("ConfigItem1/Picture")).toString(), QStringLiteral("modem.png"));

        // Destroying the project and opening it again makes the object load the picture from the
        // file.
        m_fixture.m_pProject.reset();
        m_fixture.openProject();
        QVERIFY(object());
        QCOMPARE(object()->m_strPicture, QStringLiteral("modem.png"));
        // The default picture is kept apart from the chosen one and stays set.
        QCOMPARE(object()->m_strDefaultPicture, QStringLiteral("./images/terminal.png"));
    }
};

// The Q_OBJECT class is declared in this .cpp, so the moc output is included below.
QTEST_MAIN(TestConfigureTerminalObject)
#include "tst_configureterminalobject.moc"
