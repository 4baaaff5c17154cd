/*
 * Tests two small dialogs by finding their children by object name. DialogRegExpTester shows what
 * an expression captures in a text and copies the expression to the clipboard. DialogRename shows
 * one or two line edits, and its m_strText1 and m_strText2 are checked after it closes. runModal
 * schedules the test's action to run once exec has started and arms a 20 s watchdog that rejects
 * the dialog, so a dialog that never closes fails the test instead of hanging.
 */
#include "app/dialogregexptester.h"
#include "app/dialogrename.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestDialogs : public QObject
{
    Q_OBJECT

private:
    template<typename T>
    static T* child(QWidget* pDialog, const char* pszName)
    {
        T* pChild = pDialog->findChild<T*>(QString::fromLatin1(pszName));
        // qFatal ends the whole process, not just the test, so a renamed widget shows up as a
        // crash.
        if (!pChild)
            qFatal("no child %s", pszName);
        return pChild;
    }

    // Runs the dialog modally; pAction is called once it is shown.
    template<typename F>
    static void runModal(QDialog& dialog, F action)
    {
        // A zero-time timer fires only after exec has started its event loop, so the action sees
        // the dialog shown. Using the dialog as the context drops the call if the dialog is
        // destroyed first.
        QTimer::singleShot(0, &dialog, [&dialog, action] { action(&dialog); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the action never closes the dialog, the watchdog rejects it after 20 s so that exec
        // returns.
        connect(&watchdog, &QTimer::timeout, &dialog, &QDialog::reject);
        watchdog.start(20000);
        dialog.exec();
        // The watchdog is still active only if the dialog closed before it fired.
        QVERIFY2(watchdog.isActive(), "the dialog did not close itself");
    }

private Q_SLOTS:
    void testerShowsCapturedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("captured");
        // With no groups the whole match is shown. With groups they are joined in order, so b(c)
        // gives c, not bc.
        QTest::newRow("whole match") << "abc123" << "[0-9]+" << "123";
        QTest::newRow("groups joined") << "abc123" << "([a-z]+)([0-9]+)" << "abc123";
        QTest::newRow("one group") << "abc123" << "b(c)" << "c";
        // An invalid expression and no match both leave the field empty.
        QTest::newRow("invalid") << "abc123" << "(" << "";
        QTest::newRow("no match") << "abc123" << "x" << "";
    }

    void testerShowsCapturedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expression);
        QFETCH(QString, captured);
        DialogRegExpTester tester(QStringLiteral("RegExp Tester"));
        QCOMPARE(tester.windowTitle(), QStringLiteral("RegExp Tester"));
        auto* pCaptured = child<QLineEdit>(&tester, "lineEditCapturedText");
        QVERIFY(pCaptured->text().isEmpty());
        QVERIFY(pCaptured->isReadOnly());

        auto* pText = child<QLineEdit>(&tester, "lineEditText");
        auto* pExpression = child<QLineEdit>(&tester, "lineEditExpression");
        QCOMPARE(pText->text(), QStringLiteral("Please insert the text to examine"));
        pText->clear();
        // The captured field follows the typed edits, with no button pressed.
        QTest::keyClicks(pText, text);
        pExpression->clear();
        QTest::keyClicks(pExpression, expression);
        QCOMPARE(pCaptured->text(), captured);
    }

    void testerCopiesExpression()
    {
        DialogRegExpTester tester(QStringLiteral("RegExp Tester"));
        const QString strExpression = QStringLiteral("\\d+\\.\\d");
        child<QLineEdit>(&tester, "lineEditExpression")->setText(strExpression);

        QTest::mouseClick(child<QPushButton>(&tester, "pushButtonCopyScript"), Qt::LeftButton);
        // Copy Script doubles each backslash, so \d becomes \\d. Copy Raw gives the text
        // unchanged.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\\\\d+\\\\.\\\\d"));
        QTest::mouseClick(child<QPushButton>(&tester, "pushButtonCopyRaw"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), strExpression);
    }

    void testerCloseHides()
    {
        DialogRegExpTester tester(QStringLiteral("RegExp Tester"));
        tester.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tester));
        QTest::mouseClick(child<QPushButton>(&tester, "pushButtonClose"), Qt::LeftButton);
        QTRY_VERIFY(!tester.isVisible());
    }

    void renameOkTakesBothTexts()
    {
        DialogRename dialog(QStringLiteral("Edit"), QStringLiteral("Expression"), QStringLiteral("old"),
                            QStringLiteral("Replacement"), QStringLiteral("r"));
        runModal(dialog, [](QDialog* pDialog) {
            auto* pFirst = child<QLineEdit>(pDialog, "lineEditExpression");
            // The first field opens with its text selected.
            QCOMPARE(pFirst->selectedText(), QStringLiteral("old"));
            QTest::keyClicks(pFirst, QStringLiteral("new")); // replaces the selection
            auto* pSecond = child<QLineEdit>(pDialog, "lineEditReplacement");
            QCOMPARE(pSecond->text(), QStringLiteral("r"));
            pSecond->setText(QStringLiteral("second"));
            QTest::mouseClick(child<QPushButton>(pDialog, "pushButtonOk"), Qt::LeftButton);
        });
        QCOMPARE(dialog.m_strText1, QStringLiteral("new"));
        QCOMPARE(dialog.m_strText2, QStringLiteral("second"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void renameCancelKeepsConstructorTexts()
    {
        DialogRename dialog(QStringLiteral("Edit"), QStringLiteral("A"), QStringLiteral("first"),
                            QStringLiteral("B"), QStringLiteral("given"));
        runModal(dialog, [](QDialog* pDialog) {
            child<QLineEdit>(pDialog, "lineEditExpression")->setText(QStringLiteral("edited"));
            child<QLineEdit>(pDialog, "lineEditReplacement")->setText(QStringLiteral("edited too"));
            QTest::mouseClick(child<QPushButton>(pDialog, "pushButtonCancel"), Qt::LeftButton);
        });
        QCOMPARE(dialog.m_strText1, QStringLiteral("first"));
        // m_strText2 stays empty even though "given" was passed in.
        QCOMPARE(dialog.m_strText2, QString());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // Escape and the window's close button are a Cancel too: the caller can tell them from OK.
    void renameClosedOtherwiseIsRejected_data()
    {
        QTest::addColumn<bool>("bEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close") << false;
    }

    void renameClosedOtherwiseIsRejected()
    {
        QFETCH(bool, bEscape);
        // Both labels are empty, and only the first text is checked.
        DialogRename dialog(QStringLiteral("Edit"), QString(), QStringLiteral("first"), QString(), QString());
        runModal(dialog, [bEscape](QDialog* pDialog) {
            child<QLineEdit>(pDialog, "lineEditExpression")->setText(QStringLiteral("edited"));
            if (bEscape)
                QTest::keyClick(pDialog, Qt::Key_Escape);
            else
                pDialog->close();
        });
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.m_strText1, QStringLiteral("first"));
    }

    void renameWithOneField()
    {
        // The first label text and the second field's label are empty, so only the first line edit
        // is shown.
        DialogRename dialog(QStringLiteral("Rename"), QString(), QStringLiteral("Title"), QString(),
                            QStringLiteral("ignored"));
        runModal(dialog, [](QDialog* pDialog) {
            QVERIFY(!child<QLabel>(pDialog, "labelExpression")->isVisible());
            QVERIFY(child<QLineEdit>(pDialog, "lineEditExpression")->isVisible());
            QVERIFY(!child<QLabel>(pDialog, "labelReplacement")->isVisible());
            QVERIFY(!child<QLineEdit>(pDialog, "lineEditReplacement")->isVisible());
            QTest::mouseClick(child<QPushButton>(pDialog, "pushButtonOk"), Qt::LeftButton);
        });
        QCOMPARE(dialog.m_strText1, QStringLiteral("Title"));
        // With the second field hidden, "ignored" is not handed back.
        QCOMPARE(dialog.m_strText2, QString());
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
