// The tool bar of a viewer: configure and help of the object, then the window's actions, by default the four
// transport actions, or the list a kind passes.

#include "testconfigitem.h"

#include "viewers/viewertoolbar.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QtTest>

// Stands in for a viewer window with actions of its own.
class ActionWindow : public QObject
{
    Q_OBJECT

public:
    QStringList m_lCalls;

public Q_SLOTS:
    void slotPlay() { m_lCalls.append(QStringLiteral("play")); }
    void slotPause() { m_lCalls.append(QStringLiteral("pause")); }
    void slotStop() { m_lCalls.append(QStringLiteral("stop")); }
    void slotDelete() { m_lCalls.append(QStringLiteral("delete")); }
    void slotSnapshot() { m_lCalls.append(QStringLiteral("snapshot")); }
};

class TestViewerToolBar : public QObject
{
    Q_OBJECT

private:
    static QStringList texts(const QToolBar* pToolBar)
    {
        QStringList lTexts;
        for (QAction* pAction : pToolBar->actions())
            lTexts.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
        return lTexts;
    }

private Q_SLOTS:
    void actions_data()
    {
        QTest::addColumn<bool>("bOwnList");
        QTest::addColumn<QStringList>("lTexts");
        QTest::addColumn<QStringList>("lCalls");
        const QStringList lHead = {QStringLiteral("Configure Plotter"), QStringLiteral("-"),
                                   QStringLiteral("Plotter Help"), QStringLiteral("-")};
        QTest::newRow("transport actions")
            << false
            << lHead + QStringList{QStringLiteral("P1: continue"), QStringLiteral("P1: pause"), QStringLiteral("P1: stop"),
                                   QStringLiteral("P1: clear")}
            << QStringList{QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("stop"),
                           QStringLiteral("delete")};
        QTest::newRow("the kind's own list")
            << true << lHead + QStringList{QStringLiteral("P1: snapshot"), QStringLiteral("P1: stop")}
            << QStringList{QStringLiteral("snapshot"), QStringLiteral("stop")};
    }

    void actions()
    {
        QFETCH(bool, bOwnList);
        QFETCH(QStringList, lTexts);
        QFETCH(QStringList, lCalls);
        TestConfigItem<IT_PLOTTER> item(nullptr, nullptr, QString(), QStringLiteral("ConfigItem1"));
        QMainWindow mainWindow;
        ActionWindow window;
        const QList<ViewerToolBarAction> lActions =
            bOwnList ? QList<ViewerToolBarAction>{{QStringLiteral(": snapshot"), QStringLiteral("./images/camera.png"),
                                                   SLOT(slotSnapshot())},
                                                  {QStringLiteral(": stop"), QStringLiteral("./images/stop.png"),
                                                   SLOT(slotStop())}}
                     : ViewerToolBar::transportActions();
        QToolBar* pToolBar = ViewerToolBar::create(&mainWindow, &item, &mainWindow, QStringLiteral("Plotter"),
                                                   QStringLiteral("P1"), &window, lActions);
        QCOMPARE(texts(pToolBar), lTexts);
        QVERIFY(pToolBar->isHidden());
        for (QAction* pAction : pToolBar->actions().mid(4))
            pAction->trigger();
        QCOMPARE(window.m_lCalls, lCalls);
    }

    void withoutWindowNoWindowActions()
    {
        TestConfigItem<IT_LOGVIEWER> item(nullptr, nullptr, QString(), QStringLiteral("ConfigItem1"));
        QToolBar* pToolBar = ViewerToolBar::create(nullptr, &item, nullptr, QStringLiteral("LogViewer"),
                                                   QStringLiteral("L"), nullptr);
        QCOMPARE(texts(pToolBar), QStringList({QStringLiteral("Configure LogViewer"), QStringLiteral("-"),
                                               QStringLiteral("LogViewer Help")}));
        delete pToolBar;
    }
};

QTEST_MAIN(TestViewerToolBar)
#include "tst_viewertoolbar.moc"
