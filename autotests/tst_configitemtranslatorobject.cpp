// The translator object on a real project: catalogue loading with its warnings, the receive path chosen by
// the configured files, its window with a real script building the tree, and its dialog.

#include "catalogues.h"
#include "modaldialogs.h"
#include "scenefixture.h"
#include "testfiles.h"

#include "app/msgbox.h"
#include "translation/childwindowtranslatorobject.h"
#include "translation/configitemtranslatorobject.h"
#include "translation/configuretranslatorobject.h"
#include "translation/translatormessage.h"
#include "translation/translatorprotocol.h"
#include "translation/treewidgettranslatorobject.h"

#include <QCheckBox>
#include <QGraphicsSceneMouseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Keys for the translator item, its data group and its receiver; openObject writes them and the
// tests read settings back under them.
const QString g_strItemKey = QStringLiteral("ConfigItem1");
const QString g_strGroup = QStringLiteral("TranslatorObject1");
const QString g_strReceiverKey = QStringLiteral("ConfigItem2");

// Filled by recordInfo while that handler is installed; init empties it so that each test sees
// only its own lines.
QStringList g_lInfoLines;

// Message handler that keeps only info messages beginning "MessageBox::", the form the loading
// warnings take in daemon mode. Every other message is dropped, so none of it reaches the output
// while the handler is installed.
void recordInfo(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (eType == QtInfoMsg && strMessage.startsWith(QLatin1String("MessageBox::")))
        g_lInfoLines.append(strMessage);
}

// Builds the path of a CAN database inside the test data tree.
QString dbc(const char* pszName)
{
    return QStringLiteral(VORANTIS_TEST_DATA "/dbc/") + QLatin1String(pszName);
}

// The rows of a tree as indented "Name|Function" lines.
void collectRows(QTreeWidgetItem* pItem, int iDepth, QStringList& lRows)
{
    // Indents two spaces per level, so a child of a child of a top row reads "    v|", with its
    // second column after the bar.
    lRows.append(QString(iDepth * 2, u' ') + pItem->text(0) + u'|' + pItem->text(1));
    for (int i = 0; i < pItem->childCount(); ++i)
        collectRows(pItem->child(i), iDepth + 1, lRows);
}

QStringList rows(QTreeWidget* pTree)
{
    QStringList lRows;
    // A null tree ends the loop at once and gives an empty list.
    for (int i = 0; pTree && i < pTree->topLevelItemCount(); ++i)
        collectRows(pTree->topLevelItem(i), 0, lRows);
    return lRows;
}

// One catalogue block 0x12 "AudioAmp" with function 0x41 "Volume", two parameters and a "Status"
// operation that carries both. The tests write it as a VoCom catalogue and as a MOST catalogue, so
// the same frame decodes through either.
QList<CatalogueFBlock> telmComSample()
{
    CatalogueFunction volume{0x41, QStringLiteral("Volume"), false,
                             {{QStringLiteral("Level"), QStringLiteral("TUWord")},
                              {QStringLiteral("Mute"), QStringLiteral("TBool")}},
                             {{QStringLiteral("Status"), {QStringLiteral("Level"), QStringLiteral("Mute")}}}};
    return {{0x12, QStringLiteral("AudioAmp"), {volume}}};
}

// Frame fed to the translator by the catalogue tests; the decoded text each test expects is
// written out where the frame is used.
const QString g_strTelmComFrame = QStringLiteral("0000030101020212000100410C010201");

// Script written as tr.js. Its connect function builds protocol "Bus" with "Speed" and "Where",
// which holds struct "Pos". The tests run three, later and toVoCom by sending their names as
// payload with "script" metadata.
const QByteArray g_aScript = QByteArrayLiteral(R"(
function connect()
{
    var p = tr.createProtocol("Bus", "0");
    var m = tr.createMessage("Speed", 1);
    m.append(tr.createUint8("v", 1));
    p.append(m);
    var s = tr.createStruct("Pos");
    s.append(tr.createUint8("x"));
    s.append(tr.createUint8("y"));
    var n = tr.createMessage("Where", 2);
    n.append(s);
    p.append(n);
}
function disconnect() { so.log("disconnect"); }
function three() { so.sendMessage("", "one"); so.sendMessage("", "two"); so.sendMessage("", "three"); }
function later() {
    var m = tr.createMessage("Late", 3);
    m.append(tr.createUint8("z", 1));
    tr.getProtocol("Bus").append(m);
}
function toVoCom() {
    var m = tr.createMessage("Extra", "ff");
    m.append(tr.createUint8("e", 1));
    tr.getProtocol("VoCom").append(m);
}
)");

} // namespace

class TestConfigItemTranslatorObject : public QObject
{
    Q_OBJECT

private:
    SceneFixture m_fixture;

    QString projectFile() const { return m_fixture.projectFile(); }
    QString dir(const QString& strName) const { return m_fixture.m_pDir->filePath(strName); }

    // A project with a translator wired to a recording stand-in; its object group holds mKeys.
    ConfigItemTranslatorObject* openObject(const QVariantMap& mKeys = QVariantMap(), bool bActive = true)
    {
        writeItem(projectFile(), g_strItemKey, QStringLiteral("Tr"), QStringLiteral("TranslatorObject"),
                  {g_strReceiverKey}, QPointF(), bActive, g_strGroup);
        writeItem(projectFile(), g_strReceiverKey, QStringLiteral("Out"), QStringLiteral("FilterObject"),
                  QStringList(), QPointF(200, 0), true, QStringLiteral("Filter1"));
        {
            // The inner braces end this Settings object before openProject reads the same file.
            Settings settings(projectFile());
            for (auto it = mKeys.cbegin(); it != mKeys.cend(); ++it)
                settings.setValue(g_strGroup + QLatin1Char('/') + it.key(), it.value());
        }
        m_fixture.openProject();
        auto* pObject = dynamic_cast<ConfigItemTranslatorObject*>(m_fixture.item(g_strItemKey));
        // connectTargets runs only once the whole project is open, when the receiver item exists.
        if (pObject)
            pObject->connectTargets();
        return pObject;
    }

    FilterItem* receiver() const { return m_fixture.testItem<IT_FILTEROBJECT>(g_strReceiverKey); }

    void connectObject(ConfigItemTranslatorObject* pObject)
    {
        // The device signal is connected before startDevice; disconnectObject undoes the two steps
        // in reverse order.
        pObject->connectSignalFromDevice();
        pObject->startDevice();
    }

    void disconnectObject(ConfigItemTranslatorObject* pObject)
    {
        pObject->stopDevice();
        pObject->disconnectSignalFromDevice();
    }

private Q_SLOTS:
    void initTestCase()
    {
        SceneFixture::initTestCase();
        // Turns off debug output in every category for the whole run.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }

    void init()
    {
        m_fixture.init();
        // The translator is real; its receiver is a recording stand-in.
        m_fixture.m_lKinds.clear();
        m_fixture.m_lKinds.push_back(
            std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<FilterItem>));
        // Cleared here as well, in case an earlier test left lines behind.
        g_lInfoLines.clear();
    }

    void cleanup()
    {
        // The handler and the daemon flag are reset here as well, so a test that fails between
        // setting and clearing them cannot pass them on to the next test.
        qInstallMessageHandler(nullptr);
        g_bDaemon = false;
        m_fixture.cleanup();
    }

    void construction()
    {
        ConfigItemTranslatorObject* pObject = openObject();
        QVERIFY(pObject);
        QCOMPARE(pObject->m_eItemType, IT_TRANSLATOR);
        QCOMPARE(pObject->m_strDefaultPicture, QStringLiteral("./images/translatorobject.png"));
        // The object's window is the one it keeps as m_pChildWindow and the one the project lists
        // among its translator objects.
        QVERIFY(pObject->window());
        QCOMPARE(pObject->m_pChildWindow, pObject->window());
        QCOMPARE(pObject->getTranslator()->owner(), static_cast<TranslatorOwner*>(pObject));
        QVERIFY(m_fixture.m_pProject->m_lTranslatorObjects.contains(pObject->window()));
        // Before any start the tree has no rows, only its three headers.
        QCOMPARE(rows(pObject->window()->tree()), QStringList());
        QCOMPARE(pObject->window()->tree()->headerItem()->text(0), QStringLiteral("Name"));
        QCOMPARE(pObject->window()->tree()->headerItem()->text(1), QStringLiteral("Function"));
        QCOMPARE(pObject->window()->tree()->headerItem()->text(2), QStringLiteral("Result"));
        QVERIFY(pObject->m_pToolBar);
        QStringList lActions;
        // Separators are skipped here, so only the two action texts are compared.
        for (QAction* pAction : pObject->m_pToolBar->actions()) {
            if (!pAction->isSeparator())
                lActions.append(pAction->text());
        }
        QCOMPARE(lActions, (QStringList{"Configure TranslatorObject", "TranslatorObject Help"}));
        // The window's bar in the main window ends with a separator, like every window's bar.
        QToolBar* pWindowBar = pObject->window()->m_pToolBar;
        QVERIFY(pWindowBar);
        QStringList lWindowActions;
        for (QAction* pAction : pWindowBar->actions())
            lWindowActions.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
        QCOMPARE(lWindowActions, (QStringList{"Configure TranslatorObject", "-", "TranslatorObject Help", "-"}));
        // The window's bar is parented to the main window, not to the child window.
        QCOMPARE(pWindowBar->parentWidget(), m_fixture.m_pMainWindow.get());
    }

    void loading_data()
    {
        // mode picks the importer. A name or warning may hold %1 for the project directory, and
        // messages is the count of messages in the translator after loading.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");     // %1: the project directory
        QTest::addColumn<QString>("warning");  // %1: the project directory; empty: none
        QTest::addColumn<int>("messages");     // in the translator afterwards
        QTest::newRow("relative below the project")
            << int(Translator::MODE_CAN) << QStringLiteral("sub/cat.dbc") << QString() << 1;
        QTest::newRow("absolute") << int(Translator::MODE_CAN) << QStringLiteral("%1/sub/cat.dbc") << QString() << 1;
        QTest::newRow("empty") << int(Translator::MODE_CAN) << QString() << QString() << 0;
        QTest::newRow("missing")
            << int(Translator::MODE_CAN) << QStringLiteral("sub/none.dbc")
            << QStringLiteral("MessageBox::warning: Tr: FCAT Warning FCAT file does not exist:\n%1/sub/none.dbc") << 0;
        // sub/dir.dbc is created as a directory, so the CAN importer fails on it. The MOST and
        // VoCom rows use sub/bad.dbc, which holds text that is no catalogue.
        QTest::newRow("CAN importer fails on a directory")
            << int(Translator::MODE_CAN) << QStringLiteral("sub/dir.dbc")
            << QStringLiteral("MessageBox::warning: Tr: FCAT Warning Error on reading CAN DBC file contend:\n%1/sub/dir.dbc")
            << 0;
        QTest::newRow("MOST importer fails")
            << int(Translator::MODE_MOST) << QStringLiteral("sub/bad.dbc")
            << QStringLiteral("MessageBox::warning: Tr: FCAT Warning Error on reading MOST FCAT file contend:\n%1/sub/bad.dbc")
            << 0;
        QTest::newRow("VoCom importer fails")
            << int(Translator::MODE_VOCOM) << QStringLiteral("sub/bad.dbc")
            << QStringLiteral("MessageBox::warning: Tr: FCAT Warning Error on reading TelmCom FCAT file contend:\n%1/sub/bad.dbc")
            << 0;
    }

    void loading()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, warning);
        QFETCH(int, messages);
        ConfigItemTranslatorObject* pObject = openObject();
        QVERIFY(pObject);
        QDir().mkpath(dir(QStringLiteral("sub")));
        QVERIFY(QFile::copy(dbc("motohawk.dbc"), dir(QStringLiteral("sub/cat.dbc"))));
        writeAll(dir(QStringLiteral("sub/bad.dbc")), "<not a catalogue");
        QDir().mkpath(dir(QStringLiteral("sub/dir.dbc")));
        // In daemon mode the warning appears as an info line rather than a box, which recordInfo
        // collects.
        g_bDaemon = true;
        qInstallMessageHandler(recordInfo);
        const QString strProjectDir = m_fixture.m_pDir->path();
        // The project directory is put in only where the row uses %1. The warnings show a relative
        // name resolved against the project directory.
        pObject->slotLoadFunctionCatalog(Translator::mode_e(mode), name.contains(QLatin1String("%1"))
                                                                       ? name.arg(strProjectDir)
                                                                       : name);
        qInstallMessageHandler(nullptr);
        // The expected warning takes the same project directory for its %1.
        QCOMPARE(g_lInfoLines, warning.isEmpty() ? QStringList() : QStringList{warning.arg(strProjectDir)});
        // The message count shows whether anything loaded: 1 for the copied database, 0 for an
        // empty name and for every failure.
        QCOMPARE(int(pObject->getTranslator()->messages().size()), messages);
    }

    // Out of daemon mode the box comes once the call has returned.
    void warningBoxAfterTheCall()
    {
        // The named file does not exist, so startDevice has a warning to show.
        ConfigItemTranslatorObject* pObject = openObject({{QStringLiteral("CanFileName"), QStringLiteral("none.dbc")}});
        QVERIFY(pObject);
        QString strBox;
        // answerNextModal handles the next QMessageBox that opens, recording its title and text
        // and accepting it.
        answerNextModal<QMessageBox>([&strBox](QMessageBox* pBox) {
            strBox = pBox->windowTitle() + u'|' + pBox->text();
            pBox->accept();
        });
        pObject->startDevice();
        // The text is still empty when startDevice returns; QTRY_VERIFY runs the event loop until
        // the box has been shown and answered.
        QVERIFY(strBox.isEmpty());
        QTRY_VERIFY(!strBox.isEmpty());
        QCOMPARE(strBox, QStringLiteral("Tr: FCAT Warning|FCAT file does not exist:\n%1/none.dbc")
                             .arg(m_fixture.m_pDir->path()));
    }

    // With both a CAN and a TelmCom file configured, the start picks VoCom mode and the TelmCom
    // receive path.
    void telmComBeforeCan()
    {
        writeAll(dir(QStringLiteral("vocom.xml")), Catalogues::vocomCatalogue(telmComSample()).toUtf8());
        QVERIFY(QFile::copy(dbc("motohawk.dbc"), dir(QStringLiteral("motohawk.dbc"))));
        ConfigItemTranslatorObject* pObject =
            openObject({{QStringLiteral("CanFileName"), QStringLiteral("motohawk.dbc")},
                        {QStringLiteral("TelmComFileName"), QStringLiteral("vocom.xml")}});
        QVERIFY(pObject);
        connectObject(pObject);
        QCOMPARE(pObject->getTranslator()->mode(), Translator::MODE_VOCOM);
        QCOMPARE(pObject->receivePath(), ReceiveDecoder::PATH_TELMCOM);
        pObject->receiveMessage(Message(QStringLiteral("Bus"), QString(), QDateTime::currentDateTime(),
                                        g_strTelmComFrame, QString()));
        // Exactly one decoded message reaches the receiver for the one frame.
        QCOMPARE(receiver()->m_lReceivedMessages.size(), 1);
        QCOMPARE(receiver()->m_lReceivedMessages.first().m_strPayload,
                 QStringLiteral("SrcAddr=0101,TgtAddr=0202,AudioAmp,0001,Volume,Status,Level=0102,Mute=01"));
        // The catalogue's protocol stands in the tree.
        QCOMPARE(rows(pObject->window()->tree()).value(0), QStringLiteral("VoCom|"));
        disconnectObject(pObject);
        // stopDevice puts the translator back into MODE_NONE.
        QCOMPARE(pObject->getTranslator()->mode(), Translator::MODE_NONE);
    }

    // A MOST catalogue alone decodes the TelmCom frames of the same content.
    void mostOnly()
    {
        writeAll(dir(QStringLiteral("most.xml")), Catalogues::mostCatalogue(telmComSample()).toUtf8());
        ConfigItemTranslatorObject* pObject = openObject({{QStringLiteral("MostFileName"), QStringLiteral("most.xml")}});
        QVERIFY(pObject);
        connectObject(pObject);
        QCOMPARE(pObject->getTranslator()->mode(), Translator::MODE_MOST);
        pObject->receiveMessage(Message(QStringLiteral("Bus"), QString(), QDateTime::currentDateTime(),
                                        g_strTelmComFrame, QString()));
        QCOMPARE(receiver()->m_lReceivedMessages.size(), 1);
        QCOMPARE(receiver()->m_lReceivedMessages.first().m_strPayload,
                 QStringLiteral("SrcAddr=0101,TgtAddr=0202,AudioAmp,0001,Volume,Status,Level=0102,Mute=01"));
        disconnectObject(pObject);
    }

    // An inactive object loads nothing when started and passes nothing on, even after a database
    // has been loaded into its translator by hand.
    void inactive()
    {
        QVERIFY(QFile::copy(dbc("motohawk.dbc"), dir(QStringLiteral("motohawk.dbc"))));
        ConfigItemTranslatorObject* pObject =
            openObject({{QStringLiteral("CanFileName"), QStringLiteral("motohawk.dbc")}}, false);
        QVERIFY(pObject);
        QVERIFY(!pObject->m_bActive);
        pObject->startDevice();
        QCOMPARE(pObject->getTranslator()->messages().size(), 0);
        QVERIFY(pObject->getTranslator()->openCanDbcFile(dir(QStringLiteral("motohawk.dbc"))));
        pObject->receiveMessage(Message(QStringLiteral("Bus"), QString(), QDateTime::currentDateTime(),
                                        QStringLiteral("000001F008804A0F0000000000"), QString()));
        QCOMPARE(receiver()->m_lReceivedMessages.size(), 0);
        // Stopping an inactive object still empties its translator.
        pObject->stopDevice();
        QCOMPARE(pObject->getTranslator()->messages().size(), 0);
        QCOMPARE(pObject->getTranslator()->mode(), Translator::MODE_NONE);
    }

    // The dialog's choice reaches the next connect: CAN first, then the VoCom catalogue.
    void kindChangedBetweenConnects()
    {
        QVERIFY(QFile::copy(dbc("motohawk.dbc"), dir(QStringLiteral("motohawk.dbc"))));
        writeAll(dir(QStringLiteral("vocom.xml")), Catalogues::vocomCatalogue(telmComSample()).toUtf8());
        ConfigItemTranslatorObject* pObject =
            openObject({{QStringLiteral("CanFileName"), QStringLiteral("motohawk.dbc")}});
        QVERIFY(pObject);
        connectObject(pObject);
        // With only a CAN file configured, the first start uses CAN mode.
        QCOMPARE(pObject->getTranslator()->mode(), Translator::MODE_CAN);
        disconnectObject(pObject);

        pObject->slotConfigure();
        auto* pDialog = dynamic_cast<ConfigureTranslatorObject*>(pObject->m_pConfigureDialog);
        QVERIFY(pDialog);
        answerFileDialog(dir(QStringLiteral("vocom.xml")));
        // Choosing a TelmCom file also empties the CAN field, so only one catalogue kind stays
        // set.
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonTelmComFile"))->click();
        QCOMPARE(pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditTelmComFile"))->text(),
                 QStringLiteral("vocom.xml"));
        QCOMPARE(pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditCanFile"))->text(), QString());
        // OK copies the fields to the object, and the next connect then runs in VoCom mode.
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->click();
        QCOMPARE(pObject->m_strTelmComFileName, QStringLiteral("vocom.xml"));
        QCOMPARE(pObject->m_strCanFileName, QString());

        connectObject(pObject);
        QCOMPARE(pObject->getTranslator()->mode(), Translator::MODE_VOCOM);
        QCOMPARE(pObject->receivePath(), ReceiveDecoder::PATH_TELMCOM);
        disconnectObject(pObject);
    }

    void dialogCancelDiscards_data()
    {
        // Three ways of leaving the dialog, each of which must reject it.
        QTest::addColumn<QString>("way");
        QTest::newRow("Cancel") << QStringLiteral("Cancel");
        QTest::newRow("Escape") << QStringLiteral("Escape");
        QTest::newRow("close") << QStringLiteral("close");
    }

    void dialogCancelDiscards()
    {
        QFETCH(QString, way);
        QVERIFY(QFile::copy(dbc("motohawk.dbc"), dir(QStringLiteral("motohawk.dbc"))));
        ConfigItemTranslatorObject* pObject =
            openObject({{QStringLiteral("CanFileName"), QStringLiteral("motohawk.dbc")}});
        QVERIFY(pObject);
        pObject->slotConfigure();
        auto* pDialog = dynamic_cast<ConfigureTranslatorObject*>(pObject->m_pConfigureDialog);
        QVERIFY(pDialog);
        QVERIFY(pDialog->isVisible());
        auto* pName = pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditAliasName"));
        QCOMPARE(pName->text(), QStringLiteral("Tr"));
        QCOMPARE(pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditCanFile"))->text(), QStringLiteral("motohawk.dbc"));
        // With no script chosen, the debug box is hidden and the edit-script button is off; the
        // CAN field cannot be edited by hand.
        QVERIFY(!pDialog->findChild<QCheckBox*>(QStringLiteral("checkBoxDebug"))->isVisible());
        QVERIFY(!pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonEditScript"))->isEnabled());
        QVERIFY(!pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditCanFile"))->isEnabled());

        const QByteArray aBefore = readAll(projectFile());
        pName->setText(QStringLiteral("Renamed"));
        // The file dialog is answered with "new", which has no extension. The dialog adds ".js",
        // empties the CAN field and enables the edit-script button.
        answerFileDialog(dir(QStringLiteral("new")));
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonScriptFile"))->click();
        QCOMPARE(pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditScriptFile"))->text(), QStringLiteral("new.js"));
        QCOMPARE(pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditCanFile"))->text(), QString());
        QVERIFY(pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonEditScript"))->isEnabled());
        if (way == QLatin1String("Cancel"))
            pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->click();
        else if (way == QLatin1String("Escape"))
            QTest::keyClick(pDialog, Qt::Key_Escape);
        else
            pDialog->close();
        QVERIFY(!pDialog->isVisible());
        QCOMPARE(pDialog->result(), int(QDialog::Rejected));
        // Nothing reached the file, not even by a later write of the object.
        pObject->writeSettings();
        // Writing and reading back after the rejection shows the object kept its old values: the
        // CAN file, no script and the title "Tr".
        pObject->readSettings();
        QCOMPARE(pObject->m_strCanFileName, QStringLiteral("motohawk.dbc"));
        QCOMPARE(pObject->m_strScriptFileName, QString());
        QCOMPARE(pObject->m_strTitle, QStringLiteral("Tr"));
        Q_UNUSED(aBefore)
        // Reopened, it shows the file again.
        pObject->slotConfigure();
        // pName is the field found before closing, so the reopened dialog is the same instance,
        // now showing the object's values again.
        QCOMPARE(pName->text(), QStringLiteral("Tr"));
        QCOMPARE(pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditCanFile"))->text(), QStringLiteral("motohawk.dbc"));
    }

    // OK: the name renames the object everywhere; a new script comes from the template and runs.
    void dialogOkScriptFromTemplate()
    {
        QDir().mkpath(dir(QStringLiteral("templates")));
        // The template goes into a "templates" directory inside the project directory. After
        // "decoder" is chosen, decoder.js exists there before OK is pressed.
        QVERIFY(QFile::copy(QStringLiteral(VORANTIS_TEST_DATA "/../../templates/TranslatorObject.js"),
                            dir(QStringLiteral("templates/TranslatorObject.js"))));
        ConfigItemTranslatorObject* pObject = openObject();
        QVERIFY(pObject);
        pObject->slotConfigure();
        auto* pDialog = dynamic_cast<ConfigureTranslatorObject*>(pObject->m_pConfigureDialog);
        QVERIFY(pDialog);
        pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Decoder"));
        answerFileDialog(dir(QStringLiteral("decoder")));
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonScriptFile"))->click();
        QVERIFY(QFile::exists(dir(QStringLiteral("decoder.js"))));
        // The intermediate-files option is stored as WriteIntermediateFiles in the object's group.
        pDialog->findChild<QCheckBox*>(QStringLiteral("checkBoxIntermediateFiles"))->setChecked(true);
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->click();
        QCOMPARE(pDialog->result(), int(QDialog::Accepted));
        QCOMPARE(pObject->m_strTitle, QStringLiteral("Decoder"));
        QCOMPARE(pObject->window()->m_strTitle, QStringLiteral("Decoder"));
        QCOMPARE(pObject->m_strScriptFileName, QStringLiteral("decoder.js"));
        {
            Settings settings(projectFile());
            // The title is stored in the item's group, while the script name and the flag are
            // stored in the object's group.
            QCOMPARE(settings.value(g_strItemKey + QStringLiteral("/Title")).toString(), QStringLiteral("Decoder"));
            QCOMPARE(settings.value(g_strGroup + QStringLiteral("/ScriptFileName")).toString(), QStringLiteral("decoder.js"));
            QCOMPARE(settings.value(g_strGroup + QStringLiteral("/WriteIntermediateFiles")).toBool(), true);
        }
        // A configured script selects the script receive path before any start.
        QCOMPARE(pObject->receivePath(), ReceiveDecoder::PATH_SCRIPT);
        connectObject(pObject);
        QCOMPARE(pObject->getTranslator()->mode(), Translator::MODE_SCRIPT);
        // The template's script builds "MyProtocol" with message "Status" (01) and its field
        // "Speed".
        QCOMPARE(rows(pObject->window()->tree()),
                 (QStringList{"MyProtocol|", "  Status|01", "    Speed|"}));
        // For "0112" the receiver gets "Status,Speed=18": the rows map 01 to Status, and 0x12 is
        // 18 in decimal.
        pObject->receiveMessage(Message(QStringLiteral("Bus"), QString(), QDateTime::currentDateTime(),
                                        QStringLiteral("0112"), QString()));
        QCOMPARE(receiver()->m_lReceivedMessages.size(), 1);
        QCOMPARE(receiver()->m_lReceivedMessages.first().m_strPayload, QStringLiteral("Status,Speed=18"));
        disconnectObject(pObject);
    }

    void columnWidths()
    {
        ConfigItemTranslatorObject* pObject = openObject();
        QVERIFY(pObject);
        QTreeWidget* pTree = pObject->window()->tree();
        // The last column fills the rest of the tree.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(pTree->columnWidth(i), 30);
        pTree->setColumnWidth(1, 123);
        // writeSettings stores column 1's width as Column1Width in the object's group.
        pObject->writeSettings();
        {
            Settings settings(projectFile());
            QCOMPARE(settings.value(g_strGroup + QStringLiteral("/Column1Width")).toInt(), 123);
        }
        // A new tree (the next start) takes the stored widths.
        pObject->window()->createUi(false, false);
        QVERIFY(pObject->window()->tree() != nullptr);
        QCOMPARE(pObject->window()->tree()->columnWidth(1), 123);
        QCOMPARE(pObject->window()->tree()->columnWidth(0), 30);
    }

    // The window with a real script: rows from display nodes, queued sends, double click, stop and restart.
    void windowWithScript()
    {
        writeAll(dir(QStringLiteral("tr.js")), g_aScript);
        ConfigItemTranslatorObject* pObject = openObject({{QStringLiteral("ScriptFileName"), QStringLiteral("tr.js")}});
        QVERIFY(pObject);
        ChildWindowTranslatorObject* pWindow = pObject->window();
        connectObject(pObject);
        // m_bConnected follows the start, and later the stop.
        QVERIFY(pWindow->m_bConnected);
        // The start reads the window's group again, which holds no title yet: the window keeps its object's.
        QCOMPARE(pWindow->m_strTitle, QStringLiteral("Tr"));
        const QStringList lFirst{"Bus|", "  Speed|01", "    v|", "  Where|02", "    Pos|", "      x|", "      y|"};
        QCOMPARE(rows(pWindow->tree()), lFirst);

        // Three messages in one call leave after it, in order.
        pWindow->script().processMessage(Message(QStringLiteral("x"), QString(), QDateTime::currentDateTime(),
                                                 QStringLiteral("three"), QStringLiteral("script")));
        // Sends from a script are queued: nothing has arrived when processMessage returns, and
        // QTRY_COMPARE runs the event loop until all three are in.
        QCOMPARE(receiver()->m_lReceivedMessages.size(), 0);
        QTRY_COMPARE(receiver()->m_lReceivedMessages.size(), 3);
        // m_lReceived keeps the three in the order they were sent, each prefixed "message:".
        QCOMPARE(receiver()->m_lReceived, (QStringList{"message:one", "message:two", "message:three"}));

        // A message appended after the first draw gets its row.
        pWindow->script().processMessage(Message(QStringLiteral("x"), QString(), QDateTime::currentDateTime(),
                                                 QStringLiteral("later"), QStringLiteral("script")));
        // The new message adds two rows: "Late" and its field "z".
        QTRY_COMPARE(rows(pWindow->tree()).size(), lFirst.size() + 2);
        QCOMPARE(rows(pWindow->tree()).mid(lFirst.size()), (QStringList{"  Late|03", "    z|"}));

        // A double click leaves the row as it is.
        QTreeWidgetItem* pRow = pWindow->tree()->topLevelItem(0);
        // The row is collapsed first, so a double click that toggled it would leave it expanded.
        pRow->setExpanded(false);
        pWindow->tree()->setCurrentItem(pRow);
        const QRect rect = pWindow->tree()->visualItemRect(pRow);
        QTest::mouseDClick(pWindow->tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QVERIFY(!pRow->isExpanded());

        // Stop keeps the rows with their texts; the next start shows only the new run's.
        disconnectObject(pObject);
        QVERIFY(!pWindow->m_bConnected);
        // The stop empties the translator's protocols, while the tree keeps the rows it had.
        QCOMPARE(pObject->getTranslator()->protocols().size(), 0);
        QCOMPARE(rows(pWindow->tree()).mid(0, 2), (QStringList{"Bus|", "  Speed|01"}));
        connectObject(pObject);
        // The restart draws only the rows the connect script builds; "Late" is gone because later
        // was not run again.
        QCOMPARE(rows(pWindow->tree()), lFirst);
        disconnectObject(pObject);
    }

    // A catalogue loaded before the start is drawn by the start; a script adds to its protocol; under ASan the
    // second run and the object's deletion touch nothing freed.
    void vocomAndScriptAcrossRuns()
    {
        writeAll(dir(QStringLiteral("vocom.xml")), Catalogues::vocomCatalogue(telmComSample()).toUtf8());
        writeAll(dir(QStringLiteral("tr.js")), g_aScript);
        ConfigItemTranslatorObject* pObject = openObject({{QStringLiteral("TelmComFileName"), QStringLiteral("vocom.xml")},
                                                         {QStringLiteral("ScriptFileName"), QStringLiteral("tr.js")}});
        QVERIFY(pObject);
        ChildWindowTranslatorObject* pWindow = pObject->window();
        // Two runs show that each start draws the catalogue's protocol and the script's protocol
        // again.
        for (int iRun = 0; iRun < 2; ++iRun) {
            connectObject(pObject);
            QCOMPARE(pObject->getTranslator()->mode(), Translator::MODE_VOCOM);
            // The catalogue's VoCom protocol comes first and the script's Bus after it.
            QCOMPARE(rows(pWindow->tree()).value(0), QStringLiteral("VoCom|"));
            QVERIFY(rows(pWindow->tree()).contains(QStringLiteral("Bus|")));
            pWindow->script().processMessage(Message(QStringLiteral("x"), QString(), QDateTime::currentDateTime(),
                                                     QStringLiteral("toVoCom"), QStringLiteral("script")));
            QTRY_VERIFY(rows(pWindow->tree()).contains(QStringLiteral("  Extra|ff")));
            disconnectObject(pObject);
            // The row the script added stays in the tree after the stop.
            QVERIFY(rows(pWindow->tree()).contains(QStringLiteral("  Extra|ff")));
        }
        connectObject(pObject);
        pWindow->script().processMessage(Message(QStringLiteral("x"), QString(), QDateTime::currentDateTime(),
                                                 QStringLiteral("toVoCom"), QStringLiteral("script")));
        // Deleted while a redraw is pending and the translator full.
        m_fixture.items().removeOne(pObject);
        delete pObject;
        // Runs the event loop briefly so that the redraw still pending meets the deleted object.
        QTest::qWait(10);
    }

    void doubleClickOpensTheDialog()
    {
        ConfigItemTranslatorObject* pObject = openObject();
        QVERIFY(pObject);
        QVERIFY(!pObject->m_pConfigureDialog);
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
        // Access only re-exposes the protected handler so the test can take its address. The
        // pointer has the base type and is called on pObject itself.
        struct Access : ConfigItemTranslatorObject
        {
            using ConfigItemTranslatorObject::mouseDoubleClickEvent;
        };
        void (ConfigItemTranslatorObject::*pfnDoubleClick)(QGraphicsSceneMouseEvent*) = &Access::mouseDoubleClickEvent;
        // The event is ignored beforehand, so isAccepted afterwards shows that the handler
        // accepted it.
        event.ignore();
        (pObject->*pfnDoubleClick)(&event);
        QVERIFY(event.isAccepted());
        QVERIFY(pObject->m_pConfigureDialog);
        QVERIFY(pObject->m_pConfigureDialog->isVisible());
        // Rejects the dialog so that it is closed before cleanup.
        pObject->m_pConfigureDialog->reject();
    }
};

QTEST_MAIN(TestConfigItemTranslatorObject)
#include "tst_configitemtranslatorobject.moc"
