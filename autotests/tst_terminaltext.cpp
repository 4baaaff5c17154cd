// What the terminal makes of received text: line ends, control sequences, bells and backspaces, and that the
// view does not depend on how a stream was cut into messages.

#include "viewers/terminaltext.h"

#include <QtTest>

namespace {

// The escape character that opens every control sequence in these rows.
const QString g_strEsc = QStringLiteral("\x1b");

// The view after the messages, starting from strView, as the window would show it.
QString show(const QStringList& lMessages, QString strView = QString())
{
    // One state serves all messages, as for one stream, so a sequence cut at a message's end can
    // be completed by the next.
    TerminalTextState state;
    for (const QString& strMessage : lMessages) {
        // The current view goes in with each message, so backspaces can reach into it and a line
        // can go on from what is shown.
        const TerminalTextResult result = TerminalText::process(strMessage, state, TerminalTextString(strView));
        // The view's line count is kept from this figure.
        if (result.m_iBreaks != result.m_strAppend.count(QLatin1Char('\n')))
            return QStringLiteral("<line breaks miscounted>");
        // apply changes strView by the result. The check above makes a row fail through a marker
        // text no expectation holds.
        TerminalText::apply(strView, result);
    }
    return strView;
}

// Escape followed by the given Latin-1 rest, e.g. esc("[2J").
QString esc(const char* pszRest)
{
    return g_strEsc + QString::fromLatin1(pszRest);
}

} // namespace

class TestTerminalText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void processing_data()
    {
        QTest::addColumn<QString>("strView");
        QTest::addColumn<QStringList>("lMessages");
        QTest::addColumn<QString>("strExpected");

        const QString strNone;
        // CR LF, CR alone and LF CR each give one line end, and a run of line ends gives one:
        // "a\n\n\nb" shows as "a\nb".
        QTest::newRow("CR LF") << strNone << QStringList{QStringLiteral("a\r\nb")} << QStringLiteral("a\nb");
        QTest::newRow("CR") << strNone << QStringList{QStringLiteral("a\rb")} << QStringLiteral("a\nb");
        QTest::newRow("LF CR") << strNone << QStringList{QStringLiteral("a\n\rb")} << QStringLiteral("a\nb");
        QTest::newRow("empty lines go") << strNone << QStringList{QStringLiteral("a\n\n\nb")} << QStringLiteral("a\nb");
        QTest::newRow("colour") << strNone << QStringList{esc("[1;31mred") + esc("[0m")} << QStringLiteral("red");
        QTest::newRow("colour without parameters") << strNone << QStringList{esc("[mx")} << QStringLiteral("x");
        QTest::newRow("erase screen, home") << strNone << QStringList{esc("[2J") + esc("[H>")} << QStringLiteral(">");
        // Recognised sequences are removed and add nothing, even when they move the cursor.
        QTest::newRow("row;column") << strNone << QStringList{esc("[12;40H")} << QString();
        QTest::newRow("every kind") << strNone
                                    << QStringList{esc("[f") + esc("[3;4f") + esc("[2A") + esc("[5B") + esc("[10C")
                                                   + esc("[1D") + esc("[s") + esc("[u") + esc("[K") + esc("[=7h")
                                                   + esc("[=7l") + esc("[0;59p") + QStringLiteral("x") + esc("[65;1p")}
                                    << QStringLiteral("x");
        // Sequences not recognised stay in the text as received, escape included.
        QTest::newRow("up without a number stays") << strNone << QStringList{esc("[A")} << esc("[A");
        QTest::newRow("unknown sequence stays") << strNone << QStringList{esc("[?25l")} << esc("[?25l");
        // Bells are dropped wherever they occur.
        QTest::newRow("bells") << strNone << QStringList{QStringLiteral("a\x07" "b\x07\x07")} << QStringLiteral("ab");
        QTest::newRow("backspace") << strNone << QStringList{QStringLiteral("ab\bc")} << QStringLiteral("ac");
        QTest::newRow("two backspaces") << strNone << QStringList{QStringLiteral("abc\b\b")} << QStringLiteral("a");
        // A backspace at the start of a message erases from the view.
        QTest::newRow("lone backspace") << QStringLiteral("xyz") << QStringList{QStringLiteral("\b")} << QStringLiteral("xy");
        QTest::newRow("lone backspace, empty view") << strNone << QStringList{QStringLiteral("\b")} << QString();
        QTest::newRow("backspace joins lines") << strNone << QStringList{QStringLiteral("x\n\by")} << QStringLiteral("xy");
        QTest::newRow("selection-free append") << QStringLiteral("old\n") << QStringList{QStringLiteral("new")}
                                               << QStringLiteral("old\nnew");
        // An unfinished "ESC[" followed by a whole sequence: the expectations show which outer
        // text remains once the inner sequence is removed.
        QTest::newRow("nested, table order removes both") << strNone << QStringList{esc("[") + esc("[HH")} << QString();
        QTest::newRow("nested, later inner keeps outer") << strNone << QStringList{esc("[") + esc("[1mH")} << esc("[H");
        QTest::newRow("nested, earlier inner") << strNone << QStringList{esc("[") + esc("[Hm")} << QString();
        QTest::newRow("empty message") << QStringLiteral("ab") << QStringList{QString()} << QStringLiteral("ab");
        // Tabs and other control characters pass through unchanged.
        QTest::newRow("other controls stay") << strNone << QStringList{QStringLiteral("a\tb\x01")} << QStringLiteral("a\tb\x01");
        // A backspace removes both units of a surrogate pair.
        QTest::newRow("backspace takes a whole character") << strNone << QStringList{QStringLiteral("a\U0001F600\b")}
                                                           << QStringLiteral("a");
        QTest::newRow("lone backspace takes a whole character") << QStringLiteral("a\U0001F600")
                                                                << QStringList{QStringLiteral("\b")} << QStringLiteral("a");

        // Backspaces apply one by one, each to the character before it.
        QTest::newRow("three after three") << strNone << QStringList{QStringLiteral("aaa\b\b\b")} << QString();
        QTest::newRow("four after four") << strNone << QStringList{QStringLiteral("abcd\b\b\b\b")} << QString();
        // The first backspace takes the line end and the second takes "b", so "ab\n\b\bc" shows
        // "ac".
        QTest::newRow("through a line break") << strNone << QStringList{QStringLiteral("ab\n\b\bc")} << QStringLiteral("ac");
        // One "a" and four backspaces on "xy": a, y and x go, and the fourth finds nothing,
        // leaving the view empty.
        QTest::newRow("more than there is") << QStringLiteral("xy") << QStringList{QStringLiteral("a\b\b\b\b")} << QString();
        // A backspace at the start erases what is shown, whatever follows.
        QTest::newRow("backspace then text") << QStringLiteral("abc") << QStringList{QStringLiteral("\bok")}
                                             << QStringLiteral("abok");
        // Erase "s", add a space, erase the space: "pass" becomes "pas".
        QTest::newRow("erasure") << QStringLiteral("pass") << QStringList{QStringLiteral("\b \b")} << QStringLiteral("pas");
        // A line end at the start adds nothing after a line end.
        QTest::newRow("OK CR, then LF") << strNone << QStringList{QStringLiteral("OK\r"), QStringLiteral("\n")}
                                        << QStringLiteral("OK\n");
        // A line end on an empty view is kept; only a line end following a line end is dropped.
        QTest::newRow("line end on empty view") << strNone << QStringList{QStringLiteral("\nb")} << QStringLiteral("\nb");
        QTest::newRow("bells before line ends") << strNone << QStringList{QStringLiteral("a\r\x07\nb")} << QStringLiteral("a\nb");
        // Once "b" is erased, the second line end follows the first and is dropped, so "a\nb\b\nc"
        // shows "a\nc".
        QTest::newRow("no empty line after an erased character") << strNone << QStringList{QStringLiteral("a\nb\b\nc")}
                                                                 << QStringLiteral("a\nc");
        // A sequence cut at the end waits for its rest.
        QTest::newRow("cut colour") << strNone << QStringList{QStringLiteral("a") + esc("[1"), QStringLiteral(";32mb")}
                                    << QStringLiteral("ab");
        QTest::newRow("cut after escape") << strNone << QStringList{QStringLiteral("a") + g_strEsc, QStringLiteral("[Kb")}
                                          << QStringLiteral("ab");
        QTest::newRow("cut set mode") << strNone << QStringList{QStringLiteral("a") + esc("[="), QStringLiteral("7hb")}
                                      << QStringLiteral("ab");
        // When the rest does not complete a known sequence, the held text is released as it came:
        // "ESC[" plus "Zb".
        QTest::newRow("rest completes nothing") << strNone << QStringList{QStringLiteral("a") + esc("["), QStringLiteral("Zb")}
                                                << QStringLiteral("a") + esc("[Zb");
        // The held "ESC[" is released when the backspace arrives, and the backspace erases its
        // "[".
        QTest::newRow("held, then backspace") << strNone << QStringList{QStringLiteral("ab") + esc("["), QStringLiteral("\b")}
                                              << QStringLiteral("ab") + g_strEsc;
        // With 40 digits the held sequence grows too long to wait for, and all of it shows as
        // text.
        QTest::newRow("too long to wait for") << strNone
                                              << QStringList{esc("[") + QString(40, QLatin1Char('1')), QStringLiteral("m")}
                                              << esc("[") + QString(40, QLatin1Char('1')) + QStringLiteral("m");
    }

    // A line goes on in the next one where it reaches the limit, as at a terminal's right margin.
    void longLinesWrap_data()
    {
        QTest::addColumn<QString>("strView");
        QTest::addColumn<QString>("strStream");
        QTest::addColumn<QString>("strExpected");
        const qsizetype iLimit = TerminalText::s_iMaxLineLength;
        const auto x = [](qsizetype n) { return QString(n, QLatin1Char('x')); };
        const auto z = [](qsizetype n) { return QString(n, QLatin1Char('z')); };
        // iLimit + 904 x's give one full line at the limit and 904 on the next.
        QTest::newRow("long line") << QString() << x(iLimit + 904) << x(iLimit) + QStringLiteral("\n") + x(904);
        QTest::newRow("exactly the limit") << QString() << x(iLimit) + QStringLiteral("\ny")
                                           << x(iLimit) + QStringLiteral("\ny");
        // The shown 4000 x's count toward the limit, so the z's fill that line up to the limit
        // before the rest moves on.
        QTest::newRow("goes on from what is shown") << x(4000) << z(200) << x(4000) + z(iLimit - 4000) + QStringLiteral("\n")
                                                                               + z(200 - (iLimit - 4000));
        // The expectation after the two backspaces is a full line at the limit, a line end, then
        // "y".
        QTest::newRow("erased wrap") << QString() << x(iLimit + 1) + QStringLiteral("\b\by")
                                     << x(iLimit) + QStringLiteral("\ny");
        QTest::newRow("mixed") << QStringLiteral("> ")
                               << x(5000) + QStringLiteral("\b\by\r\n") + z(iLimit + 4) + QStringLiteral("\nend")
                               << QStringLiteral("> ") + x(iLimit - 2) + QStringLiteral("\n") + x(904) + QStringLiteral("y\n")
                                      + z(iLimit) + QStringLiteral("\nzzzz\nend");
        // The pair would end past the limit, so it moves whole to the next line.
        QTest::newRow("surrogate pair stays whole") << x(iLimit - 1) << QStringLiteral("\U0001F600")
                                                    << x(iLimit - 1) + QStringLiteral("\n\U0001F600");
    }

    void longLinesWrap()
    {
        QFETCH(QString, strView);
        QFETCH(QString, strStream);
        QFETCH(QString, strExpected);
        QCOMPARE(show({strStream}, strView), strExpected);
        // Cuts every 13 characters keep the long rows fast while still crossing the limit at
        // varied points.
        for (qsizetype i = 0; i <= strStream.size(); i += 13)
            QVERIFY2(show({strStream.left(i), strStream.mid(i)}, strView) == strExpected, qPrintable(QString::number(i)));
        // Character by character: a stream is decoded whole characters at a time.
        QStringList lChars;
        // Each message is one whole character, the two units of a pair kept together.
        for (qsizetype i = 0; i < strStream.size(); ++i) {
            const bool bPair = strStream.at(i).isHighSurrogate() && i + 1 < strStream.size();
            lChars.append(strStream.mid(i, bPair ? 2 : 1));
            i += bPair ? 1 : 0;
        }
        QCOMPARE(show(lChars, strView), strExpected);
    }

    void processing()
    {
        QFETCH(QString, strView);
        QFETCH(QStringList, lMessages);
        QFETCH(QString, strExpected);
        QCOMPARE(show(lMessages, strView), strExpected);
    }

    // The messages a stream device hands over are whatever each read returned: every cut into two and byte by
    // byte delivery show what the whole stream shows.
    void cutsDoNotMatter_data()
    {
        QTest::addColumn<QString>("strView");
        QTest::addColumn<QString>("strStream");
        QTest::addColumn<QString>("strExpected");
        // Echoed commands ending in CR CR LF and blank lines between answers still give one line
        // end each.
        QTest::newRow("CR LF answers") << QString() << QStringLiteral("AT\r\r\nOK\r\nATI\r\r\nVorantis\r\n\r\nOK\r\n")
                                       << QStringLiteral("AT\nOK\nATI\nVorantis\nOK\n");
        QTest::newRow("coloured prompt")
            << QStringLiteral("login ok\n")
            << esc("[1;32muser@host") + esc("[0m:") + esc("[1;34m~") + esc("[0m$ ls\r\nfile\r\n")
                   + esc("[01;32muser@host") + esc("[00m$ ")
            << QStringLiteral("login ok\nuser@host:~$ ls\nfile\nuser@host$ ");
        QTest::newRow("erasures") << QStringLiteral("> ")
                                  << QStringLiteral("passwrd\b \b\b \bord\r\n\x07> abc\b \b\b \b\b \b\b \bx")
                                  << QStringLiteral("> password\n>x");
        QTest::newRow("screen control") << QString()
                                        << esc("[2J") + esc("[H") + esc("[1;1HMenu\r\n") + esc("[K1 Start\r\n")
                                               + esc("[=3h") + esc("[5;10f> ")
                                        << QStringLiteral("Menu\n1 Start\n> ");
    }

    void cutsDoNotMatter()
    {
        QFETCH(QString, strView);
        QFETCH(QString, strStream);
        QFETCH(QString, strExpected);
        QCOMPARE(show({strStream}, strView), strExpected);
        // Every cut point, from an empty first part to an empty second part.
        for (qsizetype i = 0; i <= strStream.size(); ++i)
            QVERIFY2(show({strStream.left(i), strStream.mid(i)}, strView) == strExpected, qPrintable(QString::number(i)));
        QStringList lBytes;
        // One UTF-16 unit per message, as a byte-by-byte reader would hand it over.
        for (const QChar c : strStream)
            lBytes.append(QString(c));
        QCOMPARE(show(lBytes, strView), strExpected);
    }

    // Plain text goes to the view as the same string, without a copy.
    void plainTextIsShared()
    {
        const QString strText = QStringLiteral("line one\nline two\n");
        TerminalTextState state;
        const QString strView;
        const TerminalTextResult result = TerminalText::process(strText, state, TerminalTextString(strView));
        QCOMPARE(result.m_strAppend, strText);
        // Equal data pointers show the result shares the input's storage instead of copying it.
        QCOMPARE(result.m_strAppend.constData(), strText.constData());
        // Plain appended text erases nothing from the view.
        QCOMPARE(result.m_iErase, qsizetype(0));
    }
};

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
