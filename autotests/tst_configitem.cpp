// The object base keeps an object's state in its item group of the project file and reads it back; the
// factory builds only kinds whose class exists; removing an object never takes another group with it.

#include "testconfigitem.h"

#include "app/settings.h"
#include "scene/configscene.h"
#include "scene/configuredialog.h"

#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

using ComItem = TestConfigItem<IT_COMOBJECT>;
using FilterItem = TestConfigItem<IT_FILTEROBJECT>;
using NoKindItem = TestConfigItem<IT_INVALID>;

// Every key of every group of an INI file with its value, for comparing whole files.
QVariantMap fileContents(const QString& strFile)
{
    // Opened without a group, allKeys gives each key with its group in front, as
    // "ConfigItem1/ItemType"; the removal test strikes keys from this map by that prefix.
    Settings settings(strFile);
    QVariantMap contents;
    const QStringList lKeys = settings.allKeys();
    for (const QString& strKey : lKeys)
        contents.insert(strKey, settings.value(strKey));
    return contents;
}

// After beginGroup the keys come back without the group prefix, so two snapshots of one group
// compare equal whatever the rest of the file holds; itemGroupRoundTrip compares such snapshots
// before and after writing back.
QVariantMap groupContents(const QString& strFile, const QString& strGroup)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    QVariantMap contents;
    const QStringList lKeys = settings.allKeys();
    for (const QString& strKey : lKeys)
        contents.insert(strKey, settings.value(strKey));
    return contents;
}

// Parent directories are made first so nested targets such as program/images work. The image is
// one solid colour of the given size; overlayIcon compares exact pixel colours and the picture
// tests compare exact sizes, so both depend on this.
void writePicture(const QString& strFile, int iWidth, int iHeight, QColor color = Qt::darkGreen)
{
    QDir().mkpath(QFileInfo(strFile).absolutePath());
    QImage image(iWidth, iHeight, QImage::Format_ARGB32);
    image.fill(color);
    QVERIFY(image.save(strFile, "PNG"));
}

// Subclass that records what the item forwards: setName keeps the last name in m_strName and
// counts the calls, so titleReachesTheDialog can see what setTitle passed on.
class TestDialog : public ConfigureDialog
{
public:
    using ConfigureDialog::ConfigureDialog;
    void setName(const QString& strName) override
    {
        m_strName = strName;
        ++m_iCalls;
    }
    int m_iCalls = 0;
};

} // namespace

// QtTest runs each private slot as a test function, calling init before and cleanup after each
// one; a slot ending in _data fills the rows that its namesake fetches with QFETCH, and the
// namesake runs once per row.
class TestConfigItem_ : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void factoryBuildsOnlyKindsWithAClass_data();
    void factoryBuildsOnlyKindsWithAClass();
    void newObjectIsNamedAfterItsKind();
    void objectWithoutKindTakesItsTitleAsName();
    void itemGroupRoundTrip();
    void targetItemStoredForm_data();
    void targetItemStoredForm();
    void picturesAreFound_data();
    void picturesAreFound();
    void pictureThatCannotBeLoadedKeepsTheOldOne();
    void storedPictureOfAMissingFileKeepsItsKey();
    void defaultPictureIsNotStored();
    void tallPicturesAreScaledDown_data();
    void tallPicturesAreScaledDown();
    void removeSettingsNeverTakesAnotherGroup_data();
    void removeSettingsNeverTakesAnotherGroup();
    void inactiveObjectIsDrawnFaint();
    void titleKeepsItsSizeWhateverTheScale();
    void titleReachesTheDialog();
    void overlayIcon();
    void clickingAnObjectShowsItsToolBarOnly();
    void deletedObjectLeavesNoGlobalPointer();
    void signaturesOfTheInterface_data();
    void signaturesOfTheInterface();

private:
    // Project file inside the temporary directory; relative picture paths also resolve against
    // this file's directory, project/, as the picture tests show.
    QString projectFile() const { return m_pDir->filePath(QStringLiteral("project/bench.vop")); }
    // Made the current directory by init, so picture paths starting with "./" resolve here.
    QString programDir() const { return m_pDir->filePath(QStringLiteral("program")); }
    // Builds an object of the given test kind directly, without the factory, on the shared scene
    // and item list. The constructor already reads the object's group from the project file:
    // several tests write the group first and check the members right after this call.
    template <class T>
    std::unique_ptr<T> newItem(const QString& strKey)
    {
        return std::make_unique<T>(m_pScene.get(), &m_lItems, projectFile(), strKey);
    }

    // Holds the project and program directories and is the current directory during a test, so
    // cleanup restores the old current directory before destroying it.
    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<ConfigScene> m_pScene;
    // List handed to every object; it holds raw pointers only, and clearing it in cleanup deletes
    // nothing.
    QList<ConfigItem*> m_lItems;
    QString m_strOldCurrent;
    // The factory test expects ComObject and FilterObject to be built while these two
    // registrations exist; they are made anew in init and dropped in cleanup.
    std::unique_ptr<TestKindRegistration> m_pComKind;
    std::unique_ptr<TestKindRegistration> m_pFilterKind;
};

void TestConfigItem_::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    // A temporary directory that could not be made fails the test here, before anything is
    // written.
    QVERIFY(m_pDir->isValid());
    QVERIFY(QDir().mkpath(m_pDir->filePath(QStringLiteral("project"))));
    QVERIFY(QDir().mkpath(programDir()));
    // The program runs in its own directory; pictures given relative are looked up there first.
    m_strOldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(programDir()));
    // Scene without a parent; objects are given it on construction, but only
    // clickingAnObjectShowsItsToolBarOnly adds any to it.
    m_pScene = std::make_unique<ConfigScene>(nullptr);
    m_pComKind = std::make_unique<TestKindRegistration>(IT_COMOBJECT, &constructConfigItem<ComItem>);
    m_pFilterKind = std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<FilterItem>);
    // The default picture is read when an object is built, so it is cleared for each test, and the
    // two tests that need one set it before their first newItem call.
    TestConfigItemLog::s_strDefaultPicture.clear();
}

void TestConfigItem_::cleanup()
{
    // Teardown runs in reverse of init. The objects of the test were held in unique_ptrs local to
    // the test function and are already gone here.
    m_pComKind.reset();
    m_pFilterKind.reset();
    m_lItems.clear();
    m_pScene.reset();
    // The old current directory is restored before the temporary one is removed, so the directory
    // being deleted is no longer current.
    QDir::setCurrent(m_strOldCurrent);
    m_pDir.reset();
    // Every object built by the test has been destroyed by this point, so
    // TestConfigItemLog::s_iAlive is expected back at zero; a non-zero value fails the test that
    // just ran.
    QCOMPARE(TestConfigItemLog::s_iAlive, 0);
    // Cleared so that a pointer left by one test cannot reach the next.
    g_pLastClickedItem = nullptr;
    g_pCopiedItem = nullptr;
}

// Rows name a kind and whether the factory should build it. Only the two kinds registered in init
// are built; known names without a registered class, a name outside the table, an empty name and a
// name differing only in case all give null.
void TestConfigItem_::factoryBuildsOnlyKindsWithAClass_data()
{
    QTest::addColumn<QString>("strType");
    QTest::addColumn<bool>("bBuilt");
    QTest::newRow("kind with a class") << QStringLiteral("ComObject") << true;
    QTest::newRow("second kind with a class") << QStringLiteral("FilterObject") << true;
    QTest::newRow("optolyzer has no class") << QStringLiteral("OptolyzerObject") << false;
    QTest::newRow("most has no class") << QStringLiteral("MostObject") << false;
    QTest::newRow("not in the table") << QStringLiteral("ProtocolObject") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("names are case-sensitive") << QStringLiteral("comobject") << false;
}

void TestConfigItem_::factoryBuildsOnlyKindsWithAClass()
{
    QFETCH(QString, strType);
    QFETCH(bool, bBuilt);
    // create hands back a pointer the caller owns, or null for a kind it cannot build; the
    // unique_ptr deletes whatever it returns.
    std::unique_ptr<ConfigItem> pItem(
        ConfigItem::create(m_pScene.get(), &m_lItems, projectFile(), QStringLiteral("ConfigItem4"), strType));
    QCOMPARE(pItem != nullptr, bBuilt);
    if (!pItem)
        return;
    // A built object keeps the exact type string and key it was given.
    QCOMPARE(pItem->m_strItemType, strType);
    QCOMPARE(pItem->m_strSettingsKey, QStringLiteral("ConfigItem4"));
    // A new object's title is its key until a title is read or set.
    QCOMPARE(pItem->m_strTitle, QStringLiteral("ConfigItem4"));
    QCOMPARE(pItem->m_pTitleItem->text(), QStringLiteral("ConfigItem4"));
    QVERIFY(!m_pScene->items().contains(pItem.get())); // the caller places it
}

void TestConfigItem_::newObjectIsNamedAfterItsKind()
{
    // The first ComObject written into an empty file takes ComDevice1 as its name; writeSettings
    // is where the name is chosen.
    std::unique_ptr<ConfigItem> pFirst(ConfigItem::create(m_pScene.get(), &m_lItems, projectFile(),
                                                          QStringLiteral("ConfigItem1"), QStringLiteral("ComObject")));
    pFirst->writeSettings();
    QCOMPARE(pFirst->m_strItemName, QStringLiteral("ComDevice1"));
    Settings settings(projectFile());
    // The key group holds ItemType and ItemName, while Active goes to the group named after the
    // object.
    QCOMPARE(settings.value(QStringLiteral("ConfigItem1/ItemType")).toString(), QStringLiteral("ComObject"));
    QCOMPARE(settings.value(QStringLiteral("ConfigItem1/ItemName")).toString(), QStringLiteral("ComDevice1"));
    QCOMPARE(settings.value(QStringLiteral("ComDevice1/Active")).toBool(), true);

    // Written after ComDevice1 exists in the file, the second object gets ComDevice2.
    std::unique_ptr<ConfigItem> pSecond(ConfigItem::create(m_pScene.get(), &m_lItems, projectFile(),
                                                           QStringLiteral("ConfigItem2"), QStringLiteral("ComObject")));
    pSecond->writeSettings();
    QCOMPARE(pSecond->m_strItemName, QStringLiteral("ComDevice2"));
    // A name once given is kept.
    pFirst->writeSettings();
    QCOMPARE(pFirst->m_strItemName, QStringLiteral("ComDevice1"));
}

void TestConfigItem_::objectWithoutKindTakesItsTitleAsName()
{
    // IT_INVALID gives an object with no kind; writeSettings then stores no ItemType and uses the
    // title as the name.
    auto pItem = newItem<NoKindItem>(QStringLiteral("ConfigItem1"));
    pItem->setTitle(QStringLiteral("Gateway"));
    pItem->writeSettings();
    QCOMPARE(pItem->m_strItemName, QStringLiteral("Gateway"));
    Settings settings(projectFile());
    QVERIFY(!settings.contains(QStringLiteral("ConfigItem1/ItemType")));
    QCOMPARE(settings.value(QStringLiteral("ConfigItem1/ItemName")).toString(), QStringLiteral("Gateway"));

    // Without file or key nothing is written.
    NoKindItem orphan(m_pScene.get(), &m_lItems, QString(), QStringLiteral("ConfigItem9"));
    // An object with an empty project file path writes nothing; the check below finds no
    // ConfigItem9 group.
    orphan.writeSettings();
    // With an empty key nothing is written either, and no name is chosen.
    NoKindItem keyless(m_pScene.get(), &m_lItems, projectFile(), QString());
    keyless.writeSettings();
    QVERIFY(!Settings(projectFile()).childGroups().contains(QStringLiteral("ConfigItem9")));
    QVERIFY(keyless.m_strItemName.isEmpty());
}

void TestConfigItem_::itemGroupRoundTrip()
{
    // Picture placed in the project directory, so the relative "pump.png" given below resolves
    // there.
    writePicture(m_pDir->filePath(QStringLiteral("project/pump.png")), 32, 32);
    {
        Settings settings(projectFile());
        // DeviceName lives in the group named by the object, here Pump; nothing below writes it,
        // so the read-back value can only come from this group.
        settings.setValue(QStringLiteral("Pump/DeviceName"), QStringLiteral("/dev/ttyUSB0"));
    }
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem3"));
    pItem->m_strItemName = QStringLiteral("Pump");
    pItem->setTitle(QStringLiteral("Pump control"));
    // Position and title position are stored and must come back exactly, including the fraction
    // 120.5 and the negative y.
    pItem->setPos(120.5, -40);
    pItem->m_pTitleItem->setPos(10, 70);
    pItem->setPixmap(QStringLiteral("pump.png"));
    // Inactive: the Active key false is expected in the Pump group, not in ConfigItem3.
    pItem->m_bActive = false;
    // One active and one inactive target, in this order; their stored form is checked below.
    pItem->m_lTargetEntries = {{QStringLiteral("ConfigItem1"), true}, {QStringLiteral("ConfigItem7"), false}};
    pItem->writeSettings();
    const QVariantMap written = groupContents(projectFile(), QStringLiteral("ConfigItem3"));
    // Active targets are stored by bare key and inactive ones with ".inactive" appended, in the
    // order of the list.
    QCOMPARE(written.value(QStringLiteral("TargetItem")).toStringList(),
             (QStringList{QStringLiteral("ConfigItem1"), QStringLiteral("ConfigItem7.inactive")}));
    QCOMPARE(written.value(QStringLiteral("Picture")).toString(), QStringLiteral("pump.png"));
    QCOMPARE(written.value(QStringLiteral("ItemType")).toString(), QStringLiteral("ComObject"));
    QCOMPARE(Settings(projectFile()).value(QStringLiteral("Pump/Active")).toBool(), false);

    // createFromSettings reads ItemType from the group to choose the kind, then the object reads
    // the rest.
    std::unique_ptr<ConfigItem> pRead(
        ConfigItem::createFromSettings(m_pScene.get(), &m_lItems, projectFile(), QStringLiteral("ConfigItem3")));
    QVERIFY(pRead);
    QCOMPARE(pRead->m_strItemType, QStringLiteral("ComObject"));
    QCOMPARE(pRead->m_strTitle, QStringLiteral("Pump control"));
    QCOMPARE(pRead->m_pTitleItem->text(), QStringLiteral("Pump control"));
    QCOMPARE(pRead->m_strItemName, QStringLiteral("Pump"));
    QCOMPARE(pRead->m_strDeviceName, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(pRead->pos(), QPointF(120.5, -40));
    QCOMPARE(pRead->m_pTitleItem->pos(), QPointF(10, 70));
    QCOMPARE(pRead->m_strPicture, QStringLiteral("pump.png"));
    // The stored relative path loads again from the project directory.
    QVERIFY(!pRead->pixmap().isNull());
    QCOMPARE(pRead->m_bActive, false);
    QCOMPARE(pRead->m_lTargetEntries, pItem->m_lTargetEntries);

    // Written back by the object that read it, the group is the same key for key.
    pRead->writeSettings();
    QCOMPARE(groupContents(projectFile(), QStringLiteral("ConfigItem3")), written);
}

void TestConfigItem_::targetItemStoredForm_data()
{
    // Each row gives the stored TargetItem list, the keys and active flags expected after reading,
    // and the list written back.
    QTest::addColumn<QStringList>("lStored");
    QTest::addColumn<QStringList>("lKeys");
    QTest::addColumn<QList<bool>>("lActive");
    QTest::addColumn<QStringList>("lWrittenBack");
    // An empty list gives no entries and is written back empty.
    QTest::newRow("none") << QStringList() << QStringList() << QList<bool>() << QStringList();
    QTest::newRow("one inactive") << QStringList{QStringLiteral("ConfigItem5.inactive")}
                                  << QStringList{QStringLiteral("ConfigItem5")} << QList<bool>{false}
                                  << QStringList{QStringLiteral("ConfigItem5.inactive")};
    // The dot of ".inactive$" matches any character; a key seen before is skipped.
    QTest::newRow("duplicate and any character")
        << QStringList{QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem2.inactive"),
                       QStringLiteral("ConfigItem3Xinactive")}
        << QStringList{QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem3")} << QList<bool>{true, false}
        << QStringList{QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem3.inactive")};
    // Only one trailing suffix is stripped: "ConfigItem7.inactive.inactive" reads as key
    // "ConfigItem7.inactive", inactive, and writing appends the suffix again, giving the stored
    // form back.
    QTest::newRow("suffix removed once") << QStringList{QStringLiteral("ConfigItem7.inactive.inactive")}
                                         << QStringList{QStringLiteral("ConfigItem7.inactive")} << QList<bool>{false}
                                         << QStringList{QStringLiteral("ConfigItem7.inactive.inactive")};
    // Entries keep their stored order and are not sorted: ConfigItem10 stays before ConfigItem1.
    QTest::newRow("order kept") << QStringList{QStringLiteral("ConfigItem10.inactive"), QStringLiteral("ConfigItem1")}
                                << QStringList{QStringLiteral("ConfigItem10"), QStringLiteral("ConfigItem1")}
                                << QList<bool>{false, true}
                                << QStringList{QStringLiteral("ConfigItem10.inactive"), QStringLiteral("ConfigItem1")};
}

void TestConfigItem_::targetItemStoredForm()
{
    QFETCH(QStringList, lStored);
    QFETCH(QStringList, lKeys);
    QFETCH(QList<bool>, lActive);
    QFETCH(QStringList, lWrittenBack);
    {
        // The group is set before the object is built, because the constructor reads it.
        Settings settings(projectFile());
        settings.setValue(QStringLiteral("ConfigItem1/ItemType"), QStringLiteral("ComObject"));
        settings.setValue(QStringLiteral("ConfigItem1/TargetItem"), lStored);
    }
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    // In the duplicate row, ConfigItem2 active is kept and the later ConfigItem2.inactive dropped,
    // while ConfigItem3Xinactive reads as ConfigItem3, inactive, giving two entries.
    QCOMPARE(pItem->m_lTargetEntries.size(), lKeys.size());
    for (int i = 0; i < lKeys.size(); ++i) {
        QCOMPARE(pItem->m_lTargetEntries.at(i).strKey, lKeys.at(i));
        QCOMPARE(pItem->m_lTargetEntries.at(i).bActive, lActive.at(i));
    }
    // Writing uses the entries' keys and flags, not the stored strings, which is why
    // ConfigItem3Xinactive comes back as ConfigItem3.inactive.
    pItem->writeSettings();
    QCOMPARE(Settings(projectFile()).value(QStringLiteral("ConfigItem1/TargetItem")).toStringList(), lWrittenBack);
}

void TestConfigItem_::picturesAreFound_data()
{
    QTest::addColumn<QString>("strWhere");   // where the file lies
    QTest::addColumn<QString>("strStored");  // how the project names it
    // Stored with "./", so it resolves against the current directory, which init set to the
    // program directory.
    QTest::newRow("beside the program") << QStringLiteral("program/images/pump.png")
                                        << QStringLiteral("./images/pump.png");
    QTest::newRow("in the project directory") << QStringLiteral("project/pics/pump.png")
                                              << QStringLiteral("pics/pump.png");
    // An empty second column makes the test store the picture's absolute path.
    QTest::newRow("absolute") << QStringLiteral("elsewhere/pump.png") << QString();
}

void TestConfigItem_::picturesAreFound()
{
    QFETCH(QString, strWhere);
    QFETCH(QString, strStored);
    const QString strFile = m_pDir->filePath(strWhere);
    writePicture(strFile, 20, 30);
    if (strStored.isEmpty())
        strStored = strFile;
    {
        Settings settings(projectFile());
        settings.setValue(QStringLiteral("ConfigItem1/ItemType"), QStringLiteral("ComObject"));
        settings.setValue(QStringLiteral("ConfigItem1/Picture"), strStored);
    }
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    // 20 by 30 is shown unscaled, since only pictures higher than 48 are shrunk.
    QCOMPARE(pItem->pixmap().size(), QSize(20, 30));
    // The path is kept as the project gave it, relative or not.
    QCOMPARE(pItem->m_strPicture, strStored);
    pItem->writeSettings();
    QCOMPARE(Settings(projectFile()).value(QStringLiteral("ConfigItem1/Picture")).toString(), strStored);
}

void TestConfigItem_::pictureThatCannotBeLoadedKeepsTheOldOne()
{
    writePicture(m_pDir->filePath(QStringLiteral("project/pump.png")), 16, 16);
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    pItem->setPixmap(QStringLiteral("pump.png"));
    QCOMPARE(pItem->pixmap().size(), QSize(16, 16));
    pItem->writeSettings();
    QVERIFY(Settings(projectFile()).contains(QStringLiteral("ConfigItem1/Picture")));

    // A file that does not load leaves the shown picture as it was but empties m_strPicture, so
    // the next write removes the Picture key.
    pItem->setPixmap(QStringLiteral("missing.png"));
    QCOMPARE(pItem->pixmap().size(), QSize(16, 16));
    QVERIFY(pItem->m_strPicture.isEmpty());
    pItem->writeSettings();
    QVERIFY(!Settings(projectFile()).contains(QStringLiteral("ConfigItem1/Picture")));
}

// A project that names a picture not there (not copied along, another machine) keeps the name: reading and
// writing the object leaves the key as it was, and once the file is there it is shown.
void TestConfigItem_::storedPictureOfAMissingFileKeepsItsKey()
{
    // Default picture beside the program; its "./" path resolves against the program directory,
    // the current one.
    writePicture(m_pDir->filePath(QStringLiteral("program/images/default.png")), 24, 24);
    TestConfigItemLog::s_strDefaultPicture = QStringLiteral("./images/default.png");
    {
        Settings settings(projectFile());
        // Only Picture is stored, naming a file under project/pictures that does not exist yet.
        settings.setValue(QStringLiteral("ConfigItem1/Picture"), QStringLiteral("pictures/pump.png"));
    }
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    // The missing file falls back to the 24 by 24 default, yet the stored name is written back
    // unchanged.
    QCOMPARE(pItem->pixmap().size(), QSize(24, 24));
    pItem->writeSettings();
    QCOMPARE(Settings(projectFile()).value(QStringLiteral("ConfigItem1/Picture")).toString(),
             QStringLiteral("pictures/pump.png"));

    // Once the file exists, a newly read object shows it at 12 by 12.
    writePicture(m_pDir->filePath(QStringLiteral("project/pictures/pump.png")), 12, 12);
    auto pFound = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    QCOMPARE(pFound->pixmap().size(), QSize(12, 12));
    // Back to the default: the key goes as for any picture.
    pFound->setPixmap(pFound->m_strDefaultPicture);
    pFound->writeSettings();
    QVERIFY(!Settings(projectFile()).contains(QStringLiteral("ConfigItem1/Picture")));
}

void TestConfigItem_::defaultPictureIsNotStored()
{
    writePicture(m_pDir->filePath(QStringLiteral("program/images/default.png")), 24, 24);
    writePicture(m_pDir->filePath(QStringLiteral("project/own.png")), 12, 12);
    TestConfigItemLog::s_strDefaultPicture = QStringLiteral("./images/default.png");
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    // With nothing stored, the object takes the default path as its picture.
    QCOMPARE(pItem->m_strPicture, QStringLiteral("./images/default.png"));
    pItem->writeSettings();
    QVERIFY(!Settings(projectFile()).contains(QStringLiteral("ConfigItem1/Picture")));
    auto pReread = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    QCOMPARE(pReread->pixmap().size(), QSize(24, 24));

    // A stored picture replaces the default.
    pItem->setPixmap(QStringLiteral("own.png"));
    pItem->writeSettings();
    auto pOwn = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    QCOMPARE(pOwn->pixmap().size(), QSize(12, 12));
}

void TestConfigItem_::tallPicturesAreScaledDown_data()
{
    // A picture higher than 48 is fitted into 48 by 48 with its proportions kept; anything 48 or
    // less high stays as is, however wide. Traced: 50 by 100 scales by 0.48 to 24 by 48; 98 by 49
    // is limited by its width, scaling by 48/98 to 48 by 24; 200 by 48 is untouched.
    QTest::addColumn<QSize>("original");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("100 high") << QSize(50, 100) << QSize(24, 48);
    QTest::newRow("48 high") << QSize(200, 48) << QSize(200, 48);
    QTest::newRow("40 high") << QSize(40, 40) << QSize(40, 40);
    QTest::newRow("49 high and wide") << QSize(98, 49) << QSize(48, 24);
}

void TestConfigItem_::tallPicturesAreScaledDown()
{
    QFETCH(QSize, original);
    QFETCH(QSize, shown);
    // Placed in the project directory and loaded by relative name.
    writePicture(m_pDir->filePath(QStringLiteral("project/p.png")), original.width(), original.height());
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    pItem->setPixmap(QStringLiteral("p.png"));
    QCOMPARE(pItem->pixmap().size(), shown);
}

void TestConfigItem_::removeSettingsNeverTakesAnotherGroup_data()
{
    // Rows give the ItemName stored for ConfigItem1 and whether removeSettings may delete the
    // group of that name. Only Filter1 is removed; a name equal to another item's key, the Project
    // and ConfigViewer groups, names with a slash or backslash, a name ConfigItem2 also uses and
    // an empty name leave every other group.
    QTest::addColumn<QString>("strItemName");
    QTest::addColumn<bool>("bObjectGroupRemoved");
    QTest::newRow("own group") << QStringLiteral("Filter1") << true;
    QTest::newRow("another item group") << QStringLiteral("ConfigItem2") << false;
    QTest::newRow("the project group") << QStringLiteral("Project") << false;
    QTest::newRow("the scene window group") << QStringLiteral("ConfigViewer") << false;
    QTest::newRow("a sub-group path") << QStringLiteral("Shared/Sub") << false;
    QTest::newRow("a backslash path") << QStringLiteral("Shared\\Sub") << false;
    QTest::newRow("a name another object has") << QStringLiteral("Shared") << false;
    QTest::newRow("no name") << QString() << false;
}

void TestConfigItem_::removeSettingsNeverTakesAnotherGroup()
{
    QFETCH(QString, strItemName);
    QFETCH(bool, bObjectGroupRemoved);
    {
        // A project group, a scene window group, two items, a shared group with a sub-group, and
        // Filter1, so each refused row has something it could wrongly delete.
        Settings settings(projectFile());
        settings.setValue(QStringLiteral("Project/ProjectName"), QStringLiteral("bench"));
        settings.setValue(QStringLiteral("ConfigViewer/Title"), QStringLiteral("Bench"));
        settings.setValue(QStringLiteral("ConfigItem1/ItemType"), QStringLiteral("FilterObject"));
        // For the empty row no ItemName is stored at all.
        if (!strItemName.isEmpty())
            settings.setValue(QStringLiteral("ConfigItem1/ItemName"), strItemName);
        settings.setValue(QStringLiteral("ConfigItem2/ItemType"), QStringLiteral("ComObject"));
        settings.setValue(QStringLiteral("ConfigItem2/ItemName"), QStringLiteral("Shared"));
        settings.setValue(QStringLiteral("Shared/Expression"), QStringLiteral("^OK"));
        settings.setValue(QStringLiteral("Shared/Sub/Key"), 7);
        settings.setValue(QStringLiteral("Filter1/Expression"), QStringLiteral("ERR"));
    }
    auto pItem = newItem<FilterItem>(QStringLiteral("ConfigItem1"));
    // Reading keeps the name as it is.
    QCOMPARE(pItem->m_strItemName, strItemName);
    // Expected file: everything as it is now, minus the ConfigItem1 group in every row and Filter1
    // only where removal is allowed.
    QVariantMap expected = fileContents(projectFile());
    for (const QString& strKey : expected.keys()) {
        if (strKey.startsWith(QLatin1String("ConfigItem1/")) || (bObjectGroupRemoved && strKey.startsWith(QLatin1String("Filter1/"))))
            expected.remove(strKey);
    }

    // Only refused non-empty names are expected to warn; QtTest fails the row if a message given
    // to ignoreMessage never arrives.
    if (!bObjectGroupRemoved && !strItemName.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ConfigItem::removeSettings: ")));
    pItem->removeSettings();
    // The whole file is compared, so any extra key removed or changed fails, including
    // Shared/Sub/Key.
    QCOMPARE(fileContents(projectFile()), expected);
}

void TestConfigItem_::inactiveObjectIsDrawnFaint()
{
    {
        Settings settings(projectFile());
        settings.setValue(QStringLiteral("ConfigItem1/ItemType"), QStringLiteral("ComObject"));
        // Active is stored in the item group here and no ItemName is stored, so reading takes the
        // flag from ConfigItem1.
        settings.setValue(QStringLiteral("ConfigItem1/Active"), false);
    }
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    QCOMPARE(pItem->m_bActive, false);
    // An inactive object is drawn at opacity 0.25; writeSettings with the flag set back to true
    // restores 1.0.
    QCOMPARE(pItem->opacity(), 0.25);
    pItem->m_bActive = true;
    pItem->writeSettings();
    QCOMPARE(pItem->opacity(), 1.0);
    // After writing, both the item group and the group of the chosen name ComDevice1 hold Active
    // true.
    QCOMPARE(Settings(projectFile()).value(QStringLiteral("ConfigItem1/Active")).toBool(), true);
    QCOMPARE(Settings(projectFile()).value(QStringLiteral("ComDevice1/Active")).toBool(), true);
}

void TestConfigItem_::titleKeepsItsSizeWhateverTheScale()
{
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem1")); // the kind scales to 0.75
    // The title's own scale offsets the object's, so their product is 1 and the text keeps its
    // size; QCOMPARE on doubles is fuzzy, so the inverse 1/0.75 need not be exact.
    QCOMPARE(pItem->m_dScale, 0.75);
    QCOMPARE(pItem->scale(), 0.75);
    QCOMPARE(pItem->m_pTitleItem->scale() * pItem->scale(), 1.0);
    QCOMPARE(pItem->m_pTitleItem->pos(), QPointF(64, 1));
}

void TestConfigItem_::titleReachesTheDialog()
{
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    // The dialog is attached by hand; setTitle then passes the title to its setName.
    TestDialog dialog(projectFile(), QStringLiteral("ComDevice1"), pItem.get());
    pItem->m_pConfigureDialog = &dialog;
    pItem->setTitle(QStringLiteral("Pump"));
    QCOMPARE(dialog.m_strName, QStringLiteral("Pump"));
    QCOMPARE(pItem->m_pTitleItem->text(), QStringLiteral("Pump"));
    // setTitle writes nothing.
    QVERIFY(!Settings(projectFile()).childGroups().contains(QStringLiteral("ConfigItem1")));
    // The dialog, declared after the item, is destroyed before it, so the item's pointer to it is
    // cleared first.
    pItem->m_pConfigureDialog = nullptr;
}

void TestConfigItem_::overlayIcon()
{
    const QString strBase = m_pDir->filePath(QStringLiteral("base.png"));
    const QString strOverlay = m_pDir->filePath(QStringLiteral("overlay.png"));
    // Solid red 32 by 32 base and solid blue 10 by 5 overlay, so each pixel tells which image
    // covers it.
    writePicture(strBase, 32, 32, Qt::red);
    writePicture(strOverlay, 10, 5, Qt::blue);
    const QImage icon = ConfigItem::createOverlayIcon(strBase, strOverlay).toImage();
    // The icon is 64 by 64. Base pixels at (0,0) and (31,10) stay red, so the base is drawn at the
    // top left without stretching; (5,40) lies outside both and stays transparent. The overlay
    // covers (16,16) through (63,63), a 48 by 48 square at the bottom right.
    QCOMPARE(icon.size(), QSize(64, 64));
    QCOMPARE(icon.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(icon.pixelColor(31, 10), QColor(Qt::red));
    QCOMPARE(icon.pixelColor(16, 16), QColor(Qt::blue)); // overlay drawn over the base
    QCOMPARE(icon.pixelColor(63, 63), QColor(Qt::blue)); // stretched to 48 x 48
    QCOMPARE(icon.pixelColor(5, 40).alpha(), 0);
    // Missing files draw nothing.
    const QImage empty = ConfigItem::createOverlayIcon(QStringLiteral("no.png"), QStringLiteral("none.png")).toImage();
    QCOMPARE(empty.size(), QSize(64, 64));
    QCOMPARE(empty.pixelColor(40, 40).alpha(), 0);
}

void TestConfigItem_::clickingAnObjectShowsItsToolBarOnly()
{
    auto pA = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    auto pB = newItem<FilterItem>(QStringLiteral("ConfigItem2"));
    // Both objects get a 40 by 40 picture so their bounding rectangles have a centre to click on;
    // B is moved 200 to the right so the two do not overlap.
    writePicture(m_pDir->filePath(QStringLiteral("project/p.png")), 40, 40);
    pA->setPixmap(QStringLiteral("p.png"));
    pB->setPixmap(QStringLiteral("p.png"));
    pB->setPos(200, 0);
    m_pScene->addItem(pA.get());
    m_pScene->addItem(pB.get());
    QToolBar toolBarA;
    QToolBar toolBarB;
    pA->m_pToolBar = &toolBarA;
    pB->m_pToolBar = &toolBarB;
    // Both tool bars start hidden, so the checks below see only what the clicks do.
    toolBarA.hide();
    toolBarB.hide();

    QGraphicsView view(m_pScene.get());
    view.setSceneRect(-50, -50, 400, 200);
    view.resize(500, 300);
    view.show();
    // Clicks are sent only after the window is shown on screen, so the viewport receives them.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Clicks the centre of the item's scene bounding rectangle, mapped to viewport coordinates.
    const auto clickOn = [&view](ConfigItem* pItem) {
        const QPoint at = view.mapFromScene(pItem->sceneBoundingRect().center());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };

    clickOn(pA.get());
    // A click records the object in g_pLastClickedItem and shows its tool bar.
    QCOMPARE(g_pLastClickedItem, pA.get());
    QVERIFY(!toolBarA.isHidden());
    clickOn(pB.get());
    QCOMPARE(g_pLastClickedItem, pB.get());
    // Clicking B hides A's tool bar and shows B's, so at most one is visible.
    QVERIFY(toolBarA.isHidden());
    QVERIFY(!toolBarB.isHidden());

    // The tool bars are locals declared after the items and die before them, so these pointers are
    // cleared first; the items leave the scene before their unique_ptrs delete them.
    pA->m_pToolBar = nullptr;
    pB->m_pToolBar = nullptr;
    m_pScene->removeItem(pA.get());
    m_pScene->removeItem(pB.get());
}

void TestConfigItem_::deletedObjectLeavesNoGlobalPointer()
{
    auto pItem = newItem<ComItem>(QStringLiteral("ConfigItem1"));
    // Both globals point at the object, then it is deleted; its destructor is expected to null
    // each one that points at it.
    g_pLastClickedItem = pItem.get();
    g_pCopiedItem = pItem.get();
    pItem.reset();
    QCOMPARE(g_pLastClickedItem, nullptr);
    QCOMPARE(g_pCopiedItem, nullptr);
}

// Objects are joined by normalised signature strings; every kind and every connection depends on these.
void TestConfigItem_::signaturesOfTheInterface_data()
{
    // One row per signature; bSignal chooses whether the signal or the slot table of ConfigItem is
    // searched.
    QTest::addColumn<QString>("strSignature");
    QTest::addColumn<bool>("bSignal");
    for (const char* psz : {"signalHCommand(Message)", "signalHMessage(Message)", "signalHResponse(Message)",
                            "signalVCommand(Message)", "signalVMessage(Message)", "signalVResponse(Message)"})
        QTest::newRow(psz) << QString::fromLatin1(psz) << true;
    // callTargetCallBack is listed with four, three and two arguments; each argument list is
    // looked up on its own, so each must exist as a separate method.
    for (const char* psz :
         {"receiveCommand(Message)", "receiveMessage(Message)", "receiveResponse(Message)", "processCommand(Message)",
          "processMessage(Message)", "processResponse(Message)", "sendCommand(Message)", "sendMessage(Message)",
          "sendResponse(Message)", "slotConfigure()", "slotHelp()", "slotMove()", "trace(QString)",
          "callTargetCallBack(QString,QJSValueList,QStringList,bool)", "callTargetCallBack(QString,QJSValueList,QStringList)",
          "callTargetCallBack(QString,QJSValueList)", "countTargets(QString)", "countSources(QString)",
          "checkConfigLine(QString)", "findTarget(QString)", "findSource(QString)"})
        QTest::newRow(psz) << QString::fromLatin1(psz) << false;
}

void TestConfigItem_::signaturesOfTheInterface()
{
    QFETCH(QString, strSignature);
    QFETCH(bool, bSignal);
    const QMetaObject& meta = ConfigItem::staticMetaObject;
    // Normalising first makes the lookup match the form stored in the meta-object, so spacing or
    // const-reference spellings in a row would still be found.
    const QByteArray normalized = QMetaObject::normalizedSignature(strSignature.toLatin1().constData());
    const int iIndex = bSignal ? meta.indexOfSignal(normalized.constData()) : meta.indexOfSlot(normalized.constData());
    // On failure the message names the signature that was not found.
    QVERIFY2(iIndex >= 0, normalized.constData());
}

// QTEST_MAIN creates the application object and runs every test function; the view, tool bars and
// dialog need a widget application.
QTEST_MAIN(TestConfigItem_)
#include "tst_configitem.moc"
