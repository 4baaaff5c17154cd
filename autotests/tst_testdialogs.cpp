// The dialogs of a test run: the detail dialog of a test with its fields and event rows, the detail dialog
// of a condition per kind, and the operator prompt a script raises. Real test object, window and script.

#include "formwidgets.h"
#include "testwindowfixture.h"

#include "tests/dialogtest.h"
#include "tests/dialogtestcondition.h"
#include "tests/dialogtestdialog.h"
#include "tests/detailedevent.h"


#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QPixmap>

#include <sys/stat.h>

namespace {

// Builds the chain Top, Child, Grand, gives Top a retry count of 2 and Child a repeat count of 3,
// and gives Top four conditions: expressions, plain, delay and watchdog. conditionKinds indexes
// these as 0 to 3 in this order. idle does nothing, and Ask's function raises a prompt with three
// answers.
const QByteArray g_baScript = R"(
function connect() {
    var top = to.createTest("Top", "idle", 5000);
    var child = to.createTest(top, "Child", "idle", 5000);
    var grand = to.createTest(child, "Grand", "idle", 5000);
    top.setRetryCount(2);
    child.setRepeatCount(3);
    top.createCondition(5000, "ok", "^ok$", "^bad$");
    top.createCondition(5000, "plain");
    top.createDelay(4000, "quiet", "^busy$");
    top.createWatchDog(4000, "alive", "^tick$");
    var ask = to.createTest("Ask", "ask", 5000);
    ask.createCondition(5000, "answer", "^Yes$", "^No$");
}
function start() { to.prepareRestart(); to.start(); }
function idle(i) {}
var prompt = null;
function ask(i) {
    prompt = to.createCustomDialog(to.getTest(i), "<b>Header</b>", "");
    prompt.addAnswer("Yes");
    prompt.addAnswer("No");
    prompt.addAnswer("Maybe");
    prompt.show();
}
)";

// Collects DialogTestDialog debug lines for unloadablePictureIsLogged; init clears it, and it
// fills only while recordDebug is installed.
QStringList debugLines;

// Keeps only debug messages that start with "DialogTestDialog::"; every other message is dropped
// while this handler is installed.
void recordDebug(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (eType == QtDebugMsg && strMessage.startsWith(QLatin1String("DialogTestDialog::")))
        debugLines.append(strMessage);
}

// A minimal event for the dialog checks; a null test gives an event without a test and with an
// empty name.
DetailedEvent makeEvent(Test* pTest, int iState, qint64 iTimeStamp = 0)
{
    DetailedEvent e;
    e.m_pTest = pTest;
    e.m_iState = static_cast<qint8>(iState);
    e.m_iTimeStamp = iTimeStamp;
    e.m_strTestName = pTest ? pTest->m_strTestName : QString();
    e.m_strTestEvent = QStringLiteral("event");
    return e;
}

} // namespace

// init opens and connects a fresh object from g_baScript before each slot and cleanup tears it
// down, so m_pObject and m_pWindow are valid only inside a slot.
class TestTestDialogs : public QObject
{
    Q_OBJECT

private:
    TestWindowFixture m_fixture;
    ConfigItemTestObject* m_pObject = nullptr;
    ChildWindowTestObject* m_pWindow = nullptr;

    // The first test with that name, or nullptr when there is none.
    Test* test(const QString& strName) const
    {
        for (Test* pTest : std::as_const(m_pObject->m_lTests)) {
            if (pTest->m_strTestName == strName)
                return pTest;
        }
        return nullptr;
    }

    // The newest custom dialog, or nullptr when none exists or the last one is not a
    // DialogTestDialog.
    DialogTestDialog* prompt() const
    {
        return m_pObject->m_lCustomDialogs.isEmpty()
                   ? nullptr
                   : qobject_cast<DialogTestDialog*>(m_pObject->m_lCustomDialogs.last().data());
    }

    // Writes a solid PNG of the given size into the fixture directory and returns its full path,
    // ready for setPicture.
    QString imageFile(const QString& strName, int iWidth, int iHeight) const
    {
        const QString strFile = m_fixture.path(strName);
        QImage image(iWidth, iHeight, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(strFile, "PNG");
        return strFile;
    }

private Q_SLOTS:
    void initTestCase() { TestWindowFixture::initTestCase(); }

    // Connecting before each slot makes the tests and conditions from connect() exist in every
    // slot.
    void init()
    {
        m_fixture.init();
        m_pObject = m_fixture.openObject(g_baScript);
        QVERIFY(m_pObject);
        m_pWindow = TestWindowFixture::window(m_pObject);
        QVERIFY(m_pWindow);
        TestWindowFixture::connectObject(m_pObject);
        debugLines.clear();
    }

    void cleanup()
    {
        // Resetting the handler here too means a failed check in unloadablePictureIsLogged cannot
        // leave recordDebug installed for later slots.
        qInstallMessageHandler(nullptr);
        m_pObject = nullptr;
        m_pWindow = nullptr;
        m_fixture.cleanup();
    }

    // Top has a retry count, so its label reads RetryCount; the others show RepeatCount, and Grand
    // has the default of 1. A top-level test shows "-" as its parent.
    void testFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("countLabel");
        QTest::addColumn<QString>("count");
        QTest::newRow("retry 2") << "Top" << "-" << "RetryCount" << "2";
        QTest::newRow("repeat 3") << "Child" << "Top" << "RepeatCount" << "3";
        QTest::newRow("default") << "Grand" << "Child" << "RepeatCount" << "1";
    }

    void testFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, countLabel);
        QFETCH(QString, count);
        Test* pTest = test(name);
        QVERIFY(pTest);
        // Constructing the dialog with a window registers it on the test through m_pDialogTest.
        DialogTest dialog(QStringLiteral("Bench"), m_pWindow, pTest);
        QCOMPARE(pTest->m_pDialogTest, &dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Bench"));
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Bench"));
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditScriptFile"))->text(), QStringLiteral("tests.js"));
        // The script file is shown but cannot be edited.
        QVERIFY(!w<QLineEdit>(&dialog, QStringLiteral("lineEditScriptFile"))->isEnabled());
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditParentName"))->text(), parent);
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditTestName"))->text(), name);
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditTestFunction"))->text(), QStringLiteral("idle"));
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditTimeout"))->text(), QStringLiteral("5000"));
        QCOMPARE(w<QLabel>(&dialog, QStringLiteral("labelRetryCount"))->text(), countLabel);
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditRetryCount"))->text(), count);
        // A test that never ran shows zero runs and zero failures.
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditRuns"))->text(), QStringLiteral("0"));
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditFailed"))->text(), QStringLiteral("0"));
        QCOMPARE(w<QTabWidget>(&dialog, QStringLiteral("tabWidget"))->currentIndex(), 0);
        QVERIFY(w<QLineEdit>(&dialog, QStringLiteral("lineEditTestName"))->isReadOnly());
    }

    // Without a test the form stays empty; without a window, neither dialog attaches itself to its
    // test or condition.
    void withoutTestOnlyTheForm()
    {
        DialogTest dialog(QStringLiteral("Bench"), m_pWindow, nullptr);
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditTestName"))->text(), QString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Bench"));
        QVERIFY(dialog.shownEvents().isEmpty());
        DialogTest orphan(QStringLiteral("Bench"), nullptr, test(QStringLiteral("Top")));
        QCOMPARE(test(QStringLiteral("Top"))->m_pDialogTest, nullptr);
        // A condition dialog without a window also leaves its fields empty.
        DialogTestCondition conditionDialog(QStringLiteral("Bench"), nullptr,
                                            test(QStringLiteral("Top"))->m_lConditions.first());
        QCOMPARE(w<QLineEdit>(&conditionDialog, QStringLiteral("lineEditConditionName"))->text(), QString());
        QCOMPARE(test(QStringLiteral("Top"))->m_lConditions.first()->m_pDialogTestCondition, nullptr);
    }

    // Rows of the test and its children, never of a grandchild, other tests or the series; counters follow.
    void eventRowsOfTestAndChildren()
    {
        Test* pTop = test(QStringLiteral("Top"));
        Test* pChild = test(QStringLiteral("Child"));
        Test* pGrand = test(QStringLiteral("Grand"));
        Test* pAsk = test(QStringLiteral("Ask"));
        QList<DetailedEvent>& lEvents = m_pObject->m_lDetailedEvents;
        // Indices 0 to 5 are: an event without a test, then Top, Child, Grand, Ask, and a Top
        // marker (11). Top's dialog shows 1, 2 and 5, which are its own and its child's events,
        // but not 0, 3 or 4.
        lEvents = {makeEvent(nullptr, 0), makeEvent(pTop, 2),  makeEvent(pChild, 4),
                   makeEvent(pGrand, 5),  makeEvent(pAsk, 4), makeEvent(pTop, 11)};
        DialogTest dialog(QStringLiteral("Bench"), m_pWindow, pTop);
        QCOMPARE(dialog.shownEvents(), (QList<int>{1, 2, 5}));
        // Arriving during the run, through the window: for the dialog of the event's test or of its parent.
        pTop->m_uRuns = 2;
        // The counters are set before the appends so the values the dialog shows after
        // eventAppended can be checked.
        pTop->m_uFailed = 1;
        lEvents.append(makeEvent(pChild, 7));
        // Index 6 is Child's, so Top's dialog takes it; 7 (Grand) and 8 (Ask) are not its rows,
        // and 99 lies past the list and changes nothing.
        m_pWindow->eventAppended(6);
        lEvents.append(makeEvent(pGrand, 4));
        m_pWindow->eventAppended(7);
        lEvents.append(makeEvent(pAsk, 4));
        m_pWindow->eventAppended(8);
        m_pWindow->eventAppended(99);
        QCOMPARE(dialog.shownEvents(), (QList<int>{1, 2, 5, 6}));
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditRuns"))->text(), QStringLiteral("2"));
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditFailed"))->text(), QStringLiteral("1"));
        // The grandchild's own dialog takes its events.
        DialogTest grandDialog(QStringLiteral("Bench"), m_pWindow, pGrand);
        // 3 and 7 are Grand's own events, including the one appended during the run.
        QCOMPARE(grandDialog.shownEvents(), (QList<int>{3, 7}));
    }

    // With Top inactive, the simulation reaches Ask, and its prompt appearing shows that Ask's
    // function ran. By then Ask's dialog has at least two rows, all of them Ask's, and one run.
    void rowsDuringARun()
    {
        Test* pAsk = test(QStringLiteral("Ask"));
        DialogTest dialog(QStringLiteral("Bench"), m_pWindow, pAsk);
        QVERIFY(dialog.shownEvents().isEmpty());
        test(QStringLiteral("Top"))->setActive(false);
        m_pObject->startSimulation();
        QTRY_VERIFY(prompt());
        const int iShown = static_cast<int>(dialog.shownEvents().size());
        QVERIFY(iShown >= 2);
        for (int iIndex : dialog.shownEvents())
            QCOMPARE(m_pObject->m_lDetailedEvents.at(iIndex).m_pTest, pAsk);
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditRuns"))->text(), QStringLiteral("1"));
    }

    // Passed states are green, failed states red and markers blue; every other state gets an
    // invalid QColor, meaning no colour.
    void rowColours_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("passed") << 4 << QColor(Qt::green);
        QTest::newRow("passed by time-out") << 6 << QColor(Qt::green);
        QTest::newRow("failed") << 5 << QColor(Qt::red);
        QTest::newRow("failed by time-out") << 7 << QColor(Qt::red);
        QTest::newRow("marker") << 11 << QColor(Qt::blue);
        QTest::newRow("file marker") << 12 << QColor(Qt::blue);
        QTest::newRow("running") << 2 << QColor();
        QTest::newRow("stopped") << 8 << QColor();
        QTest::newRow("canceled") << 9 << QColor();
    }

    void rowColours()
    {
        QFETCH(int, state);
        QFETCH(QColor, colour);
        QCOMPARE(DialogTest::stateColour(state), colour);
    }

    void cells_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("seconds");
        // The time stamp in ms is shown as seconds with three decimals: 1234 gives 1.234, and an
        // hour gives 3600.000 with no minutes.
        QTest::newRow("1234 ms") << qint64(1234) << "1.234";
        QTest::newRow("500 ms") << qint64(500) << "0.500";
        QTest::newRow("0") << qint64(0) << "0.000";
        QTest::newRow("an hour") << qint64(3600000) << "3600.000";
    }

    void cells()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, seconds);
        DetailedEvent e = makeEvent(nullptr, 4, ms);
        // The other cells pass through unchanged, markup included, in the order time stamp, real
        // time, name, event, message.
        e.m_strRealTime = QStringLiteral("2026.01.02 03:04:05.006");
        e.m_strTestName = QStringLiteral("T");
        e.m_strEventMessage = QStringLiteral("<b>m</b>");
        QCOMPARE(DialogTest::eventCells(e),
                 (QStringList{seconds, "2026.01.02 03:04:05.006", "T", "event", "<b>m</b>"}));
    }

    // Rows index Top's conditions in script order. Delay and watchdog show their single expression
    // as the passed one, with the failed field disabled.
    void conditionKinds_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("passed");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<bool>("failedEnabled");
        // Expression conditions and plain conditions each have their own icon, while delay and
        // watchdog share the clock icon.
        QTest::newRow("expressions") << 0 << "images/recondition.png" << "^ok$" << "^bad$" << true;
        QTest::newRow("plain") << 1 << "images/condition.png" << "" << "" << true;
        QTest::newRow("delay") << 2 << "images/clock.png" << "^busy$" << "" << false;
        QTest::newRow("watchdog") << 3 << "images/clock.png" << "^tick$" << "" << false;
    }

    void conditionKinds()
    {
        QFETCH(int, index);
        QFETCH(QString, icon);
        QFETCH(QString, passed);
        QFETCH(QString, failed);
        QFETCH(bool, failedEnabled);
        TestCondition* pCondition = test(QStringLiteral("Top"))->m_lConditions.at(index);
        DialogTestCondition dialog(QStringLiteral("Bench"), m_pWindow, pCondition);
        QCOMPARE(pCondition->m_pDialogTestCondition, &dialog);
        QCOMPARE(DialogTestCondition::iconFile(pCondition), icon);
        QVERIFY(!dialog.windowIcon().isNull());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Bench"));
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Bench"));
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditScriptFile"))->text(), QStringLiteral("tests.js"));
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditParentName"))->text(), QStringLiteral("Top"));
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditConditionName"))->text(),
                 pCondition->m_strConditionName);
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditPassedExpression"))->text(), passed);
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditFailedExpression"))->text(), failed);
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditFailedExpression"))->isEnabled(), failedEnabled);
        // The time-out field shows the condition's own m_uTimeout.
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditTimeout"))->text(),
                 QString::number(pCondition->m_uTimeout));
    }

    // Neither button deletes the dialog; it stays alive until it is deleted at the end of this
    // slot.
    void okAndCancelCloseWithoutDeleting()
    {
        QPointer<DialogTest> pDialog = new DialogTest(QStringLiteral("Bench"), m_pWindow, test(QStringLiteral("Top")));
        pDialog->show();
        pDialog->slotButtonOk();
        // The dialog is still visible right after the slot, because the hide arrives later through
        // the event loop.
        QVERIFY(pDialog->isVisible());
        QTRY_VERIFY(!pDialog->isVisible());
        pDialog->show();
        QTest::mouseClick(w<QPushButton>(pDialog, QStringLiteral("pushButtonCancel")), Qt::LeftButton);
        QTRY_VERIFY(!pDialog->isVisible());
        QVERIFY(pDialog);
        // Deleting the dialog clears the test's pointer to it.
        delete pDialog.data();
        // The test no longer points at it.
        QCOMPARE(test(QStringLiteral("Top"))->m_pDialogTest, nullptr);
    }

    // ---- prompts ----------------------------------------------------------------------------------------------

    void promptFromTheScript()
    {
        // With Top inactive, the run reaches Ask, whose function creates the prompt.
        test(QStringLiteral("Top"))->setActive(false);
        m_pObject->startSimulation();
        QTRY_VERIFY(prompt());
        DialogTestDialog* pPrompt = prompt();
        QVERIFY(pPrompt->isVisible());
        // The prompt is parented to the window and titled after its test.
        QCOMPARE(pPrompt->parent(), m_pWindow);
        QCOMPARE(pPrompt->windowTitle(), QStringLiteral("Ask"));
        // Markup from a script stays text.
        QCOMPARE(w<QTextEdit>(pPrompt, QStringLiteral("textEditHeader"))->toPlainText(),
                 QStringLiteral("<b>Header</b>"));
        // The script passed an empty text and no picture, so those fields stay hidden while the
        // list shows all three answers.
        QVERIFY(w<QTextEdit>(pPrompt, QStringLiteral("textEditText"))->isHidden());
        QVERIFY(w<QLabel>(pPrompt, QStringLiteral("labelPicture"))->isHidden());
        QVERIFY(!w<QListWidget>(pPrompt, QStringLiteral("listWidgetAnswers"))->isHidden());
        QCOMPARE(w<QListWidget>(pPrompt, QStringLiteral("listWidgetAnswers"))->count(), 3);
        // The operator's answer decides the waiting condition.
        w<QListWidget>(pPrompt, QStringLiteral("listWidgetAnswers"))->item(0)->setSelected(true);
        // "Yes" matches the answer condition's "^Yes$", so Ask passes (4).
        QTest::mouseClick(w<QPushButton>(pPrompt, QStringLiteral("pushButtonClose")), Qt::LeftButton);
        QTRY_COMPARE(test(QStringLiteral("Ask"))->getState(), 4);
    }

    // Answers come back in the order they were clicked, not in list order: clicking row 2, then
    // row 0, gives Maybe, Yes.
    void answersInSelectionOrder_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("none") << QList<int>{} << QStringList{};
        QTest::newRow("one") << QList<int>{1} << QStringList{"No"};
        QTest::newRow("two, last first") << QList<int>{2, 0} << QStringList{"Maybe", "Yes"};
    }

    void answersInSelectionOrder()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, answers);
        DialogTestDialog dialog(m_pWindow, test(QStringLiteral("Grand")), QStringLiteral("H"), QStringLiteral("T"), {});
        for (const char* pszAnswer : {"Yes", "No", "Maybe"})
            dialog.addAnswer(QLatin1String(pszAnswer));
        dialog.show();
        // A non-empty text shows textEditText, unlike the script's prompt.
        QVERIFY(!w<QTextEdit>(&dialog, QStringLiteral("textEditText"))->isHidden());
        QListWidget* pList = w<QListWidget>(&dialog, QStringLiteral("listWidgetAnswers"));
        for (int iRow : selected)
            QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier,
                              pList->visualItemRect(pList->item(iRow)).center());
        // Close emits signalClosed once, carrying the selected answers as a QStringList.
        QSignalSpy spy(&dialog, &DialogTestDialog::signalClosed);
        dialog.slotButtonClose();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toStringList(), answers);
        // Closed by the posted event, not deleted.
        QTRY_VERIFY(!dialog.isVisible());
    }

    // Escape and close() both hide the prompt without emitting signalClosed; only Close reports
    // answers.
    void escapeHidesWithoutAnswer()
    {
        DialogTestDialog dialog(m_pWindow, test(QStringLiteral("Grand")), QStringLiteral("H"), QString(), {});
        dialog.addAnswer(QStringLiteral("Yes"));
        dialog.show();
        // Key clicks need an exposed window to arrive.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy spy(&dialog, &DialogTestDialog::signalClosed);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        dialog.show();
        dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(spy.size(), 0);
    }

    // With no window and no test, the title falls back to "Dialog" and the header stays empty, yet
    // Close still emits.
    void withoutWindowOrTest()
    {
        DialogTestDialog dialog(nullptr, nullptr, QStringLiteral("H"), QStringLiteral("T"), {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(w<QTextEdit>(&dialog, QStringLiteral("textEditHeader"))->toPlainText(), QString());
        QSignalSpy spy(&dialog, &DialogTestDialog::signalClosed);
        dialog.slotButtonClose();
        QCOMPARE(spy.size(), 1);
    }

    // The longer side is scaled to 256 with the aspect ratio kept, whether that means growing or
    // shrinking: 100x50 becomes 256x128 and 1000x2000 becomes 128x256.
    void pictureScaling_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("100x50") << 100 << 50 << QSize(256, 128);
        QTest::newRow("1000x2000") << 1000 << 2000 << QSize(128, 256);
        QTest::newRow("256x256") << 256 << 256 << QSize(256, 256);
    }

    void pictureScaling()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, shown);
        DialogTestDialog dialog(m_pWindow, test(QStringLiteral("Grand")), QStringLiteral("H"), QString(), {});
        const QString strFile = imageFile(QStringLiteral("picture.png"), width, height);
        dialog.setPicture(strFile);
        QVERIFY(dialog.pixmap());
        QCOMPARE(dialog.pixmap()->size(), shown);
        // picturePath keeps the path as it was given.
        QCOMPARE(dialog.picturePath(), strFile);
        dialog.show();
        QVERIFY(!w<QLabel>(&dialog, QStringLiteral("labelPicture"))->isHidden());
        QCOMPARE(w<QLabel>(&dialog, QStringLiteral("labelPicture"))->pixmap().size(), shown);
    }

    void pictureFromTheProjectDirectory()
    {
        // The working directory is the program directory; the file is only in the project's.
        QDir(m_fixture.path(QString())).mkdir(QStringLiteral("pictures"));
        imageFile(QStringLiteral("pictures/led.png"), 10, 20);
        const QString strProgram = QDir::currentPath();
        // Moving to the temp directory makes sure the relative path cannot be found from the
        // working directory.
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        DialogTestDialog dialog(m_pWindow, test(QStringLiteral("Grand")), QStringLiteral("H"), QString(), {});
        dialog.setPicture(QStringLiteral("pictures/led.png"));
        QVERIFY(QDir::setCurrent(strProgram));
        QVERIFY(dialog.pixmap());
        // 10x20 scales to 128x256, and the relative path is kept as given.
        QCOMPARE(dialog.pixmap()->size(), QSize(128, 256));
        QCOMPARE(dialog.picturePath(), QStringLiteral("pictures/led.png"));
    }

    // Each failed load logs the name it was given plus a null-pixmap line, and drops the picture
    // loaded before it.
    void unloadablePictureIsLogged()
    {
        DialogTestDialog dialog(m_pWindow, test(QStringLiteral("Grand")), QStringLiteral("H"), QString(), {});
        dialog.setPicture(imageFile(QStringLiteral("ok.png"), 4, 4));
        writeAll(m_fixture.path(QStringLiteral("broken.png")), "not a picture");
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=true"));
        // The handler is installed only after the good picture is loaded, so exactly the four
        // failures are compared.
        qInstallMessageHandler(recordDebug);
        dialog.setPicture(QStringLiteral("broken.png"));
        dialog.setPicture(QStringLiteral("missing.png"));
        // Neither a pipe nor a device is read: either would block or never end.
        QVERIFY(mkfifo(QFile::encodeName(m_fixture.path(QStringLiteral("pipe.png"))).constData(), 0600) == 0);
        dialog.setPicture(QStringLiteral("pipe.png"));
        dialog.setPicture(QStringLiteral("/dev/zero"));
        qInstallMessageHandler(nullptr);
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QCOMPARE(debugLines,
                 (QStringList{"DialogTestDialog::setPicture: broken.png",
                              "DialogTestDialog::setPicture: m_pPixmap is null pixmap",
                              "DialogTestDialog::setPicture: missing.png",
                              "DialogTestDialog::setPicture: m_pPixmap is null pixmap",
                              "DialogTestDialog::setPicture: pipe.png",
                              "DialogTestDialog::setPicture: m_pPixmap is null pixmap",
                              "DialogTestDialog::setPicture: /dev/zero",
                              "DialogTestDialog::setPicture: m_pPixmap is null pixmap"}));
        // After the last failure there is no pixmap and the path is empty, so the label stays
        // hidden.
        QVERIFY(!dialog.pixmap());
        QCOMPARE(dialog.picturePath(), QString());
        dialog.show();
        QVERIFY(w<QLabel>(&dialog, QStringLiteral("labelPicture"))->isHidden());
    }

    // A new run deletes the prompts of the last one; an answer that ends the series and starts the next one
    // from the series' end deletes the prompt inside its own Close.
    void promptDeletedByItsOwnAnswer()
    {
        // tests.js is rewritten so that connect() builds only Ask, and testsFinished restarts the
        // series until rounds reaches 3.
        writeAll(m_fixture.path(QStringLiteral("tests.js")), R"(
function connect() { to.createTest("Ask", "ask", 5000).createCondition(5000, "answer", "^Yes$"); }
function start() { to.prepareRestart(); to.start(); }
var rounds = 0;
function ask(i) { var d = to.createCustomDialog(to.getTest(i), "again?"); d.addAnswer("Yes"); d.show(); }
function testsFinished(total, failed) { if (++rounds < 3) { to.prepareRestart(); to.start(); } }
)");
        // Reconnecting loads the rewritten tests.js.
        TestWindowFixture::connectObject(m_pObject);
        m_pObject->startSimulation();
        for (int i = 0; i < 3; ++i) {
            QTRY_VERIFY(prompt());
            QPointer<DialogTestDialog> pPrompt = prompt();
            w<QListWidget>(pPrompt, QStringLiteral("listWidgetAnswers"))->item(0)->setSelected(true);
            // The QPointer turns null only in rounds 0 and 1; the third Close ends the series with
            // no restart, so that prompt survives.
            pPrompt->slotButtonClose();
            if (i < 2)
                QVERIFY(!pPrompt);
            // Handles the events left by Close before the next round looks for a prompt.
            QCoreApplication::processEvents();
        }
        // testsFinished ran three times.
        QCOMPARE(m_fixture.global(m_pObject, QStringLiteral("rounds")).toInt(), 3);
    }
};

QTEST_MAIN(TestTestDialogs)
#include "tst_testdialogs.moc"
