// A terminal wired both ways to a real communication object: a pseudo-terminal whose far end the test plays,
// and a child process running cat. What the device writes shows cleaned in the view; what is typed reaches the
// device byte for byte, with the device's own send framing.

#include "programfixture.h"
#include "devicetestsupport.h"
#include "testfiles.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "devices/devicetype.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/plaintextedit.h"
#include "viewers/childwindowterminalobject.h"
#include "viewers/configitemterminalobject.h"

#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestTerminalDevice : public QObject, public ProgramFixture
{
    Q_OBJECT

private:
    // Set by openProject or exampleModemAnswers and cleared in cleanup; connectProject and
    // disconnectProject are called with it.
    Project* m_pProject = nullptr;

    QString projectFile() const { return m_pDir->filePath(QStringLiteral("terminal.vop")); }

    // "Device" (ConfigItem1) and "Term" (ConfigItem2) sending to each other.
    ConfigItemTerminalObject* openProject(const QVariantMap& deviceKeys, const QVariantMap& terminalKeys)
    {
        // ConfigItem1 is a communication object configured in group ComDevice1 and ConfigItem2 a
        // terminal configured in TerminalObject1, each naming the other as target. The result is
        // the first terminal among the project's config items, or nullptr when the project does
        // not open or holds none.
        const QString strFile = projectFile();
        writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("terminal")}});
        writeGroup(strFile, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("Title"), QStringLiteral("Device")},
                    {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                    {QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem2")}}});
        writeGroup(strFile, QStringLiteral("ConfigItem2"),
                   {{QStringLiteral("Title"), QStringLiteral("Term")},
                    {QStringLiteral("ItemType"), QStringLiteral("TerminalObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("TerminalObject1")},
                    {QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem1")}}});
        // Title, OpenMode and BinaryMode overwrite any same-named caller keys, so every device
        // opens for reading and writing in text mode.
        QVariantMap device = deviceKeys;
        device.insert(QStringLiteral("Title"), QStringLiteral("Device"));
        device.insert(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
        device.insert(QStringLiteral("BinaryMode"), false);
        writeGroup(strFile, QStringLiteral("ComDevice1"), device);
        writeGroup(strFile, QStringLiteral("TerminalObject1"), terminalKeys);
        m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
        if (!m_pProject)
            return nullptr;
        for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
            if (auto* pTerminal = dynamic_cast<ConfigItemTerminalObject*>(pItem))
                return pTerminal;
        }
        return nullptr;
    }

    static void type(QWidget* pWidget, Qt::Key key, const QString& strText)
    {
        // The text, not the key code, is what the tests expect to reach the device, so Key_Left
        // with empty text adds no byte.
        QTest::sendKeyEvent(QTest::Click, pWidget, key, strText, Qt::NoModifier);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initProgram();
    }

    void init()
    {
        // Each test gets its own prepared program and main window, torn down in cleanup.
        QVERIFY(prepareProgram(false));
        openMainWindow();
    }

    void cleanup()
    {
        // Cleared so the next test cannot touch a project from this one; the window is closed
        // before the program is left.
        m_pProject = nullptr;
        QVERIFY(closeMainWindow());
        QVERIFY(leaveProgram());
    }

    void serialDeviceBothWays_data()
    {
        QTest::addColumn<bool>("bLineMode");
        QTest::addColumn<QByteArray>("baTyped");
        // Without line mode the key texts arrive joined: A, T, the Return's CR and the Ctrl+C text
        // 0x03, with nothing for Left.
        QTest::newRow("line mode off") << false << QByteArray("AT\r\x03");
        // Line mode puts the device's delimiter after every message, every key included.
        QTest::newRow("line mode on") << true << QByteArray("A\nT\n\r\n\x03\n");
    }

    void serialDeviceBothWays()
    {
        QFETCH(bool, bLineMode);
        QFETCH(QByteArray, baTyped);
        // The test plays the pseudo-terminal's master side; its slave path becomes the device's
        // DeviceName.
        PtyMaster pty;
        QVERIFY(pty.isValid());
        ConfigItemTerminalObject* pTerminal = openProject(
            {{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
             {QStringLiteral("DeviceName"), pty.slave()},
             {QStringLiteral("BaudRate"), QStringLiteral("115200")},
             {QStringLiteral("DataBits"), QStringLiteral("8")},
             {QStringLiteral("Parity"), QStringLiteral("None")},
             {QStringLiteral("StopBits"), QStringLiteral("1")},
             {QStringLiteral("Handshake"), QStringLiteral("None")},
             {QStringLiteral("LineMode"), bLineMode},
             {QStringLiteral("LineDelimiterReceive"), QString()},
             {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")}},
            {{QStringLiteral("LineDelimiterSend"), QStringLiteral("\r")}});
        QVERIFY(pTerminal && pTerminal->window());
        // connectProject must return 1 here, and disconnectProject 0 at the end.
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        PlainTextEdit* pView = pTerminal->window()->m_pPlainTextEdit;

        // The far end answers in portions, as a slow line delivers them.
        for (const char* pszPortion : {"\x1b[1;3", "2m> \x1b", "[0m", "OK\r", "\n", "abc", "\b \b"}) {
            QVERIFY(pty.put(QByteArray(pszPortion)));
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(pView->toPlainText(), QStringLiteral("> OK\nab"), 20000);

        type(pView, Qt::Key_A, QStringLiteral("A"));
        type(pView, Qt::Key_T, QStringLiteral("T"));
        type(pView, Qt::Key_Return, QStringLiteral("\r"));
        type(pView, Qt::Key_Left, QString());
        QTest::sendKeyEvent(QTest::Click, pView, Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
        // take returns what the far end has read; polled until it equals the row's bytes.
        QTRY_COMPARE_WITH_TIMEOUT(pty.take(), baTyped, 20000);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    }

    // A line from the input field goes to cat and comes back into the view.
    void catEchoesTheInputField()
    {
        const QString strCat = QStandardPaths::findExecutable(QStringLiteral("cat"));
        // cat has to be found on the search path, otherwise the test fails.
        QVERIFY(!strCat.isEmpty());
        // Line mode is off, so only the terminal's send delimiter, written as backslash and n,
        // decides how the line ends; the echo must come back as one line ending in a newline.
        ConfigItemTerminalObject* pTerminal = openProject(
            {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
             {QStringLiteral("DeviceName"), strCat},
             {QStringLiteral("LineMode"), false}},
            {{QStringLiteral("InputField"), true}, {QStringLiteral("LineDelimiterSend"), QStringLiteral("\\n")}});
        QVERIFY(pTerminal && pTerminal->window());
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        PlainTextEdit* pField = pTerminal->window()->m_pPlainTextEditInput;
        // InputField true shows the separate input field, which the keys below go to.
        QVERIFY(!pField->isHidden());
        QTest::keyClicks(pField, QStringLiteral("hello "));
        type(pField, Qt::Key_Eacute, QStringLiteral("\u00e9"));
        type(pField, Qt::Key_Return, QStringLiteral("\r"));
        QTRY_COMPARE_WITH_TIMEOUT(pTerminal->window()->m_pPlainTextEdit->toPlainText(), QStringLiteral("hello \u00e9\n"),
                                  20000);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    }

    // A device that sends faster than the terminal takes its text is held while too much waits: the waiting text
    // stays bounded, and everything arrives, in order.
    void floodIsHeldAtTheDevice()
    {
        const QString strCat = QStandardPaths::findExecutable(QStringLiteral("cat"));
        QVERIFY(!strCat.isEmpty());
        const QString strInput = m_pDir->filePath(QStringLiteral("flood.txt"));
        QByteArray baText;
        // Each line is 75 bytes: "line ", eight digits, a space, 60 copies of one letter and LF.
        // The loop stops at the first size of 2 MiB or more, after 27963 lines.
        for (int i = 0; baText.size() < 2 * 1048576; ++i)
            baText += "line " + QByteArray::number(i).rightJustified(8, '0') + ' ' + QByteArray(60, char('a' + i % 26)) + '\n';
        writeAll(strInput, baText);
        const QByteArray baLast = baText.chopped(1).mid(baText.chopped(1).lastIndexOf('\n') + 1);
        // Both values are static and shared by every terminal window, so the guard restores them
        // even when a failed check returns early.
        const int iBudget = ChildWindowTerminalObject::s_iTurnBudgetMs;
        const qsizetype iMaxWaiting = ChildWindowTerminalObject::s_iMaxWaitingChars;
        // One slice a turn, far slower than cat sends.
        ChildWindowTerminalObject::s_iTurnBudgetMs = 0;
        // The bound checked below is four times this, 524288 characters, while the 2 MiB file is
        // four times larger still, so most of it has to be held at the device.
        ChildWindowTerminalObject::s_iMaxWaitingChars = 128 * 1024;
        const auto restore = qScopeGuard([iBudget, iMaxWaiting]() {
            ChildWindowTerminalObject::s_iTurnBudgetMs = iBudget;
            ChildWindowTerminalObject::s_iMaxWaitingChars = iMaxWaiting;
        });
        ConfigItemTerminalObject* pTerminal = openProject({{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                                                           {QStringLiteral("DeviceName"), strCat},
                                                           {QStringLiteral("Parameters"), strInput},
                                                           {QStringLiteral("LineMode"), false}},
                                                          {});
        QVERIFY(pTerminal && pTerminal->window());
        ChildWindowTerminalObject* pWindow = pTerminal->window();
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        QTextDocument* pDocument = pWindow->m_pPlainTextEdit->document();
        qsizetype iMostWaiting = 0;
        QDeadlineTimer deadline(120000);
        // The second-to-last block is compared because the file's final LF leaves an empty last
        // block. processEvents drives the window's turns, and waitingCharacters is sampled after
        // each to keep the peak; once the deadline expires the loop stops and the check below
        // fails.
        while (pDocument->lastBlock().previous().text() != QString::fromLatin1(baLast) && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            iMostWaiting = qMax(iMostWaiting, pWindow->waitingCharacters());
        }
        QCOMPARE(pDocument->lastBlock().previous().text(), QString::fromLatin1(baLast));
        QVERIFY2(iMostWaiting < 4 * ChildWindowTerminalObject::s_iMaxWaitingChars, qPrintable(QString::number(iMostWaiting)));
        // The view's lines are the file's last ones, in order.
        const QString strShown = pWindow->m_pPlainTextEdit->toPlainText();
        // Only the tail is kept; endsWith shows that what is shown is an unbroken, ordered end of
        // the file.
        QVERIFY(QString::fromLatin1(baText).endsWith(strShown));
        // The view is full, holding exactly s_iMaxLines blocks.
        QCOMPARE(pDocument->blockCount(), ChildWindowTerminalObject::s_iMaxLines);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    }

    // The example project: the modem script answers AT with OK below its prompt, cleaned of its colours.
    void exampleModemAnswers()
    {
        const QString strExamples = QStringLiteral(VORANTIS_TEST_DATA "/../../examples");
        // Both example files are copied into m_pDir, and the project is opened from there.
        for (const QString& strName : {QStringLiteral("terminal.vop"), QStringLiteral("terminal-modem.sh")})
            QVERIFY(QFile::copy(strExamples + QLatin1Char('/') + strName, m_pDir->filePath(strName)));
        m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(m_pDir->filePath(QStringLiteral("terminal.vop")));
        QVERIFY(m_pProject);
        ConfigItemTerminalObject* pTerminal = nullptr;
        // Unlike openProject, this keeps the last terminal item found, not the first.
        for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
            if (auto* pFound = dynamic_cast<ConfigItemTerminalObject*>(pItem))
                pTerminal = pFound;
        }
        QVERIFY(pTerminal && pTerminal->window());
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        PlainTextEdit* pView = pTerminal->window()->m_pPlainTextEdit;
        const QString strReady = QStringLiteral("Vorantis modem ready\nmodem> ");
        // After connecting, the script's greeting and prompt must show as plain text before
        // anything is typed.
        QTRY_COMPARE_WITH_TIMEOUT(pView->toPlainText(), strReady, 20000);
        PlainTextEdit* pField = pTerminal->window()->m_pPlainTextEditInput;
        QVERIFY(!pField->isHidden());
        QTest::keyClicks(pField, QStringLiteral("AT"));
        type(pField, Qt::Key_Return, QStringLiteral("\r"));
        // The view must then show AT after the prompt, followed by OK and a fresh prompt, and
        // nothing else.
        QTRY_COMPARE_WITH_TIMEOUT(pView->toPlainText(), strReady + QStringLiteral("AT\nOK\nmodem> "), 20000);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    }
};

QTEST_MAIN(TestTerminalDevice)
#include "tst_terminaldevice.moc"
