// The terminal object and its window on a real project file: what the window shows of what reaches the object,
// what typing sends along the object's lines, the settings the window reads at a connect, and the view's
// batched updates.

#include "devicetestsupport.h"
#include "scenefixture.h"

#include "scene/plaintextedit.h"
#include "viewers/childwindowterminalobject.h"
#include "viewers/terminaltext.h"
#include "viewers/terminalviewbuffer.h"
#include "viewers/configitemterminalobject.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QScopeGuard>
#include <QToolBar>

namespace {

using Recorder = FilterItem;

// Builds a test message around the given text, with fixed name strings, a non-empty metadata
// string and the current time; windowShowsWhatReachesTheObject later compares that timestamp with
// the shown copy's.
Message textMessage(const QString& strText)
{
    return Message(QStringLiteral("Device"), QStringLiteral("Term"), QDateTime::currentDateTime(), strText,
                   QStringLiteral("meta"));
}

// Keys as a keyboard gives them, one letter each: a letter, Return, Enter, a cursor key, Backspace, Ctrl+C.
void typeKeys(QWidget* pWidget, const QString& strKeys)
{
    // Uppercase R, E, L, B and C stand for special keys. Every other character is sent as a letter
    // key carrying that character as its text, with the key code taken from its lower-case offset
    // from 'a'. For example 'x' gives Key_A + 23, which is Key_X. Callers therefore pass plain
    // text in lower case only.
    for (const QChar c : strKeys) {
        switch (c.unicode()) {
        case 'R':
            // Return carries "\r" as its text, which is the form the delimiter tests expect a line
            // end to arrive in.
            QTest::sendKeyEvent(QTest::Click, pWidget, Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
            break;
        case 'E':
            // Enter carries the keypad modifier, as a numeric keypad key does, so keysInTheView
            // can check that it sends what Return sends.
            QTest::sendKeyEvent(QTest::Click, pWidget, Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier);
            break;
        case 'L':
            // A cursor key has empty text, and keysInTheView expects it to send nothing.
            QTest::sendKeyEvent(QTest::Click, pWidget, Qt::Key_Left, QString(), Qt::NoModifier);
            break;
        case 'B':
            QTest::sendKeyEvent(QTest::Click, pWidget, Qt::Key_Backspace, QStringLiteral("\b"), Qt::NoModifier);
            break;
        case 'C':
            // Ctrl+C carries control character 0x03 as its text, and the tests expect it to be
            // sent unchanged.
            QTest::sendKeyEvent(QTest::Click, pWidget, Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
            break;
        default:
            QTest::sendKeyEvent(QTest::Click, pWidget, Qt::Key(Qt::Key_A + c.toLower().unicode() - 'a'), QString(c),
                                Qt::NoModifier);
        }
    }
}

// Puts "message:" before each text, the form in which the comparisons expect the recorder's
// m_lReceived entries; an empty list stays empty.
QStringList prefixed(const QStringList& lTexts)
{
    QStringList lResult;
    for (const QString& strText : lTexts)
        lResult.append(QStringLiteral("message:") + strText);
    return lResult;
}

} // namespace

class TestTerminalObject : public QObject
{
    Q_OBJECT

private:
    // init and cleanup run around every test, so each test writes its own items into the project
    // file before opening it.
    SceneFixture m_fixture;

    // A terminal "Term" (ConfigItem1, TerminalObject1) with the keys given, sending to the recorder "Rec".
    ConfigItemTerminalObject* openTerminal(const QVariantMap& keys = {})
    {
        // The terminal item names ConfigItem2 as its link, so whatever the window sends reaches
        // the recorder. TerminalObject1 is the settings group the keys below go into.
        writeItem(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), QStringLiteral("Term"),
                  QStringLiteral("TerminalObject"), {QStringLiteral("ConfigItem2")}, QPointF(), true,
                  QStringLiteral("TerminalObject1"));
        writeItem(m_fixture.projectFile(), QStringLiteral("ConfigItem2"), QStringLiteral("Rec"));
        // With no keys no group is written, so the window runs on whatever it takes when the keys
        // are absent.
        if (!keys.isEmpty())
            writeGroup(m_fixture.projectFile(), QStringLiteral("TerminalObject1"), keys);
        // The project is opened before it is connected, because connecting works on the opened
        // project's items.
        m_fixture.openProject();
        connectProject();
        return terminal();
    }

    // What connecting the project does for the scene: the windows read their settings, the objects are wired.
    void connectProject()
    {
        // Settings are read before the items are connected. changedKeysApplyAtTheNextConnect
        // relies on this order when it reconnects after rewriting the group.
        m_fixture.m_pProject->readSettings();
        m_fixture.viewer()->connectConfigItems();
    }

    ConfigItemTerminalObject* terminal() const
    {
        // dynamic_cast gives null when ConfigItem1 is not a terminal item, so every test checks
        // the pointer with QVERIFY before using it.
        return dynamic_cast<ConfigItemTerminalObject*>(m_fixture.item(QStringLiteral("ConfigItem1")));
    }
    Recorder* recorder() const { return m_fixture.testItem<IT_FILTEROBJECT>(QStringLiteral("ConfigItem2")); }
    // Reads the main view's whole plain text at the moment of the call, so a check sees what the
    // batched inserts have put there so far.
    QString view() const { return terminal()->window()->m_pPlainTextEdit->toPlainText(); }

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }
    // Each test starts from a fresh fixture, so rows of a data-driven test do not see one
    // another's messages or recorder entries.
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void windowShowsWhatReachesTheObject_data()
    {
        QTest::addColumn<int>("iKind"); // 0 message, 1 response, 2 command
        QTest::addColumn<QString>("strText");
        QTest::addColumn<QByteArray>("baBytes");
        QTest::addColumn<QString>("strShown");
        // The rows expect the following: CR LF in a message's text shows as one line end; bytes
        // are shown only when the text is empty; a response shows only its text, never its bytes;
        // a command shows nothing.
        QTest::newRow("message text") << 0 << QStringLiteral("OK\r\n") << QByteArray() << QStringLiteral("OK\n");
        QTest::newRow("message bytes") << 0 << QString() << byteValues({0x41, 0xe9}) << QStringLiteral("A\u00e9");
        QTest::newRow("text before bytes") << 0 << QStringLiteral("t") << QByteArray("b") << QStringLiteral("t");
        QTest::newRow("message with nothing") << 0 << QString() << QByteArray() << QString();
        QTest::newRow("response text") << 1 << QStringLiteral("ready") << QByteArray() << QStringLiteral("ready");
        QTest::newRow("response bytes only") << 1 << QString() << QByteArray("ready") << QString();
        QTest::newRow("command") << 2 << QStringLiteral("open") << QByteArray() << QString();
    }

    void windowShowsWhatReachesTheObject()
    {
        QFETCH(int, iKind);
        QFETCH(QString, strText);
        QFETCH(QByteArray, baBytes);
        QFETCH(QString, strShown);
        ConfigItemTerminalObject* pTerminal = openTerminal();
        QVERIFY(pTerminal && pTerminal->window() && recorder());
        // The payload is set after construction, so a row can carry text, bytes, both or neither.
        Message msg = textMessage(strText);
        msg.m_baPayload = baBytes;
        if (iKind == 0)
            pTerminal->receiveMessage(msg);
        else if (iKind == 1)
            pTerminal->receiveResponse(msg);
        else
            pTerminal->receiveCommand(msg);
        // A marker after it: whatever the first one showed is in the view once the marker is.
        pTerminal->receiveMessage(textMessage(QStringLiteral("|")));
        // The marker's own insertion follows the first message's, so waiting for it means the
        // first result is complete. For example the "message text" row waits for "OK\n|".
        QTRY_COMPARE(view(), strShown + QStringLiteral("|"));
        // The terminal forwards none of what it receives: only typing reaches the recorder.
        QVERIFY(recorder()->m_lReceived.isEmpty());

        // The copy for display keeps the timestamp, takes "Term" as its source, and has target,
        // metadata and payload emptied.
        const Message shown = pTerminal->messageToShow(msg);
        QCOMPARE(shown.m_strSource, QStringLiteral("Term"));
        QVERIFY(shown.m_strTarget.isEmpty());
        QVERIFY(shown.m_strMetadata.isEmpty());
        QVERIFY(shown.m_baPayload.isEmpty());
        QCOMPARE(shown.m_tTimestamp, msg.m_tTimestamp);
    }

    void keysInTheView_data()
    {
        QTest::addColumn<QVariant>("delimiter"); // invalid: no key
        QTest::addColumn<QString>("strKeys");
        QTest::addColumn<QStringList>("lSent");
        // Letter, Return, Left, Backspace, Ctrl+C. Across the rows Return sends nothing without a
        // delimiter and sends the delimiter when one is set, while Left never sends.
        const QString strKeys = QStringLiteral("aRLBC");
        QTest::newRow("no delimiter") << QVariant() << strKeys
                                      << QStringList{QStringLiteral("a"), QStringLiteral("\b"), QStringLiteral("\x03")};
        QTest::newRow("carriage return")
            << QVariant(QStringLiteral("\r")) << strKeys
            << QStringList{QStringLiteral("a"), QStringLiteral("\r"), QStringLiteral("\b"), QStringLiteral("\x03")};
        // The key holds the four characters backslash, r, backslash, n; the expectation is that
        // they are turned into CR LF before sending.
        QTest::newRow("backslash r backslash n")
            << QVariant(QStringLiteral("\\r\\n")) << strKeys
            << QStringList{QStringLiteral("a"), QStringLiteral("\r\n"), QStringLiteral("\b"), QStringLiteral("\x03")};
        QTest::newRow("keypad Enter") << QVariant(QStringLiteral("\r")) << QStringLiteral("E")
                                      << QStringList{QStringLiteral("\r")};
        QTest::newRow("cursor key alone") << QVariant(QStringLiteral("\r")) << QStringLiteral("L") << QStringList();
    }

    void keysInTheView()
    {
        QFETCH(QVariant, delimiter);
        QFETCH(QString, strKeys);
        QFETCH(QStringList, lSent);
        // Every row turns the input field on, so typing into the main view must still send while
        // the field is shown.
        QVariantMap keys{{QStringLiteral("InputField"), true}};
        if (delimiter.isValid())
            keys.insert(QStringLiteral("LineDelimiterSend"), delimiter);
        ConfigItemTerminalObject* pTerminal = openTerminal(keys);
        QVERIFY(pTerminal && pTerminal->window() && recorder());
        typeKeys(pTerminal->window()->m_pPlainTextEdit, strKeys);
        // The comparison runs right after typing, without waiting, so each key is expected to be
        // sent as it is pressed, one message per key.
        QCOMPARE(recorder()->m_lReceived, prefixed(lSent));
        // Sent messages have an empty source and a valid timestamp.
        for (const Message& msg : std::as_const(recorder()->m_lReceivedMessages)) {
            QVERIFY(msg.m_strSource.isEmpty());
            QVERIFY(msg.m_tTimestamp.isValid());
        }
        // What is typed is not shown: the far end's answer is.
        QTest::qWait(60);
        QCOMPARE(view(), QString());
    }

    void linesInTheInputField_data()
    {
        QTest::addColumn<QVariant>("delimiter");
        QTest::addColumn<QString>("strField"); // what the field holds before Return
        QTest::addColumn<QStringList>("lSent");
        // In the rows a line is sent only at Return, with the delimiter added. An empty field
        // still sends the delimiter, or an empty string when there is none. Each line of a
        // two-line field goes separately with its own delimiter. A typed backslash-n in the field
        // becomes a real line break, so "a\\nb" sends "a\nb\r".
        QTest::newRow("AT") << QVariant(QStringLiteral("\\r\\n")) << QStringLiteral("AT")
                            << QStringList{QStringLiteral("AT\r\n")};
        QTest::newRow("AT, no delimiter") << QVariant() << QStringLiteral("AT") << QStringList{QStringLiteral("AT")};
        QTest::newRow("empty field") << QVariant(QStringLiteral("\\r\\n")) << QString()
                                     << QStringList{QStringLiteral("\r\n")};
        QTest::newRow("empty field, no delimiter") << QVariant() << QString() << QStringList{QString()};
        QTest::newRow("two lines") << QVariant(QStringLiteral("\r")) << QStringLiteral("AT\nATI")
                                   << QStringList{QStringLiteral("AT\r"), QStringLiteral("ATI\r")};
        QTest::newRow("typed backslashes") << QVariant(QStringLiteral("\r")) << QStringLiteral("a\\nb")
                                           << QStringList{QStringLiteral("a\nb\r")};
    }

    void linesInTheInputField()
    {
        QFETCH(QVariant, delimiter);
        QFETCH(QString, strField);
        QFETCH(QStringList, lSent);
        QVariantMap keys{{QStringLiteral("InputField"), true}};
        if (delimiter.isValid())
            keys.insert(QStringLiteral("LineDelimiterSend"), delimiter);
        ConfigItemTerminalObject* pTerminal = openTerminal(keys);
        QVERIFY(pTerminal && pTerminal->window() && recorder());
        PlainTextEdit* pField = pTerminal->window()->m_pPlainTextEditInput;
        QVERIFY(!pField->isHidden());
        // Text with a line break or a backslash is set directly instead of typed, and the cursor
        // is put at the end as typing would leave it.
        if (strField.contains(QLatin1Char('\n')) || strField.contains(QLatin1Char('\\'))) {
            pField->setPlainText(strField);
            pField->moveCursor(QTextCursor::End);
        } else {
            QTest::keyClicks(pField, strField);
        }
        // Filling the field sends nothing; only the Return below does.
        QVERIFY(recorder()->m_lReceived.isEmpty());
        typeKeys(pField, QStringLiteral("R"));
        QCOMPARE(recorder()->m_lReceived, prefixed(lSent));
        // After sending, the field is emptied.
        QCOMPARE(pField->toPlainText(), QString());
    }

    void inputFieldShownOnlyWhenSet_data()
    {
        QTest::addColumn<QVariant>("inputField");
        QTest::addColumn<bool>("bShown");
        // Only an explicit true shows the field; an absent key behaves like false.
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("true") << QVariant(true) << true;
    }

    void inputFieldShownOnlyWhenSet()
    {
        QFETCH(QVariant, inputField);
        QFETCH(bool, bShown);
        // A delimiter is set in every row so that the check below only depends on whether the view
        // sends.
        QVariantMap keys{{QStringLiteral("LineDelimiterSend"), QStringLiteral("\r")}};
        if (inputField.isValid())
            keys.insert(QStringLiteral("InputField"), inputField);
        ConfigItemTerminalObject* pTerminal = openTerminal(keys);
        QVERIFY(pTerminal && pTerminal->window());
        QCOMPARE(!pTerminal->window()->m_pPlainTextEditInput->isHidden(), bShown);
        // Typing into the view sends either way.
        typeKeys(pTerminal->window()->m_pPlainTextEdit, QStringLiteral("x"));
        QCOMPARE(recorder()->m_lReceived, prefixed({QStringLiteral("x")}));
    }

    // The window reads its keys when it is built and at every connect, and at no other time.
    void changedKeysApplyAtTheNextConnect()
    {
        // Starts with echo off and no InputField or LineDelimiterSend keys.
        ConfigItemTerminalObject* pTerminal = openTerminal({{QStringLiteral("EchoMode"), false}});
        QVERIFY(pTerminal && pTerminal->window());
        ChildWindowTerminalObject* pWindow = pTerminal->window();
        // The group is rewritten while the window exists. The checks right after show that nothing
        // changes: Return sends nothing, echo stays off and the field stays hidden.
        writeGroup(m_fixture.projectFile(), QStringLiteral("TerminalObject1"),
                   {{QStringLiteral("EchoMode"), true}, {QStringLiteral("InputField"), true},
                    {QStringLiteral("LineDelimiterSend"), QStringLiteral("\\r")}});
        typeKeys(pWindow->m_pPlainTextEdit, QStringLiteral("R"));
        QVERIFY(recorder()->m_lReceived.isEmpty());
        QVERIFY(!pWindow->m_pPlainTextEdit->m_bEcho);
        QVERIFY(pWindow->m_pPlainTextEditInput->isHidden());

        // Disconnecting and connecting again makes the window read the rewritten group. The
        // written "\\r" then sends as a carriage return.
        m_fixture.viewer()->disconnectConfigItems();
        connectProject();
        QVERIFY(pWindow->m_pPlainTextEdit->m_bEcho);
        QVERIFY(!pWindow->m_pPlainTextEditInput->isHidden());
        typeKeys(pWindow->m_pPlainTextEdit, QStringLiteral("R"));
        // Exactly one entry is expected, which also confirms the Return typed before the reconnect
        // sent nothing.
        QCOMPARE(recorder()->m_lReceived, prefixed({QStringLiteral("\r")}));
    }

    // What is typed may be a password at a device prompt.
    void typedTextStaysOutOfTheLog()
    {
        ConfigItemTerminalObject* pTerminal =
            openTerminal({{QStringLiteral("InputField"), true}, {QStringLiteral("LineDelimiterSend"), QStringLiteral("\r")}});
        QVERIFY(pTerminal && pTerminal->window());
        LogCapture capture;
        QTest::keyClicks(pTerminal->window()->m_pPlainTextEditInput, QStringLiteral("hunter2"));
        typeKeys(pTerminal->window()->m_pPlainTextEditInput, QStringLiteral("R"));
        typeKeys(pTerminal->window()->m_pPlainTextEdit, QStringLiteral("secretR"));
        // Eight sends: "hunter2\r" from the field's Return, then six letters of "secret" and one
        // "\r" typed into the view, 1 + 6 + 1 = 8.
        QCOMPARE(recorder()->m_lReceived.size(), 8);
        const QStringList lLines = LogCapture::lines();
        // The log must hold lines, so the checks below do not pass on an empty capture.
        QVERIFY(!lLines.isEmpty());
        for (const QString& strLine : lLines) {
            // Each log line is checked, ignoring case, against the typed words and the two other
            // listed strings.
            for (const char* pszTyped : {"hunter2", "68756E74657232", "secret", "736563726574"})
                QVERIFY2(!strLine.contains(QLatin1String(pszTyped), Qt::CaseInsensitive), qPrintable(strLine));
        }
    }

    void toolBars()
    {
        // The window's action takes the title its group holds when the window is built, as a saved project has it.
        ConfigItemTerminalObject* pTerminal = openTerminal({{QStringLiteral("Title"), QStringLiteral("Term")}});
        QVERIFY(pTerminal && pTerminal->window());
        // Collects the action texts of a toolbar, skipping separators, in toolbar order.
        auto texts = [](QToolBar* pBar) {
            QStringList lTexts;
            const QList<QAction*> lActions = pBar->actions();
            for (QAction* pAction : lActions) {
                if (!pAction->isSeparator())
                    lTexts.append(pAction->text());
            }
            return lTexts;
        };
        // The object's toolbar has two actions. The window's toolbar repeats them and adds a clear
        // action named with the title "Term".
        const QStringList lObject{QStringLiteral("Configure TerminalObject"), QStringLiteral("TerminalObject Help")};
        QCOMPARE(texts(pTerminal->m_pToolBar), lObject);
        QToolBar* pWindowBar = pTerminal->window()->getToolBar();
        QVERIFY(pWindowBar);
        QCOMPARE(texts(pWindowBar), lObject + QStringList{QStringLiteral("Term: clear")});

        pTerminal->receiveMessage(textMessage(QStringLiteral("shown")));
        QTRY_COMPARE(view(), QStringLiteral("shown"));
        // The clear action is the window toolbar's last one. Triggering it empties the view at
        // once and sends nothing.
        pWindowBar->actions().constLast()->trigger();
        QCOMPARE(view(), QString());
        QVERIFY(recorder()->m_lReceived.isEmpty());
        // The project lists this one window and no other among its terminal windows.
        QCOMPARE(m_fixture.m_pProject->m_lTerminalObjects, QList<ChildWindow*>{pTerminal->window()});
    }

    // Messages go into the view in one insertion per event-loop turn; until then the view is unchanged.
    void viewTakesMessagesInBatches()
    {
        ConfigItemTerminalObject* pTerminal = openTerminal();
        QVERIFY(pTerminal && pTerminal->window());
        // All five parts arrive within one turn, so the view stays empty until the event loop
        // runs. "c\r" and "\n" together give one line end, and "d\b" leaves nothing, giving
        // "abc\ne".
        for (const char* pszPart : {"ab", "c\r", "\n", "d\b", "e"})
            pTerminal->receiveMessage(textMessage(QString::fromLatin1(pszPart)));
        QCOMPARE(view(), QString());
        QTRY_COMPARE(view(), QStringLiteral("abc\ne"));
        // A backspace reaches into what is shown.
        pTerminal->receiveMessage(textMessage(QStringLiteral("\b\bX")));
        QTRY_COMPARE(view(), QStringLiteral("abcX"));
    }

    void selectionIsNotReplaced()
    {
        ConfigItemTerminalObject* pTerminal = openTerminal();
        QVERIFY(pTerminal && pTerminal->window());
        PlainTextEdit* pView = pTerminal->window()->m_pPlainTextEdit;
        pTerminal->receiveMessage(textMessage(QStringLiteral("first line\nsecond")));
        QTRY_COMPARE(view(), QStringLiteral("first line\nsecond"));
        // Selects "first", the view's first five characters, as a user might before more text
        // arrives.
        QTextCursor cursor(pView->document());
        cursor.setPosition(0);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        pView->setTextCursor(cursor);
        pTerminal->receiveMessage(textMessage(QStringLiteral(" line")));
        // The new text is appended at the end instead of replacing the selection.
        QTRY_COMPARE(view(), QStringLiteral("first line\nsecond line"));
        QVERIFY(!pView->textCursor().hasSelection());
        // characterCount counts the document's final paragraph separator, so one less is the
        // position after the last character, where the cursor is expected after an insert.
        QCOMPARE(pView->textCursor().position(), pView->document()->characterCount() - 1);
    }

    void viewKeepsTheLastLines_data()
    {
        QTest::addColumn<int>("iMessages");
        QTest::addColumn<int>("iLinesEach");
        // 10050 one-line messages, one message of 25000 lines, and seven messages of 3001 lines
        // each, 21007 lines in total.
        QTest::newRow("one line each") << 10050 << 1;
        QTest::newRow("one big batch") << 1 << 25000;
        QTest::newRow("batches around the limit") << 7 << 3001;
    }

    void viewKeepsTheLastLines()
    {
        QFETCH(int, iMessages);
        QFETCH(int, iLinesEach);
        ConfigItemTerminalObject* pTerminal = openTerminal();
        QVERIFY(pTerminal && pTerminal->window());
        QTextDocument* pDocument = pTerminal->window()->m_pPlainTextEdit->document();
        int iLine = 0;
        for (int i = 0; i < iMessages; ++i) {
            QString strText;
            for (int j = 0; j < iLinesEach; ++j)
                strText += QStringLiteral("line %1\r\n").arg(++iLine);
            pTerminal->receiveMessage(textMessage(strText));
            // Some refreshes fall between the messages.
            if (i % 3 == 2)
                QCoreApplication::processEvents();
        }
        pTerminal->receiveMessage(textMessage(QStringLiteral("end")));
        QTRY_COMPARE(pDocument->lastBlock().text(), QStringLiteral("end"));
        // The block count equals the limit. The last block is "end" and the one before it is the
        // last numbered line, so the first kept line is iLine - s_iMaxLines + 2. For example, with
        // 10050 lines the blocks run from that line up to 10050, plus "end", which makes
        // s_iMaxLines blocks.
        QCOMPARE(pDocument->blockCount(), ChildWindowTerminalObject::s_iMaxLines);
        QCOMPARE(pDocument->firstBlock().text(), QStringLiteral("line %1").arg(iLine - ChildWindowTerminalObject::s_iMaxLines + 2));
        QCOMPARE(pDocument->lastBlock().previous().text(), QStringLiteral("line %1").arg(iLine));
    }

    // A text longer than one turn may insert reaches the view portion by portion, in order; what arrives meanwhile
    // (a backspace reaching back into the text) or a clear between the portions acts as on the whole text.
    void longTextIsInsertedAcrossTurns_data()
    {
        QTest::addColumn<QString>("strBetween");
        QTest::addColumn<bool>("bClear");
        QTest::newRow("nothing between") << QString() << false;
        QTest::newRow("backspaces between") << QStringLiteral("\b\bX") << false;
        QTest::newRow("clear between") << QString() << true;
    }

    void longTextIsInsertedAcrossTurns()
    {
        QFETCH(QString, strBetween);
        QFETCH(bool, bClear);
        ConfigItemTerminalObject* pTerminal = openTerminal();
        QVERIFY(pTerminal && pTerminal->window());
        ChildWindowTerminalObject* pWindow = pTerminal->window();
        const int iBudget = ChildWindowTerminalObject::s_iTurnBudgetMs;
        // A zero budget makes each turn insert only one portion. The scope guard restores the
        // static budget even when a check fails and the test returns early.
        ChildWindowTerminalObject::s_iTurnBudgetMs = 0;
        const auto restore = qScopeGuard([iBudget]() { ChildWindowTerminalObject::s_iTurnBudgetMs = iBudget; });
        QString strText;
        // Each line is an eight-digit number, a space, 70 letters and a line end, 80 characters in
        // all. 3000 lines give 240000 characters, followed by "last".
        for (int i = 0; i < 3000; ++i)
            strText += QStringLiteral("%1 ").arg(i, 8, 10, QLatin1Char('0')) + QString(70, QLatin1Char('a' + i % 26)) + QLatin1Char('\n');
        strText += QStringLiteral("last");
        pTerminal->receiveMessage(textMessage(strText));
        // One portion per turn: some of the text is shown, not all of it.
        QTRY_VERIFY(!view().isEmpty());
        const QString strPart = view();
        QVERIFY(strPart.size() < strText.size());
        // Whatever the first turns showed is a prefix of the text, so portions arrive in order.
        QVERIFY(strText.startsWith(strPart));
        if (bClear) {
            // Clearing between portions drops the rest of the long text. After "after" is shown,
            // five more turns leave the view unchanged.
            pWindow->slotDelete();
            QCOMPARE(view(), QString());
            pTerminal->receiveMessage(textMessage(QStringLiteral("after")));
            QTRY_COMPARE(view(), QStringLiteral("after"));
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QCOMPARE(view(), QStringLiteral("after"));
            return;
        }
        QString strExpected = strText;
        if (!strBetween.isEmpty()) {
            pTerminal->receiveMessage(textMessage(strBetween));
            // The backspaces arrive while portions are pending, yet act on the end of the whole
            // text: "last" becomes "laX".
            strExpected = strText.chopped(2) + QStringLiteral("X");
        }
        // Waiting on the size first keeps the retry loop cheap; the full content is compared once
        // the sizes match.
        QTRY_COMPARE(view().size(), strExpected.size());
        QCOMPARE(view(), strExpected);
        QCOMPARE(pWindow->m_pPlainTextEdit->textCursor().position(),
                 pWindow->m_pPlainTextEdit->document()->characterCount() - 1);
    }

    // A line of megabytes is worked through over several turns, a bounded share in each, and the view ends up
    // showing what the whole line gives at once: its last lines, cut at the longest line length, on character
    // boundaries, nothing lost, in order.
    void longLineIsProcessedAcrossTurns_data()
    {
        QTest::addColumn<QString>("strPattern"); // repeated to fill the line
        QTest::addColumn<int>("iLength");
        QTest::addColumn<bool>("bLineEnd");
        QTest::addColumn<int>("iMessages"); // the line cut into that many messages
        // Longer than the view keeps, as a megabyte line of a device is.
        const int iLength = 5 * 1048576 / 2;
        QTest::newRow("no line end") << QStringLiteral("abcdefghij") << iLength << false << 1;
        QTest::newRow("beyond the BMP, a line end") << QStringLiteral("\u20ac\u00fc\U0001D11Ex") << iLength << true << 1;
        // A character of two units where a line reaches the longest length, and across every slice of the input
        // (the line begins with 6 characters).
        QTest::newRow("beyond the BMP at the longest line length")
            << QString(4095, QLatin1Char('y')) + QStringLiteral("\U0001F600") << iLength << false << 1;
        // The pattern is exactly s_iInputSliceChars units long: (s - 7) y's, a two-unit pair and 5
        // y's. After the six-character start the pair's halves sit at units s - 1 and s,
        // straddling the first slice boundary, and since the pattern repeats at slice length,
        // every later boundary too.
        QTest::newRow("beyond the BMP across slices")
            << QString(int(ChildWindowTerminalObject::s_iInputSliceChars) - 7, QLatin1Char('y'))
                   + QStringLiteral("\U0001F600") + QString(5, QLatin1Char('y'))
            << iLength << false << 1;
        // A 3 MiB line with a line end, cut into two messages.
        QTest::newRow("in two messages") << QStringLiteral("klmnopq") << 3 * 1048576 << true << 2;
    }

    void longLineIsProcessedAcrossTurns()
    {
        QFETCH(QString, strPattern);
        QFETCH(int, iLength);
        QFETCH(bool, bLineEnd);
        QFETCH(int, iMessages);
        ConfigItemTerminalObject* pTerminal = openTerminal();
        QVERIFY(pTerminal && pTerminal->window());
        ChildWindowTerminalObject* pWindow = pTerminal->window();
        // Text shown first, so the line is processed after existing view content, as in the
        // reference built below.
        pTerminal->receiveMessage(textMessage(QStringLiteral("before\n")));
        QTRY_COMPARE(view(), QStringLiteral("before\n"));

        QString strLine = QStringLiteral("start ");
        strLine.reserve(iLength + 64);
        while (strLine.size() < iLength)
            strLine += strPattern;
        strLine += QStringLiteral(" end");
        if (bLineEnd)
            strLine += QLatin1Char('\n');
        // What the whole line gives at once.
        QString strWhole = QStringLiteral("before\n");
        TerminalTextState state;
        // The reference runs the whole line through a fresh state in one call and applies it to a
        // copy of the view, giving what one uninterrupted pass shows.
        TerminalText::apply(strWhole, TerminalText::process(strLine, state, TerminalTextString(strWhole)));

        const int iBudget = ChildWindowTerminalObject::s_iTurnBudgetMs;
        ChildWindowTerminalObject::s_iTurnBudgetMs = 0;
        const auto restore = qScopeGuard([iBudget]() { ChildWindowTerminalObject::s_iTurnBudgetMs = iBudget; });
        // Every message but the last takes iPart characters; the last takes the rest, so odd
        // lengths lose nothing.
        const qsizetype iPart = strLine.size() / iMessages;
        for (int i = 0; i < iMessages; ++i)
            pTerminal->receiveMessage(textMessage(strLine.mid(i * iPart, i + 1 < iMessages ? iPart : -1)));
        // Taking the line did not work through it; each turn takes a slice.
        QCOMPARE(pWindow->waitingCharacters(), strLine.size());
        QDeadlineTimer deadline(120000);
        while (pWindow->waitingCharacters() > 0 && !deadline.hasExpired()) {
            const qsizetype iBefore = pWindow->waitingCharacters();
            QCoreApplication::processEvents();
            // Each turn works through at most two slices, and the two-minute deadline stops the
            // loop if the work never drains.
            QVERIFY(iBefore - pWindow->waitingCharacters() <= 2 * ChildWindowTerminalObject::s_iInputSliceChars);
        }
        QCOMPARE(pWindow->waitingCharacters(), 0);

        // The view shows the whole result's last lines, as many as it keeps.
        QTRY_VERIFY_WITH_TIMEOUT(view().endsWith(bLineEnd ? QStringLiteral(" end\n") : QStringLiteral(" end")), 60000);
        const QString strShown = view();
        QVERIFY2(strWhole.endsWith(strShown), "the view shows other text than the whole line gives");
        // The view holds no more than s_iMaxChars characters, and trimming to whole lines loses
        // less than two longest-line lengths.
        QVERIFY(strShown.size() > TerminalViewBuffer::s_iMaxChars - 2 * TerminalText::s_iMaxLineLength);
        QVERIFY(strShown.size() <= TerminalViewBuffer::s_iMaxChars);
        // The character just before the shown part is a line end, so the view starts at the
        // beginning of a line of the whole result.
        QCOMPARE(strWhole.at(strWhole.size() - strShown.size() - 1), QLatin1Char('\n'));
        // No line is longer than the longest line length, and none ends between the halves of a surrogate pair.
        for (const QStringView line : QStringView(strShown).split(QLatin1Char('\n'))) {
            QVERIFY(line.size() <= TerminalText::s_iMaxLineLength);
            QVERIFY(line.isEmpty() || (!line.front().isLowSurrogate() && !line.back().isHighSurrogate()));
        }
    }
};

QTEST_MAIN(TestTerminalObject)
#include "tst_terminalobject.moc"
