// The main window keeps its per-user settings in group "MainWindow" (read when it is built, written when it
// closes) and offers the tools of the program: panels, the tester, the editor and library choosers, help.

#include "app/dialogregexptester.h"
#include "app/globals.h"
#include "app/mainwindow.h"
#include "devices/pcaplibrary.h"

#include <QDesktopServices>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

// Answers the next modal file dialog: chooses strFile, or cancels when it is empty.
void answerFileDialog(const QString& strFile)
{
    auto* pTimer = new QTimer;
    pTimer->setInterval(20);
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [pTimer, strFile]() {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!pDialog)
            return;
        pTimer->stop();
        pTimer->deleteLater();
        if (strFile.isEmpty()) {
            pDialog->reject();
            return;
        }
        // Typed into the name field: selectFile leaves a focused field alone.
        auto* pNameEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(pNameEdit);
        pNameEdit->setText(strFile);
        QMetaObject::invokeMethod(pDialog, "accept");
    });
    pTimer->start();
}

} // namespace

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> m_lUrls;

public Q_SLOTS:
    void open(const QUrl& url) { m_lUrls.append(url); }
};

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartGivesTheDefaults();
    void settingsSurviveTheNextStart();
    void togglingTwiceBringsThePanelBack();
    void maximizedWindowComesBackMaximized();
    void closeStoresTheSettings();
    void eachTesterTriggerOpensAnotherTester();
    void helpOpensTheIndexPageAsLocalFile();
    void choosersKeepThePreviousChoiceOnCancel();
    void clockTicks();

private:
    QSettings userSettings() const
    {
        return QSettings(m_pDir->filePath(QStringLiteral("config/Halvorne/Vorantis.ini")), QSettings::IniFormat);
    }

    std::unique_ptr<QTemporaryDir> m_pDir;
};

void TestMainWindow::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestMainWindow::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pDir->filePath(QStringLiteral("config")));
    g_strEditor.clear();
    setLibPcapFileName(QString());
}

void TestMainWindow::cleanup()
{
    m_pDir.reset();
}

void TestMainWindow::firstStartGivesTheDefaults()
{
    MainWindow window({QStringLiteral("a.vop"), QStringLiteral("--start:b.vop")});
    QCOMPARE(window.geometry(), QRect(50, 50, 500, 350));
    QVERIFY(!window.isMaximized());
    QVERIFY(!window.m_pToolBarControl->isHidden());
    QVERIFY(!window.m_pDockProjectExplorer->isHidden());
    QVERIFY(g_strEditor.isEmpty());
    QCOMPARE(getLibPcapFileName(), QStringLiteral("pcap"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vorantis"));
    QCOMPARE(window.m_lProjectFiles, (QStringList{QStringLiteral("a.vop"), QStringLiteral("--start:b.vop")}));
    QVERIFY(!window.m_pCurrentProject);
    QCOMPARE(window.m_pDockProjectExplorer->windowTitle(), QStringLiteral("Project Explorer"));
    QCOMPARE(window.dockWidgetArea(window.m_pDockProjectExplorer), Qt::LeftDockWidgetArea);
    QVERIFY(qobject_cast<QMdiArea*>(window.centralWidget()));
    QCOMPARE(window.statusBar(), &window.m_statusBar);

    // The run controls wait for a project.
    QCOMPARE(window.m_pToolBarControl->windowTitle(), QStringLiteral("Control"));
    for (QAction* pAction : {window.m_pActionConnect, window.m_pActionStart, window.m_pActionConnectAll,
                             window.m_pActionStartAll})
        QVERIFY(!pAction->isEnabled());
    QCOMPARE(window.m_pActionConnectAll->text(), QStringLiteral("ConnectAll"));
    QCOMPARE(window.m_pActionStartAll->text(), QStringLiteral("StartAll"));

    QStringList lMenus;
    for (QAction* pAction : window.menuBar()->actions())
        lMenus.append(pAction->text());
    QCOMPARE(lMenus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Project"), QStringLiteral("&View"),
                                  QStringLiteral("Tools"), QStringLiteral("Settings"), QStringLiteral("&Help")}));
}

void TestMainWindow::settingsSurviveTheNextStart()
{
    const QRect rect(70, 80, 640, 480);
    {
        MainWindow window({});
        window.slotShowControlToolbar();
        window.slotShowProjectExplorer();
        window.setGeometry(rect);
        g_strEditor = QStringLiteral("/usr/bin/editor");
        setLibPcapFileName(QStringLiteral("/opt/capture/libpcap.so.1"));
        window.writeSettings();
    }
    g_strEditor.clear();
    QSettings settings = userSettings();
    QCOMPARE(settings.value(QStringLiteral("MainWindow/ShowToolbarControl")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("MainWindow/LibPcap")).toString(),
             QStringLiteral("/opt/capture/libpcap.so.1"));

    MainWindow window({});
    QVERIFY(window.m_pToolBarControl->isHidden());
    QVERIFY(window.m_pDockProjectExplorer->isHidden());
    QCOMPARE(window.geometry(), rect);
    QCOMPARE(g_strEditor, QStringLiteral("/usr/bin/editor"));
    QCOMPARE(getLibPcapFileName(), QStringLiteral("/opt/capture/libpcap.so.1"));
}

void TestMainWindow::togglingTwiceBringsThePanelBack()
{
    MainWindow window({});
    window.show();
    window.slotShowControlToolbar();
    window.slotShowProjectExplorer();
    QVERIFY(!window.m_pToolBarControl->isVisible());
    QVERIFY(!window.m_pDockProjectExplorer->isVisible());
    window.slotShowControlToolbar();
    window.slotShowProjectExplorer();
    QVERIFY(window.m_pToolBarControl->isVisible());
    QVERIFY(window.m_pDockProjectExplorer->isVisible());
    window.writeSettings();
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/ShowToolbarControl")).toBool(), true);
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/ShowProjectExplorer")).toBool(), true);
}

void TestMainWindow::maximizedWindowComesBackMaximized()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("MainWindow/Maximized"), true);
        settings.setValue(QStringLiteral("MainWindow/Geometry"), QRect(10, 20, 640, 480));
    }
    MainWindow window({});
    QVERIFY(window.isMaximized());
    window.writeSettings();
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/Maximized")).toBool(), true);
    // The geometry to come back to after un-maximizing, not the screen's.
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/Geometry")).toRect(), QRect(10, 20, 640, 480));
}

void TestMainWindow::closeStoresTheSettings()
{
    MainWindow window({});
    window.show();
    window.slotShowProjectExplorer();
    QVERIFY(window.close());
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/ShowProjectExplorer")).toBool(), false);
}

void TestMainWindow::eachTesterTriggerOpensAnotherTester()
{
    MainWindow window({});
    auto* pAction = window.findChild<QAction*>(QStringLiteral("actionRegExp_Tester"));
    QVERIFY(pAction);
    pAction->trigger();
    pAction->trigger();
    const QList<DialogRegExpTester*> lTesters = window.findChildren<DialogRegExpTester*>();
    QCOMPARE(lTesters.size(), 2);
    QVERIFY(lTesters.at(0)->isVisible() && lTesters.at(1)->isVisible());
    QCOMPARE(lTesters.at(0)->windowTitle(), QStringLiteral("RegExp Tester"));

    // A closed tester is gone, not kept until the program ends.
    QPointer<DialogRegExpTester> pClosed(lTesters.at(0));
    pClosed->close();
    QTRY_VERIFY(!pClosed);
}

void TestMainWindow::helpOpensTheIndexPageAsLocalFile()
{
    // Characters that a hand-made "file:///" URL would get wrong.
    const QString strSavedPath = g_strProgramPath;
    g_strProgramPath = m_pDir->filePath(QStringLiteral("my tools #2"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    MainWindow window({});
    window.slotOpenHelp();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.m_lUrls.size(), 1);
    QCOMPARE(catcher.m_lUrls.first().toLocalFile(), g_strProgramPath + QStringLiteral("/doc/html/index.html"));
    g_strProgramPath = strSavedPath;
}

void TestMainWindow::choosersKeepThePreviousChoiceOnCancel()
{
    const QString strEditor = m_pDir->filePath(QStringLiteral("myeditor"));
    QFile editor(strEditor);
    QVERIFY(editor.open(QIODevice::WriteOnly));
    editor.close();
    QVERIFY(editor.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString strLibrary = m_pDir->filePath(QStringLiteral("libpcap.so.1"));
    QFile library(strLibrary);
    QVERIFY(library.open(QIODevice::WriteOnly));
    library.close();

    MainWindow window({});
    answerFileDialog(strEditor);
    window.slotInstallExternalTextEditor();
    QCOMPARE(g_strEditor, strEditor);
    answerFileDialog(QString());
    window.slotInstallExternalTextEditor();
    QCOMPARE(g_strEditor, strEditor);

    answerFileDialog(strLibrary);
    window.slotShowDialogLibpcap();
    QCOMPARE(getLibPcapFileName(), strLibrary);
    answerFileDialog(QString());
    window.slotShowDialogLibpcap();
    QCOMPARE(getLibPcapFileName(), strLibrary);
}

void TestMainWindow::clockTicks()
{
    MainWindow window({});
    const QRegularExpression reTime(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY(reTime.match(window.m_labelRealtime.text()).hasMatch());
    const QString strFirst = window.m_labelRealtime.text();
    QTRY_VERIFY_WITH_TIMEOUT(window.m_labelRealtime.text() != strFirst, 10000);
    QVERIFY(reTime.match(window.m_labelRealtime.text()).hasMatch());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
