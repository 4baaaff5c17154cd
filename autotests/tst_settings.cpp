/*
 * Checks the INI helpers of the settings module against small files written into one temporary
 * directory. Each test writes its file through iniFile, often with sections built by groups, calls
 * one helper and compares the result; the data-driven ones pair a _data slot with a fetching slot,
 * so each row runs and is reported as its own case. The directory lives as long as the test
 * object, so every file of the run stays on disk until the end.
 */
#include "app/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Removed with its files when the test object is destroyed; all files of the run share it.
    QTemporaryDir m_dir;

    // Writes an INI file of the given text and returns its path.
    QString iniFile(const QByteArray& baContent)
    {
        // Static, so the count goes on across tests and calls: f1.ini, f2.ini and so on, never the
        // same name twice in one run.
        static int n = 0;
        const QString strPath = m_dir.filePath(QStringLiteral("f%1.ini").arg(++n));
        QFile file(strPath);
        // qFatal ends the whole run, since no test could go on without its file.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(strPath));
        // The QFile closes when it goes out of scope at the return, so the content is on disk
        // before the caller reads the path.
        file.write(baContent);
        return strPath;
    }

    // Gives each section one key so it holds content; {"A", "B"} becomes "[A]\nk=1\n[B]\nk=1\n".
    static QByteArray groups(const QStringList& lNames)
    {
        QByteArray ba;
        for (const QString& strName : lNames)
            ba += '[' + strName.toUtf8() + "]\nk=1\n";
        return ba;
    }

private Q_SLOTS:
    void nextUnusedGroup_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty file") << QStringList() << "ConfigItem" << "ConfigItem1";
        QTest::newRow("gap") << QStringList{"ConfigItem1", "ConfigItem2", "ConfigItem4"} << "ConfigItem" << "ConfigItem3";
        // With 1 to 4 all present in any order, the answer is one past the highest.
        QTest::newRow("gap filled") << QStringList{"ConfigItem4", "ConfigItem3", "ConfigItem1", "ConfigItem2"} << "ConfigItem" << "ConfigItem5";
        // Lower-case and zero-padded names do not count as number 1, so ConfigItem1 is still free.
        QTest::newRow("exact and case-sensitive") << QStringList{"configitem1", "ConfigItem01"} << "ConfigItem" << "ConfigItem1";
        QTest::newRow("other prefixes ignored") << QStringList{"ComDevice1", "ComDevice3"} << "ComDevice" << "ComDevice2";
    }

    void nextUnusedGroup()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, prefix);
        QFETCH(QString, expected);
        QCOMPARE(getNextUnusedGroup(iniFile(groups(existing)), prefix), expected);
    }

    void nextUnusedGroupOnMissingFile()
    {
        // A missing file counts as empty, and the lookup must not create it.
        QCOMPARE(getNextUnusedGroup(m_dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("P")),
                 QStringLiteral("P1"));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing.ini"))));
    }

    void nextUnusedKey()
    {
        const QString strFile = iniFile("[G]\nLine1=a\nLine2=b\nLine4=c\n");
        QCOMPARE(getNextUnusedKey(strFile, QStringLiteral("G"), QStringLiteral("Line")), QStringLiteral("Line3"));
        // A group that does not exist has no keys, so the family starts at 1.
        QCOMPARE(getNextUnusedKey(strFile, QStringLiteral("Other"), QStringLiteral("Line")), QStringLiteral("Line1"));
    }

    void childGroupsMatchPrefixAsExpression()
    {
        // MyComDevice1 is left out while ComDeviceX is kept: the prefix must match from the start
        // of the name, and anything may follow it.
        const QString strFile = iniFile(groups({"ComDevice1", "ComDevice12", "ComDeviceX", "MyComDevice1", "ConfigItem1"}));
        QCOMPARE(getChildGroups(strFile, QStringLiteral("ComDevice")),
                 QStringList({"ComDevice1", "ComDevice12", "ComDeviceX"}));
        // The prefix is a pattern: alternatives and metacharacters act as such.
        QCOMPARE(getChildGroups(strFile, QStringLiteral("(ConfigItem|MyCom)")), QStringList({"ConfigItem1", "MyComDevice1"}));
        // The anchor keeps ComDevice12 out.
        QCOMPARE(getChildGroups(strFile, QStringLiteral("ComDevice1$")), QStringList({"ComDevice1"}));
    }

    void childKeysAndRemoval()
    {
        // Only keys that start with the prefix count; XTargetItem and Title stay in both the list
        // and the file.
        const QString strFile = iniFile("[G]\nTargetItem1=a\nTargetItem2=b\nTitle=t\nXTargetItem=c\n");
        QCOMPARE(getChildKeys(strFile, QStringLiteral("G"), QStringLiteral("TargetItem")),
                 QStringList({"TargetItem1", "TargetItem2"}));
        removeChildKeys(strFile, QStringLiteral("G"), QStringLiteral("TargetItem"));
        // Read back through a fresh Settings, so the removal must have been written to the file.
        Settings settings(strFile);
        settings.beginGroup(QStringLiteral("G"));
        QCOMPARE(settings.childKeys(), QStringList({"Title", "XTargetItem"}));
    }

    // A numbered family in the order of its numbers, only in the form the writers use, not the sorted order of
    // the names.
    void keyNumbersInNumberOrder_data()
    {
        QTest::addColumn<QByteArray>("baGroup");
        QTest::addColumn<QList<int>>("lExpected");
        QTest::newRow("ten and more") << QByteArray("Expression10=a\nExpression2=b\nExpression1=c\nExpression11=d\n")
                                      << QList<int>({1, 2, 10, 11});
        QTest::newRow("gaps") << QByteArray("Expression3=a\nExpression7=b\n") << QList<int>({3, 7});
        // Left out: no number, zero, a leading zero, a sign, letters after the digits, a value too
        // large for int, and a different prefix.
        QTest::newRow("other forms left out")
            << QByteArray("Expression=a\nExpression0=b\nExpression01=c\nExpression-1=d\nExpressionX=e\n"
                          "Expression1x=f\nExpression99999999999=g\nXExpression4=h\nExpression5=i\n")
            << QList<int>({5});
        QTest::newRow("none") << QByteArray("Title=t\n") << QList<int>();
    }

    void keyNumbersInNumberOrder()
    {
        QFETCH(QByteArray, baGroup);
        QFETCH(QList<int>, lExpected);
        // The second group holds a matching key that must not leak in, since only G is begun.
        Settings settings(iniFile("[G]\n" + baGroup + "[G2]\nExpression6=x\n"));
        settings.beginGroup(QStringLiteral("G"));
        QCOMPARE(getKeyNumbers(settings, QStringLiteral("Expression")), lExpected);
    }

    void groupKeyValuesIncludeSubgroups()
    {
        const QString strFile = iniFile("[G]\nA=1\nB=two\nSub\\C=3\n");
        // Keys of a subgroup come back with a slash between the subgroup and the key.
        QCOMPARE(getGroupKeyValues(strFile, QStringLiteral("G")), QStringList({"A=1", "B=two", "Sub/C=3"}));
        QVERIFY(getGroupKeyValues(strFile, QStringLiteral("None")).isEmpty());
    }

    void configItemByItemName()
    {
        const QString strFile = iniFile("[ConfigItem1]\nItemName=ComDevice1\n[ConfigItem2]\nItemName=LogViewer1\n"
                                        "[ConfigItem3]\nItemName=LogViewer1\n[Other]\nItemName=Filter1\n");
        // The name appears twice; the first group in file order wins.
        QCOMPARE(getConfigItemByItemName(strFile, QStringLiteral("LogViewer1")), QStringLiteral("ConfigItem2"));
        QCOMPARE(getConfigItemByItemName(strFile, QStringLiteral("logviewer1")), QString());
        // The match is case-sensitive, and a group not named like ConfigItem is not searched.
        QCOMPARE(getConfigItemByItemName(strFile, QStringLiteral("Filter1")), QString());
        QCOMPARE(getConfigItemByItemName(iniFile(""), QStringLiteral("ComDevice1")), QString());
    }

    void readGroupValuesKeepsOneEntryPerGroup()
    {
        const QString strFile = iniFile("[A]\nActive=true\n[B]\nTitle=x\n[C]\nActive=false\n");
        // One entry per requested group, in the same order, even for a group that does not exist.
        const QList<QVariant> lValues = readGroupValues(strFile, {"A", "B", "C", "Missing"}, QStringLiteral("Active"));
        QCOMPARE(lValues.size(), 4);
        QCOMPARE(lValues.at(0).toBool(), true);
        QVERIFY(!lValues.at(1).isValid());
        // A missing key gives an invalid value whose string is empty, not "false".
        QCOMPARE(lValues.at(1).toString(), QString());
        QCOMPARE(lValues.at(2).toBool(), false);
        QVERIFY(!lValues.at(3).isValid());
    }

    void unusedFileName()
    {
        const QString strBase = m_dir.filePath(QStringLiteral("log"));
        // Counting starts at the given number: log0.log.
        QCOMPARE(getUnusedFileName(strBase, QStringLiteral(".log"), 0), strBase + QStringLiteral("0.log"));
        QFile(strBase + QStringLiteral("0.log")).open(QIODevice::WriteOnly);
        QFile(strBase + QStringLiteral("1.log")).open(QIODevice::WriteOnly);
        // 0 and 1 are taken, so the next free number is 2.
        QCOMPARE(getUnusedFileName(strBase, QStringLiteral(".log"), 0), strBase + QStringLiteral("2.log"));
        // Only the name is returned; nothing is created.
        QVERIFY(!QFile::exists(strBase + QStringLiteral("2.log")));
    }

    void capturedTexts_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The groups are joined in order: "12" then "34" give "1234".
        QTest::newRow("two groups joined") << "a(\\d+)b(\\d+)" << "xa12b34" << "1234";
        QTest::newRow("no group: whole match") << "[0-9]+" << "abc123" << "123";
        // No match and an invalid pattern both give an empty string rather than an error.
        QTest::newRow("no match") << "z+" << "abc" << "";
        QTest::newRow("invalid expression") << "(" << "abc" << "";
    }

    void capturedTexts()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(getCapturedTexts(QRegularExpression(pattern), text), expected);
    }

    void trailingDigits_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("digits removed") << "LogViewer12" << "LogViewer";
        QTest::newRow("no digits") << "LogViewer" << "LogViewer";
        // The whole trailing run of digits goes, so a name of digits alone becomes empty.
        QTest::newRow("only digits") << "123" << "";
        QTest::newRow("inner digits kept") << "a1b" << "a1b";
    }

    void trailingDigits()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(removeTrailingDigits(input), expected);
    }

    void safePathComponent_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Sim 1" << "Sim 1";
        // Each slash becomes an underscore, so no path separator is left to climb out of a
        // directory.
        QTest::newRow("slashes") << "../x/y" << ".._x_y";
        QTest::newRow("backslash") << "a\\b" << "a_b";
        // Tab, newline and DEL are each replaced by one underscore.
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc\u007f") << "a_b_c_";
        // A name that is exactly "." or "..", or empty, becomes "_"; longer runs of dots are left
        // alone.
        QTest::newRow("dot") << "." << "_";
        QTest::newRow("dot dot") << ".." << "_";
        QTest::newRow("empty") << "" << "_";
        QTest::newRow("three dots stay") << "..." << "...";
        QTest::newRow("non-ASCII") << "Prüfstand" << "Prüfstand";
    }

    void safePathComponent()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(::safePathComponent(input), expected);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
