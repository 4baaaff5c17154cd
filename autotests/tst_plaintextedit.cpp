// The text view reports typed keys key by key or whole lines on Return, as a terminal needs them.

#include "scene/plaintextedit.h"

#include <QSignalSpy>
#include <QtTest>

// The tests set the mode fields m_bLineMode, m_bEcho and m_strLineDelimiter directly and watch
// keyPressed with a spy. A true second constructor argument turns the reporting on;
// noCaptureIsOrdinaryEditing shows that false gives plain editing with no signals.
class TestPlainTextEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineCapture_data();
    void lineCapture();
    void otherKeysInLineCaptureOnlyEdit();
    void keyCapture_data();
    void keyCapture();
    void noCaptureIsOrdinaryEditing();

private:
    static QStringList emitted(const QSignalSpy& spy);
};

// Gathers the first argument of each recorded keyPressed emission as text, in the order emitted.
QStringList TestPlainTextEdit::emitted(const QSignalSpy& spy)
{
    QStringList lTexts;
    for (const QList<QVariant>& lArgs : spy)
        lTexts.append(lArgs.at(0).toString());
    return lTexts;
}

void TestPlainTextEdit::lineCapture_data()
{
    QTest::addColumn<QString>("strText");     // in the view before Return
    QTest::addColumn<int>("iCursor");         // cursor position at Return, -1: at the end
    QTest::addColumn<QString>("strDelimiter");
    // Each expected entry is one emitted line with the delimiter appended.
    QTest::addColumn<QStringList>("lExpected");

    QTest::newRow("one line") << QStringLiteral("abc") << -1 << QStringLiteral("\n")
                              << QStringList{QStringLiteral("abc\n")};
    // An empty view still produces one emission, made of the delimiter alone.
    QTest::newRow("empty view") << QString() << -1 << QStringLiteral("\n") << QStringList{QStringLiteral("\n")};
    // Text pasted with an embedded newline is split into its lines, and each line gets the "\r\n"
    // delimiter.
    QTest::newRow("pasted two lines") << QStringLiteral("a1\nb2") << -1 << QStringLiteral("\r\n")
                                      << QStringList{QStringLiteral("a1\r\n"), QStringLiteral("b2\r\n")};
    // "a\n\nb" splits into three lines, including the empty middle one, and each ends with ";".
    QTest::newRow("empty line kept") << QStringLiteral("a\n\nb") << -1 << QStringLiteral(";")
                                     << QStringList{QStringLiteral("a;"), QStringLiteral(";"), QStringLiteral("b;")};
    // With the cursor at 3, the text after it becomes a second line: "abcdef" gives "abc\n" and
    // "def\n".
    QTest::newRow("cursor inside") << QStringLiteral("abcdef") << 3 << QStringLiteral("\n")
                                   << QStringList{QStringLiteral("abc\n"), QStringLiteral("def\n")};
}

void TestPlainTextEdit::lineCapture()
{
    QFETCH(QString, strText);
    QFETCH(int, iCursor);
    QFETCH(QString, strDelimiter);
    QFETCH(QStringList, lExpected);

    PlainTextEdit edit(nullptr, true);
    edit.m_bLineMode = true;
    edit.m_bEcho = true;
    edit.m_strLineDelimiter = strDelimiter;
    edit.setPlainText(strText);
    QTextCursor cursor = edit.textCursor();
    // A column value of -1 is mapped to the text length, which puts the cursor after the last
    // character.
    cursor.setPosition(iCursor < 0 ? int(strText.size()) : iCursor);
    edit.setTextCursor(cursor);

    QSignalSpy spy(&edit, &PlainTextEdit::keyPressed);
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(emitted(spy), lExpected);
    // After Return in line mode the view is emptied, whatever it held.
    QVERIFY(edit.toPlainText().isEmpty());
}

void TestPlainTextEdit::otherKeysInLineCaptureOnlyEdit()
{
    PlainTextEdit edit(nullptr, true);
    edit.m_bLineMode = true;
    QSignalSpy spy(&edit, &PlainTextEdit::keyPressed);
    // In line mode, typed keys and Left edit the view and emit nothing. Left moves back one place,
    // so X lands between a and b.
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    QTest::keyClick(&edit, Qt::Key_Left);
    QTest::keyClick(&edit, Qt::Key_X);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(edit.toPlainText(), QStringLiteral("axb"));
    QTest::keyClick(&edit, Qt::Key_End);
    // Keypad Enter ends the line like Return. No delimiter is set in this test, and the emitted
    // line ends in "\n".
    QTest::keyClick(&edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(emitted(spy), QStringList{QStringLiteral("axb\n")});
}

void TestPlainTextEdit::keyCapture_data()
{
    QTest::addColumn<bool>("bEcho");
    QTest::addColumn<QString>("strView");

    QTest::newRow("echo") << true << QStringLiteral("xz");
    // With echo off nothing typed appears. With echo on only the printable keys x and z show, in
    // typing order.
    QTest::newRow("no echo") << false << QString();
}

// Typed: x, Left, Return, z, Ctrl+C. Return sends the delimiter and never lands in the view; an arrow sends
// nothing; a Ctrl combination sends the text the key event carries.
void TestPlainTextEdit::keyCapture()
{
    QFETCH(bool, bEcho);
    QFETCH(QString, strView);

    PlainTextEdit edit(nullptr, true);
    edit.m_bEcho = bEcho;
    edit.m_strLineDelimiter = QStringLiteral("\r");
    QSignalSpy spy(&edit, &PlainTextEdit::keyPressed);
    QTest::keyClick(&edit, Qt::Key_X);
    // An arrow key emits nothing and, with echo on, adds nothing to the view.
    QTest::keyClick(&edit, Qt::Key_Right);
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Z);
    // Sends Ctrl+C with the event text set to the single character 3, which keyPressed is expected
    // to pass on unchanged.
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_C, QString(QChar(3)), Qt::ControlModifier);
    QCOMPARE(emitted(spy), (QStringList{QStringLiteral("x"), QStringLiteral("\r"), QStringLiteral("z"),
                                        QString(QChar(3))}));
    QCOMPARE(edit.toPlainText(), strView);
}

void TestPlainTextEdit::noCaptureIsOrdinaryEditing()
{
    PlainTextEdit edit(nullptr, false);
    QSignalSpy spy(&edit, &PlainTextEdit::keyPressed);
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(spy.count(), 0);
    // Without capture, Return inserts a newline as in an ordinary editor.
    QCOMPARE(edit.toPlainText(), QStringLiteral("ab\n"));
    edit.appendPlainText(QStringLiteral("c"));
    // appendPlainText starts a new paragraph after the existing trailing newline, which leaves an
    // empty line between "ab" and "c".
    QCOMPARE(edit.toPlainText(), QStringLiteral("ab\n\nc"));
}

QTEST_MAIN(TestPlainTextEdit)
#include "tst_plaintextedit.moc"
