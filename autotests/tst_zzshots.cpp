// Temporary screenshot driver (not committed).
#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "scene/childwindowconfigviewer.h"
#include "app/subwindow.h"
#include "tests/childwindowtestobject.h"
#include "tests/configitemtestobject.h"
#include "tests/test.h"
#include "tests/treewidgetitemtest.h"
#include "tests/treewidgettestobject.h"
#include "tests/dialogtest.h"
#include "tests/dialogtestdialog.h"
#include <QtTest>
#include <QTabWidget>
#include <QScreen>
#include "scene/configuredialog.h"

// Grabs only the widget's own rendering and saves it as /tmp/twx/<name>.png; that directory exists
// because run's mkpath of /tmp/twx/shot creates it as a parent.
static void shot(QWidget* w, const QString& name)
{
    QPixmap p = w->grab();
    p.save("/tmp/twx/" + name + ".png");
}
// Window id 0 grabs the whole primary screen, so dialogs lying outside the main window are caught
// too, unlike shot.
static void screen(const QString& name)
{
    QGuiApplication::primaryScreen()->grabWindow(0).save("/tmp/twx/" + name + ".png");
}
// Keeps the event loop turning in 5 ms steps so painting and queued signals happen before a grab;
// wait(300) runs about 60 rounds.
static void wait(int ms) { QElapsedTimer t; t.start(); while (t.elapsed() < ms) { QCoreApplication::processEvents(); QThread::msleep(5);} }

class Shots : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void run()
    {
        QCoreApplication::setOrganizationName("HalvorneShots");
        QCoreApplication::setApplicationName("VorantisShots");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        registerMessageMetaType();
        // section('/', 0, -2) drops the last path part, so "/a/b/prog" gives "/a/b", the binary's
        // directory.
        const QString bin = QStringLiteral(VORANTIS_BINARY).section('/', 0, -2);
        QDir::setCurrent(bin);
        g_strProgramPath = bin;
        QDir().mkpath("/tmp/twx/shot");
        // Each copy is removed first because QFile::copy does not overwrite an existing file.
        for (auto n : {"testbench.vop", "testbench-dut.sh", "testbench.js"}) {
            QFile::remove(QString("/tmp/twx/shot/") + n);
            QFile::copy(QStringLiteral(VORANTIS_TEST_DATA "/../../examples/") + n, QString("/tmp/twx/shot/") + n);
        }
        // Answering Discard to every save question keeps closeProjects at the end from stopping on
        // a dialog.
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::Discard; };
        MainWindow mw{QStringList()};
        mw.resize(1200, 860);
        mw.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mw));
        Project* pProject = mw.m_pProjectExplorer->openProject("/tmp/twx/shot/testbench.vop");
        QVERIFY(pProject);
        ConfigItemTestObject* to = nullptr;
        // If several items are test objects, the last one found is kept.
        for (ConfigItem* it : pProject->m_pConfigViewer->m_lConfigItems)
            if (auto* t = qobject_cast<ConfigItemTestObject*>(it)) to = t;
        QVERIFY(to);
        auto* win = dynamic_cast<ChildWindowTestObject*>(to->m_pChildWindow);
        wait(300);
        mw.m_pProjectExplorer->connectProject(pProject);
        mw.m_pProjectExplorer->startProject(pProject);
        win->getSubWindow()->setFocus();
        win->windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
        wait(1200);
        screen("01-during");
        // Waits up to 30 s for the run state to reach 2 before the "after" grab.
        QTRY_COMPARE_WITH_TIMEOUT(win->m_iRunState, 2, 30000);
        wait(300);
        screen("02-after");
        // detail dialog of the failed test
        TreeWidgetTestObject* tree = win->tree();
        // The double-click acts on the current item, so the "Unknown command" test is selected
        // first; its dialog is then taken as the first in the window's list.
        for (Test* t : to->m_lTests) if (t->m_strTestName == "Unknown command") tree->setCurrentItem(t->m_pTreeWidgetItem);
        win->treeWidgetDoubleClicked();
        auto* dlg = qobject_cast<DialogTest*>(win->dialogs().first().data());
        wait(300);
        shot(dlg, "03-detail-info");
        // Index 1 selects the second tab of the dialog's "tabWidget".
        dlg->findChild<QTabWidget*>("tabWidget")->setCurrentIndex(1);
        wait(300);
        shot(dlg, "04-detail-events");
        dlg->hide();
        // condition dialog
        for (Test* t : to->m_lTests) if (t->m_strTestName == "Version") tree->setCurrentItem(t->m_pTreeWidgetItem->child(0));
        win->treeWidgetDoubleClicked();
        wait(300);
        shot(win->dialogs().last().data(), "05-condition");
        win->dialogs().last()->hide();
        // prompt: tick operator test, stop and start
        for (Test* t : to->m_lTests) if (t->m_strTestName == "Operator check") t->m_pTreeWidgetItem->setCheckState(0, Qt::Checked);
        mw.m_pProjectExplorer->stopProject(pProject);
        mw.m_pProjectExplorer->startProject(pProject);
        QTRY_VERIFY_WITH_TIMEOUT(!to->m_lCustomDialogs.isEmpty(), 30000);
        wait(500);
        shot(qobject_cast<QWidget*>(to->m_lCustomDialogs.last().data()), "06-prompt");
        screen("07-prompt-screen");
        // config dialog
        to->slotConfigure();
        wait(500);
        shot(to->m_pConfigureDialog, "08-configure");
        // The project is stopped and disconnected before closeProjects, whose result is checked.
        mw.m_pProjectExplorer->stopProject(pProject);
        mw.m_pProjectExplorer->disconnectProject(pProject);
        QVERIFY(mw.m_pProjectExplorer->closeProjects());
    }
};
QTEST_MAIN(Shots)
#include "tst_zzshots.moc"
