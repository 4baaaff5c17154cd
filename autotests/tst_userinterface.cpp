// Panels: a real Designer form loaded with QUiLoader into a project window, a real script driving it, real
// project files; and the two object dialogs on the same form.

#include "modaldialogs.h"
#include "scenefixture.h"

#include "scripting/childwindowui.h"
#include "scripting/configitemscriptobject.h"
#include "scripting/configitemui.h"
#include "scripting/configurescriptobject.h"
#include "scripting/configureui.h"
#include "scripting/formfilecopies.h"
#include "scripting/widget.h"
#include "formwidgets.h"

#include <QCheckBox>
#include <QGraphicsScene>
#include <QJSEngine>
#include <QGraphicsSceneMouseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QUiLoader>
#include <QXmlStreamReader>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Panel form used by most tests: pushButtonRead sits two group boxes deep, and labelValue and
// pushButtonDeep sit on a tab page. Tests rewrite the form by replacing the exact pushButtonDeep
// element text or "<string>none</string>", so those substrings must stay as they are.
const QByteArray g_baForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Panel</class>
 <widget class="QWidget" name="Panel">
  <layout class="QVBoxLayout" name="layoutOuter">
   <item>
    <widget class="QGroupBox" name="groupOuter">
     <layout class="QVBoxLayout" name="layoutGroup">
      <item>
       <widget class="QGroupBox" name="groupInner">
        <layout class="QHBoxLayout" name="layoutInner">
         <item>
          <widget class="QPushButton" name="pushButtonRead">
           <property name="text"><string>Read</string></property>
          </widget>
         </item>
        </layout>
       </widget>
      </item>
     </layout>
    </widget>
   </item>
   <item>
    <widget class="QTabWidget" name="tabs">
     <widget class="QWidget" name="tabFirst">
      <layout class="QVBoxLayout" name="layoutTab">
       <item>
        <widget class="QLabel" name="labelValue">
         <property name="text"><string>none</string></property>
        </widget>
       </item>
       <item>
        <widget class="QPushButton" name="pushButtonDeep"/>
       </item>
      </layout>
     </widget>
    </widget>
   </item>
  </layout>
 </widget>
</ui>
)";

// Panel script: connect hooks pushButtonRead to send "get" and announces "connected"; start, stop
// and disconnect report themselves; processMessage puts the payload p into labelValue. probe sends
// a+1, b and the unit field parsed from c, so 42, "text" and an object with unit C give "probe 43
// text C". The receiver records each message as "message:" plus its text.
const QByteArray g_baScript = "function connect() {\n"
                              "  ui.findChild('pushButtonRead').clicked.connect(function () { so.sendMessage('get'); });\n"
                              "  so.sendMessage('connected');\n"
                              "}\n"
                              "function start() { so.sendMessage('started'); }\n"
                              "function stop() { so.sendMessage('stopped'); }\n"
                              "function disconnect() { so.sendMessage('disconnected'); }\n"
                              "function processMessage(t, s, p, m) { ui.findChild('labelValue').text = p; }\n"
                              "function probe(a, b, c) { so.sendMessage('probe ' + (a + 1) + ' ' + b + ' ' + JSON.parse(c).unit); }\n";

// Resolves a path two directories above VORANTIS_TEST_DATA; init uses it to copy the templates.
QString sourceTree(const QString& strPath)
{
    return QDir(QStringLiteral(VORANTIS_TEST_DATA "/../..")).absoluteFilePath(strPath);
}

// Warnings of the code under test, collected.
QStringList g_lWarnings;
// The handler that was active before warningCollector was installed; every message except debug
// output is still passed on to it.
QtMessageHandler g_pfnPrevious = nullptr;

// Keeps only the texts of warnings, so tests can check what the code under test complained about.
// Debug output is neither kept nor forwarded.
void warningCollector(QtMsgType eType, const QMessageLogContext& context, const QString& strText)
{
    if (eType == QtWarningMsg)
        g_lWarnings.append(strText);
    if (g_pfnPrevious && eType != QtDebugMsg)
        g_pfnPrevious(eType, context, strText);
}

} // namespace

// Uses a SceneFixture for the main window and project. It registers the real ConfigItemUi and
// ConfigItemScriptObject for the user interface and script object kinds, so panels and script
// objects run their real forms and scripts while the receiver stays a recording test item.
class TestUserInterface : public QObject
{
    Q_OBJECT

private:
    SceneFixture m_fixture;
    // Kept for one test; cleared in cleanup after the project has been dropped.
    std::vector<std::unique_ptr<TestKindRegistration>> m_lRealKinds;

    // Paths are relative to the fixture's temporary project directory.
    QString file(const QString& strName) const { return m_fixture.m_pDir->filePath(strName); }

    // Creates missing parent directories first and truncates an existing file, so a test can
    // rewrite panel.ui or panel.js between connects.
    void writeFile(const QString& strName, const QByteArray& baContent) const
    {
        QDir().mkpath(QFileInfo(file(strName)).absolutePath());
        QFile f(file(strName));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(baContent);
    }

    // Sets only the given keys inside the group of the project file; keys that are not named keep
    // their values.
    void writeObjectGroup(const QString& strGroup, const QVariantMap& keys) const
    {
        Settings settings(m_fixture.projectFile());
        settings.beginGroup(strGroup);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
    }

    // Opens the project file anew on each call, so it reports what has been written to the file so
    // far.
    QVariant value(const QString& strKey) const { return Settings(m_fixture.projectFile()).value(strKey); }

    // A panel "Panel" sending to a recording "Receiver".
    void openPanelProject(const QString& strForm = QStringLiteral("panel.ui"))
    {
        // panel.ui is always written with the default form. strForm only changes which file the
        // object group names, so a caller that passes another name writes that file itself
        // beforehand, or leaves it missing on purpose.
        writeFile(QStringLiteral("panel.ui"), g_baForm);
        writeFile(QStringLiteral("panel.js"), g_baScript);
        const QString strProject = m_fixture.projectFile();
        // Panel (ConfigItem1) sends to Receiver (ConfigItem2), which is placed 200 to the right;
        // both are active.
        writeItem(strProject, QStringLiteral("ConfigItem1"), QStringLiteral("Panel"),
                  QStringLiteral("UserInterfaceObject"), {QStringLiteral("ConfigItem2")}, QPointF(), true,
                  QStringLiteral("UserInterface1"));
        writeItem(strProject, QStringLiteral("ConfigItem2"), QStringLiteral("Receiver"), QStringLiteral("FilterObject"),
                  {}, QPointF(200, 0), true, QStringLiteral("FilterObject1"));
        writeObjectGroup(QStringLiteral("UserInterface1"), {{QStringLiteral("UserInterfaceFileName"), strForm},
                                                            {QStringLiteral("ScriptFileName"), QStringLiteral("panel.js")},
                                                            {QStringLiteral("Title"), QStringLiteral("Panel")}});
        m_fixture.openProject();
    }

    // Null when ConfigItem1 is not a ConfigItemUi, as in the script object tests.
    ConfigItemUi* panel() const { return dynamic_cast<ConfigItemUi*>(m_fixture.item(QStringLiteral("ConfigItem1"))); }
    FilterItem* receiver() const { return m_fixture.testItem<IT_FILTEROBJECT>(QStringLiteral("ConfigItem2")); }

    // Every item wires its targets first, so the panel's first message already has somewhere to
    // go. Only then is the panel connected and started; this is when the script's connect() runs
    // and sends "connected".
    void connectPanel() const
    {
        for (ConfigItem* pItem : m_fixture.items())
            pItem->connectTargets();
        panel()->connectSignalFromDevice();
        panel()->startDevice();
    }

    // A copy, so each call sees the current list.
    QStringList received() const { return receiver()->m_lReceived; }

private Q_SLOTS:
    void initTestCase()
    {
        // The fixture's one-time setup runs before the collector is installed; the collector then
        // stays in place for all tests.
        SceneFixture::initTestCase();
        g_pfnPrevious = qInstallMessageHandler(warningCollector);
    }

    void init()
    {
        // The real panel and script object constructors must be registered before a test opens a
        // project that contains these kinds.
        m_fixture.init();
        m_lRealKinds.push_back(
            std::make_unique<TestKindRegistration>(IT_USERINTERFACE, &constructConfigItem<ConfigItemUi>));
        m_lRealKinds.push_back(
            std::make_unique<TestKindRegistration>(IT_SIMOBJECT, &constructConfigItem<ConfigItemScriptObject>));
        // The templates are copied into a templates folder of the project directory; fileChoices
        // compares newly created files with these copies.
        QDir().mkpath(file(QStringLiteral("templates")));
        for (const QString& strName : {QStringLiteral("UserInterface.ui"), QStringLiteral("UserInterface.js"),
                                       QStringLiteral("ScriptObject.js")})
            QVERIFY(QFile::copy(sourceTree(QStringLiteral("templates/") + strName),
                                file(QStringLiteral("templates/") + strName)));
        // Warnings from setup do not count against the test.
        g_lWarnings.clear();
    }

    void cleanup()
    {
        // Reset here because fileChoices sets the flag for one of its rows.
        g_bDaemon = false;
        // The project goes before the registrations that built its items.
        m_fixture.m_pProject.reset();
        m_lRealKinds.clear();
        m_fixture.cleanup();
    }

    // ---- the form and "ui" ----------------------------------------------------------------------------------

    void findChild_data()
    {
        // Lookup is by exact object name. Widgets inside group boxes and tab pages, and a tab page
        // itself, are found. Another letter case, a layout, the form's own name and an unknown
        // name give nothing, shown by an empty expected name.
        QTest::addColumn<QString>("strName");
        QTest::addColumn<QString>("strFound");
        QTest::newRow("deep in group boxes") << QStringLiteral("pushButtonRead") << QStringLiteral("pushButtonRead");
        QTest::newRow("on a tab page") << QStringLiteral("pushButtonDeep") << QStringLiteral("pushButtonDeep");
        QTest::newRow("a tab page") << QStringLiteral("tabFirst") << QStringLiteral("tabFirst");
        QTest::newRow("other letter case") << QStringLiteral("pushbuttonread") << QString();
        QTest::newRow("a layout") << QStringLiteral("layoutInner") << QString();
        QTest::newRow("the form itself") << QStringLiteral("Panel") << QString();
        QTest::newRow("unknown") << QStringLiteral("nothing") << QString();
    }

    void findChild()
    {
        QFETCH(QString, strName);
        QFETCH(QString, strFound);
        QBuffer buffer;
        buffer.setData(g_baForm);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QUiLoader loader;
        // The form is owned here; the Widget becomes its child and is deleted with it.
        std::unique_ptr<QWidget> pForm(loader.load(&buffer));
        QVERIFY(pForm);
        auto* pWidget = new Widget(pForm.get());
        // The Widget is a child of the form, and the search reaches the form's other descendants
        // from there, but not the form itself, as the "the form itself" row expects.
        QWidget* pFound = pWidget->findChild(strName);
        QCOMPARE(pFound ? pFound->objectName() : QString(), strFound);
        // Without a parent there is nothing to search, so no row finds anything here.
        Widget orphan;
        QVERIFY(!orphan.findChild(strName));
    }

    void findChildWithEmptyNameGivesAnUnnamedWidget()
    {
        QWidget form;
        auto* pNamed = new QWidget(&form);
        pNamed->setObjectName(QStringLiteral("named"));
        auto* pWidget = new Widget(&form);
        // An empty name gives the Widget itself, not the named sibling.
        QCOMPARE(pWidget->findChild(QString()), pWidget);
    }

    void clickSendsAMessageWithThePanelTitle()
    {
        openPanelProject();
        QVERIFY(panel());
        ChildWindowUi* pWindow = panel()->window();
        QVERIFY(pWindow && pWindow->m_pForm);
        // Connecting runs the script's connect(), whose "connected" is the only message so far.
        connectPanel();
        QCOMPARE(received(), QStringList{QStringLiteral("message:connected")});
        auto* pButton = pWindow->m_pForm->findChild<QPushButton*>(QStringLiteral("pushButtonRead"));
        QVERIFY(pButton);
        // The click runs the script handler at once, so the result is compared without waiting.
        QTest::mouseClick(pButton, Qt::LeftButton);
        QCOMPARE(received().last(), QStringLiteral("message:get"));
        // The panel's title is used as the message source.
        QCOMPARE(receiver()->m_lReceivedMessages.last().m_strSource, QStringLiteral("Panel"));
        // A message to the panel reaches its script, also while the object is inactive.
        panel()->m_bActive = false;
        panel()->receiveMessage(Message(QStringLiteral("Sim"), QString(), QDateTime::currentDateTime(),
                                        QStringLiteral("21.5"), QString()));
        // Restored right after the call; the label check below shows that the message was still
        // handled.
        panel()->m_bActive = true;
        QCOMPARE(pWindow->m_pForm->findChild<QLabel*>(QStringLiteral("labelValue"))->text(), QStringLiteral("21.5"));
    }

    void responseWithScriptMetadataIsEvaluated()
    {
        openPanelProject();
        connectPanel();
        // The "script" metadata makes the payload run as script code, which then sends
        // "evaluated".
        panel()->receiveResponse(Message(QStringLiteral("Sim"), QString(), QDateTime::currentDateTime(),
                                         QStringLiteral("so.sendMessage('evaluated')"), QStringLiteral("script")));
        QCOMPARE(received().last(), QStringLiteral("message:evaluated"));
    }

    void projectStartAndStopReachTheScript()
    {
        openPanelProject();
        connectPanel();
        m_fixture.m_pProject->startSimulation();
        m_fixture.m_pProject->stopSimulation();
        // mid(1) skips the "message:connected" from connectPanel; start and stop arrive in that
        // order.
        QCOMPARE(received().mid(1), (QStringList{QStringLiteral("message:started"), QStringLiteral("message:stopped")}));
    }

    void callbacksOnlyWhileConnected()
    {
        openPanelProject();
        ChildWindowUi* pWindow = panel()->window();
        // A separate engine is used only to build the arguments. The script calls JSON.parse(c)
        // and gets the unit "C", which shows the object reaches it as JSON text.
        QJSEngine engine;
        QJSValue object = engine.newObject();
        object.setProperty(QStringLiteral("unit"), QStringLiteral("C"));
        const QJSValueList args{QJSValue(42), QJSValue(QStringLiteral("text")), object};
        // Callbacks are refused before connect, and again after stop and disconnect.
        QVERIFY(!pWindow->isCallbackReady());
        connectPanel();
        QVERIFY(pWindow->isCallbackReady());
        pWindow->callCallback(QStringLiteral("Caller"), QStringLiteral("probe"), args,
                              {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, false);
        // Waits, because the call may complete through the event loop; 42 + 1 gives 43.
        QTRY_COMPARE(received().last(), QStringLiteral("message:probe 43 text C"));
        panel()->stopDevice();
        panel()->disconnectSignalFromDevice();
        QVERIFY(!pWindow->isCallbackReady());
    }

    void reconnectReloadsAChangedForm()
    {
        openPanelProject();
        connectPanel();
        ChildWindowUi* pWindow = panel()->window();
        // The widget is not in the form loaded at the first connect.
        QVERIFY(!pWindow->m_pForm->findChild<QCheckBox*>(QStringLiteral("checkBoxNew")));
        QByteArray baChanged = g_baForm;
        baChanged.replace("<widget class=\"QPushButton\" name=\"pushButtonDeep\"/>",
                          "<widget class=\"QCheckBox\" name=\"checkBoxNew\"/>");
        // The file is changed while the panel is connected; the new widget shows only after the
        // next connect.
        writeFile(QStringLiteral("panel.ui"), baChanged);
        panel()->stopDevice();
        panel()->disconnectSignalFromDevice();
        connectPanel();
        QVERIFY(pWindow->m_pForm->findChild<QCheckBox*>(QStringLiteral("checkBoxNew")));
        QCOMPARE(pWindow->m_iWidgetCount, 1);
    }

    void badForms_data()
    {
        // strReason is text that must appear both in the warnings and in the status bar: the file
        // name, or "directory".
        QTest::addColumn<QString>("strForm");
        QTest::addColumn<QByteArray>("baContent");
        QTest::addColumn<QString>("strReason");
        QTest::newRow("missing") << QStringLiteral("gone.ui") << QByteArray() << QStringLiteral("gone.ui");
        QTest::newRow("a directory") << QStringLiteral("dir.ui") << QByteArray() << QStringLiteral("directory");
        QTest::newRow("garbage") << QStringLiteral("garbage.ui") << QByteArray("\x01\x02 not xml <<<")
                                 << QStringLiteral("garbage.ui");
        QTest::newRow("unknown class")
            << QStringLiteral("unknown.ui")
            << QByteArray("<ui version=\"4.0\"><widget class=\"NoSuchWidget\" name=\"x\"/></ui>")
            << QStringLiteral("unknown.ui");
    }

    void badForms()
    {
        QFETCH(QString, strForm);
        QFETCH(QByteArray, baContent);
        QFETCH(QString, strReason);
        // The "missing" row writes nothing because its content is empty, "a directory" makes
        // dir.ui a directory, and the other rows write the given bytes.
        if (strForm == QLatin1String("dir.ui"))
            QDir().mkpath(file(strForm));
        else if (!baContent.isEmpty())
            writeFile(strForm, baContent);
        // Sends "null" when pushButtonRead cannot be found, showing that the script still runs and
        // ui stays usable without a form.
        writeFile(QStringLiteral("probe.js"),
                  "function connect() { so.sendMessage(ui.findChild('pushButtonRead') === null ? 'null' : 'found'); }\n");
        openPanelProject(strForm);
        // The group is changed after the project is open, so readSettings below is needed for the
        // window to take probe.js.
        writeObjectGroup(QStringLiteral("UserInterface1"), {{QStringLiteral("ScriptFileName"), QStringLiteral("probe.js")}});
        ChildWindowUi* pWindow = panel()->window();
        pWindow->readSettings();
        // Warnings raised while opening are dropped; only those raised by the connect count.
        g_lWarnings.clear();
        connectPanel();
        // No form is kept after a failed load.
        QVERIFY(!pWindow->m_pForm);
        QCOMPARE(received(), QStringList{QStringLiteral("message:null")});
        const QString strWarnings = g_lWarnings.join(QLatin1Char('\n'));
        QVERIFY2(strWarnings.contains(QStringLiteral("ChildWindowUi::createUi")) && strWarnings.contains(strReason),
                 qPrintable(strWarnings));
        QVERIFY2(pWindow->m_pStatusBar->currentMessage().contains(strReason),
                 qPrintable(pWindow->m_pStatusBar->currentMessage()));
    }

    void absoluteFormNameIsUsedAsItIs()
    {
        QTemporaryDir other;
        QFile f(other.filePath(QStringLiteral("outside.ui")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(g_baForm);
        f.close();
        // The object group is given an absolute name as is.
        openPanelProject(f.fileName());
        // The name is stored without being joined to the project directory, and the form loads
        // from outside that directory.
        QCOMPARE(panel()->window()->m_strFormPath, f.fileName());
        QVERIFY(panel()->window()->m_pForm);
    }

    // Every file a form names is read like the form itself: one that would block (a FIFO without a writer) or
    // never end (a device) refuses the form, and the reason names it.
    void namedFileThatIsNoRegularFileRefusesTheForm_data()
    {
        QTest::addColumn<QByteArray>("baWidget"); // "NAMED" stands for the named file
        QTest::addColumn<bool>("bDevice");
        QTest::newRow("label picture")
            << QByteArray(R"(<widget class="QLabel" name="x"><property name="pixmap"><pixmap>NAMED</pixmap></property></widget>)")
            << false;
        QTest::newRow("button icon")
            << QByteArray(R"(<widget class="QPushButton" name="x"><property name="icon"><iconset><normaloff>NAMED</normaloff></iconset></property></widget>)")
            << false;
        QTest::newRow("icon of the old kind")
            << QByteArray(R"(<widget class="QPushButton" name="x"><property name="icon"><iconset>NAMED</iconset></property></widget>)")
            << false;
        QTest::newRow("style sheet image")
            << QByteArray(R"(<widget class="QLabel" name="x"><property name="styleSheet"><string>QLabel { background-image: url("NAMED"); }</string></property></widget>)")
            << false;
        QTest::newRow("picture in rich text")
            << QByteArray(R"(<widget class="QLabel" name="x"><property name="text"><string>&lt;b&gt;a&lt;/b&gt;&lt;img src="NAMED"&gt;</string></property></widget>)")
            << false;
        QTest::newRow("browser source")
            << QByteArray(R"(<widget class="QTextBrowser" name="x"><property name="source"><url><string>file://NAMED</string></url></property></widget>)")
            << false;
        QTest::newRow("Markdown picture")
            << QByteArray(R"(<widget class="QLabel" name="x"><property name="textFormat"><enum>Qt::MarkdownText</enum></property><property name="text"><string>![p](NAMED)</string></property></widget>)")
            << false;
        QTest::newRow("style sheet linked from rich text")
            << QByteArray(R"(<widget class="QTextBrowser" name="x"><property name="html"><string>&lt;html&gt;&lt;head&gt;&lt;link rel="stylesheet" type="text/css" href="NAMED"&gt;&lt;/head&gt;&lt;body&gt;a&lt;/body&gt;&lt;/html&gt;</string></property></widget>)")
            << false;
        QTest::newRow("window icon from a device")
            << QByteArray(R"(<widget class="QLabel" name="x"><property name="windowIcon"><iconset><normalon>NAMED</normalon></iconset></property></widget>)")
            << true;
    }

    void namedFileThatIsNoRegularFileRefusesTheForm()
    {
        QFETCH(QByteArray, baWidget);
        QFETCH(bool, bDevice);
        // Either a FIFO in the project directory, made with mode 0600, or /dev/zero for the device
        // row.
        const QString strNamed = bDevice ? QStringLiteral("/dev/zero") : file(QStringLiteral("pipe.png"));
        if (!bDevice)
            QCOMPARE(::mkfifo(QFile::encodeName(strNamed).constData(), 0600), 0);
        // Should the loader open the FIFO after all, a writer that comes and goes lets it go on, so that the
        // fault shows as a failed check and not as a hang.
        std::atomic<bool> bDone{false};
        // For FIFO rows the thread waits 200 × 10 ms = 2 s, then tries to open a writer every 10
        // ms until bDone is set, for at most 3000 rounds (about 30 s in all). A non-blocking write
        // open of a FIFO fails while no reader has it open, so a writer appears only while the
        // loader is reading. For the device row the loop does not run.
        std::thread unblocker([&bDone, strNamed, bDevice]() {
            const QByteArray baPath = QFile::encodeName(strNamed);
            for (int i = 0; i < 3000 && !bDone && !bDevice; ++i) {
                QThread::msleep(10);
                if (i < 200)
                    continue;
                const int fd = ::open(baPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        QByteArray baForm = g_baForm;
        // The injected widget replaces pushButtonDeep, with NAMED turned into the local path.
        baForm.replace("<widget class=\"QPushButton\" name=\"pushButtonDeep\"/>",
                       QByteArray(baWidget).replace("NAMED", QFile::encodeName(strNamed)));
        writeFile(QStringLiteral("named.ui"), baForm);
        g_lWarnings.clear();
        openPanelProject(QStringLiteral("named.ui"));
        ChildWindowUi* pWindow = panel()->window();
        pWindow->grab(); // pictures of style sheets and rich texts are read when painted
        // The thread is stopped only after painting, so reads made during grab are also covered.
        bDone = true;
        unblocker.join();
        // The whole form is refused; it is not loaded without the file.
        QVERIFY(!pWindow->m_pForm);
        // The expected reason is the named path followed by ": not a regular file", and the load
        // error starts with the form's own path.
        const QString strReason = strNamed + QStringLiteral(": not a regular file");
        QVERIFY2(pWindow->m_strLoadError.contains(strReason), qPrintable(pWindow->m_strLoadError));
        QVERIFY2(pWindow->m_strLoadError.startsWith(file(QStringLiteral("named.ui"))), qPrintable(pWindow->m_strLoadError));
        QVERIFY2(g_lWarnings.join(QLatin1Char('\n')).contains(strReason), qPrintable(g_lWarnings.join(QLatin1Char('\n'))));
    }

    // However small its files, a form cannot have the window copy without end.
    void formNamingTooManyFilesIsRefused()
    {
        QTemporaryDir dir;
        QByteArray baForm = "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"F\">";
        // i runs from 0 to s_iMaxFiles inclusive, so the form names one file more than the limit.
        for (int i = 0; i <= FormFileCopies::s_iMaxFiles; ++i) {
            const QString strName = dir.filePath(QStringLiteral("%1.png").arg(i));
            // Opening for writing creates an empty file, which is closed when picture goes out of
            // scope.
            QFile picture(strName);
            QVERIFY(picture.open(QIODevice::WriteOnly));
            baForm += "<widget class=\"QLabel\" name=\"l" + QByteArray::number(i) + "\"><property name=\"pixmap\"><pixmap>"
                      + QFile::encodeName(strName) + "</pixmap></property></widget>";
        }
        baForm += "</widget></ui>";
        FormFileCopies copies;
        QString strWhy;
        // redirect works on baForm in place, takes the temporary directory as base and puts the
        // reason into strWhy.
        QVERIFY(!copies.redirect(baForm, QDir(dir.path()), &strWhy));
        // The reason names the file with index s_iMaxFiles, the first one past the limit. With a
        // limit of 3, files 0 to 3 are named and 3.png is reported.
        QCOMPARE(strWhy, QStringLiteral("%1: the form names more than %2 files")
                             .arg(dir.filePath(QStringLiteral("%1.png").arg(FormFileCopies::s_iMaxFiles)))
                             .arg(FormFileCopies::s_iMaxFiles));
    }

    // Pictures, icons and style-sheet images that are regular files still show; a missing one stays missing
    // without costing the form.
    void namedPicturesStillShow()
    {
        // A 4×3 red picture; the loaded pixels are converted back to RGB32 before they are
        // compared with it.
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(file(QStringLiteral("red.png"))));
        const QByteArray baRed = QFile::encodeName(file(QStringLiteral("red.png")));
        QByteArray baForm = g_baForm;
        // The replacement closes the layout item and opens new ones, so the picture label, the
        // button with icon and style sheet, and labelGone with its missing file each get their own
        // item.
        baForm.replace("<widget class=\"QPushButton\" name=\"pushButtonDeep\"/>",
                       "<widget class=\"QLabel\" name=\"labelPicture\"><property name=\"pixmap\"><pixmap>" + baRed
                           + "</pixmap></property></widget></item><item>"
                             "<widget class=\"QPushButton\" name=\"pushButtonIcon\"><property name=\"icon\"><iconset><normaloff>"
                           + baRed
                           + "</normaloff></iconset></property>"
                             "<property name=\"styleSheet\"><string>QPushButton { background-image: url(" + baRed
                           + "); }</string></property></widget></item><item>"
                             "<widget class=\"QLabel\" name=\"labelGone\"><property name=\"pixmap\"><pixmap>"
                           + QFile::encodeName(file(QStringLiteral("gone.png"))) + "</pixmap></property></widget>");
        writeFile(QStringLiteral("pictures.ui"), baForm);
        openPanelProject(QStringLiteral("pictures.ui"));
        ChildWindowUi* pWindow = panel()->window();
        QVERIFY2(pWindow->m_pForm, qPrintable(pWindow->m_strLoadError));
        const QPixmap picture = pWindow->m_pForm->findChild<QLabel*>(QStringLiteral("labelPicture"))->pixmap();
        // The label holds the same pixels as the file written above.
        QCOMPARE(picture.toImage().convertToFormat(QImage::Format_RGB32), image);
        auto* pButton = pWindow->m_pForm->findChild<QPushButton*>(QStringLiteral("pushButtonIcon"));
        QCOMPARE(pButton->icon().pixmap(QSize(4, 3)).toImage().convertToFormat(QImage::Format_RGB32), image);
        // The style sheet still contains its url( reference after loading.
        QVERIFY(pButton->styleSheet().contains(QStringLiteral("url(")));
        // Painting reads the style-sheet image. The missing file then only leaves labelGone's
        // picture empty, and the rest of the form is still there.
        pWindow->grab();
        QVERIFY(pWindow->m_pForm->findChild<QLabel*>(QStringLiteral("labelGone"))->pixmap().isNull());
        QVERIFY(pWindow->m_pForm->findChild<QPushButton*>(QStringLiteral("pushButtonRead")));
    }

    // Only a name that Qt itself opens as a file is pointed at a copy; every other text of the form reaches the
    // widget as written, and a form whose texts name no file is handed to the loader byte for byte. "PIC" stands
    // for a picture beside the form; bRedirected: the text names it where Qt opens it.
    void onlyNamesQtOpensAreRedirected_data()
    {
        QTest::addColumn<QByteArray>("baWidget"); // one widget; its first <string> is the text looked at
        QTest::addColumn<bool>("bRedirected");
        // Builds a QLabel whose text is baText, with an optional textFormat enum property.
        const auto label = [](const QByteArray& baText, const QByteArray& baFormat = QByteArray()) {
            return "<widget class=\"QLabel\" name=\"x\"><property name=\"text\"><string>" + baText
                   + "</string></property>"
                   + (baFormat.isEmpty() ? QByteArray()
                                         : "<property name=\"textFormat\"><enum>" + baFormat + "</enum></property>")
                   + "</widget>";
        };
        // The rows up to the blank line name the picture only where Qt does not open it:
        // plain-text formats, Markdown code or plain links, text outside tags, a style sheet link
        // without text/css, and properties such as a button text, a status tip or a text edit's
        // plain text.
        QTest::newRow("rich text with attribute-like words")
            << label("&lt;b&gt;CAN frame&lt;/b&gt; src=0x10 dst=0x20") << false;
        QTest::newRow("Markdown picture in a label shown as plain text")
            << label("Write ![alt](PIC) for pictures") << false;
        QTest::newRow("url() and background= in rich text, outside tags")
            << label("&lt;i&gt;note&lt;/i&gt; url(PIC) and background=blue") << false;
        QTest::newRow("picture tag in a label set to plain text")
            << label("&lt;img src=\"PIC\"&gt;", "Qt::PlainText") << false;
        QTest::newRow("picture in Markdown code") << label("`![a](PIC)` is how", "Qt::MarkdownText") << false;
        QTest::newRow("plain link, not a picture, in Markdown") << label("[a](PIC)", "Qt::MarkdownText") << false;
        QTest::newRow("style sheet link without type text/css")
            << label("&lt;link rel=\"stylesheet\" href=\"PIC\"&gt;&lt;b&gt;x&lt;/b&gt;") << false;
        QTest::newRow("picture tag in a button text")
            << QByteArray("<widget class=\"QPushButton\" name=\"x\"><property name=\"text\"><string>&lt;img "
                          "src=\"PIC\"&gt;</string></property></widget>")
            << false;
        QTest::newRow("picture tag in a status tip")
            << QByteArray("<widget class=\"QLabel\" name=\"x\"><property name=\"statusTip\"><string>&lt;b&gt;&lt;img "
                          "src=\"PIC\"&gt;</string></property></widget>")
            << false;
        QTest::newRow("picture tag in plain text of a text edit")
            << QByteArray("<widget class=\"QTextEdit\" name=\"x\"><property name=\"plainText\"><string>&lt;img "
                          "src=\"PIC\"&gt;</string></property></widget>")
            << false;

        // From here on the rows name the picture where Qt opens it: img src quoted or unquoted and
        // in any case, cell or body backgrounds, url() in a style attribute, a text/css link,
        // Markdown pictures inline or by reference, tool tips, a text browser's HTML and a
        // promoted label.
        QTest::newRow("picture in rich text") << label("&lt;b&gt;a&lt;/b&gt; src=1 &lt;img src=\"PIC\"&gt; b") << true;
        QTest::newRow("picture in rich text, unquoted") << label("&lt;b&gt;a&lt;/b&gt;&lt;IMG width=3 SRC=PIC&gt;") << true;
        QTest::newRow("cell background in rich text")
            << label("&lt;table&gt;&lt;tr&gt;&lt;td background='PIC'&gt;x&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;", "Qt::RichText")
            << true;
        QTest::newRow("background image in a style attribute")
            << label("&lt;p style=\"color: red; background-image: url(PIC)\"&gt;x&lt;/p&gt;") << true;
        QTest::newRow("style sheet linked as text/css")
            << label("&lt;link type=\"text/css\" href=\"PIC\"&gt;&lt;b&gt;x&lt;/b&gt;") << true;
        QTest::newRow("Markdown picture") << label("See ![alt](PIC \"t\") here", "Qt::MarkdownText") << true;
        QTest::newRow("Markdown picture by reference")
            << label("![alt][r]\n\n[r]: PIC\n", "Qt::TextFormat::MarkdownText") << true;
        QTest::newRow("picture in a tool tip")
            << QByteArray("<widget class=\"QPushButton\" name=\"x\"><property name=\"toolTip\"><string>&lt;b&gt;t&lt;/b&gt;"
                          "&lt;img src=\"PIC\"&gt;</string></property></widget>")
            << true;
        QTest::newRow("picture in the HTML of a text browser")
            << QByteArray("<widget class=\"QTextBrowser\" name=\"x\"><property name=\"html\"><string>&lt;html&gt;&lt;body "
                          "background=\"PIC\"&gt;x&lt;/body&gt;&lt;/html&gt;</string></property></widget>")
            << true;
        // FancyLabel is declared in the form's customwidgets as extending QLabel, so its text is
        // treated like a label's.
        QTest::newRow("picture in rich text of a promoted label")
            << QByteArray("<widget class=\"FancyLabel\" name=\"x\"><property name=\"text\"><string>&lt;img "
                          "src=\"PIC\"&gt;</string></property></widget>")
            << true;
    }

    void onlyNamesQtOpensAreRedirected()
    {
        QFETCH(QByteArray, baWidget);
        QFETCH(bool, bRedirected);
        QTemporaryDir dir;
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(dir.filePath(QStringLiteral("pic.png"))));
        // The widget is wrapped in a full form, and PIC becomes pic.png, relative to the temporary
        // directory.
        const QByteArray baWritten =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n <class>F</class>\n"
            " <widget class=\"QWidget\" name=\"F\">\n  " + QByteArray(baWidget).replace("PIC", "pic.png")
            + "\n </widget>\n <customwidgets><customwidget><class>FancyLabel</class><extends>QLabel</extends>"
              "<header>fancy.h</header></customwidget></customwidgets>\n</ui>\n";
        QByteArray baForm = baWritten;
        FormFileCopies copies;
        QString strWhy;
        // Every row must pass; the rows differ only in whether the bytes change.
        QVERIFY2(copies.redirect(baForm, QDir(dir.path()), &strWhy), qPrintable(strWhy));
        if (!bRedirected) {
            // With no name that Qt opens, the form comes back byte for byte.
            QCOMPARE(baForm, baWritten);
            return;
        }
        // The text differs from the written one in the picture's name only, and names a copy of the picture.
        const auto firstString = [](const QByteArray& baXml) {
            QXmlStreamReader reader(baXml);
            while (!reader.atEnd()) {
                if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("string"))
                    return reader.readElementText();
            }
            return QString();
        };
        const QString strWritten = firstString(baWritten);
        const QString strLoaded = firstString(baForm);
        const qsizetype iName = strWritten.indexOf(QLatin1String("pic.png"));
        // 7 is the length of "pic.png". For the text "![alt](pic.png)", iName is 7 and iTail is 15
        // - 7 - 7 = 1, the closing parenthesis.
        const qsizetype iTail = strWritten.size() - iName - 7;
        QVERIFY2(strLoaded != strWritten && strLoaded.startsWith(strWritten.left(iName))
                     && strLoaded.endsWith(strWritten.right(iTail)),
                 qPrintable(strLoaded));
        // The copy's name is whatever lies between the unchanged head and tail; a file: URL is
        // turned into a local path before it is used.
        const QString strCopy = strLoaded.mid(iName, strLoaded.size() - iName - iTail);
        const QString strCopyPath = strCopy.startsWith(QLatin1String("file:")) ? QUrl(strCopy).toLocalFile() : strCopy;
        // The copy lies outside the temporary directory, so what gets read is not the original
        // file.
        QVERIFY2(!strCopyPath.startsWith(dir.path()), qPrintable(strCopyPath));
        // The copy still shows the blue picture.
        QCOMPARE(QImage(strCopyPath).convertToFormat(QImage::Format_RGB32), image);
    }

    // The issue's panel: the label shows, and its script reads, the text as the form has it.
    void scriptReadsTheLabelAsWritten()
    {
        // file.png exists but holds no picture. Both texts mention it only where Qt does not open
        // files, so the form must load and keep the texts.
        writeFile(QStringLiteral("file.png"), QByteArray("not read"));
        QByteArray baForm = g_baForm;
        baForm.replace("<string>none</string>",
                       "<string>&lt;b&gt;CAN frame&lt;/b&gt; src=0x10 dst=0x20 url(file.png)</string>");
        baForm.replace("<widget class=\"QPushButton\" name=\"pushButtonDeep\"/>",
                       "<widget class=\"QLabel\" name=\"labelHint\"><property name=\"text\"><string>Write "
                       "![alt](file.png) for pictures</string></property></widget>");
        writeFile(QStringLiteral("texts.ui"), baForm);
        openPanelProject(QStringLiteral("texts.ui"));
        // The script is rewritten after the project is open; the messages below show that connect
        // runs this new version.
        writeFile(QStringLiteral("panel.js"), "function connect() { so.sendMessage(ui.findChild('labelValue').text);"
                                              " so.sendMessage(ui.findChild('labelHint').text); }\n");
        connectPanel();
        ChildWindowUi* pWindow = panel()->window();
        QVERIFY2(pWindow->m_pForm, qPrintable(pWindow->m_strLoadError));
        // The script reads the label texts with entities decoded and nothing replaced.
        QCOMPARE(received(), (QStringList{QStringLiteral("message:<b>CAN frame</b> src=0x10 dst=0x20 url(file.png)"),
                                          QStringLiteral("message:Write ![alt](file.png) for pictures")}));
        QCOMPARE(pWindow->m_pForm->findChild<QLabel*>(QStringLiteral("labelHint"))->text(),
                 QStringLiteral("Write ![alt](file.png) for pictures"));
    }

    // ---- the dialogs -------------------------------------------------------------------------------------------

    void panelDialogWidgets()
    {
        openPanelProject();
        // The dialog is built directly on ConfigItem1 of the project, without going through
        // slotConfigure.
        ConfigureUi dialog(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), panel());
        const QObject* ui = &dialog;
        QCOMPARE(w<QLabel>(ui, QStringLiteral("labelAliasName"))->text(), QStringLiteral("UI Name"));
        QCOMPARE(w<QLabel>(ui, QStringLiteral("labelUiFile"))->text(), QStringLiteral("UI File"));
        QCOMPARE(w<QLabel>(ui, QStringLiteral("labelScriptFile"))->text(), QStringLiteral("JavaScript File"));
        QCOMPARE(w<QCheckBox>(ui, QStringLiteral("checkBoxDebug"))->text(), QStringLiteral("Start Debugger"));
        // The debugger box is hidden in the panel dialog.
        QVERIFY(w<QCheckBox>(ui, QStringLiteral("checkBoxDebug"))->isHidden());
        QCOMPARE(w<QCheckBox>(ui, QStringLiteral("checkBoxIntermediateFiles"))->text(), QStringLiteral("Write Intermediate Files"));
        QCOMPARE(w<QPushButton>(ui, QStringLiteral("pushButtonOk"))->text(), QStringLiteral("&Ok"));
        QCOMPARE(w<QPushButton>(ui, QStringLiteral("pushButtonCancel"))->text(), QStringLiteral("&Cancel"));
        // Both file fields are disabled; file names are set through the buttons, not typed in.
        QVERIFY(!w<QLineEdit>(ui, QStringLiteral("lineEditUiFile"))->isEnabled());
        QVERIFY(!w<QLineEdit>(ui, QStringLiteral("lineEditScriptFile"))->isEnabled());
        const QString strTip = QStringLiteral("<html><head/><body><p>To create a new File, click on the 3 dots "
                                              "&quot;...&quot; and type a new file name.</p></body></html>");
        QCOMPARE(w<QPushButton>(ui, QStringLiteral("pushButtonUiFile"))->toolTip(), strTip);
        QCOMPARE(w<QPushButton>(ui, QStringLiteral("pushButtonScriptFile"))->toolTip(), strTip);
        // The fields are filled from the project file written by openPanelProject; the window
        // title is the object's title.
        QCOMPARE(w<QLineEdit>(ui, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Panel"));
        QCOMPARE(w<QLineEdit>(ui, QStringLiteral("lineEditUiFile"))->text(), QStringLiteral("panel.ui"));
        QCOMPARE(w<QLineEdit>(ui, QStringLiteral("lineEditScriptFile"))->text(), QStringLiteral("panel.js"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Panel"));
    }

    void scriptObjectDialogWidgets()
    {
        // A script object on its own; no panel is written.
        writeItem(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), QStringLiteral("Sim"),
                  QStringLiteral("SimObject"), {}, QPointF(), true, QStringLiteral("SimObject1"));
        writeObjectGroup(QStringLiteral("SimObject1"), {{QStringLiteral("FileName"), QStringLiteral("sim.js")},
                                                        {QStringLiteral("WriteIntermediateFiles"), true}});
        m_fixture.openProject();
        ConfigureScriptObject dialog(m_fixture.projectFile(), QStringLiteral("ConfigItem1"),
                                     m_fixture.item(QStringLiteral("ConfigItem1")));
        const QObject* ui = &dialog;
        QCOMPARE(w<QLabel>(ui, QStringLiteral("labelAliasName"))->text(), QStringLiteral("ScriptObject Name"));
        // The UI-file row, its edit button and the debugger box are hidden for a script object.
        for (QWidget* pHidden : {static_cast<QWidget*>(w<QLabel>(ui, QStringLiteral("labelUiFile"))), static_cast<QWidget*>(w<QLineEdit>(ui, QStringLiteral("lineEditUiFile"))),
                                 static_cast<QWidget*>(w<QPushButton>(ui, QStringLiteral("pushButtonUiFile"))),
                                 static_cast<QWidget*>(w<QPushButton>(ui, QStringLiteral("pushButtonEditUi"))), static_cast<QWidget*>(w<QCheckBox>(ui, QStringLiteral("checkBoxDebug")))})
            QVERIFY2(pHidden->isHidden(), qPrintable(pHidden->objectName()));
        QCOMPARE(w<QLineEdit>(ui, QStringLiteral("lineEditScriptFile"))->text(), QStringLiteral("sim.js"));
        // The box is checked because WriteIntermediateFiles is true, and the edit button is
        // enabled because a script name is set.
        QVERIFY(w<QCheckBox>(ui, QStringLiteral("checkBoxIntermediateFiles"))->isChecked());
        QVERIFY(w<QPushButton>(ui, QStringLiteral("pushButtonEditScript"))->isEnabled());
    }

    void fileChoices_data()
    {
        // A name without a suffix gets .ui or .js; a suffix already given is kept as written (.UI,
        // .tvs); a subdirectory stays in the stored relative name; a file chosen in a missing
        // directory stores nothing. strTemplate is the template the new file must equal, and the
        // panel's script uses UserInterface.js.
        QTest::addColumn<QString>("strButton");
        QTest::addColumn<QString>("strField");
        QTest::addColumn<QString>("strChosen");
        QTest::addColumn<QString>("strStored");
        QTest::addColumn<QString>("strTemplate");
        const QString strUi = QStringLiteral("pushButtonUiFile");
        const QString strUiField = QStringLiteral("lineEditUiFile");
        const QString strJs = QStringLiteral("pushButtonScriptFile");
        const QString strJsField = QStringLiteral("lineEditScriptFile");
        QTest::newRow("panel") << strUi << strUiField << "panel2" << "panel2.ui" << "UserInterface.ui";
        QTest::newRow("panel.UI") << strUi << strUiField << "panel2.UI" << "panel2.UI" << "UserInterface.ui";
        QTest::newRow("sub/panel.ui") << strUi << strUiField << "sub/panel2.ui" << "sub/panel2.ui"
                                      << "UserInterface.ui";
        QTest::newRow("sim") << strJs << strJsField << "sim" << "sim.js" << "UserInterface.js";
        QTest::newRow("sim.tvs") << strJs << strJsField << "sim.tvs" << "sim.tvs" << "UserInterface.js";
        QTest::newRow("logic.tvs") << strJs << strJsField << "logic.tvs" << "logic.tvs" << "UserInterface.js";
        QTest::newRow("missing directory") << strJs << strJsField << "nowhere/sim.js" << "" << "";
    }

    void fileChoices()
    {
        QFETCH(QString, strButton);
        QFETCH(QString, strField);
        QFETCH(QString, strChosen);
        QFETCH(QString, strStored);
        QFETCH(QString, strTemplate);
        openPanelProject();
        // sub exists, so the sub/panel2.ui row can create its file; nowhere does not exist.
        QDir().mkpath(file(QStringLiteral("sub")));
        // The warning of a missing directory goes to the log instead of a box.
        g_bDaemon = strStored.isEmpty();
        ConfigureUi dialog(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), panel());
        // The answer is set up before the click that opens the file dialog.
        answerFileDialog(file(strChosen));
        QTest::mouseClick(dialog.findChild<QPushButton*>(strButton), Qt::LeftButton);
        QCOMPARE(dialog.findChild<QLineEdit*>(strField)->text(), strStored);
        const QString strEdit = strButton == QLatin1String("pushButtonUiFile") ? QStringLiteral("pushButtonEditUi")
                                                                               : QStringLiteral("pushButtonEditScript");
        // The matching edit button is enabled exactly when a name was stored.
        QCOMPARE(dialog.findChild<QPushButton*>(strEdit)->isEnabled(), !strStored.isEmpty());
        if (strStored.isEmpty())
            return;
        QFile created(file(strStored));
        QVERIFY(created.open(QIODevice::ReadOnly));
        QFile original(file(QStringLiteral("templates/") + strTemplate));
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The created file equals its template byte for byte.
        QCOMPARE(created.readAll(), original.readAll());
    }

    void scriptObjectFileChoice()
    {
        writeItem(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), QStringLiteral("Sim"),
                  QStringLiteral("SimObject"), {}, QPointF(), true, QStringLiteral("SimObject1"));
        m_fixture.openProject();
        ConfigureScriptObject dialog(m_fixture.projectFile(), QStringLiteral("ConfigItem1"),
                                     m_fixture.item(QStringLiteral("ConfigItem1")));
        // Disabled while no script file is named, since none was written for SimObject1.
        QVERIFY(!w<QPushButton>(&dialog, QStringLiteral("pushButtonEditScript"))->isEnabled());
        answerFileDialog(file(QStringLiteral("thermo")));
        QTest::mouseClick(w<QPushButton>(&dialog, QStringLiteral("pushButtonScriptFile")), Qt::LeftButton);
        // "thermo" gets .js and is stored relative to the project directory.
        QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditScriptFile"))->text(), QStringLiteral("thermo.js"));
        QVERIFY(w<QPushButton>(&dialog, QStringLiteral("pushButtonEditScript"))->isEnabled());
        QFile created(file(QStringLiteral("thermo.js")));
        QVERIFY(created.open(QIODevice::ReadOnly));
        // The new file comes from a script-object template that defines processMessage.
        QVERIFY(created.readAll().contains("function processMessage"));
    }

    void designerGetsTheAbsoluteFormPath()
    {
        openPanelProject();
        const QString strRecord = file(QStringLiteral("designer-args.txt"));
        // A shell script named qtDesigner in the project directory writes its argument count and
        // then each argument to a .tmp file, and renames it at the end, so the record appears
        // complete in one step; QTRY_VERIFY waits for that rename.
        writeFile(QStringLiteral("qtDesigner"),
                  QStringLiteral("#!/bin/sh\necho \"$#\" > '%1.tmp'\nfor a in \"$@\"; do echo \"$a\" >> '%1.tmp'; done\n"
                                 "mv '%1.tmp' '%1'\n")
                      .arg(strRecord)
                      .toUtf8());
        // Read, write and execute for the owner only, so the script can be run.
        QFile::setPermissions(file(QStringLiteral("qtDesigner")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ConfigureUi dialog(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), panel());
        QTest::mouseClick(w<QPushButton>(&dialog, QStringLiteral("pushButtonEditUi")), Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(strRecord));
        QFile record(strRecord);
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QStringList lLines = QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Exactly one argument is passed: the form's absolute path in the project directory.
        QCOMPARE(lLines, (QStringList{QStringLiteral("1"), QDir(m_fixture.m_pDir->path()).path() + "/panel.ui"}));
    }

    void okWithoutItemNameTakesTheNextFreeGroup_data()
    {
        QTest::addColumn<QString>("strType");
        QTest::addColumn<QString>("strExpected");
        QTest::newRow("script object") << QStringLiteral("SimObject") << QStringLiteral("SimObject2");
        QTest::newRow("panel") << QStringLiteral("UserInterfaceObject") << QStringLiteral("UserInterface1");
    }

    void okWithoutItemNameTakesTheNextFreeGroup()
    {
        QFETCH(QString, strType);
        QFETCH(QString, strExpected);
        // SimObject1 and SimObject3 exist, so a script object takes the gap SimObject2. No
        // UserInterface group exists, so a panel takes UserInterface1.
        writeObjectGroup(QStringLiteral("SimObject1"), {{QStringLiteral("FileName"), QStringLiteral("a.js")}});
        writeObjectGroup(QStringLiteral("SimObject3"), {{QStringLiteral("FileName"), QStringLiteral("c.js")}});
        m_fixture.openProject();
        // Created under the unused key ConfigItem9 and owned here, outside the items of the opened
        // project.
        std::unique_ptr<ConfigItem> pItem(ConfigItem::create(m_fixture.viewer()->m_pConfigScene, &m_fixture.items(),
                                                             m_fixture.projectFile(), QStringLiteral("ConfigItem9"),
                                                             strType));
        QVERIFY(pItem);
        // Cleared so that OK has to choose the group name.
        pItem->m_strItemName.clear();
        pItem->slotConfigure();
        auto* pDialog = pItem->m_pConfigureDialog;
        QVERIFY(pDialog && pDialog->isVisible());
        // OK writes the name to ConfigItem9/ItemName and creates that group; the dialog closes
        // with result 1.
        QTest::mouseClick(pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonOk")), Qt::LeftButton);
        QCOMPARE(value(QStringLiteral("ConfigItem9/ItemName")).toString(), strExpected);
        QCOMPARE(pItem->m_strItemName, strExpected);
        QVERIFY(Settings(m_fixture.projectFile()).childGroups().contains(strExpected));
        QVERIFY(!pDialog->isVisible());
        QCOMPARE(pDialog->result(), 1);
    }

    void cancelWritesNothingThenOrLater()
    {
        openPanelProject();
        ConfigItemUi* pItem = panel();
        pItem->slotConfigure();
        auto* pDialog = static_cast<ConfigureUi*>(pItem->m_pConfigureDialog);
        w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Renamed"));
        w<QLineEdit>(pDialog, QStringLiteral("lineEditScriptFile"))->setText(QStringLiteral("other.js"));
        w<QCheckBox>(pDialog, QStringLiteral("checkBoxIntermediateFiles"))->setChecked(true);
        // Cancel gives result 0, and the edits must reach neither the item nor the file.
        QTest::mouseClick(w<QPushButton>(pDialog, QStringLiteral("pushButtonCancel")), Qt::LeftButton);
        QCOMPARE(pDialog->result(), 0);
        // Writing the item's settings afterwards still writes its old values.
        pItem->writeSettings();
        QCOMPARE(value(QStringLiteral("ConfigItem1/Title")).toString(), QStringLiteral("Panel"));
        QCOMPARE(value(QStringLiteral("UserInterface1/ScriptFileName")).toString(), QStringLiteral("panel.js"));
        QVERIFY(!value(QStringLiteral("UserInterface1/WriteIntermediateFiles")).toBool());
        QCOMPARE(pItem->m_strTitle, QStringLiteral("Panel"));
        // Shown again, the dialog holds the file's values.
        pItem->slotConfigure();
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditScriptFile"))->text(), QStringLiteral("panel.js"));
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Panel"));
    }

    void okRenamesEverywhere()
    {
        openPanelProject();
        ConfigItemUi* pItem = panel();
        pItem->slotConfigure();
        auto* pDialog = static_cast<ConfigureUi*>(pItem->m_pConfigureDialog);
        w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Control"));
        // OK renames the item and its window and sets both Title keys.
        QTest::mouseClick(w<QPushButton>(pDialog, QStringLiteral("pushButtonOk")), Qt::LeftButton);
        QCOMPARE(pItem->m_strTitle, QStringLiteral("Control"));
        QCOMPARE(pItem->window()->m_strTitle, QStringLiteral("Control"));
        QCOMPARE(value(QStringLiteral("ConfigItem1/Title")).toString(), QStringLiteral("Control"));
        QCOMPARE(value(QStringLiteral("UserInterface1/Title")).toString(), QStringLiteral("Control"));
        // The next connect keeps the new name as the script's source name.
        pItem->window()->readSettings();
        connectPanel();
        QCOMPARE(receiver()->m_lReceivedMessages.last().m_strSource, QStringLiteral("Control"));
    }

    void scriptObjectOkRenamesAndWritesItsKeys()
    {
        writeItem(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), QStringLiteral("Sim"),
                  QStringLiteral("SimObject"), {}, QPointF(), true, QStringLiteral("SimObject1"));
        m_fixture.openProject();
        ConfigItem* pItem = m_fixture.item(QStringLiteral("ConfigItem1"));
        pItem->slotConfigure();
        auto* pDialog = static_cast<ConfigureScriptObject*>(pItem->m_pConfigureDialog);
        w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Thermostat"));
        w<QLineEdit>(pDialog, QStringLiteral("lineEditScriptFile"))->setText(QStringLiteral("lib/sim.js"));
        // OK writes the title to both groups, sets SimObjectType to Script and stores the script
        // name both as FileName and as DeviceName.
        QTest::mouseClick(w<QPushButton>(pDialog, QStringLiteral("pushButtonOk")), Qt::LeftButton);
        QCOMPARE(pItem->m_strTitle, QStringLiteral("Thermostat"));
        QCOMPARE(value(QStringLiteral("ConfigItem1/Title")).toString(), QStringLiteral("Thermostat"));
        QCOMPARE(value(QStringLiteral("SimObject1/Title")).toString(), QStringLiteral("Thermostat"));
        QCOMPARE(value(QStringLiteral("SimObject1/SimObjectType")).toString(), QStringLiteral("Script"));
        QCOMPARE(value(QStringLiteral("SimObject1/FileName")).toString(), QStringLiteral("lib/sim.js"));
        QCOMPARE(value(QStringLiteral("SimObject1/DeviceName")).toString(), QStringLiteral("lib/sim.js"));
    }

    void doubleClickOpensTheDialogAndStartsNothing_data()
    {
        QTest::addColumn<QString>("strKey");
        QTest::newRow("panel") << QStringLiteral("ConfigItem1");
        QTest::newRow("script object") << QStringLiteral("ConfigItem3");
    }

    void doubleClickOpensTheDialogAndStartsNothing()
    {
        QFETCH(QString, strKey);
        // ConfigItem3, a script object at (0, 200), is written first; openPanelProject then adds
        // the panel and receiver to the same file.
        writeItem(m_fixture.projectFile(), QStringLiteral("ConfigItem3"), QStringLiteral("Sim"),
                  QStringLiteral("SimObject"), {}, QPointF(0, 200), true, QStringLiteral("SimObject1"));
        openPanelProject();
        ConfigItem* pItem = m_fixture.item(strKey);
        QVERIFY(pItem);
        // A left double click, sent straight to the item through its scene.
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
        event.setButton(Qt::LeftButton);
        event.setAccepted(false);
        pItem->scene()->sendEvent(pItem, &event);
        // The item accepts the event and opens its configure dialog.
        QVERIFY(event.isAccepted());
        QVERIFY(pItem->m_pConfigureDialog && pItem->m_pConfigureDialog->isVisible());
        // Nothing was connected: the receiver heard nothing, and a panel's callbacks stay
        // unavailable.
        QVERIFY(received().isEmpty());
        if (auto* pUi = dynamic_cast<ConfigItemUi*>(pItem))
            QVERIFY(!pUi->window()->isCallbackReady());
    }

    // Both bars lead with the object's configure and help; the window's bar closes with a separator that parts
    // it from the next bar on the main window.
    void toolBars_data()
    {
        // Both rows share configure, separator and help; only the window's row ends with a
        // separator.
        QTest::addColumn<bool>("bWindow");
        QTest::addColumn<QStringList>("lTexts");
        const QStringList lHead{QStringLiteral("Configure UserInterface"), QStringLiteral("-"),
                                QStringLiteral("UserInterface Help")};
        QTest::newRow("window") << true << lHead + QStringList{QStringLiteral("-")};
        QTest::newRow("object") << false << lHead;
    }

    void toolBars()
    {
        QFETCH(bool, bWindow);
        QFETCH(QStringList, lTexts);
        openPanelProject();
        // Either the window's bar from getToolBar or the object's own m_pToolBar.
        QToolBar* pToolBar = bWindow ? panel()->window()->getToolBar() : panel()->m_pToolBar;
        QVERIFY(pToolBar);
        QStringList lActual;
        for (const QAction* pAction : pToolBar->actions())
            lActual.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
        QCOMPARE(lActual, lTexts);
        // Both bars sit in the main window's top area; the object's bar is there but hidden.
        QCOMPARE(m_fixture.m_pMainWindow->toolBarArea(pToolBar), Qt::TopToolBarArea);
        if (!bWindow)
            QVERIFY(pToolBar->isHidden());
        // The first action is configure, and triggering it opens the dialog.
        pToolBar->actions().constFirst()->trigger();
        QVERIFY(panel()->m_pConfigureDialog && panel()->m_pConfigureDialog->isVisible());
    }
};

QTEST_MAIN(TestUserInterface)
#include "tst_userinterface.moc"
