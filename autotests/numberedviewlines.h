#pragma once

// The lines of a log or trace view whose messages were numbered 0, 1, ...: waits until iShown lines are in (a
// refresh may put them in over several turns of the event loop), lets the loop turn a few more times so that
// nothing further comes, and checks that line i ends with ":  i".

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>

inline QStringList viewTextLines(const QPlainTextEdit* pView)
{
    const QString strText = pView->toPlainText();
    return strText.isEmpty() ? QStringList() : strText.split(QLatin1Char('\n'));
}

inline void checkNumberedViewLines(const QPlainTextEdit* pView, int iShown)
{
    if (iShown > 0)
        QTRY_COMPARE(viewTextLines(pView).size(), iShown);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const QStringList lLines = viewTextLines(pView);
    QCOMPARE(lLines.size(), iShown);
    for (int i = 0; i < iShown; ++i)
        QVERIFY2(lLines.at(i).endsWith(QStringLiteral(":  %1").arg(i)), qPrintable(lLines.at(i)));
}
