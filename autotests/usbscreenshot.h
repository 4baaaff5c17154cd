#pragma once

// Saves a grab of a widget beside the test program (screenshots/<name>.png), for looking at it after the run.

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <QtTest>

inline void saveScreenshot(QWidget* pWidget, const QString& strName)
{
    const QDir dir(QCoreApplication::applicationDirPath());
    QVERIFY(dir.mkpath(QStringLiteral("screenshots")));
    pWidget->show();
    QVERIFY(QTest::qWaitForWindowExposed(pWidget));
    const QPixmap pixmap = pWidget->grab();
    QVERIFY(!pixmap.isNull());
    QVERIFY(pixmap.save(dir.filePath(QStringLiteral("screenshots/%1.png").arg(strName)), "PNG"));
}
