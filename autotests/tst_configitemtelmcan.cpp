// The adapter object itself: its variants with their block tables and pictures, the keys it reads and writes,
// the block queries, and what it sends when its device starts and stops.

#include "telmcantestsupport.h"

#include "scene/scriptvalues.h"

#include <QAction>
#include <QToolBar>
#include <QtTest>

namespace {

// Formats each block as "key name pins [conflicts] mask", with the key and each conflict key as
// four lowercase hex digits and the mask as two. The V1 block with key 0x0101, 8 pins and mask
// 0x0f becomes "0101 GPIO 1 8 [0201,0402,0901] 0f", and key 0x0a01 prints as "0a01". Records keep
// the list order, so a data row checks the table's order as well as its contents.
QStringList blockRecords(const QList<FBlock*>& lBlocks)
{
    QStringList lRecords;
    for (const FBlock* pBlock : lBlocks) {
        QStringList lConflicts;
        // Conflict keys keep the order they have in the block, so a row's bracket list must name
        // them in that same order.
        for (const quint16 uKey : pBlock->m_lConflictKeys)
            lConflicts.append(QStringLiteral("%1").arg(uKey, 4, 16, QLatin1Char('0')));
        lRecords.append(QStringLiteral("%1 %2 %3 [%4] %5")
                            .arg(pBlock->m_uKey, 4, 16, QLatin1Char('0'))
                            .arg(pBlock->m_strName)
                            .arg(pBlock->m_uPinCount)
                            .arg(lConflicts.join(QLatin1Char(',')))
                            .arg(pBlock->m_uInterruptMask, 2, 16, QLatin1Char('0')));
    }
    return lRecords;
}

// Reads one key back through a new Settings object on the file, as text, so a key that was never
// written compares as an empty string.
QString readKey(const QString& strFile, const QString& strGroup, const QString& strKey)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    return settings.value(strKey).toString();
}

} // namespace

// The fixture is reset in init and cleanup around every test function and data row. Tests build
// their object through m_fixture.create with the keys they name; DeviceType chooses the variant.
class TestConfigItemTelmCan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void factoryBuildsTheObject();
    void variants_data();
    void variants();
    void userPictureStays();
    void defaults();
    void canModes_data();
    void canModes();
    void firstReadOnly();
    void sameVariantKeepsFlags();
    void blockQueries_data();
    void blockQueries();
    void writesItsThreeTexts();
    void stopPerVariant_data();
    void stopPerVariant();
    void scriptsReadBlocks();
    void reconnect();
    void replayCommands_data();
    void replayCommands();

private:
    TelmCanFixture m_fixture;
};

// Goes through ConfigItem::create by kind name rather than the fixture, so this shows the factory
// turns "TelmCanObject" into a ConfigItemTelmCan. The unique_ptr owns the item, so it is deleted
// when the test returns.
void TestConfigItemTelmCan::factoryBuildsTheObject()
{
    std::unique_ptr<ConfigItem> pItem(ConfigItem::create(m_fixture.m_pScene.get(), &m_fixture.m_lItems,
                                                         m_fixture.projectFile(), QStringLiteral("ConfigItem4"),
                                                         QStringLiteral("TelmCanObject")));
    auto* pObject = qobject_cast<ConfigItemTelmCan*>(pItem.get());
    QVERIFY(pObject);
    QCOMPARE(pObject->m_eItemType, IT_TELMCAN);
    QCOMPARE(pObject->m_dScale, 0.75);
    // ConfigItem4 has no name stored when the item is created, and the written ItemName comes out
    // as "TelmCanObject1".
    pObject->writeSettings();
    QCOMPARE(readKey(m_fixture.projectFile(), QStringLiteral("ConfigItem4"), QStringLiteral("ItemName")),
             QStringLiteral("TelmCanObject1"));
}

// Each row gives a DeviceType text and the picture, tool bar texts and block records that variant
// must yield; "|" stands for a separator in the bar.
void TestConfigItemTelmCan::variants_data()
{
    QTest::addColumn<QString>("strType");
    QTest::addColumn<QString>("strPicture");
    QTest::addColumn<QStringList>("lToolBar");
    QTest::addColumn<QStringList>("lBlocks");

    // The constructor builds its tool bar after the first read, over the one the variant built.
    const QStringList lVariantBar = {"Configure TelmCan", "|", "TelmCan Help"};
    // V1 is the only table with nonzero masks on two blocks: 0f on GPIO 1 and f0 on GPIO 2.
    QTest::newRow("V1") << "telmCanV1" << "./images/telmcan.png" << lVariantBar
                        << QStringList{"0101 GPIO 1 8 [0201,0402,0901] 0f",
                                       "0102 GPIO 2 7 [0401,0701,0801,0a01] f0",
                                       "0103 GPIO 3 8 [0501] 00",
                                       "0104 GPIO 4 7 [0601] 00",
                                       "0105 GPIO 5 8 [0301] 00",
                                       "0201 I2C 2 [0101] 00",
                                       "0301 SPI 4 [0105] 00",
                                       "0401 RS232 1 2 [0102] 00",
                                       "0402 RS232 2 2 [0101] 00",
                                       "0501 ADC 8 [0103] 00",
                                       "0601 LED 7 [0104] 00",
                                       "0701 ECL 3 [0102,0801] 00",
                                       "0801 LIN 3 [0102,0701] 00",
                                       "0901 CAN 2 [0101] 00",
                                       "0a01 PWM 1 [0102] 00"};
    QTest::newRow("Varkett") << "Varkett" << "./images/varkett.png" << lVariantBar
                             << QStringList{"0101 GPIO 1 8 [0201,0402,0901] 00",
                                            "0102 GPIO 2 7 [0301,0a01] 00",
                                            "0103 GPIO 3 7 [0601] 00",
                                            "0104 GPIO 4 8 [0501] 00",
                                            "0105 GPIO 5 3 [0701,0801] 07",
                                            "0106 GPIO 6 4 [0401,0701,0801] 00",
                                            "0201 I2C 2 [0101] 00",
                                            "0301 SPI 4 [0102] 00",
                                            "0401 RS232 1 2 [0106] 00",
                                            "0402 RS232 2 2 [0101] 00",
                                            "0501 ADC 8 [0104] 00",
                                            "0601 LED 7 [0103] 00",
                                            "0a01 PWM 1 [0102] 00"};
    QTest::newRow("V2") << "telmCanV2" << "./images/telmcanv2.png" << lVariantBar
                        << QStringList{"0101 PD0..8 8 [0201,0402,0901] 00",
                                       "0102 PB0..7 8 [0301] 00",
                                       "0103 PC0..7 8 [0601] 00",
                                       "0104 PF0..7 8 [0501] 00",
                                       "0105 PE2..7 6 [0701,0801] 00",
                                       "0201 I2C (PD0,1) 2 [0101] 00",
                                       "0301 SPI (PB0..3) 4 [0102] 00",
                                       "0401 RS232 (PD2,3) 2 [0106] 00",
                                       "0501 ADC (PA0..7) 8 [0104] 00",
                                       "0601 LED (PC0..7) 7 [0103] 00",
                                       "0701 ECL (PE2,5..7) 4 [0105,0106,0801] 00",
                                       "0801 LIN (PE2,5..7) 4 [0105,0106,0701] 00",
                                       "0901 CAN (PD5,6) 2 [0101] 00",
                                       "0a01 PWM 1 [0105] 00"};
    // Variant names match case-sensitively: "TELMCANV1" is no known variant, so it gets the
    // unknown-device picture and no blocks, yet it still gets the constructor's tool bar.
    QTest::newRow("upper case") << "TELMCANV1" << "./images/unknown-comdevice.png"
                                << QStringList{"Configure TelmCan", "|", "TelmCan Help"} << QStringList{};
}

void TestConfigItemTelmCan::variants()
{
    QFETCH(QString, strType);
    QFETCH(QString, strPicture);
    QFETCH(QStringList, lToolBar);
    QFETCH(QStringList, lBlocks);

    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), strType}});
    // The records come back in table order, so reordering a variant's table breaks this comparison
    // even when the contents are unchanged.
    QCOMPARE(blockRecords(pObject->controlGetFBlockList()), lBlocks);
    QCOMPARE(pObject->m_strPicture, strPicture);
    // Both picture fields hold the same path here because no user picture was stored;
    // userPictureStays covers the other case.
    QCOMPARE(pObject->m_strDefaultPicture, strPicture);
    QVERIFY(!pObject->pixmap().isNull());
    QStringList lTexts;
    for (const QAction* pAction : pObject->m_pToolBar->actions())
        lTexts.append(pAction->isSeparator() ? QStringLiteral("|") : pAction->text());
    QCOMPARE(lTexts, lToolBar);
    // The bar starts hidden and every block starts inactive for each variant, the unknown one
    // included.
    QVERIFY(pObject->m_pToolBar->isHidden());
    for (const FBlock* pBlock : pObject->controlGetFBlockList())
        QVERIFY(!pBlock->m_bActive);

    // A later change of variant builds the variant's tool bar, hidden like the first.
    pObject->setDeviceType(strType == QLatin1String("Varkett") ? DT_TELMCAN_V2 : DT_VARKETT);
    lTexts.clear();
    for (const QAction* pAction : pObject->m_pToolBar->actions())
        lTexts.append(pAction->isSeparator() ? QStringLiteral("|") : pAction->text());
    // The variant's bar spells "telmCan" with a lower-case t, which tells it apart from the
    // constructor's "TelmCan" bar checked above.
    QCOMPARE(lTexts, (QStringList{"Configure telmCan", "|", "telmCan Help"}));
    QVERIFY(pObject->m_pToolBar->isHidden());
}

// A picture the user set stays over the variant's, and is stored; the variant's is not.
void TestConfigItemTelmCan::userPictureStays()
{
    // The user picture is written to the key group before the object exists, so the first read
    // already finds it.
    writeGroup(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszKey),
               {{QStringLiteral("Picture"), QStringLiteral("./images/rs232.png")}});
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    QCOMPARE(pObject->m_strPicture, QStringLiteral("./images/rs232.png"));
    QCOMPARE(pObject->m_strDefaultPicture, QStringLiteral("./images/telmcan.png"));
    pObject->writeSettings();
    // The stored Picture key still holds the user's path after writeSettings, not the variant's
    // default.
    QCOMPARE(readKey(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszKey), QStringLiteral("Picture")),
             QStringLiteral("./images/rs232.png"));
}

void TestConfigItemTelmCan::defaults()
{
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    // Both collectors must carry the same defaults. The receive delimiter is the literal text
    // backslash-n, bar, backslash-r, because of the C++ escapes, while the send delimiter holds a
    // real carriage return and line feed.
    for (const MessageCollector* pCollector : {&pObject->m_collector1, &pObject->m_collector2}) {
        QVERIFY(pCollector->m_bBinaryMode);
        QVERIFY(pCollector->m_bLineMode);
        QCOMPARE(pCollector->m_strLineDelimiterReceive, QStringLiteral("\\n|\\r"));
        QCOMPARE(pCollector->m_strLineDelimiterSend, QStringLiteral("\r\n"));
    }
    // Both serial channels default to 115200 baud, 8 data bits, parity 0, 1 stop bit and no delay.
    for (const ConfigItemTelmCan::SerialChannel* pChannel : {&pObject->m_serial1, &pObject->m_serial2}) {
        QCOMPARE(pChannel->iBaudRate, 115200);
        QCOMPARE(pChannel->uDataBits, quint8(8));
        QCOMPARE(pChannel->uParity, quint8(0));
        QCOMPARE(pChannel->uStopBits, quint8(1));
        QCOMPARE(pChannel->uDelayTime, quint16(0));
    }
    // With no CAN, I2C or activity keys stored, the baud rate reads 0, both CAN modes read off,
    // the I2C mode reads 4 and the activity text is empty.
    QCOMPARE(pObject->canGetBaudrate(), ushort(0));
    QVERIFY(!pObject->canGetTxMode());
    QVERIFY(!pObject->canGetRxMode());
    QCOMPARE(pObject->i2cGetMode(), 4);
    QVERIFY(pObject->m_strFBlockActivity.isEmpty());
}

// FBCanTxRxModes is one number holding both modes. The rows expect Tx to follow bit 0x100 and Rx
// bit 0x01: 257 (0x101) and 511 (0x1FF) set both, 256 sets only Tx, and 1 sets only Rx.
void TestConfigItemTelmCan::canModes_data()
{
    QTest::addColumn<int>("iModes");
    QTest::addColumn<bool>("bTx");
    QTest::addColumn<bool>("bRx");
    QTest::newRow("257") << 257 << true << true;
    QTest::newRow("256") << 256 << true << false;
    QTest::newRow("1") << 1 << false << true;
    QTest::newRow("511") << 511 << true << true;
}

void TestConfigItemTelmCan::canModes()
{
    QFETCH(int, iModes);
    QFETCH(bool, bTx);
    QFETCH(bool, bRx);
    ConfigItemTelmCan* pObject = m_fixture.create(
        {{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}, {QStringLiteral("FBCanTxRxModes"), iModes}});
    QCOMPARE(pObject->canGetTxMode(), bTx);
    QCOMPARE(pObject->canGetRxMode(), bRx);
}

// Activity, GPIO functions, I2C mode and I2C address are taken at the first read only. A later
// readSettings leaves them as they were even after the file changed, while the CAN baud rate is
// read again.
void TestConfigItemTelmCan::firstReadOnly()
{
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")},
                                                   {QStringLiteral("FBlockActivity"), QStringLiteral("010101")},
                                                   {QStringLiteral("FBGpioFunctions"), QStringLiteral("010002")},
                                                   {QStringLiteral("FBI2cMode"), QStringLiteral("Master")},
                                                   {QStringLiteral("FBI2cAddress"), 0x1A5},
                                                   {QStringLiteral("FBCanBaudRate"), 125}});
    // The stored address 0x1A5 reads back as 0xA5, so only the low eight bits are kept.
    QCOMPARE(pObject->i2cGetAddress(), 0xA5);
    // Rewrites the data group with a different value for every first-read key, the GPIO functions
    // emptied, so a key that was wrongly read again would show.
    writeGroup(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszGroup),
               {{QStringLiteral("FBlockActivity"), QStringLiteral("090101")},
                {QStringLiteral("FBGpioFunctions"), QString()},
                {QStringLiteral("FBI2cMode"), QStringLiteral("Slave")},
                {QStringLiteral("FBI2cAddress"), 3},
                {QStringLiteral("FBCanBaudRate"), 500}});
    pObject->readSettings();
    QCOMPARE(pObject->m_strFBlockActivity, QStringLiteral("010101"));
    QCOMPARE(pObject->m_strGpioFunctions, QStringLiteral("010002"));
    // The mode is still 1, the value that came from "Master", though the file now says "Slave".
    QCOMPARE(pObject->i2cGetMode(), 1);
    QCOMPARE(pObject->i2cGetAddress(), 0xA5);
    // Keys read on every read follow the file.
    QCOMPARE(pObject->canGetBaudrate(), ushort(500));
}

// Activity set by a received telegram survives readSettings. Leaving the variant and returning to
// it clears the activity.
void TestConfigItemTelmCan::sameVariantKeepsFlags()
{
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    // The telegram ends in the same "010101" activity text that blockQueries appends to this
    // prefix, and afterwards block 0x0101 reports active.
    pObject->processMessage(TelmCanFixture::received(QStringLiteral("0001020C010101")));
    QVERIFY(pObject->controlIsFBlockActive(ushort(0x0101)));
    pObject->readSettings();
    QVERIFY(pObject->controlIsFBlockActive(ushort(0x0101)));
    // Leaving for Varkett and coming back to V1 makes block 0x0101 report inactive again.
    pObject->setDeviceType(QStringLiteral("Varkett"));
    pObject->setDeviceType(QStringLiteral("telmCanV1"));
    QVERIFY(!pObject->controlIsFBlockActive(ushort(0x0101)));
}

// Each check pairs a script expression on "o" with the text it must give, written after the last
// "=".
void TestConfigItemTelmCan::blockQueries_data()
{
    QTest::addColumn<QString>("strType");
    QTest::addColumn<QString>("strActivity");
    QTest::addColumn<QStringList>("lChecks"); // script expression on "o" = expected text

    QTest::newRow("V1 RS232 1 blocked by GPIO 2")
        << "telmCanV1" << "010201"
        << QStringList{"o.controlIsFBlockStartable(0x0401)=false",
                       "o.controlGetFBlockBlocker(0x0401).map(function(b){return b.name}).join()=GPIO 2",
                       "o.controlIsFBlockStartable(0x0402)=true", "o.controlGetFBlockBlocker(0x0402).length=0"};
    QTest::newRow("V1 free") << "telmCanV1" << ""
                             << QStringList{"o.controlIsFBlockStartable(0x0401)=true"};
    // The adjacent string literals join into one activity text of five entries, one for each of
    // V1's GPIO blocks.
    QTest::newRow("V1 all GPIO ports")
        << "telmCanV1" << "010101" "010201" "010301" "010401" "010501"
        << QStringList{"o.controlIsFBlockActive(1,255)=true", "o.controlIsFBlockActive(1,0)=true",
                       "o.controlIsFBlockActive(2,255)=false"};
    // With a single GPIO entry, 255 gives false, 0 and 3 give true, and 4 gives false.
    QTest::newRow("V1 some GPIO ports")
        << "telmCanV1" << "010301"
        << QStringList{"o.controlIsFBlockActive(1,255)=false", "o.controlIsFBlockActive(1,0)=true",
                       "o.controlIsFBlockActive(1,3)=true", "o.controlIsFBlockActive(1,4)=false"};
    // Varkett has no block 0x0901, so the lookup gives null and the name an empty string, while
    // 0x0106, which only Varkett's table holds, resolves to "GPIO 6".
    QTest::newRow("Varkett has no CAN")
        << "Varkett" << "010101"
        << QStringList{"o.controlIsFBlockActive(9,255)=false", "o.controlGetFBlock(0x0901)=null",
                       "o.controlGetFBlockName(0x0901)=", "o.controlGetFBlockName(0x0106)=GPIO 6"};
    // V2 lists 0x0106 as RS232's only conflict but has no block with that key, so RS232 1 stays
    // startable even with every GPIO entry and ECL active.
    QTest::newRow("V2 RS232 always startable")
        << "telmCanV2" << "010101" "010201" "010301" "010401" "010501" "070101"
        << QStringList{"o.controlIsFBlockStartable(0x0401)=true", "o.controlIsFBlockStartable(0x0106)=false"};
    // An activity entry for a key no table holds changes nothing: 0x0B01 reads inactive and
    // startable, and its lookup gives null.
    QTest::newRow("unknown key")
        << "telmCanV1" << "0B0101"
        << QStringList{"o.controlIsFBlockActive(0x0B01)=false", "o.controlIsFBlockStartable(0x0B01)=true",
                       "o.controlGetFBlock(0x0B01)=null"};
}

void TestConfigItemTelmCan::blockQueries()
{
    QFETCH(QString, strType);
    QFETCH(QString, strActivity);
    QFETCH(QStringList, lChecks);

    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), strType}});
    // Block state comes from a received telegram, the row's activity text appended to the usual
    // prefix, so these checks cover the message path rather than settings.
    pObject->processMessage(TelmCanFixture::received(QStringLiteral("0001020C") + strActivity));
    QJSEngine engine;
    // toScriptValue hands the object to the engine as the global "o", so the checks call the same
    // methods a project script would call.
    engine.globalObject().setProperty(QStringLiteral("o"), toScriptValue(&engine, pObject));
    for (const QString& strCheck : lChecks) {
        // Splitting at the last "=" lets an expected text be empty, as in the 0x0901 name row, but
        // an expected text may never contain "=".
        const qsizetype iEqual = strCheck.lastIndexOf(QLatin1Char('='));
        const QJSValue value = engine.evaluate(strCheck.left(iEqual));
        // A script error fails here with the engine's own message, instead of comparing an error
        // text.
        QVERIFY2(!value.isError(), qPrintable(value.toString()));
        QCOMPARE(value.toString() == QLatin1String("null") && value.isNull() ? QStringLiteral("null")
                                                                              : value.toString(),
                 strCheck.mid(iEqual + 1));
    }
}

// After an activity telegram and a second telegram, writeSettings stores the three texts
// FBlockActivity, FBGpioStates and FBGpioFunctions in the data group.
void TestConfigItemTelmCan::writesItsThreeTexts()
{
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    pObject->processMessage(TelmCanFixture::received(QStringLiteral("0001020C090101")));
    pObject->processMessage(TelmCanFixture::received(QStringLiteral("0102020C0301")));
    pObject->writeSettings();
    const QString strFile = m_fixture.projectFile();
    const QString strGroup = QLatin1String(TelmCanFixture::g_pszGroup);
    QCOMPARE(readKey(strFile, strGroup, QStringLiteral("FBlockActivity")), QStringLiteral("090101"));
    QCOMPARE(readKey(strFile, strGroup, QStringLiteral("FBGpioStates")),
             QStringLiteral("010002080300040005000600"));
    const QString strFunctions = readKey(strFile, strGroup, QStringLiteral("FBGpioFunctions"));
    // For V1 the functions text is 288 characters (6 * 8 * 6); only its first twelve characters
    // are compared exactly.
    QCOMPARE(strFunctions.size(), 6 * 8 * 6);
    QVERIFY(strFunctions.startsWith(QLatin1String("010000010100")));
}

// Each row lists the telegrams stopDevice sends and whether the CAN database is still loaded when
// the first one leaves. Only Varkett keeps it loaded, and an unknown variant sends nothing.
void TestConfigItemTelmCan::stopPerVariant_data()
{
    QTest::addColumn<QString>("strType");
    QTest::addColumn<QStringList>("lSent");
    QTest::addColumn<bool>("bDatabaseKept");
    QTest::newRow("V1") << "telmCanV1" << QStringList{"0001010000"} << false;
    QTest::newRow("V2") << "telmCanV2" << QStringList{"0001010000"} << false;
    QTest::newRow("Varkett") << "Varkett" << QStringList{"0001010000"} << true;
    QTest::newRow("none") << "unknown" << QStringList{} << true;
}

// The database is closed before the closing telegram leaves.
void TestConfigItemTelmCan::stopPerVariant()
{
    QFETCH(QString, strType);
    QFETCH(QStringList, lSent);
    QFETCH(bool, bDatabaseKept);

    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), strType}});
    // Loads a CAN database into the object's translator so that the stop's effect on it can be
    // seen.
    QVERIFY(pObject->m_translator.openCanDbcFile(QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc")));
    QStringList lDatabaseAtSend;
    QSignalSpy spy(pObject, &ConfigItem::signalVResponse);
    // The lambda runs while the response signal is being emitted and tries to decode a fixed CAN
    // frame at that moment. A nonzero result from translate is recorded as "loaded".
    connect(pObject, &ConfigItem::signalVResponse, pObject, [&] {
        QString strDecoded;
        int iPos = 0;
        const QByteArray baFrame = QByteArray::fromHex("000001F008804A0F0000000000");
        lDatabaseAtSend.append(pObject->m_translator.translate(baFrame, strDecoded, Translator::MODE_CAN, iPos) != 0
                                   ? QStringLiteral("loaded")
                                   : QStringLiteral("empty"));
    });
    pObject->stopDevice();
    QCOMPARE(m_fixture.m_lSent, lSent);
    // When nothing is sent, the lambda never runs, so there is no state to compare.
    if (!lSent.isEmpty())
        QCOMPARE(lDatabaseAtSend, QStringList{bDatabaseKept ? QStringLiteral("loaded") : QStringLiteral("empty")});
}

// Records handed to a script are the program's: a change of variant deletes them under the engine, which then
// reads an empty value, never freed memory.
void TestConfigItemTelmCan::scriptsReadBlocks()
{
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("o"), toScriptValue(&engine, pObject));
    // The script keeps the record "b" of block 0x0901. Its key 2305 is 0x0901 in decimal and its
    // conflict list 257 is 0x0101, matching the V1 row "0901 CAN 2 [0101]".
    QJSValue value = engine.evaluate(QStringLiteral("var b = o.controlGetFBlock(0x0901); b.name + ':' + b.key + ':' + "
                                                    "b.active + ':' + b.conflictKeys"));
    QCOMPARE(value.toString(), QStringLiteral("CAN:2305:false:257"));
    // 15 is the size of the V1 table; 13, checked at the end, is the size of Varkett's.
    QCOMPARE(engine.evaluate(QStringLiteral("o.controlGetFBlockList().length")).toInt(), 15);
    pObject->setDeviceType(QStringLiteral("Varkett"));
    // The script still holds "b" after the switch, and reading its name gives no error.
    value = engine.evaluate(QStringLiteral("String(b.name)"));
    QVERIFY2(!value.isError(), qPrintable(value.toString()));
    QCOMPARE(value.toString(), QStringLiteral("undefined"));
    // Forcing a collection after the switch, then asking for the list again, shows that the
    // engine's clean-up leaves the new Varkett table whole.
    engine.collectGarbage();
    QCOMPARE(pObject->controlGetFBlockList().size(), 13);
}

// slotReconnect passes its text on as one command with "reconnect" metadata and also sends one
// telegram of its own.
void TestConfigItemTelmCan::reconnect()
{
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    QSignalSpy commands(pObject, &ConfigItem::signalVCommand);
    pObject->slotReconnect(QStringLiteral("A123"));
    QCOMPARE(commands.size(), 1);
    const Message msg = commands[0][0].value<Message>();
    QCOMPARE(msg.m_strPayload, QStringLiteral("A123"));
    QCOMPARE(msg.m_strMetadata, QStringLiteral("reconnect"));
    QCOMPARE(m_fixture.m_lSent, QStringList{QStringLiteral("0001010001")});
}

// Each row says whether processCommand passes the message on. Only the exact lower-case words
// "play", "record" and "clear" in the metadata are taken as replay words.
void TestConfigItemTelmCan::replayCommands_data()
{
    QTest::addColumn<QString>("strPayload");
    QTest::addColumn<QString>("strMetadata");
    QTest::addColumn<bool>("bPassedOn");
    QTest::newRow("play") << "" << "play" << false;
    QTest::newRow("record") << "" << "record" << false;
    QTest::newRow("clear") << "" << "clear" << false;
    // "Play" differs only in case, yet it is passed on, so the replay words are matched
    // case-sensitively.
    QTest::newRow("Play") << "" << "Play" << true;
    // The same word in the payload instead of the metadata is passed on like any other command.
    QTest::newRow("payload play") << "play" << "" << true;
}

// Without a connected project the replay words find no device and do nothing; other commands go on.
void TestConfigItemTelmCan::replayCommands()
{
    QFETCH(QString, strPayload);
    QFETCH(QString, strMetadata);
    QFETCH(bool, bPassedOn);
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    pObject->processCommand(Message(QString(), QString(), QDateTime::currentDateTime(), strPayload, strMetadata));
    // The fixture collects every command the object passes on, so zero means the message stopped
    // here.
    QCOMPARE(m_fixture.m_lCommands.size(), bPassedOn ? 1 : 0);
}

QTEST_MAIN(TestConfigItemTelmCan)
#include "tst_configitemtelmcan.moc"
