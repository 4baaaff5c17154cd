// The editor on a real project: the replacements it makes, in the order of their numbers, and its dialog with
// the keys it owns.

#include "formwidgets.h"
#include "messagepathfixture.h"
#include "testfiles.h"

#include "viewers/configitemeditorobject.h"
#include "viewers/configureeditorobject.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>

namespace {

using Pairs = QList<QPair<QString, QString>>;

// Builds an editor group in the form the editor reads: RowCount holds the number of pairs, and
// pair i becomes Expression(i+1) and Replacement(i+1). For example, {{"a","b"}} gives RowCount=1,
// Expression1=a and Replacement1=b. Tests that need unequal key counts insert extra keys into the
// result.
QVariantMap editorKeys(const Pairs& lPairs)
{
    QVariantMap keys{{QStringLiteral("RowCount"), int(lPairs.size())}};
    for (int i = 0; i < lPairs.size(); ++i) {
        keys.insert(QStringLiteral("Expression%1").arg(i + 1), lPairs.at(i).first);
        keys.insert(QStringLiteral("Replacement%1").arg(i + 1), lPairs.at(i).second);
    }
    return keys;
}

// Reads the table back as (column 0, column 1) text pairs, top row first. Every cell in both
// columns must hold an item, because item() is dereferenced without a check.
Pairs tableRows(const QTableWidget* pTable)
{
    Pairs lRows;
    for (int i = 0; i < pTable->rowCount(); ++i)
        lRows.append({pTable->item(i, 0)->text(), pTable->item(i, 1)->text()});
    return lRows;
}


} // namespace

// Checks the editor item through a fixture that opens a project. In that project a source sends to
// the editor titled "Middle", and the editor passes its results on to a sink. Some tests also
// check the configure dialog that edits the "Editor1" group.
class TestEditorObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }
    // Qt Test runs this after every test function, so each test starts from a fresh project.
    void cleanup() { m_fixture.cleanup(); }

    void replacements_data();
    void replacements();
    void pairsByNumber();
    void targetAndOtherFields();
    void commandsStopResponsesGoBack();
    void objectValues();
    void pictureSetOnTheSceneSurvives();

    void dialogOkRoundTrip();
    void dialogWritesOnlyItsOwnKeys();
    void dialogNewObjectWritesEditor1();
    void dialogRowCount_data();
    void dialogRowCount();
    void dialogKeepsTheOrderOfTwelve();
    void dialogNewAndDelete();
    void dialogCancelDiscards();

private:
    ConfigItemEditorObject* open(const QVariantMap& keys);
    ConfigureEditorObject* openDialog();

    // Holds the project file and the opened scene; open() and the tests reach the editor, the
    // source, the sink and the file through it.
    MessagePathFixture<ConfigItemEditorObject, IT_EDITOROBJECT> m_fixture;
};

// Creates the project with one editor whose group is "Editor1", filled with the given keys, then
// opens it. qFatal stops the whole run when no editor appears, because every caller dereferences
// the result.
ConfigItemEditorObject* TestEditorObject::open(const QVariantMap& keys)
{
    m_fixture.init(QStringLiteral("EditorObject"), QStringLiteral("Editor1"), keys);
    m_fixture.openAndConnect();
    ConfigItemEditorObject* pEditor = m_fixture.object();
    if (!pEditor)
        qFatal("no editor on the scene");
    return pEditor;
}

// Only valid after open(). The cast yields null if m_pConfigureDialog is not a
// ConfigureEditorObject, which dialogOkRoundTrip checks once.
ConfigureEditorObject* TestEditorObject::openDialog()
{
    m_fixture.object()->slotConfigure();
    return qobject_cast<ConfigureEditorObject*>(m_fixture.object()->m_pConfigureDialog);
}

void TestEditorObject::replacements_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("strText");
    QTest::addColumn<QString>("strMetadata");
    QTest::addColumn<QByteArray>("baBytes");
    QTest::addColumn<QString>("strExpected");

    const QString strMeta = QStringLiteral("ab meta");
    // With no pairs the text passes through unchanged.
    QTest::newRow("no pairs") << QVariantMap() << "ab" << strMeta << QByteArray() << "ab";
    // The pairs run in row order on the growing result: "ab ab" becomes "X X" after pair 1, then
    // "Y Y" after pair 2.
    QTest::newRow("each pair sees the result before it")
        << editorKeys({{"ab", "X"}, {"X", "Y"}}) << "ab ab" << strMeta << QByteArray() << "Y Y";
    QTest::newRow("groups swapped") << editorKeys({{"(\\w+)=(\\w+)", "\\2=\\1"}}) << "a=b, cd=ef" << strMeta
                                    << QByteArray() << "b=a, ef=cd";
    // \3 names a group the expression lacks, so the whole match "a=b" is replaced by the literal
    // text "\3".
    QTest::newRow("a group that is not there stays") << editorKeys({{"(\\w+)=(\\w+)", "\\3"}}) << "a=b" << strMeta
                                                     << QByteArray() << "\\3";
    // An empty expression matches at offsets 0, 1 and 2 of "ab", so each gap gets a hyphen:
    // "-a-b-".
    QTest::newRow("empty expression, hyphen") << editorKeys({{"", "-"}}) << "ab" << strMeta << QByteArray()
                                              << "-a-b-";
    QTest::newRow("empty expression, empty replacement")
        << editorKeys({{"", ""}}) << "ab" << strMeta << QByteArray() << "ab";
    // Only the text is searched. Here the text is empty, so ^$ matches it, and the bytes pass
    // through untouched. In the next row, \x01 finds nothing because the byte is only in the byte
    // payload.
    QTest::newRow("bytes only, ^$") << editorKeys({{"^$", "was empty"}}) << "" << "" << QByteArray("\x00\x01", 2)
                                    << "was empty";
    QTest::newRow("bytes only, no match") << editorKeys({{"\\x01", "one"}}) << "" << "" << QByteArray("\x01", 1)
                                          << "";
    QTest::newRow("metadata untouched") << editorKeys({{"meta", "X"}}) << "no match" << "meta" << QByteArray()
                                        << "no match";
    // The $ anchors keep "s1$" from matching inside "s10". Applied in numeric order, the chain
    // runs from s1 to s13. If the keys were taken in string order (1, 10, 11, 12, 2, …, 9), rows
    // 10 to 12 would run while the text is still "s2", and the result would end at "s10".
    Pairs lTwelve;
    for (int i = 1; i <= 12; ++i)
        lTwelve.append({QStringLiteral("s%1$").arg(i), QStringLiteral("s%1").arg(i + 1)});
    QTest::newRow("twelve chained pairs in row order") << editorKeys(lTwelve) << "s1" << strMeta << QByteArray()
                                                       << "s13";
    // "(" does not compile. The text goes "a(" → "b(" with row 2 skipped, then → "c(".
    QTest::newRow("an invalid pair is skipped")
        << editorKeys({{"a", "b"}, {"(", "X"}, {"b", "c"}}) << "a(" << strMeta << QByteArray() << "c(";
    // If the lone Expression2=b were used with an empty replacement, the result would be "". The
    // expected "b" shows that the unpaired key has no effect. Likewise, a lone Replacement2 with
    // an empty expression would give "cbc" instead of "b".
    QVariantMap moreExpressions = editorKeys({{"a", "b"}});
    moreExpressions.insert(QStringLiteral("Expression2"), QStringLiteral("b"));
    QTest::newRow("more expressions than replacements") << moreExpressions << "a" << strMeta << QByteArray() << "b";
    QVariantMap moreReplacements = editorKeys({{"a", "b"}});
    moreReplacements.insert(QStringLiteral("Replacement2"), QStringLiteral("c"));
    QTest::newRow("more replacements than expressions") << moreReplacements << "a" << strMeta << QByteArray() << "b";
}

void TestEditorObject::replacements()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QString, strText);
    QFETCH(QString, strMetadata);
    QFETCH(QByteArray, baBytes);
    QFETCH(QString, strExpected);
    // ignoreMessage must come before open(), which is where this row's warning is expected. It
    // also fails the row if the warning never comes.
    if (QTest::currentDataTag() == QLatin1String("an invalid pair is skipped"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("invalid regular expression \"\\(\"")));
    ConfigItemEditorObject* pEditor = open(keys);
    // "." matches any non-empty text, so from here on any warning fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    Message msg(QStringLiteral("Source"), QString(), QDateTime::currentDateTime(), strText, strMetadata);
    msg.m_baPayload = baBytes;
    // The same message goes through twice, and both results must be equal. Each message is edited
    // from its own text, with nothing carried over from the one before.
    for (int i = 0; i < 2; ++i)
        pEditor->receiveMessage(msg);
    const QList<Message> lGot = m_fixture.sinkMessages();
    QCOMPARE(lGot.size(), 2);
    for (const Message& got : lGot) {
        QCOMPARE(got.m_strPayload, strExpected);
        QCOMPARE(got.m_strMetadata, strMetadata);
        QCOMPARE(got.m_baPayload, baBytes);
        QCOMPARE(got.m_tTimestamp, msg.m_tTimestamp);
    }
}

// Each expression meets the replacement of its own number, whatever the order of the keys in the file.
void TestEditorObject::pairsByNumber()
{
    // The group is appended as raw text so that key order, unpaired numbers and "01" can be set;
    // editorKeys cannot express these.
    m_fixture.init(QStringLiteral("EditorObject"), QStringLiteral("Editor1"));
    writeAll(m_fixture.file(), readAll(m_fixture.file())
                                   + "[Editor1]\nReplacement2=two\nExpression10=x\nExpression2=b\nReplacement10=ten\n"
                                     "Expression1=a\nReplacement1=one\nExpression3=orphan\nReplacement4=orphan\n"
                                     "Expression01=zero-one\nRowCount=1\n");
    m_fixture.openAndConnect();
    ConfigItemEditorObject* pEditor = m_fixture.object();
    // Three pairs load although RowCount=1. Expression3 and Replacement4 have no partner and are
    // dropped, and Expression01 is not taken as row 1.
    QCOMPARE(pEditor->m_lReplacements, QStringList({"one", "two", "ten"}));
    pEditor->receiveMessage(Message(QStringLiteral("S"), QString(), QDateTime(), QStringLiteral("abx"), QString()));
    // "abx" → "onebx" → "onetwox" → "onetwoten".
    QCOMPARE(m_fixture.sinkMessages().constFirst().m_strPayload, QStringLiteral("onetwoten"));
}

void TestEditorObject::targetAndOtherFields()
{
    ConfigItemEditorObject* pEditor = open(editorKeys({{"a", "b"}}));
    pEditor->receiveMessage(Message(QStringLiteral("S"), QStringLiteral("Middle"), QDateTime(), QStringLiteral("a"),
                                    QString()));
    pEditor->receiveMessage(Message(QStringLiteral("S"), QStringLiteral("Other"), QDateTime(), QStringLiteral("aa"),
                                    QString()));
    // Each entry reads receiver=message:payload>target. The message addressed to "Middle" reaches
    // both Sink and Other with its target cleared. The one addressed to "Other" reaches only
    // Other, with its target kept and "aa" edited to "bb".
    QCOMPARE(m_fixture.deliveries(),
             QStringList({QStringLiteral("Sink=message:b>"), QStringLiteral("Other=message:b>"),
                          QStringLiteral("Other=message:bb>Other")}));
}

void TestEditorObject::commandsStopResponsesGoBack()
{
    // The response text contains "a", yet it comes back unedited with metadata "a". So the pair
    // applies only to messages, and commands pass on to nobody.
    ConfigItemEditorObject* pEditor = open(editorKeys({{"a", "b"}}));
    const Message command(QStringLiteral("Source"), QString(), QDateTime(), QStringLiteral("a"), QStringLiteral("log"));
    pEditor->receiveCommand(command);
    pEditor->processCommand(command);
    QVERIFY(m_fixture.deliveries().isEmpty());
    pEditor->receiveResponse(
        Message(QStringLiteral("Sink"), QString(), QDateTime(), QStringLiteral("a response"), QStringLiteral("a")));
    QCOMPARE(m_fixture.source()->m_lReceived, QStringList({QStringLiteral("response:a response")}));
    QCOMPARE(m_fixture.source()->m_lReceivedMessages.constFirst().m_strMetadata, QStringLiteral("a"));
    QVERIFY(m_fixture.deliveries().isEmpty());
}

void TestEditorObject::objectValues()
{
    ConfigItemEditorObject* pEditor = open(QVariantMap());
    QCOMPARE(pEditor->m_eItemType, IT_EDITOROBJECT);
    // The scale, the default picture and the toolbar order (configure, separator, help) are fixed
    // for this item type.
    QCOMPARE(pEditor->scale(), 0.75);
    QCOMPARE(pEditor->m_strDefaultPicture, QStringLiteral("./images/editor.png"));
    QStringList lTexts;
    for (QAction* pAction : pEditor->m_pToolBar->actions())
        lTexts.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
    QCOMPARE(lTexts, QStringList({QStringLiteral("Configure EditorObject"), QStringLiteral("-"),
                                  QStringLiteral("EditorObject Help")}));
    // The editor's meta-object reports the name "ConfigItem".
    QCOMPARE(QLatin1String(pEditor->metaObject()->className()), QLatin1String("ConfigItem"));
}

void TestEditorObject::pictureSetOnTheSceneSurvives()
{
    open(QVariantMap());
    m_fixture.checkPictureSurvives();
}

void TestEditorObject::dialogOkRoundTrip()
{
    ConfigItemEditorObject* pEditor = open(editorKeys({{"a", "b"}, {"", "only replacement"}}));
    ConfigureEditorObject* pDialog = openDialog();
    QVERIFY(pDialog);
    // The window title is the editor's title, and the choose-editor button stays hidden for this
    // item.
    QCOMPARE(pDialog->windowTitle(), QStringLiteral("Middle"));
    QVERIFY(!w<QPushButton>(pDialog, QStringLiteral("pushButtonChooseEditor"))->isVisible());
    auto* pTable = w<QTableWidget>(pDialog, QStringLiteral("tableWidgetExpressions"));
    QCOMPARE(pTable->horizontalHeaderItem(0)->text(), QStringLiteral("Expression"));
    QCOMPARE(pTable->horizontalHeaderItem(1)->text(), QStringLiteral("Replacement"));
    // A row with an empty expression is shown as stored.
    QCOMPARE(tableRows(pTable), Pairs({{"a", "b"}, {"", "only replacement"}}));
    w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Renamed"));
    pTable->item(1, 0)->setText(QStringLiteral("b"));
    pTable->item(1, 1)->setText(QStringLiteral("c"));
    w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
    // A result of 1 is QDialog::Accepted. The title goes to the item's ConfigItem2 group, and the
    // pairs go to Editor1.
    QCOMPARE(pDialog->result(), 1);
    Settings settings(m_fixture.file());
    QCOMPARE(settings.value(QStringLiteral("ConfigItem2/Title")).toString(), QStringLiteral("Renamed"));
    QCOMPARE(settings.value(QStringLiteral("Editor1/RowCount")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("Editor1/Expression2")).toString(), QStringLiteral("b"));
    QCOMPARE(settings.value(QStringLiteral("Editor1/Replacement2")).toString(), QStringLiteral("c"));
    QCOMPARE(pEditor->m_strTitle, QStringLiteral("Renamed"));
    // The new pairs take effect without reopening: "a" → "b" via row 1, then "b" → "c" via the
    // edited row 2.
    pEditor->receiveMessage(Message(QStringLiteral("S"), QString(), QDateTime(), QStringLiteral("a"), QString()));
    QCOMPARE(m_fixture.sinkMessages().constFirst().m_strPayload, QStringLiteral("c"));
}

void TestEditorObject::dialogWritesOnlyItsOwnKeys()
{
    QVariantMap keys = editorKeys({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    keys.insert(QStringLiteral("Foreign"), QStringLiteral("stays"));
    open(keys);
    ConfigureEditorObject* pDialog = openDialog();
    auto* pTable = w<QTableWidget>(pDialog, QStringLiteral("tableWidgetExpressions"));
    // Deleting the current row 0 leaves b/2 and c/3. On Ok they are renumbered 1 and 2,
    // Expression3 and Replacement3 are removed, and Active and Foreign are left as they were.
    pTable->setCurrentCell(0, 0);
    w<QPushButton>(pDialog, QStringLiteral("pushButtonDelete"))->click();
    w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
    QCOMPARE(groupKeys(m_fixture.file(), QStringLiteral("Editor1")),
             QStringList({"Active", "Expression1", "Expression2", "Foreign", "Replacement1", "Replacement2",
                          "RowCount"}));
    QCOMPARE(tableRows(pTable), Pairs({{"b", "2"}, {"c", "3"}}));

    // A wrong "ItemName" that names the project's own group: that group loses nothing.
    Settings(m_fixture.file()).setValue(QStringLiteral("ConfigItem2/ItemName"), QStringLiteral("Project"));
    const QStringList lProjectKeys = groupKeys(m_fixture.file(), QStringLiteral("Project"));
    QVERIFY(lProjectKeys.contains(QStringLiteral("ProjectName")));
    // Called with empty arguments, so the dialog takes its group name from the item name written
    // just before.
    pDialog->writeSettings(QString(), QString());
    const QStringList lAfter = groupKeys(m_fixture.file(), QStringLiteral("Project"));
    for (const QString& strKey : lProjectKeys)
        QVERIFY2(lAfter.contains(strKey), qPrintable(strKey));
}

void TestEditorObject::dialogNewObjectWritesEditor1()
{
    // An empty item name makes an editor with no group of its own.
    m_fixture.init(QStringLiteral("EditorObject"), QString());
    m_fixture.openAndConnect();
    ConfigItemEditorObject* pEditor = m_fixture.object();
    QVERIFY(pEditor->m_strItemName.isEmpty());
    ConfigureEditorObject* pDialog = openDialog();
    pDialog->newRow(QStringLiteral("x"), QStringLiteral("y"));
    w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
    Settings settings(m_fixture.file());
    // On Ok, the dialog picks "Editor1", stores it in the item's ItemName and in the editor, and
    // writes the new row there.
    QCOMPARE(settings.value(QStringLiteral("ConfigItem2/ItemName")).toString(), QStringLiteral("Editor1"));
    QCOMPARE(settings.value(QStringLiteral("Editor1/Expression1")).toString(), QStringLiteral("x"));
    QCOMPARE(pEditor->m_strItemName, QStringLiteral("Editor1"));
    QCOMPARE(pEditor->m_lReplacements, QStringList({"y"}));
}

// The stored count bounds the rows read, but the read walks the keys that are there.
void TestEditorObject::dialogRowCount_data()
{
    QTest::addColumn<QString>("strCount");
    QTest::addColumn<int>("iRows");
    // Keys exist for rows 1 to 4, and row 2 is empty. A huge count reads all four present rows and
    // drops the empty one, giving 3. A negative count, a non-number or no key gives 0. A count of
    // 2 reads rows 1 and 2 and drops the empty row 2, giving 1.
    QTest::newRow("huge") << "2000000000" << 3;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("no number") << "x" << 0;
    QTest::newRow("fewer than the keys, the empty row gone") << "2" << 1;
    QTest::newRow("absent") << "" << 0;
}

void TestEditorObject::dialogRowCount()
{
    QFETCH(QString, strCount);
    QFETCH(int, iRows);
    QVariantMap keys = editorKeys({{"a", "1"}, {"", ""}, {"b", "2"}, {"c", "3"}});
    // An empty strCount stands for a group without RowCount. Otherwise the string replaces the
    // number that editorKeys wrote.
    if (strCount.isEmpty())
        keys.remove(QStringLiteral("RowCount"));
    else
        keys.insert(QStringLiteral("RowCount"), strCount);
    open(keys);
    ConfigureEditorObject* pDialog = openDialog();
    QCOMPARE(w<QTableWidget>(pDialog, QStringLiteral("tableWidgetExpressions"))->rowCount(), iRows);
}

void TestEditorObject::dialogKeepsTheOrderOfTwelve()
{
    Pairs lPairs;
    for (int i = 1; i <= 12; ++i)
        lPairs.append({QStringLiteral("e%1").arg(i), QStringLiteral("r%1").arg(i)});
    open(editorKeys(lPairs));
    ConfigureEditorObject* pDialog = openDialog();
    auto* pTable = w<QTableWidget>(pDialog, QStringLiteral("tableWidgetExpressions"));
    // Rows 10 to 12 must follow row 9, not row 1.
    QCOMPARE(tableRows(pTable), lPairs);
    w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
    // After Ok the table is filled again from the file, so the written order is checked here too.
    QCOMPARE(tableRows(pTable), lPairs);
    Settings settings(m_fixture.file());
    for (int i = 1; i <= 12; ++i) {
        QCOMPARE(settings.value(QStringLiteral("Editor1/Expression%1").arg(i)).toString(), lPairs.at(i - 1).first);
        QCOMPARE(settings.value(QStringLiteral("Editor1/Replacement%1").arg(i)).toString(), lPairs.at(i - 1).second);
    }
}

void TestEditorObject::dialogNewAndDelete()
{
    open(editorKeys({{"a", "1"}}));
    ConfigureEditorObject* pDialog = openDialog();
    auto* pTable = w<QTableWidget>(pDialog, QStringLiteral("tableWidgetExpressions"));
    // (-1, -1) clears the current cell.
    pTable->setCurrentCell(-1, -1);
    w<QPushButton>(pDialog, QStringLiteral("pushButtonDelete"))->click(); // nothing current: nothing goes
    QCOMPARE(pTable->rowCount(), 1);
    // New appends empty rows at the end.
    w<QPushButton>(pDialog, QStringLiteral("pushButtonNew"))->click();
    w<QPushButton>(pDialog, QStringLiteral("pushButtonNew"))->click();
    QCOMPARE(tableRows(pTable), Pairs({{"a", "1"}, {"", ""}, {"", ""}}));
    pTable->item(2, 0)->setText(QStringLiteral("z"));
    w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
    // The empty row was written and counted, and is gone after the read; the rows after it moved up.
    QCOMPARE(Settings(m_fixture.file()).value(QStringLiteral("Editor1/RowCount")).toInt(), 3);
    // Row 2 is empty, so it is dropped, and row 3 with "z" and an empty replacement moves up.
    QCOMPARE(tableRows(pTable), Pairs({{"a", "1"}, {"z", ""}}));
}

void TestEditorObject::dialogCancelDiscards()
{
    ConfigItemEditorObject* pEditor = open(editorKeys({{"a", "1"}}));
    const QByteArray baBefore = readAll(m_fixture.file());
    ConfigureEditorObject* pDialog = openDialog();
    auto* pTable = w<QTableWidget>(pDialog, QStringLiteral("tableWidgetExpressions"));
    pTable->item(0, 1)->setText(QStringLiteral("edited"));
    pDialog->newRow(QStringLiteral("new"), QStringLiteral("row"));
    w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Edited"));
    w<QPushButton>(pDialog, QStringLiteral("pushButtonCancel"))->click();
    // Cancel writes nothing, and the table returns to the stored pairs.
    QCOMPARE(readAll(m_fixture.file()), baBefore);
    QCOMPARE(tableRows(pTable), Pairs({{"a", "1"}}));
    // The editor writes its own state. Its title and pairs are unchanged, which shows that cancel
    // reached neither the file nor the item.
    pEditor->writeSettings();
    Settings settings(m_fixture.file());
    QCOMPARE(settings.value(QStringLiteral("ConfigItem2/Title")).toString(), QStringLiteral("Middle"));
    QCOMPARE(settings.value(QStringLiteral("Editor1/Replacement1")).toString(), QStringLiteral("1"));
    QVERIFY(!settings.contains(QStringLiteral("Editor1/Expression2")));
}

// Builds the application object and runs every private slot in declaration order. The .moc include
// is needed because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestEditorObject)
#include "tst_editorobject.moc"
