/*
 * Tests mapErrorPosition, which rewrites each "name@file:line" position in an error text. Entry n
 * (1-based) of the IncludeLineList gives the file and line that resolved line n came from. Only
 * the line number is read; the file named in the text is replaced. Malformed positions, and every
 * position when the map is empty, stay as they are. Host frames are removed.
 */
#include "scripting/errorposition.h"

#include <QTest>

class TestErrorPosition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapsLastPosition_data();
    void mapsLastPosition();
};

namespace {

// Resolved lines 1-3 from main.js 1-3, 4-5 from /abs/lib.js 1-2, 6 from main.js 4.
IncludeLineList sampleMap()
{
    return {{nullptr, QStringLiteral("main.js"), 1, QString()},     {nullptr, QStringLiteral("main.js"), 2, QString()},
            {nullptr, QStringLiteral("main.js"), 3, QString()},     {nullptr, QStringLiteral("/abs/lib.js"), 1, QString()},
            {nullptr, QStringLiteral("/abs/lib.js"), 2, QString()}, {nullptr, QStringLiteral("main.js"), 4, QString()}};
}

} // namespace

void TestErrorPosition::mapsLastPosition_data()
{
    QTest::addColumn<QString>("strText");
    QTest::addColumn<bool>("bEmptyMap");
    QTest::addColumn<QString>("strExpected");
    QTest::newRow("included file") << "%entry@file:///p/main.js:5" << false << "%entry@/abs/lib.js:2";
    QTest::newRow("several frames: each")
        << "f@file:///p/main.js:4\ng@file:///p/main.js:6" << false << "f@/abs/lib.js:1\ng@main.js:4";
    QTest::newRow("frame in an included file, then the main file")
        << "inner@file:///p/main.js:5\nouter@file:///p/main.js:2\n%entry@file:///p/main.js:6" << false
        << "inner@/abs/lib.js:2\nouter@main.js:2\n%entry@main.js:4";
    QTest::newRow("no at sign") << "Error: boom" << false << "Error: boom";
    QTest::newRow("no number") << "f@main.js:x" << false << "f@main.js:x";
    QTest::newRow("no colon") << "f@main.js" << false << "f@main.js";
    QTest::newRow("line 0") << "f@main.js:0" << false << "f@main.js:0";
    QTest::newRow("negative") << "f@main.js:-3" << false << "f@main.js:-3";
    QTest::newRow("beyond the map") << "f@main.js:99" << false << "f@main.js:4";
    QTest::newRow("first line") << "f@x:1" << false << "f@main.js:1";
    QTest::newRow("empty map") << "f@main.js:5" << true << "f@main.js:5";
    QTest::newRow("empty text") << "" << false << "";
    // A number too large to parse is left as written.
    QTest::newRow("huge number") << "f@x:99999999999999999999999" << false << "f@x:99999999999999999999999";
    QTest::newRow("colon in the file name") << "f@c:/dir/x.js:4" << false << "f@/abs/lib.js:1";
    QTest::newRow("final line break") << "f@x:2\n" << false << "f@main.js:2\n";
    QTest::newRow("text before the position kept") << "Error at f@x:2" << false << "Error at f@main.js:2";
    // The host's own code between the engine and the user's function is no position of the user's.
    QTest::newRow("host frame left out")
        << "f@file:///p/main.js:4\nwrapper@qrc" + hostCodeFileName() + ":17" << false << "f@/abs/lib.js:1";
    QTest::newRow("host frame left out, empty map")
        << "f@main.js:5\nwrapper@qrc" + hostCodeFileName() + ":17" << true << "f@main.js:5";
}

void TestErrorPosition::mapsLastPosition()
{
    QFETCH(QString, strText);
    QFETCH(bool, bEmptyMap);
    QFETCH(QString, strExpected);
    // An empty map leaves positions unmapped.
    QCOMPARE(mapErrorPosition(strText, bEmptyMap ? IncludeLineList() : sampleMap()), strExpected);
}

QTEST_MAIN(TestErrorPosition)
#include "tst_errorposition.moc"
