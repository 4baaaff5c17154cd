// Editing a project's scene on a real project file: connecting and disconnecting in groups and one by one,
// activating, deleting, copying, cloning, pasting, renaming and pictures, driven through the window's slots,
// the mouse and keys on the view, and the context menus.

#include "modaldialogs.h"
#include "scenefixture.h"
#include "testchildwindow.h"
#include "testfiles.h"

#include "app/dialogrename.h"
#include "scene/configline.h"
#include "scene/configscene.h"
#include "scene/configview.h"

#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

namespace {

// Reads an object's TargetItem list straight from the project file through a new Settings, so the
// test checks what the window wrote rather than what it holds in memory; the tests compare it
// against an empty list when the object sends to nothing.
QStringList targets(const QString& strFile, const QString& strKey)
{
    return Settings(strFile).value(strKey + QStringLiteral("/TargetItem")).toStringList();
}

// Reads any key from the project file through a new Settings, so values written by the window are
// seen as they stand on disk.
QVariant stored(const QString& strFile, const QString& strKey)
{
    return Settings(strFile).value(strKey);
}

// Entries of a menu as the user reads them; separators as "-", disabled entries in brackets.
QStringList entries(const QMenu* pMenu)
{
    QStringList lEntries;
    for (const QAction* pAction : pMenu->actions()) {
        // Separators are tested first, so a separator that is also disabled still reads as "-" and
        // not as "[]".
        if (pAction->isSeparator())
            lEntries.append(QStringLiteral("-"));
        else if (!pAction->isEnabled())
            lEntries.append(QLatin1Char('[') + pAction->text() + QLatin1Char(']'));
        else
            lEntries.append(pAction->text());
    }
    return lEntries;
}

// Returns the first action whose text matches exactly, mnemonic ampersands included, or nullptr
// when the menu has none; callers trigger the result directly.
QAction* entry(const QMenu* pMenu, const QString& strText)
{
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->text() == strText)
            return pAction;
    }
    return nullptr;
}

} // namespace

// Qt Test runs each private slot in declaration order, calling init() before and cleanup() after
// every one, so each test opens its own project from files it writes itself.
class TestSceneEditing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test, unlike init(), which runs before each test.
    void initTestCase() { SceneFixture::initTestCase(); }
    void init();
    void cleanup();

    // Each test writes its objects, opens the project, drives the window through its slots, keys,
    // mouse or menus, and then checks both the items in memory and the keys in the file.
    void connectSendersOfTheLastClickedInAGroup();
    void connectReceiversInAGroupMakesActiveLines();
    void singleConnectionByASecondClick();
    void bothPendingDirectionsCompleteOnOneClick();
    void disconnectIsWrittenAtOnce();
    void disconnectSelectedOnlyPassesOverLines();
    void activatingAnObjectOrALineIsWritten();
    void deletingALineKeepsTheObjects();
    void deletingAnObjectRemovesItsGroupsAndLines();
    void deletedObjectCancelsItsPendingConnection();
    void deletingAViewerObjectDropsItsWindowFromTheProject();
    void cloneOfALiveObjectTakesTheNextFreeName();
    void pasteAfterDeleteRecreatesFromTheBuffer();
    void pasteWithNothingCopiedAddsNothing();
    // Supplies the rows for the next test, which therefore runs once for each row: "ok" and
    // "cancel".
    void renameTakesTheDialogsTextAndWrites_data();
    void renameTakesTheDialogsTextAndWrites();
    void renameTheSceneWindow();
    void pictureChosenAndRemovedIsWrittenAtOnce();
    void deleteKey();
    void copyAndPasteKeys();
    void copyKeyRefusesSeveralObjects();
    void pasteKeyIntoAnotherProject();
    void doubleReleaseOpensTheDialog();
    void releaseOnTheEmptySceneForgetsTheLastClicked();
    void objectMenuEntries();
    void objectMenuWithDetachedWindowAndOwnPicture();
    void lineMenuOfAnInactiveLine();
    void sceneMenuByRightClickOnTheEmptyScene();
    void objectMenuByRightClickRunsItsEntry();

private:
    // Writes the three-object project most tests start from; it must run before
    // m_fixture.openProject() so the window reads these groups when it opens.
    void writeThree();
    // The three accessors ask the fixture for the item by settings key on every call instead of
    // keeping a pointer, so they follow the fixture's current items.
    ConfigItem* a() const { return m_fixture.item(QStringLiteral("ConfigItem1")); }
    ConfigItem* b() const { return m_fixture.item(QStringLiteral("ConfigItem2")); }
    ConfigItem* c() const { return m_fixture.item(QStringLiteral("ConfigItem3")); }
    QString file() const { return m_fixture.projectFile(); }
    ChildWindowConfigViewer* viewer() const { return m_fixture.viewer(); }
    // A reference to the window's own list, so its size reflects lines added or removed by the
    // slots at the moment it is read.
    QList<ConfigLine*>& lines() const { return m_fixture.viewer()->m_lConfigLines; }
    void select(const QList<ConfigItem*>& lItems);
    void sendKey(const QString& strText);
    QPoint viewPoint(ConfigItem* pItem) const;
    void writePicture(const QString& strFile);

    // Reset by init() and cleanup() around every test; it provides the temporary directory, the
    // project file, the main window, the tree and the open scene window.
    SceneFixture m_fixture;
};

void TestSceneEditing::init()
{
    // The fixture has to be initialised first, because m_pDir below belongs to it.
    m_fixture.init();
    // Objects need a picture to be hit by the mouse.
    writePicture(m_fixture.m_pDir->filePath(QStringLiteral("default.png")));
    // Objects written without their own picture take this file, which is also the value the
    // picture tests expect back after a picture is removed.
    TestConfigItemLog::s_strDefaultPicture = QStringLiteral("default.png");
}

void TestSceneEditing::cleanup()
{
    // These globals outlive the window, so they are cleared before the fixture tears down;
    // otherwise the next test would start with pointers to items of this one.
    g_bDaemon = false;
    g_pLastClickedLine = nullptr;
    g_pCopiedItem = nullptr;
    m_fixture.cleanup();
    // Every item the test created must be destroyed by now; the counter going back to zero shows
    // that no object outlived its window.
    QCOMPARE(TestConfigItemLog::s_iAlive, 0);
}

// Three filters A, B, C far apart, A sending to B; object groups Filter1..3 with a device name each.
void TestSceneEditing::writeThree()
{
    // A is written with ConfigItem2 as its target, so after opening there is exactly one line, A
    // to B; the trailing true is passed for all three objects.
    writeItem(file(), QStringLiteral("ConfigItem1"), QStringLiteral("A"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem2")}, QPointF(0, 0), true, QStringLiteral("Filter1"));
    writeItem(file(), QStringLiteral("ConfigItem2"), QStringLiteral("B"), QStringLiteral("FilterObject"), {},
              QPointF(200, 0), true, QStringLiteral("Filter2"));
    writeItem(file(), QStringLiteral("ConfigItem3"), QStringLiteral("C"), QStringLiteral("FilterObject"), {},
              QPointF(0, 200), true, QStringLiteral("Filter3"));
    // Each object group gets a distinct Expression (expr1 to expr3), so a copy or clone can be
    // traced to its source by value; for example, pasting a copy of A writes expr1.
    Settings settings(file());
    for (int i = 1; i <= 3; ++i)
        settings.setValue(QStringLiteral("Filter%1/Expression").arg(i), QStringLiteral("expr%1").arg(i));
}

void TestSceneEditing::select(const QList<ConfigItem*>& lItems)
{
    // Clearing first makes the given items the whole selection; the list order does not fix the
    // order in which the scene later reports them.
    viewer()->m_pConfigScene->clearSelection();
    for (ConfigItem* pItem : lItems)
        pItem->setSelected(true);
}

void TestSceneEditing::sendKey(const QString& strText)
{
    // The text decides, as the window sees it; the key code only has to be plausible.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, strText);
    QCoreApplication::sendEvent(viewer()->m_pConfigView, &release);
}

QPoint TestSceneEditing::viewPoint(ConfigItem* pItem) const
{
    // Item point (20, 20) lies inside the 32x32 default picture, which is what the mouse has to
    // hit; it is mapped to the scene and then to view coordinates for QTest's mouse calls.
    return viewer()->m_pConfigView->mapFromScene(pItem->mapToScene(QPointF(20, 20)));
}

void TestSceneEditing::writePicture(const QString& strFile)
{
    // A solid 32x32 image; only its size matters for hit-testing, and saving it as PNG gives the
    // window a file it can load.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkRed);
    QVERIFY(image.save(strFile, "PNG"));
}

void TestSceneEditing::connectSendersOfTheLastClickedInAGroup()
{
    writeThree();
    m_fixture.openProject();
    // The last clicked object is set directly, standing in for a click; it decides which of the
    // selected objects the group connects to.
    g_pLastClickedItem = c();
    select({a(), b(), c()});
    // C is the last clicked object, so the other selected objects, A and B, become its senders.
    viewer()->slotConnectSenders();
    // The scene gives its selection in no fixed order.
    QCOMPARE(c()->m_lSources.size(), 2);
    QVERIFY(c()->m_lSources.contains(a()) && c()->m_lSources.contains(b()));
    QCOMPARE(c()->m_lSourceLines.size(), 2);
    // A keeps its existing target B first and gets C appended after it.
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem1")),
             QStringList({QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem3")}));
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem2")), QStringList({QStringLiteral("ConfigItem3")}));
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem3")), QStringList());

    // Once more: still one connection and one line per pair.
    viewer()->slotConnectSenders();
    QCOMPARE(c()->m_lSourceLines.size(), 2);
    // Three lines in all: A to B from the file, plus A to C and B to C from the group connect.
    QCOMPARE(lines().size(), 3);
}

void TestSceneEditing::connectReceiversInAGroupMakesActiveLines()
{
    writeThree();
    m_fixture.openProject();
    g_pLastClickedItem = c();
    select({a(), c()});
    // Here the direction is reversed: the selected A becomes a receiver of the last clicked C.
    viewer()->slotConnectReceivers();
    QCOMPARE(c()->m_lTargets, QList<ConfigItem*>({a()}));
    QCOMPARE(c()->m_lTargetLines.size(), 1);
    QVERIFY(c()->m_lTargetLines.first()->m_bActive);
    // The new target is written without the ".inactive" suffix, matching the active line checked
    // above.
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem3")), QStringList({QStringLiteral("ConfigItem1")}));
}

void TestSceneEditing::singleConnectionByASecondClick()
{
    writeThree();
    m_fixture.openProject();
    ConfigView* pView = viewer()->m_pConfigView;
    // The main window is shown and its viewport exposed because the completing step below is a
    // real mouse click on the view.
    m_fixture.m_pMainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(pView->viewport()));

    // Prepared with only A selected, completed by a left click on C: C becomes a receiver of A.
    g_pLastClickedItem = a();
    select({a()});
    // With a single object selected, the slot does not connect a group; it only remembers A as
    // waiting for a receiver.
    viewer()->slotConnectReceivers();
    QCOMPARE(viewer()->m_pSingleConnectReceiver, a());
    // The click on C completes the pending connection and clears it; C is appended after A's
    // existing target B.
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, viewPoint(c()));
    QCOMPARE(viewer()->m_pSingleConnectReceiver, nullptr);
    QCOMPARE(a()->m_lTargets, QList<ConfigItem*>({b(), c()}));
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem1")),
             QStringList({QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem3")}));

    // Clicking the anchor itself cancels: nothing is connected.
    QTest::qWait(300);
    g_pLastClickedItem = b();
    select({b()});
    viewer()->slotConnectSenders();
    QCOMPARE(viewer()->m_pSingleConnectSender, b());
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, viewPoint(b()));
    QCOMPARE(viewer()->m_pSingleConnectSender, nullptr);
    // B's senders are unchanged and no line was added: still A to B and A to C.
    QCOMPARE(b()->m_lSources, QList<ConfigItem*>({a()}));
    QCOMPARE(lines().size(), 2);
}

void TestSceneEditing::bothPendingDirectionsCompleteOnOneClick()
{
    writeThree();
    m_fixture.openProject();
    // Sets up one pending connection in each direction: B waiting as a sender, C waiting as a
    // receiver.
    viewer()->singleConnectSender(b());
    viewer()->singleConnectReceiver(c());
    // Completes the pending sender: A is connected to B, which A already targets from the file, so
    // the target list must not gain a second B.
    viewer()->singleConnectSender(a());   // A sends to B
    viewer()->singleConnectReceiver(a()); // C sends to A
    // One call completes one direction only, and both pending slots end up empty.
    QCOMPARE(viewer()->m_pSingleConnectSender, nullptr);
    QCOMPARE(viewer()->m_pSingleConnectReceiver, nullptr);
    QCOMPARE(a()->m_lTargets, QList<ConfigItem*>({b()}));
    QCOMPARE(c()->m_lTargets, QList<ConfigItem*>({a()}));
    QCOMPARE(a()->m_lSources, QList<ConfigItem*>({c()}));
    // Two lines: A to B from the file and C to A from this test.
    QCOMPARE(lines().size(), 2);
}

// Removing connections reaches the file at once, as adding them does; closing then sees the change.
void TestSceneEditing::disconnectIsWrittenAtOnce()
{
    writeThree();
    // C is rewritten to send to B as well, so B has two senders, A and C.
    writeItem(file(), QStringLiteral("ConfigItem3"), QStringLiteral("C"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem2")}, QPointF(0, 200), true, QStringLiteral("Filter3"));
    m_fixture.openProject();
    g_pLastClickedItem = b();
    select({b()});
    // With only B selected, all of B's senders are disconnected.
    viewer()->slotDisconnectSenders();
    QVERIFY(b()->m_lSources.isEmpty());
    QVERIFY(b()->m_lSourceLines.isEmpty());
    QVERIFY(lines().isEmpty());
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem1")), QStringList());
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem3")), QStringList());
    // The test expects the project file to differ from the copy beside it that ends in "~",
    // showing the change reached disk.
    QVERIFY(readAll(file()) != readAll(file() + QLatin1Char('~')));

    g_pLastClickedItem = b();
    select({b(), c()});
    // Sets up a B to C connection so that disconnecting receivers has something to remove; the
    // file is checked after each step.
    viewer()->slotConnectReceivers();
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem2")), QStringList({QStringLiteral("ConfigItem3")}));
    select({b()});
    viewer()->slotDisconnectReceivers();
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem2")), QStringList());
}

void TestSceneEditing::disconnectSelectedOnlyPassesOverLines()
{
    writeThree();
    writeItem(file(), QStringLiteral("ConfigItem3"), QStringLiteral("C"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem2")}, QPointF(0, 200), true, QStringLiteral("Filter3"));
    m_fixture.openProject();
    // Two lines from the file: A to B and C to B.
    QCOMPARE(lines().size(), 2);
    g_pLastClickedItem = b();
    select({b(), c()});
    // A selected line is not an object, so the group disconnect must skip it; only the selected
    // object C is disconnected from B.
    lines().first()->setSelected(true); // the line from A: selected, but not an object
    viewer()->slotDisconnectSenders();
    QCOMPARE(b()->m_lSources, QList<ConfigItem*>({a()}));
    // Only the C to B line is removed; A to B stays in memory and in A's TargetItem in the file.
    QCOMPARE(lines().size(), 1);
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem1")), QStringList({QStringLiteral("ConfigItem2")}));
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem3")), QStringList());
}

void TestSceneEditing::activatingAnObjectOrALineIsWritten()
{
    writeThree();
    m_fixture.openProject();
    g_pLastClickedItem = b();
    // Each call toggles the last clicked object; an inactive object is written as Active=false and
    // drawn at opacity 0.25.
    viewer()->slotActivateObject();
    QVERIFY(!b()->m_bActive);
    QCOMPARE(stored(file(), QStringLiteral("ConfigItem2/Active")).toBool(), false);
    QCOMPARE(b()->opacity(), 0.25);
    viewer()->slotActivateObject();
    QCOMPARE(stored(file(), QStringLiteral("ConfigItem2/Active")).toBool(), true);

    g_pLastClickedItem = nullptr;
    g_pLastClickedLine = lines().first();
    // Toggling a line is written into the sender's TargetItem: an inactive line appears as the
    // target key with ".inactive" appended, and the key loses the suffix again on the next toggle.
    viewer()->slotActivateLine();
    QVERIFY(!lines().first()->m_bActive);
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem1")), QStringList({QStringLiteral("ConfigItem2.inactive")}));
    viewer()->slotActivateLine();
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem1")), QStringList({QStringLiteral("ConfigItem2")}));

    // With neither an object nor a line last clicked, both slots are expected to do nothing; the
    // test passes if the calls return.
    g_pLastClickedLine = nullptr;
    viewer()->slotActivateLine(); // nothing to act on
    viewer()->slotActivateObject();
}

void TestSceneEditing::deletingALineKeepsTheObjects()
{
    writeThree();
    writeItem(file(), QStringLiteral("ConfigItem3"), QStringLiteral("C"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem2")}, QPointF(0, 200), true, QStringLiteral("Filter3"));
    m_fixture.openProject();
    // A's only target line is the one to B; C to B is the line that must survive.
    ConfigLine* pFromA = a()->m_lTargetLines.first();
    g_pLastClickedLine = pFromA;
    viewer()->slotDeleteLine();
    // Deleting the line also clears the global, so no later action refers to a line that is gone.
    QCOMPARE(g_pLastClickedLine, nullptr);
    QCOMPARE(m_fixture.items().size(), 3);
    QCOMPARE(lines().size(), 1);
    QVERIFY(a()->m_lTargets.isEmpty());
    QCOMPARE(b()->m_lSources, QList<ConfigItem*>({c()}));
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem1")), QStringList());
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem3")), QStringList({QStringLiteral("ConfigItem2")}));

    // A line of no list of this window is left alone.
    ConfigLine stray(0, 0, 1, 1, a(), c(), true);
    viewer()->deleteConfigLine(&stray);
    QCOMPARE(lines().size(), 1);
}

void TestSceneEditing::deletingAnObjectRemovesItsGroupsAndLines()
{
    writeThree();
    m_fixture.openProject();
    g_pLastClickedItem = b();
    // Deleting B removes its line from A and its two groups from the file, ConfigItem2 and
    // Filter2, and clears the last clicked pointer.
    viewer()->slotDeleteObject();
    QCOMPARE(g_pLastClickedItem, nullptr);
    QCOMPARE(m_fixture.items().size(), 2);
    QVERIFY(lines().isEmpty());
    QVERIFY(a()->m_lTargets.isEmpty());
    // QTRY_ lets the event loop run until the count reaches 2, so the test also passes if the item
    // is destroyed later in the loop.
    QTRY_COMPARE(TestConfigItemLog::s_iAlive, 2);
    Settings settings(file());
    QVERIFY(!settings.childGroups().contains(QStringLiteral("ConfigItem2")));
    QVERIFY(!settings.childGroups().contains(QStringLiteral("Filter2")));
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem1")), QStringList());
    // The delete copied it first.
    QCOMPARE(viewer()->m_strCopiedItemType, QStringLiteral("FilterObject"));
    QVERIFY(viewer()->m_lCopiedObjectKeys.contains(QStringLiteral("Expression")));
}

void TestSceneEditing::deletedObjectCancelsItsPendingConnection()
{
    writeThree();
    m_fixture.openProject();
    // C is made pending in both directions before it is deleted.
    viewer()->singleConnectSender(c());
    viewer()->singleConnectReceiver(c());
    viewer()->deleteConfigItem(c());
    QCOMPARE(viewer()->m_pSingleConnectSender, nullptr);
    QCOMPARE(viewer()->m_pSingleConnectReceiver, nullptr);
    QTRY_COMPARE(TestConfigItemLog::s_iAlive, 2);
    // The next click starts a new connection instead of completing one to the object that is gone.
    viewer()->singleConnectSender(a());
    QCOMPARE(viewer()->m_pSingleConnectSender, a());
    QVERIFY(a()->m_lSources.isEmpty());
}

void TestSceneEditing::deletingAViewerObjectDropsItsWindowFromTheProject()
{
    // A log viewer object whose window the test builds itself and links to the object, the
    // project's list and a tree row.
    writeItem(file(), QStringLiteral("ConfigItem1"), QStringLiteral("Log"), QStringLiteral("LogViewerObject"), {},
              QPointF(), true, QStringLiteral("LogViewer1"));
    m_fixture.openProject();
    ConfigItem* pLog = a();
    // The unique_ptr keeps ownership of the window; it is still read after the delete, so the slot
    // is expected only to unlink it.
    auto pWindow = std::make_unique<TestChildWindow>(m_fixture.m_pProject.get(), QStringLiteral("LogViewer1"));
    pLog->m_pChildWindow = pWindow.get();
    m_fixture.m_pProject->m_lLogViewers.append(pWindow.get());
    // The row is added under the project's top-level row, so the count of children shows whether
    // the delete removed it.
    auto* pRow = new QTreeWidgetItem(m_fixture.m_pTree->topLevelItem(0), {QStringLiteral("Log")});
    pWindow->m_pTreeWidgetItem = pRow;
    const int iRows = m_fixture.m_pTree->topLevelItem(0)->childCount();

    g_pLastClickedItem = pLog;
    // Deleting the object removes the window from the project's log viewers, removes its tree row
    // and clears the window's pointer to that row.
    viewer()->slotDeleteObject();
    QVERIFY(!m_fixture.m_pProject->m_lLogViewers.contains(pWindow.get()));
    QCOMPARE(m_fixture.m_pTree->topLevelItem(0)->childCount(), iRows - 1);
    QCOMPARE(pWindow->m_pTreeWidgetItem, nullptr);
    QVERIFY(m_fixture.items().isEmpty());
    QTRY_COMPARE(TestConfigItemLog::s_iAlive, 0);
}

void TestSceneEditing::cloneOfALiveObjectTakesTheNextFreeName()
{
    writeThree();
    writePicture(m_fixture.m_pDir->filePath(QStringLiteral("own.png")));
    // C is given its own picture, an inactive state and an object title, to show which of them a
    // clone copies.
    Settings(file()).setValue(QStringLiteral("ConfigItem3/Picture"), QStringLiteral("own.png"));
    Settings(file()).setValue(QStringLiteral("ConfigItem3/Active"), false);
    Settings(file()).setValue(QStringLiteral("Filter3/Title"), QStringLiteral("object title"));
    m_fixture.openProject();
    // The clone is placed at the scene's last mouse position, here (120, 80).
    viewer()->m_pConfigScene->m_ptLastMouse = QPointF(120, 80);

    // The next free names after ConfigItem1..3 and Filter1..3 are ConfigItem4 and Filter4.
    ConfigItem* pClone = viewer()->cloneConfigItem(c());
    QVERIFY(pClone);
    QCOMPARE(pClone->m_strSettingsKey, QStringLiteral("ConfigItem4"));
    QCOMPARE(pClone->m_strItemName, QStringLiteral("Filter4"));
    QCOMPARE(pClone->pos(), QPointF(120, 80));
    // Picture and inactive state are copied; title, senders and the object group's Title key are
    // not, while the Expression value expr3 is.
    QCOMPARE(pClone->m_strPicture, QStringLiteral("own.png"));
    QVERIFY(!pClone->m_bActive);
    QVERIFY(pClone->m_strTitle != QStringLiteral("C"));
    QVERIFY(pClone->m_lSources.isEmpty());
    QCOMPARE(stored(file(), QStringLiteral("ConfigItem4/ItemType")).toString(), QStringLiteral("FilterObject"));
    QCOMPARE(stored(file(), QStringLiteral("ConfigItem4/Position")).toPointF(), QPointF(120, 80));
    QCOMPARE(stored(file(), QStringLiteral("Filter4/Expression")).toString(), QStringLiteral("expr3"));
    QVERIFY(!Settings(file()).contains(QStringLiteral("Filter4/Title")));
    // Either form is accepted: no TargetItem key at all, or an empty one.
    QVERIFY(!Settings(file()).contains(QStringLiteral("ConfigItem4/TargetItem"))
            || targets(file(), QStringLiteral("ConfigItem4")).isEmpty());

    // Copy A, delete B, paste: A is alive, so it is cloned.
    g_pLastClickedItem = a();
    viewer()->slotCopyObject();
    QCOMPARE(g_pCopiedItem, a());
    g_pLastClickedItem = b();
    viewer()->slotDeleteObject();
    viewer()->slotPasteObject();
    // Filter1, Filter3 and Filter4 are in use after B's deletion, so the first free number is 2:
    // the clone is Filter2 and carries A's expr1.
    QCOMPARE(m_fixture.items().last()->m_strItemName, QStringLiteral("Filter2"));
    QCOMPARE(stored(file(), QStringLiteral("Filter2/Expression")).toString(), QStringLiteral("expr1"));
    // Cloning nothing returns nothing.
    QVERIFY(viewer()->cloneConfigItem(nullptr) == nullptr);
}

// A pasted object's group is named with its kind's own prefix, not after the type name ("FilterObject1").
void TestSceneEditing::pasteAfterDeleteRecreatesFromTheBuffer()
{
    writeThree();
    m_fixture.openProject();
    viewer()->m_pConfigScene->m_ptLastMouse = QPointF(300, 300);
    g_pLastClickedItem = c();
    viewer()->slotCopyObject();
    viewer()->slotDeleteObject();
    // The copied object is now gone, and the global copied pointer is cleared with it, so the next
    // paste has only the buffer.
    QTRY_COMPARE(TestConfigItemLog::s_iAlive, 2);
    QCOMPARE(g_pCopiedItem, nullptr);

    // The buffer recreates the object under its old names, ConfigItem3 and Filter3, which the
    // delete freed.
    viewer()->slotPasteObject();
    QCOMPARE(m_fixture.items().size(), 3);
    ConfigItem* pPasted = m_fixture.items().last();
    QCOMPARE(pPasted->m_strSettingsKey, QStringLiteral("ConfigItem3"));
    QCOMPARE(pPasted->m_strItemName, QStringLiteral("Filter3"));
    // Unlike a clone, the recreated object is placed at (0, 0), not at the last mouse position
    // (300, 300), and no Position key is written.
    QCOMPARE(pPasted->pos(), QPointF(0, 0));
    QVERIFY(pPasted->m_strTitle != QStringLiteral("C"));
    QCOMPARE(stored(file(), QStringLiteral("ConfigItem3/ItemName")).toString(), QStringLiteral("Filter3"));
    QCOMPARE(stored(file(), QStringLiteral("Filter3/Expression")).toString(), QStringLiteral("expr3"));
    QVERIFY(!Settings(file()).contains(QStringLiteral("ConfigItem3/Position")));

    // The buffer is kept: a second paste makes another one under the next names.
    viewer()->slotPasteObject();
    QCOMPARE(m_fixture.items().last()->m_strItemName, QStringLiteral("Filter4"));
}

void TestSceneEditing::pasteWithNothingCopiedAddsNothing()
{
    writeThree();
    m_fixture.openProject();
    // The whole file is kept as bytes, so any write at all by the paste would show up.
    const QByteArray baBefore = readAll(file());
    viewer()->slotPasteObject();
    QCOMPARE(m_fixture.items().size(), 3);
    QCOMPARE(readAll(file()), baBefore);
    // pasteConfigItem returns an empty string when there is nothing to paste.
    QCOMPARE(viewer()->pasteConfigItem(), QString());
}

void TestSceneEditing::renameTakesTheDialogsTextAndWrites_data()
{
    // bOk picks the dialog's button; strTitle is the title the object is expected to have
    // afterwards.
    QTest::addColumn<bool>("bOk");
    QTest::addColumn<QString>("strTitle");
    QTest::newRow("ok") << true << QStringLiteral("Renamed");
    QTest::newRow("cancel") << false << QStringLiteral("B");
}

void TestSceneEditing::renameTakesTheDialogsTextAndWrites()
{
    QFETCH(bool, bOk);
    QFETCH(QString, strTitle);
    writeThree();
    m_fixture.openProject();
    // Written after opening, so the file's Title differs from the title in memory ("B"); whether
    // it changes shows whether the rename wrote.
    Settings(file()).setValue(QStringLiteral("ConfigItem2/Title"), QStringLiteral("stale"));
    QString strDialogTitle;
    // The answer is registered before the slot runs, because the modal dialog blocks until the
    // callback presses one of its buttons.
    answerNextModal<DialogRename>([bOk, &strDialogTitle](DialogRename* pDialog) {
        strDialogTitle = pDialog->windowTitle();
        auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditExpression"));
        QCOMPARE(pEdit->text(), QStringLiteral("B"));
        pEdit->setText(QStringLiteral("Renamed"));
        pDialog->findChild<QPushButton*>(bOk ? QStringLiteral("pushButtonOk") : QStringLiteral("pushButtonCancel"))
            ->click();
    });
    g_pLastClickedItem = b();
    viewer()->slotRenameObject();
    // The dialog's title carries the object's settings key.
    QCOMPARE(strDialogTitle, QStringLiteral("Rename ConfigItem2"));
    QCOMPARE(b()->m_strTitle, strTitle);
    // Only a rename that was confirmed is written: Cancel leaves the file as it was.
    QCOMPARE(stored(file(), QStringLiteral("ConfigItem2/Title")).toString(),
             bOk ? strTitle : QStringLiteral("stale"));
}

void TestSceneEditing::renameTheSceneWindow()
{
    m_fixture.openProject();
    // Same dialog as the object rename, but the new title goes to the scene window and to its
    // ConfigViewer group.
    answerNextModal<DialogRename>([](DialogRename* pDialog) {
        pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditExpression"))->setText(QStringLiteral("Bench"));
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->click();
    });
    viewer()->slotRenameConfigViewer();
    QCOMPARE(viewer()->m_strTitle, QStringLiteral("Bench"));
    QCOMPARE(stored(file(), QStringLiteral("ConfigViewer/Title")).toString(), QStringLiteral("Bench"));
}

void TestSceneEditing::pictureChosenAndRemovedIsWrittenAtOnce()
{
    QVERIFY(QDir().mkpath(m_fixture.m_pDir->filePath(QStringLiteral("pics"))));
    writePicture(m_fixture.m_pDir->filePath(QStringLiteral("pics/pump.png")));
    writeThree();
    m_fixture.openProject();
    g_pLastClickedItem = b();

    // An empty answer acts as a cancelled file dialog: the picture stays the default.
    answerFileDialog(QString());
    viewer()->slotSetObjectPixmap();
    QCOMPARE(b()->m_strPicture, QStringLiteral("default.png"));

    // An absolute path inside the project directory is kept relative to it, as "pics/pump.png",
    // both in memory and in the file.
    answerFileDialog(m_fixture.m_pDir->filePath(QStringLiteral("pics/pump.png")));
    viewer()->slotSetObjectPixmap();
    QCOMPARE(b()->m_strPicture, QStringLiteral("pics/pump.png"));
    QCOMPARE(stored(file(), QStringLiteral("ConfigItem2/Picture")).toString(), QStringLiteral("pics/pump.png"));
    QVERIFY(readAll(file()) != readAll(file() + QLatin1Char('~')));

    // Removing the picture returns to the default and deletes the Picture key instead of writing
    // the default name.
    viewer()->slotDelObjectPixmap();
    QCOMPARE(b()->m_strPicture, QStringLiteral("default.png"));
    QVERIFY(!Settings(file()).contains(QStringLiteral("ConfigItem2/Picture")));
}

void TestSceneEditing::deleteKey()
{
    writeThree();
    m_fixture.openProject();
    // The delete character, sent as the key's text.
    const QString strDelete(QChar(0x7f));

    select({b()});
    sendKey(strDelete); // one object: nothing
    QCOMPARE(m_fixture.items().size(), 3);

    // With only a line selected and last clicked, the delete key removes that line, clears the
    // global and writes A's empty TargetItem.
    viewer()->m_pConfigScene->clearSelection();
    ConfigLine* pLine = lines().first();
    pLine->setSelected(true);
    g_pLastClickedLine = pLine;
    sendKey(strDelete);
    QVERIFY(lines().isEmpty());
    QCOMPARE(g_pLastClickedLine, nullptr);
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem1")), QStringList());

    sendKey(QStringLiteral("x")); // any other text: nothing
    QCOMPARE(m_fixture.items().size(), 3);

    // Two selected objects are deleted together, leaving only B; the last clicked pointer is
    // cleared and two items are destroyed.
    g_pLastClickedItem = c();
    select({a(), c()});
    sendKey(strDelete);
    QCOMPARE(m_fixture.items().size(), 1);
    QCOMPARE(g_pLastClickedItem, nullptr);
    QTRY_COMPARE(TestConfigItemLog::s_iAlive, 1);
    // The buffer holds the last one deleted in selection order.
    const QString strLast =
        viewer()->m_lCopiedObjectValues.value(viewer()->m_lCopiedObjectKeys.indexOf(QStringLiteral("Expression")))
            .toString();
    QVERIFY(strLast == QStringLiteral("expr1") || strLast == QStringLiteral("expr3"));
    viewer()->slotPasteObject();
    QCOMPARE(m_fixture.items().size(), 2);
    QCOMPARE(stored(file(), m_fixture.items().last()->m_strItemName + QStringLiteral("/Expression")).toString(),
             strLast);
}

void TestSceneEditing::copyAndPasteKeys()
{
    writeThree();
    m_fixture.openProject();
    select({c()});
    // The text sent by the copy key; it copies the single selected object C into the buffer.
    sendKey(QString(QChar(0x03)));
    QCOMPARE(g_pCopiedItem, c());
    QCOMPARE(viewer()->m_strCopiedItemType, QStringLiteral("FilterObject"));
    viewer()->m_pConfigScene->m_ptLastMouse = QPointF(50, 60);
    sendKey(QString(QChar(0x16)));
    QCOMPARE(m_fixture.items().size(), 4);
    QCOMPARE(m_fixture.items().last()->m_strItemName, QStringLiteral("Filter4"));
    QCOMPARE(m_fixture.items().last()->pos(), QPointF(50, 60));

    // A single selected line is not copied.
    g_pCopiedItem = nullptr;
    viewer()->m_pConfigScene->clearSelection();
    lines().first()->setSelected(true);
    sendKey(QString(QChar(0x03)));
    QCOMPARE(g_pCopiedItem, nullptr);
    sendKey(QString(QChar(0x16))); // nothing copied: nothing pasted
    QCOMPARE(m_fixture.items().size(), 4);
}

void TestSceneEditing::copyKeyRefusesSeveralObjects()
{
    writeThree();
    m_fixture.openProject();
    QString strBox;
    // Copying two objects opens a message box; it is accepted here and its title and text are
    // recorded for the check below.
    answerNextModal<QMessageBox>([&strBox](QMessageBox* pBox) {
        strBox = pBox->windowTitle() + QLatin1Char('|') + pBox->text();
        pBox->accept();
    });
    select({a(), b()});
    sendKey(QString(QChar(0x03)));
    // Nothing is copied, not even the type into the buffer.
    QCOMPARE(strBox, QStringLiteral("Copy ConfigItem|You can't copy multiple items at once!"));
    QCOMPARE(g_pCopiedItem, nullptr);
    QVERIFY(viewer()->m_strCopiedItemType.isEmpty());
}

void TestSceneEditing::pasteKeyIntoAnotherProject()
{
    writeThree();
    m_fixture.openProject();
    const QString strOther = m_fixture.m_pDir->filePath(QStringLiteral("other.vop"));
    Settings(strOther).setValue(QStringLiteral("Project/ProjectName"), QStringLiteral("other"));
    // A second project with its own file and tree row under the same main window, opened with its
    // own scene window.
    Project other(strOther, m_fixture.m_pMainWindow.get(), nullptr);
    auto* pRow = new TreeWidgetItem({QStringLiteral("other"), QStringLiteral("Project"), strOther}, &other, nullptr,
                                    QStringLiteral("./images/connect.png"));
    m_fixture.m_pTree->addTopLevelItem(pRow);
    QVERIFY(other.openConfigViewer(pRow));

    select({b()});
    sendKey(QString(QChar(0x03)));
    // The paste goes to the other project's view: the clone is written into that project's file,
    // starts at Filter1 there and carries B's expr2.
    QKeyEvent paste(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
    QCoreApplication::sendEvent(other.m_pConfigViewer->m_pConfigView, &paste);
    QCOMPARE(other.m_pConfigViewer->m_lConfigItems.size(), 1);
    ConfigItem* pClone = other.m_pConfigViewer->m_lConfigItems.first();
    QCOMPARE(pClone->m_strSettingsFile, strOther);
    QCOMPARE(pClone->m_strItemName, QStringLiteral("Filter1"));
    QCOMPARE(stored(strOther, QStringLiteral("Filter1/Expression")).toString(), QStringLiteral("expr2"));
    // The source project keeps its three objects.
    QCOMPARE(m_fixture.items().size(), 3);
    // other and its items go away when this function returns, so the global is cleared rather than
    // left naming one of them.
    g_pLastClickedItem = nullptr;
}

void TestSceneEditing::doubleReleaseOpensTheDialog()
{
    writeThree();
    m_fixture.openProject();
    m_fixture.m_pMainWindow->show();
    ConfigView* pView = viewer()->m_pConfigView;
    QVERIFY(QTest::qWaitForWindowExposed(pView->viewport()));
    // The test item counts how often its dialog was opened, in m_iConfigured.
    auto* pB = m_fixture.testItem<IT_FILTEROBJECT>(QStringLiteral("ConfigItem2"));

    // The first release after the window opens never counts as the second of two.
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, viewPoint(pB));
    QCOMPARE(g_pLastClickedItem, pB);
    QCOMPARE(pB->m_iConfigured, 0);
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, viewPoint(pB));
    QCOMPARE(pB->m_iConfigured, 1);

    // After 400 ms the next release is counted on its own and opens nothing.
    QTest::qWait(400);
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, viewPoint(pB));
    QCOMPARE(pB->m_iConfigured, 1);
}

void TestSceneEditing::releaseOnTheEmptySceneForgetsTheLastClicked()
{
    writeThree();
    m_fixture.openProject();
    m_fixture.m_pMainWindow->show();
    ConfigView* pView = viewer()->m_pConfigView;
    QVERIFY(QTest::qWaitForWindowExposed(pView->viewport()));
    QToolBar toolBar;
    // A toolbar owned by the test stands in for B's own toolbar, which is shown while B is the
    // last clicked object.
    b()->m_pToolBar = &toolBar;

    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, viewPoint(b()));
    QCOMPARE(g_pLastClickedItem, b());
    QVERIFY(!toolBar.isHidden());
    // The pointer is followed without a pressed button.
    QTest::mouseMove(pView->viewport(), pView->mapFromScene(QPointF(33, 44)));
    QTRY_COMPARE(viewer()->m_pConfigScene->m_ptLastMouse, QPointF(33, 44));

    // Scene point (150, 150) is clear of the three 32x32 pictures at (0,0), (200,0) and (0,200)
    // and of the A to B line along y = 0.
    const QPoint empty = pView->mapFromScene(QPointF(150, 150));
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    QCOMPARE(g_pLastClickedItem, nullptr);
    QCOMPARE(g_pLastClickedLine, nullptr);
    QVERIFY(toolBar.isHidden());
    // On the empty scene, the scene window's own toolbar is the visible one while B's is hidden.
    QVERIFY(!viewer()->getToolBar()->isHidden());
    // The pointer to the stack toolbar is removed before it goes out of scope.
    b()->m_pToolBar = nullptr;

    // A right press is remembered where it was for the objects made from the scene menu.
    QTest::mousePress(pView->viewport(), Qt::RightButton, Qt::NoModifier, empty);
    QCOMPARE(viewer()->m_pConfigScene->m_ptLastRightPress, pView->mapToScene(empty));
    QTest::mouseRelease(pView->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
}

void TestSceneEditing::objectMenuEntries()
{
    writeThree();
    m_fixture.openProject();
    g_pLastClickedItem = b();
    // The menu comes back to the test without being shown, so its title, position and entries can
    // be read; the unique_ptr deletes it.
    std::unique_ptr<QMenu> pMenu(viewer()->createContextMenu(QPoint(40, 50)));
    QCOMPARE(pMenu->title(), QStringLiteral("ConfigItem"));
    QCOMPARE(pMenu->pos(), QPoint(40, 50));
    // The object's title heads the menu as a disabled entry, and the activation entry reads "Set
    // Inactive" for an active object.
    QCOMPARE(entries(pMenu.get()),
             QStringList({QStringLiteral("[B]"), QStringLiteral("-"), QStringLiteral("Set Inactive"),
                          QStringLiteral("-"), QStringLiteral("Rename"), QStringLiteral("Set Pixmap"),
                          QStringLiteral("-"), QStringLiteral("Copy"), QStringLiteral("Delete"), QStringLiteral("-"),
                          QStringLiteral("Connect Receivers"), QStringLiteral("Disconnect Receivers"),
                          QStringLiteral("Connect Senders"), QStringLiteral("Disconnect Senders")}));

    // Marking B inactive changes the third entry to "Set Active"; a default point puts the menu at
    // (0, 0).
    b()->m_bActive = false;
    pMenu.reset(viewer()->createContextMenu(QPoint()));
    QCOMPARE(entries(pMenu.get()).at(2), QStringLiteral("Set Active"));
    QCOMPARE(pMenu->pos(), QPoint(0, 0));
    entry(pMenu.get(), QStringLiteral("Set Active"))->trigger();
    QVERIFY(b()->m_bActive);
}

void TestSceneEditing::objectMenuWithDetachedWindowAndOwnPicture()
{
    writePicture(m_fixture.m_pDir->filePath(QStringLiteral("own.png")));
    writeThree();
    Settings(file()).setValue(QStringLiteral("ConfigItem2/Picture"), QStringLiteral("own.png"));
    m_fixture.openProject();
    // B gets a child window, which adds a Detach entry; its own picture adds "Del Pixmap" after
    // "Set Pixmap".
    TestChildWindow window(m_fixture.m_pProject.get(), QStringLiteral("Filter2"));
    b()->m_pChildWindow = &window;
    g_pLastClickedItem = b();

    std::unique_ptr<QMenu> pMenu(viewer()->createContextMenu(QPoint()));
    QStringList lEntries = entries(pMenu.get());
    QCOMPARE(lEntries.mid(4, 4), QStringList({QStringLiteral("Detach"), QStringLiteral("Rename"),
                                              QStringLiteral("Set Pixmap"), QStringLiteral("Del Pixmap")}));
    // Once the window is detached, the entry reads "Attach", and triggering it attaches the window
    // again.
    window.detach();
    pMenu.reset(viewer()->createContextMenu(QPoint()));
    QCOMPARE(entries(pMenu.get()).at(4), QStringLiteral("Attach"));
    entry(pMenu.get(), QStringLiteral("Attach"))->trigger();
    QVERIFY(!window.m_bDetached);
    // The pointer to the stack window is removed before it goes out of scope.
    b()->m_pChildWindow = nullptr;
}

void TestSceneEditing::lineMenuOfAnInactiveLine()
{
    writeThree();
    m_fixture.openProject();
    ConfigLine* pLine = lines().first();
    pLine->setActive(false);
    // With no object last clicked, the menu is built for the line, which is also selected by it.
    g_pLastClickedItem = nullptr;
    g_pLastClickedLine = pLine;
    std::unique_ptr<QMenu> pMenu(viewer()->createContextMenu(QPoint()));
    QCOMPARE(pMenu->title(), QStringLiteral("ConfigLine"));
    QVERIFY(pLine->isSelected());
    // An inactive line offers "Set Active"; Delete removes it and writes A's empty TargetItem.
    QCOMPARE(entries(pMenu.get()), QStringList({QStringLiteral("[ConfigLine]"), QStringLiteral("-"),
                                                QStringLiteral("Set Active"), QStringLiteral("-"),
                                                QStringLiteral("Delete")}));
    entry(pMenu.get(), QStringLiteral("Delete"))->trigger();
    QVERIFY(lines().isEmpty());
    QCOMPARE(targets(file(), QStringLiteral("ConfigItem1")), QStringList());
}

void TestSceneEditing::sceneMenuByRightClickOnTheEmptyScene()
{
    writeThree();
    m_fixture.openProject();
    m_fixture.m_pMainWindow->show();
    ConfigView* pView = viewer()->m_pConfigView;
    QVERIFY(QTest::qWaitForWindowExposed(pView->viewport()));
    // The title appears in the menu's disabled heading entry.
    viewer()->setTitle(QStringLiteral("Bench scene"));
    // The pictures are looked up beside the program; the checkout holds the same directory.
    QVERIFY(QDir::setCurrent(QStringLiteral(VORANTIS_TEST_DATA "/../..")));

    QStringList lShown;
    QStringList lWithoutPicture;
    QTimer timer;
    // The context menu blocks while shown, so a timer polls every 20 ms for the open popup,
    // records its title and entries once, collects "New " entries with no icon, and closes it.
    QObject::connect(&timer, &QTimer::timeout, [&lShown, &lWithoutPicture]() {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!pMenu || !lShown.isEmpty())
            return;
        lShown = entries(pMenu);
        lShown.prepend(pMenu->title());
        for (QAction* pAction : pMenu->actions()) {
            if (pAction->text().startsWith(QLatin1String("New ")) && pAction->icon().pixmap(16).isNull())
                lWithoutPicture.append(pAction->text());
        }
        pMenu->close();
    });
    timer.start(20);
    const QPoint empty = pView->mapFromScene(QPointF(150, 150));
    QTest::mousePress(pView->viewport(), Qt::RightButton, Qt::NoModifier, empty);
    QTest::mouseRelease(pView->viewport(), Qt::RightButton, Qt::NoModifier, empty);
    QTRY_VERIFY(!lShown.isEmpty());
    // 25 strings: the menu title followed by 24 entries, so index 1 is the first entry.
    QCOMPARE(lShown.size(), 25);
    QCOMPARE(lShown.at(0), QStringLiteral("ConfigView"));
    QCOMPARE(lShown.at(1), QStringLiteral("[ConfigViewer: Bench scene]"));
    QCOMPARE(lShown.at(3), QStringLiteral("&Rename ConfigViewer"));
    QCOMPARE(lShown.at(7), QStringLiteral("Paste"));
    QCOMPARE(lShown.at(9), QStringLiteral("New &ComObject"));
    QCOMPARE(lShown.last(), QStringLiteral("New &UserInterface"));
    QCOMPARE(lWithoutPicture, QStringList());
}

void TestSceneEditing::objectMenuByRightClickRunsItsEntry()
{
    writeThree();
    m_fixture.openProject();
    m_fixture.m_pMainWindow->show();
    ConfigView* pView = viewer()->m_pConfigView;
    QVERIFY(QTest::qWaitForWindowExposed(pView->viewport()));

    // Every menu that opens is closed; the object menu's "Set Inactive" is chosen.
    QStringList lMenus;
    QTimer timer;
    // Every menu other than the object's is closed at once; in the object's menu "Set Inactive" is
    // made current and chosen with Return.
    QObject::connect(&timer, &QTimer::timeout, [&lMenus]() {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!pMenu)
            return;
        lMenus.append(pMenu->title());
        QAction* pSetInactive = entry(pMenu, QStringLiteral("Set Inactive"));
        if (pMenu->title() != QLatin1String("ConfigItem") || !pSetInactive) {
            pMenu->close();
            return;
        }
        pMenu->setActiveAction(pSetInactive);
        QTest::keyClick(pMenu, Qt::Key_Return);
    });
    timer.start(20);
    QTest::mousePress(pView->viewport(), Qt::RightButton, Qt::NoModifier, viewPoint(c()));
    // The menu runs during the release, so the list is complete when the release returns.
    QTest::mouseRelease(pView->viewport(), Qt::RightButton, Qt::NoModifier, viewPoint(c()));
    // Only the object's menu: the scene menu does not follow it.
    QCOMPARE(lMenus, QStringList({QStringLiteral("ConfigItem")}));
    // The entry's effect may land after the menu closes, so the state is awaited; it is also
    // written to the file as Active=false.
    QTRY_VERIFY(!c()->m_bActive);
    QCOMPARE(stored(file(), QStringLiteral("ConfigItem3/Active")).toBool(), false);
}

// Creates the application object and runs every private slot of the class.
QTEST_MAIN(TestSceneEditing)
#include "tst_sceneediting.moc"
