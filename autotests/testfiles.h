#pragma once

// Whole-file reads and writes for fixtures written by hand and files compared byte for byte.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

inline QByteArray readAll(const QString& strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString& strFile, const QByteArray& baContent)
{
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(baContent), baContent.size());
}
