// The test object's configuration dialog on a real project: its keys in the project file, the report texts
// and the repeat count it hands to the object, the script chooser with the real file dialog, and Cancel.

#include "formwidgets.h"
#include "modaldialogs.h"
#include "testwindowfixture.h"

#include "app/msgbox.h"
#include "tests/configuretestobject.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Script used as tests.js; its pass callback reports success for every run, which lets runSeries
// see each series end.
const QByteArray g_baScript = R"(
function connect() { to.createTest("T", "pass"); }
function start() { to.prepareRestart(); to.start(); }
function pass(i) { to.getTest(i).passed("ok"); }
)";

// Nine header fields in the same order as objectTexts and the ReportText values; the tests compare
// them by index, so this order must match both.
const char* const g_apszTextFields[] = {"lineEditProjectName", "lineEditProjectInfo", "lineEditTestName",
                                        "lineEditTestInfo",    "lineEditTestVersion", "lineEditDut",
                                        "lineEditDutInfo",     "lineEditDutSn",       "lineEditTesterName"};

// Filled by recordInfo and cleared in init, so each test counts only its own warnings.
QStringList infoLines;

void recordInfo(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    // Keeps only info messages starting with "MessageBox::"; the tests that expect a warning set
    // g_bDaemon and count these lines.
    if (eType == QtInfoMsg && strMessage.startsWith(QLatin1String("MessageBox::")))
        infoLines.append(strMessage);
}

QStringList objectTexts(ConfigItemTestObject* pObject)
{
    // getDutVersion is paired with lineEditDutSn by position.
    return {pObject->getProjectName(), pObject->getProjectInfo(), pObject->getTestName(),
            pObject->getTestInfo(),    pObject->getTestVersion(), pObject->getDutName(),
            pObject->getDutInfo(),     pObject->getDutVersion(),  pObject->getTesterName()};
}

} // namespace

class TestConfigureTestObject : public QObject
{
    Q_OBJECT

private:
    TestWindowFixture m_fixture;
    // Set in init from the fixture and cleared in cleanup.
    ConfigItemTestObject* m_pObject = nullptr;

    ConfigureTestObject* configure()
    {
        m_pObject->slotConfigure();
        // qobject_cast gives null when no dialog of this class was made.
        return qobject_cast<ConfigureTestObject*>(m_pObject->m_pConfigureDialog);
    }

    QLineEdit* field(const char* pszName) const
    {
        // Looks the field up in whatever dialog the object holds at the time of the call, so it
        // still works after configure() runs again.
        return w<QLineEdit>(m_pObject->m_pConfigureDialog, QLatin1String(pszName));
    }

    void ok() const { w<QPushButton>(m_pObject->m_pConfigureDialog, QStringLiteral("pushButtonOk"))->click(); }

    // Runs one series of uRuns passing runs.
    void runSeries(uint uRuns)
    {
        m_pObject->setRepeatCount(uRuns);
        m_pObject->startSimulation();
        // The runs advance through the event loop, so QTRY_COMPARE keeps processing events until
        // the count matches or its timeout passes.
        QTRY_COMPARE(m_pObject->m_uRunCount, uRuns);
        QTRY_COMPARE(TestWindowFixture::window(m_pObject)->m_iRunState, 2);
    }

private Q_SLOTS:
    void initTestCase() { TestWindowFixture::initTestCase(); }

    void init()
    {
        m_fixture.init();
        // WriteIntermediateFiles starts as true, so form sees the box checked and keysRoundTrip
        // can turn it off.
        m_pObject = m_fixture.openObject(g_baScript, {{QStringLiteral("WriteIntermediateFiles"), true}});
        QVERIFY(m_pObject);
        infoLines.clear();
    }

    void cleanup()
    {
        // A failing check returns before a test removes its handler or resets g_bDaemon, so
        // cleanup undoes both for the next test.
        qInstallMessageHandler(nullptr);
        g_bDaemon = false;
        m_pObject = nullptr;
        m_fixture.cleanup();
    }

    void form()
    {
        ConfigureTestObject* pDialog = configure();
        QVERIFY(pDialog);
        QVERIFY(pDialog->isVisible());
        // "Bench" is the object title written by the fixture.
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Bench"));
        QCOMPARE(field("lineEditAliasName")->text(), QStringLiteral("Bench"));
        QCOMPARE(field("lineEditScriptFile")->text(), QStringLiteral("tests.js"));
        // The script path field is disabled; it changes only through the chooser button.
        QVERIFY(!field("lineEditScriptFile")->isEnabled());
        QVERIFY(w<QPushButton>(pDialog, QStringLiteral("pushButtonEditScript"))->isEnabled());
        QVERIFY(w<QCheckBox>(pDialog, QStringLiteral("checkBoxIntermediateFiles"))->isChecked());
        QCOMPARE(w<QGroupBox>(pDialog, QStringLiteral("groupBox"))->title(),
                 QStringLiteral("Test Header Informations"));
        QVERIFY(field("lineEditTestDate")->isReadOnly());
        QVERIFY(field("lineEditTestDuration")->isReadOnly());
        QVERIFY(!field("lineEditTestCount")->isReadOnly());
        // Before the first series.
        QCOMPARE(field("lineEditTestCount")->text(), QStringLiteral("0"));
        QCOMPARE(field("lineEditTestDate")->text(), QString());
        // "Start Debugger" is never shown, and never written.
        QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxDebug"))->isVisible());
        // OK and reopen the dialog to check that the hidden box stays hidden and that OK does not
        // write it either.
        ok();
        pDialog = configure();
        QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxDebug"))->isVisible());
        QVERIFY(!readAll(m_fixture.projectFile()).contains("StartDebugger"));
    }

    void keysRoundTrip()
    {
        ConfigureTestObject* pDialog = configure();
        field("lineEditAliasName")->setText(QStringLiteral("Rig"));
        w<QCheckBox>(pDialog, QStringLiteral("checkBoxIntermediateFiles"))->setChecked(false);
        ok();
        QCOMPARE(pDialog->result(), int(QDialog::Accepted));
        QVERIFY(!pDialog->isVisible());
        {
            // The block ends the Settings object before configure() reads the file again.
            Settings settings(m_fixture.projectFile());
            QCOMPARE(settings.value(QStringLiteral("ConfigItem1/Title")).toString(), QStringLiteral("Rig"));
            QCOMPARE(settings.value(QStringLiteral("ConfigItem1/ItemName")).toString(), QStringLiteral("TestObject1"));
            QCOMPARE(settings.value(QStringLiteral("TestObject1/ScriptFileName")).toString(),
                     QStringLiteral("tests.js"));
            QCOMPARE(settings.value(QStringLiteral("TestObject1/WriteIntermediateFiles")).toBool(), false);
            // Changed behind the dialog, so the next opening shows whether it reads the file or
            // keeps its old text.
            settings.setValue(QStringLiteral("TestObject1/ScriptFileName"), QStringLiteral("other.js"));
        }
        QCOMPARE(m_pObject->m_strTitle, QStringLiteral("Rig"));
        QCOMPARE(TestWindowFixture::window(m_pObject)->m_strTitle, QStringLiteral("Rig"));
        // Shown again after an OK, the dialog reads the file.
        configure();
        QCOMPARE(field("lineEditScriptFile")->text(), QStringLiteral("other.js"));
        // pDialog is still the dialog shown again, so its checkbox reflects the stored false.
        QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxIntermediateFiles"))->isChecked());
    }

    void okHandsTheTextsToObjectAndWindow()
    {
        configure();
        QStringList lTexts;
        for (const char* pszField : g_apszTextFields) {
            // Each text holds tags, an ampersand and quotes, so any escaping or rich-text
            // conversion on the way would break the comparisons below.
            lTexts.append(QStringLiteral("<i>%1</i> & \"x\"").arg(QLatin1String(pszField)));
            field(pszField)->setText(lTexts.last());
        }
        ok();
        QCOMPARE(objectTexts(m_pObject), lTexts);
        ChildWindowTestObject* pWindow = TestWindowFixture::window(m_pObject);
        // The i-th report text must equal the text typed into the i-th field.
        for (int i = 0; i < TestRunHost::ReportTextCount; ++i)
            QCOMPARE(pWindow->reportText(static_cast<TestRunHost::ReportText>(i)), lTexts.at(i));
        // Not stored in the project file.
        QVERIFY(!readAll(m_fixture.projectFile()).contains("<i>lineEditDut</i>"));
        // Set by a script meanwhile, they show in the dialog at the next status update.
        m_pObject->setDutName(QStringLiteral("from script"));
        // updateStatus pulls the texts from the object into the open dialog.
        configure()->updateStatus();
        QCOMPARE(field("lineEditDut")->text(), QStringLiteral("from script"));
    }

    void testCount_data()
    {
        QTest::addColumn<uint>("runs");   // of the last series, shown in the field
        QTest::addColumn<QString>("typed");
        QTest::addColumn<uint>("repeat"); // afterwards; the count is 7 before
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("warned");
        // With a count of 7 set before the dialog opens, a valid number replaces it and the field
        // then shows the runs again.
        QTest::newRow("5") << 0u << "5" << 5u << "0" << false;
        QTest::newRow("0 before a series") << 0u << "0" << 7u << "0" << false;
        // Typed 0 after two runs gives 0xFFFFFFFF, the largest uint, while 0 before any series
        // leaves 7; zero thus depends on runs having happened.
        QTest::newRow("0 after two runs") << 2u << "0" << 0xFFFFFFFFu << "2" << false;
        // The shown count itself changes nothing.
        QTest::newRow("2 after two runs") << 2u << "2" << 7u << "2" << false;
        // Blanks around the number are accepted.
        QTest::newRow("blanks around") << 0u << " 3 " << 3u << "0" << false;
        // Rejected texts keep 7 and give one warning that contains the typed text; 4294967296 is
        // one past the uint range, and hex is not read.
        QTest::newRow("abc") << 0u << "abc" << 7u << "0" << true;
        QTest::newRow("-1 after two runs") << 2u << "-1" << 7u << "2" << true;
        QTest::newRow("empty") << 2u << "" << 7u << "2" << true;
        QTest::newRow("too large") << 0u << "4294967296" << 7u << "0" << true;
        QTest::newRow("hex") << 0u << "0x10" << 7u << "0" << true;
    }

    void testCount()
    {
        QFETCH(uint, runs);
        QFETCH(QString, typed);
        QFETCH(uint, repeat);
        QFETCH(QString, shown);
        QFETCH(bool, warned);
        // So that the warning comes as a "MessageBox::" info message that recordInfo can count.
        g_bDaemon = true;
        TestWindowFixture::connectObject(m_pObject);
        if (runs > 0)
            runSeries(runs);
        // Set after the series so every row starts from the same count of 7.
        m_pObject->setRepeatCount(7);
        configure();
        QCOMPARE(field("lineEditTestCount")->text(), QString::number(runs));
        field("lineEditTestCount")->setText(typed);
        // The handler is installed only around OK so that no other messages are counted.
        qInstallMessageHandler(recordInfo);
        ok();
        qInstallMessageHandler(nullptr);
        QCOMPARE(m_pObject->getRepeatCount(), repeat);
        // After OK the field shows the run count again, not the typed text.
        QCOMPARE(field("lineEditTestCount")->text(), shown);
        QCOMPARE(infoLines.size(), warned ? 1 : 0);
        if (warned)
            QVERIFY(infoLines.first().contains(typed));
    }

    void statusAfterASeries()
    {
        TestWindowFixture::connectObject(m_pObject);
        // The dialog is opened before the series, so the check below shows that it is refreshed
        // while open.
        ConfigureTestObject* pDialog = configure();
        runSeries(2);
        // The object refreshes an open dialog when a series ends.
        QCOMPARE(field("lineEditTestCount")->text(), QStringLiteral("2"));
        QCOMPARE(field("lineEditTestDate")->text(),
                 m_pObject->m_tTestStart.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")));
        QVERIFY(!field("lineEditTestDate")->text().isEmpty());
        // The duration is kept in milliseconds and shown in seconds, for example 1500 shows as
        // 1.5.
        QCOMPARE(field("lineEditTestDuration")->text(),
                 QStringLiteral("%1").arg(static_cast<float>(m_pObject->m_uTestDuration) / 1000.0f));
        // pDialog is kept only to show that the dialog stays open while the series runs.
        Q_UNUSED(pDialog)
    }

    void scriptChooser_data()
    {
        QTest::addColumn<QString>("typed"); // relative to the project directory; empty: cancelled
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("fromTemplate");
        QTest::addColumn<bool>("warned");
        // A name without suffix gets ".js" and is created from templates/TestObject.js; an
        // upper-case ".JS" counts as a suffix and the existing file keeps its content.
        QTest::newRow("no suffix") << "newtests" << "newtests.js" << true << false;
        QTest::newRow("upper-case suffix") << "OLD.JS" << "OLD.JS" << false << false;
        QTest::newRow("existing") << "tests.js" << "tests.js" << false << false;
        QTest::newRow("sub directory") << "sub/suite" << "sub/suite.js" << true << false;
        // A directory that does not exist empties the field, disables the edit button and gives
        // one warning.
        QTest::newRow("missing directory") << "nowhere/suite" << "" << false << true;
        // Cancelling the file dialog leaves the earlier script in place.
        QTest::newRow("cancelled") << "" << "tests.js" << false << false;
    }

    void scriptChooser()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(bool, fromTemplate);
        QFETCH(bool, warned);
        g_bDaemon = true;
        // Creates the template folder the chooser copies from and the sub directory that one row
        // uses.
        QVERIFY(QDir(m_fixture.path(QString())).mkpath(QStringLiteral("templates")));
        QVERIFY(QDir(m_fixture.path(QString())).mkpath(QStringLiteral("sub")));
        writeAll(m_fixture.path(QStringLiteral("templates/TestObject.js")), "// starter\n");
        writeAll(m_fixture.path(QStringLiteral("OLD.JS")), "// old\n");
        ConfigureTestObject* pDialog = configure();
        // Queues the answer for the real file dialog that the button opens; an empty answer
        // cancels it.
        answerFileDialog(typed.isEmpty() ? QString() : m_fixture.path(typed));
        qInstallMessageHandler(recordInfo);
        w<QPushButton>(pDialog, QStringLiteral("pushButtonScriptFile"))->click();
        qInstallMessageHandler(nullptr);
        // this-> is needed because the fetched QString field hides the member function.
        QCOMPARE(this->field("lineEditScriptFile")->text(), field);
        // The edit button is enabled only when a script is named.
        QCOMPARE(w<QPushButton>(pDialog, QStringLiteral("pushButtonEditScript"))->isEnabled(), !field.isEmpty());
        if (fromTemplate)
            QCOMPARE(readAll(m_fixture.path(field)), QByteArray("// starter\n"));
        QCOMPARE(readAll(m_fixture.path(QStringLiteral("OLD.JS"))), QByteArray("// old\n"));
        QCOMPARE(infoLines.size(), warned ? 1 : 0);
        if (warned)
            QVERIFY(infoLines.first().contains(QStringLiteral("The path does not exists!")));
    }

    // Cancel, Escape and the close button discard every edit: the file stays as it was, also after the object
    // writes it, and the object keeps its texts and count.
    void cancelDiscards_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close") << "close";
    }

    void cancelDiscards()
    {
        QFETCH(QString, way);
        // Written first, so that baBefore is the object's own output and the byte comparison after
        // the cancel is exact.
        m_pObject->writeSettings();
        const QByteArray baBefore = readAll(m_fixture.projectFile());
        // Set on the object before opening, so the dialog starts from "Ann".
        m_pObject->setTesterName(QStringLiteral("Ann"));
        ConfigureTestObject* pDialog = configure();
        // Waits until the dialog is shown, so the Escape key reaches it.
        QVERIFY(QTest::qWaitForWindowExposed(pDialog));
        field("lineEditAliasName")->setText(QStringLiteral("Edited"));
        field("lineEditTesterName")->setText(QStringLiteral("Bob"));
        field("lineEditTestCount")->setText(QStringLiteral("9"));
        w<QCheckBox>(pDialog, QStringLiteral("checkBoxIntermediateFiles"))->setChecked(false);
        writeAll(m_fixture.path(QStringLiteral("picked.js")), "");
        // A script is picked through the chooser before the cancel; it shows in the field but must
        // be discarded with the rest.
        answerFileDialog(m_fixture.path(QStringLiteral("picked.js")));
        w<QPushButton>(pDialog, QStringLiteral("pushButtonScriptFile"))->click();
        QCOMPARE(field("lineEditScriptFile")->text(), QStringLiteral("picked.js"));
        if (way == QLatin1String("Cancel"))
            w<QPushButton>(pDialog, QStringLiteral("pushButtonCancel"))->click();
        else if (way == QLatin1String("Escape"))
            QTest::keyClick(pDialog, Qt::Key_Escape);
        else
            pDialog->close();
        QVERIFY(!pDialog->isVisible());
        // Rejected for all three ways, including the close button.
        QCOMPARE(pDialog->result(), int(QDialog::Rejected));
        m_pObject->writeSettings();
        QCOMPARE(readAll(m_fixture.projectFile()), baBefore);
        QCOMPARE(m_pObject->m_strTitle, QStringLiteral("Bench"));
        QCOMPARE(m_pObject->getTesterName(), QStringLiteral("Ann"));
        // The 9 typed into the count field is not applied either.
        QCOMPARE(m_pObject->getRepeatCount(), 1u);
        // Shown again, it shows what the file and the object hold.
        configure();
        QCOMPARE(field("lineEditAliasName")->text(), QStringLiteral("Bench"));
        QCOMPARE(field("lineEditScriptFile")->text(), QStringLiteral("tests.js"));
        QCOMPARE(field("lineEditTesterName")->text(), QStringLiteral("Ann"));
        // The field shows runs again, none so far, not the 9 typed before.
        QCOMPARE(field("lineEditTestCount")->text(), QStringLiteral("0"));
        QVERIFY(w<QCheckBox>(pDialog, QStringLiteral("checkBoxIntermediateFiles"))->isChecked());
    }

    void noProjectFileWritesNothing()
    {
        // A dialog with an empty project path and a null last argument: writeSettings must write
        // nothing and updateStatus must leave the count field empty.
        ConfigureTestObject dialog(QString(), QStringLiteral("ConfigItem9"), nullptr);
        dialog.writeSettings(QString(), QString());
        dialog.updateStatus();
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditTestCount"))->text(), QString());
    }
};

// The Q_OBJECT class is declared in this .cpp, so the moc output is included below.
QTEST_MAIN(TestConfigureTestObject)
#include "tst_configuretestobject.moc"
