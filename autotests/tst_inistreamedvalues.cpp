// Values that QSettings decodes through a data stream are read only when their stream has a fixed size: every
// kind the program writes passes, kinds that carry counts (lists, maps, texts, gradients, time zones) and damaged
// type numbers are found, wherever the value stands on its line. A file that is no regular file, or too large,
// is refused before QSettings would read it.

#include "app/inistreamedvalues.h"

#include "testfiles.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QLineF>
#include <QLinearGradient>
#include <QRectF>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <sys/stat.h>

class TestIniStreamedValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesAsQtWritesThem_data();
    void valuesAsQtWritesThem();
    void damagedText_data();
    void damagedText();
    void fontWithDamagedLengthIsReadSafely();
    void fileThatIsNotSafeToOpen_data();
    void fileThatIsNotSafeToOpen();
    void everyShippedProjectPasses();
};

void TestIniStreamedValues::valuesAsQtWritesThem_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("bSafe");
    QTest::newRow("point") << QVariant(QPointF(1.5, -2)) << true;
    QTest::newRow("rectangle") << QVariant(QRectF(1, 2, 3, 4)) << true;
    QTest::newRow("size") << QVariant(QSizeF(1, 2)) << true;
    QTest::newRow("line") << QVariant(QLineF(1, 2, 3, 4)) << true;
    QTest::newRow("colour") << QVariant(QColor(1, 2, 3)) << true;
    QTest::newRow("plain brush") << QVariant(QBrush(QColor(1, 2, 3))) << true;
    QTest::newRow("character") << QVariant(QChar(u'c')) << true;
    QTest::newRow("date") << QVariant(QDate(2026, 12, 13)) << true;
    QTest::newRow("local date and time") << QVariant(QDateTime(QDate(2026, 12, 13), QTime(5, 6, 7))) << true;
    QTest::newRow("bytes") << QVariant(QByteArray("a\0b", 3)) << true;
    // The highlighting rules keep their fonts in the project file and in rule files.
    QTest::newRow("font") << QVariant(QFont(QStringLiteral("Courier New"), 9)) << true;
    QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("a"), 1}}) << false;
    QTest::newRow("byte array list") << QVariant::fromValue(QByteArrayList{"a", "b"}) << false;
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setColorAt(0, Qt::red);
    QTest::newRow("gradient brush") << QVariant(QBrush(gradient)) << false;
    QTest::newRow("date and time in a zone")
        << QVariant(QDateTime(QDate(2026, 12, 13), QTime(5, 6, 7), QTimeZone("Europe/Berlin"))) << false;
}

void TestIniStreamedValues::valuesAsQtWritesThem()
{
    QFETCH(QVariant, value);
    QFETCH(bool, bSafe);
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("values.ini"));
    {
        QSettings settings(strFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Group/Plain"), 7);
        settings.setValue(QStringLiteral("Group/Value"), value);
    }
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray baText = file.readAll();
    const QString strWhy = IniStreamedValues::firstUnsafe(baText);
    QCOMPARE(strWhy.isEmpty(), bSafe);
    if (!bSafe)
        QVERIFY2(strWhy.startsWith(QLatin1String("line 3: Value ")), qPrintable(strWhy));
    QString strFileWhy;
    QCOMPARE(IniStreamedValues::fileIsSafe(strFile, &strFileWhy), bSafe);
    QVERIFY(bSafe || strFileWhy.startsWith(strFile));
}

void TestIniStreamedValues::damagedText_data()
{
    QTest::addColumn<QByteArray>("baText");
    QTest::addColumn<bool>("bSafe");
    // A point whose "\x1a" lost its x: the type becomes the character "1", a list of byte arrays whose count is
    // the point's first double (found by the fuzzer; Qt asked for 36 GB).
    QTest::newRow("point with a damaged escape")
        << QByteArray("[ConfigItem2]\nPosition=@Variant(\\0\\0\\0\\\xf8" "1a@n\\0\\0\\0\\0\\0\\0@N\\0\\0\\0\\0\\0\\0)\n")
        << false;
    QTest::newRow("point") << QByteArray("[A]\nPosition=@Variant(\\0\\0\\0\\x1a@n\\0\\0\\0\\0\\0\\0@N\\0\\0\\0\\0\\0\\0)\n")
                           << true;
    QTest::newRow("octal type number") << QByteArray("[A]\nK=@Variant(\\0\\0\\0\\61\\0)\n") << false;
    QTest::newRow("quoted, in a list") << QByteArray("[A]\nK=x, \"@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1)\"\n") << false;
    QTest::newRow("raw character beyond Latin-1") << QByteArray("[A]\nK=@Variant(\\0\\0\\0\xc4\x80)\n") << false;
    QTest::newRow("type cut short") << QByteArray("[A]\nK=@Variant(\\0\\0)\n") << true;
    QTest::newRow("date and time of another kind") << QByteArray("[A]\nK=@DateTime(\\0\\0\\0\\b\\0\\0\\0\\x1)\n") << false;
    QTest::newRow("no value decoded") << QByteArray("[A]\n@Variant(\\0\\0\\0\\b)=1\nK=text @Variant\n") << true;
}

void TestIniStreamedValues::damagedText()
{
    QFETCH(QByteArray, baText);
    QFETCH(bool, bSafe);
    QCOMPARE(IniStreamedValues::firstUnsafe(baText).isEmpty(), bSafe);
}

// A font's stream holds a family name and fixed fields: a damaged name length ends the read where the data ends,
// it asks for no huge block.
void TestIniStreamedValues::fontWithDamagedLengthIsReadSafely()
{
    const QByteArray baText = "[A]\nFont=@Variant(\\0\\0\\0@\\x7f\\xff\\xff\\xfe\\0a\\0b)\n";
    QVERIFY(IniStreamedValues::firstUnsafe(baText).isEmpty());
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("font.ini"));
    writeAll(strFile, baText);
    QSettings settings(strFile, QSettings::IniFormat);
    QVERIFY(settings.value(QStringLiteral("A/Font")).value<QFont>().family().size() < 16);
}

void TestIniStreamedValues::fileThatIsNotSafeToOpen_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<bool>("bSafe");
    QTest::addColumn<QString>("strReason");
    QTest::newRow("missing") << QStringLiteral("missing") << true << QString();
    QTest::newRow("FIFO") << QStringLiteral("fifo") << false << QStringLiteral("not a regular file");
    QTest::newRow("directory, left to its reader") << QStringLiteral("directory") << true << QString();
    QTest::newRow("larger than the bound") << QStringLiteral("large") << false << QStringLiteral("larger than 64 MiB");
    QTest::newRow("good") << QStringLiteral("good") << true << QString();
}

// A FIFO would block QSettings for good and a device would never end: such a file is refused without waiting,
// as is one larger than any file the program writes.
void TestIniStreamedValues::fileThatIsNotSafeToOpen()
{
    QFETCH(QString, strKind);
    QFETCH(bool, bSafe);
    QFETCH(QString, strReason);
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("rules.voh"));
    if (strKind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(strFile).constData(), 0600), 0);
    else if (strKind == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(strFile));
    else if (strKind == QLatin1String("large")) {
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(IniStreamedValues::s_iMaxFileBytes + 1));
    } else if (strKind == QLatin1String("good"))
        writeAll(strFile, "[SyntaxHighlighter-Global]\nExpression1=ERROR\nPosition1=1\n");
    QString strWhy;
    QCOMPARE(IniStreamedValues::fileIsSafe(strFile, &strWhy), bSafe);
    if (!bSafe)
        QCOMPARE(strWhy, strFile + QStringLiteral(", ") + strReason);
}

void TestIniStreamedValues::everyShippedProjectPasses()
{
    int iFiles = 0;
    for (const char* pszDir : {VORANTIS_TEST_DATA, VORANTIS_TEST_DATA "/../../examples"}) {
        QDirIterator it(QString::fromUtf8(pszDir), {QStringLiteral("*.vop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString strFile = it.next();
            QString strWhy;
            QVERIFY2(IniStreamedValues::fileIsSafe(strFile, &strWhy), qPrintable(strWhy));
            ++iFiles;
        }
    }
    QVERIFY(iFiles > 0);
}

QTEST_MAIN(TestIniStreamedValues)
#include "tst_inistreamedvalues.moc"
