// The trace viewer's dialog on a real project: its one key, its tabs, the title, and the window taking the
// time form at the next connect.

#include "formwidgets.h"
#include "scenefixture.h"
#include "testfiles.h"

#include "scene/plaintextedit.h"
#include "viewers/childwindowtraceviewer.h"
#include "viewers/configitemtraceviewer.h"
#include "viewers/configuretraceviewer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

// Key of the object's own group in the project file, which holds its Title (see
// typedTitleBecomesTheObjectsAndTheWindows). g_strGroup names the separate object group, which
// holds the viewer's options such as AbsoluteDateAndTime.
const QString g_strItemKey = QStringLiteral("ConfigItem1");
const QString g_strGroup = QStringLiteral("TraceViewer1");

} // namespace

class TestConfigureTraceViewer : public QObject
{
    Q_OBJECT

private:
    SceneFixture m_fixture;

    // Writes one TraceViewerObject item titled "Trace" under g_strItemKey, tied to g_strGroup,
    // before the project opens, so the project reads it while opening. Returns null if the built
    // item is not a ConfigItemTraceViewer, and every test checks for that with QVERIFY.
    ConfigItemTraceViewer* openObject()
    {
        writeItem(m_fixture.projectFile(), g_strItemKey, QStringLiteral("Trace"), QStringLiteral("TraceViewerObject"),
                  QStringList(), QPointF(), true, g_strGroup);
        m_fixture.openProject();
        return dynamic_cast<ConfigItemTraceViewer*>(m_fixture.item(g_strItemKey));
    }

    // The object creates or reuses its dialog in slotConfigure and keeps it in m_pConfigureDialog.
    // The cast gives null if the pointer there is not a ConfigureTraceViewer.
    ConfigureTraceViewer* configure(ConfigItemTraceViewer* pObject)
    {
        pObject->slotConfigure();
        return dynamic_cast<ConfigureTraceViewer*>(pObject->m_pConfigureDialog);
    }

    // Runs the same disconnect, re-read, connect sequence as a reconnect of the project. The
    // window picks up the object group's options only here, not when OK is pressed.
    void connectProject()
    {
        m_fixture.m_pProject->disconnectConfigItems();
        m_fixture.m_pProject->readSettings();
        m_fixture.m_pProject->connectConfigItems();
    }

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }

    // With the kind registrations cleared, the project builds the real trace viewer class, which
    // the dynamic_cast in openObject needs.
    void init()
    {
        m_fixture.init();
        m_fixture.m_lKinds.clear();
    }

    void cleanup() { m_fixture.cleanup(); }

    // Checks the defaults of a fresh object: the time box is ticked, the dialog title and alias
    // both come from the item title "Trace", and there are exactly two outer tabs and one rule
    // tab.
    void tickedByDefaultAndOnlyTwoTabs()
    {
        ConfigItemTraceViewer* pObject = openObject();
        QVERIFY(pObject);
        ConfigureTraceViewer* pDialog = configure(pObject);
        QVERIFY(pDialog);
        QVERIFY(w<QCheckBox>(pDialog, QStringLiteral("checkBoxAbsoluteDateTime"))->isChecked());
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Trace"));
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Trace"));
        QCOMPARE(tabTexts(w<QTabWidget>(pDialog, QStringLiteral("tabWidgetTraceViewer"))),
                 QStringList({QStringLiteral("TraceViewer"), QStringLiteral("SyntaxHighlighter")}));
        QCOMPARE(tabTexts(w<QTabWidget>(pDialog, QStringLiteral("tabWidgetSyntaxHighlighting"))),
                 QStringList{QStringLiteral("Rules")});
        QVERIFY(pDialog->m_pSyntaxHighlighterRuleTable);
        QVERIFY(pDialog->m_pSyntaxHighlighterRuleImExport);
    }

    // Unticked and confirmed: false in the object group, and the window shows seconds since the start from the
    // next connect on.
    void untickedReachesTheWindowAtTheNextConnect()
    {
        ConfigItemTraceViewer* pObject = openObject();
        QVERIFY(pObject);
        ChildWindowTraceViewer* pWindow = pObject->window();
        ConfigureTraceViewer* pDialog = configure(pObject);
        w<QCheckBox>(pDialog, QStringLiteral("checkBoxAbsoluteDateTime"))->setChecked(false);
        w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
        // 1 is QDialog::Accepted, so OK went through accept().
        QCOMPARE(pDialog->result(), 1);
        Settings settings(m_fixture.projectFile());
        QCOMPARE(settings.value(g_strGroup + QStringLiteral("/AbsoluteDateAndTime")).toString(), QStringLiteral("false"));
        // The option goes only to the object group, never to the item's own group.
        QVERIFY(!settings.contains(g_strItemKey + QStringLiteral("/AbsoluteDateAndTime")));
        // Confirming the dialog does not yet change the running window.
        QVERIFY(pWindow->m_bAbsoluteDateAndTime);

        connectProject();
        QVERIFY(!pWindow->m_bAbsoluteDateAndTime);
        pWindow->startDevice();
        // The timestamp lies 1234 ms after the window's start time, so relative display must show
        // 1.234 seconds.
        Message trace(QStringLiteral("Script1"), QString(), QDateTime::fromMSecsSinceEpoch(pWindow->m_iStartTime + 1234),
                      QStringLiteral("hello"), QStringLiteral("trace"));
        pObject->receiveCommand(trace);
        // slotActualize moves the received trace into the text edit, so the output can be compared
        // straight away.
        pWindow->slotActualize();
        QCOMPARE(pWindow->m_pPlainTextEdit->toPlainText(), QStringLiteral("1.234:  Script1:  hello"));
    }

    // One OK spreads the typed title to four places: the object, its window, the dialog title and
    // the item group's Title key in the file.
    void typedTitleBecomesTheObjectsAndTheWindows()
    {
        ConfigItemTraceViewer* pObject = openObject();
        QVERIFY(pObject);
        ConfigureTraceViewer* pDialog = configure(pObject);
        w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Traces of B"));
        pDialog->slotOk();
        QCOMPARE(pObject->m_strTitle, QStringLiteral("Traces of B"));
        QCOMPARE(pObject->window()->m_strTitle, QStringLiteral("Traces of B"));
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Traces of B"));
        QCOMPARE(Settings(m_fixture.projectFile()).value(g_strItemKey + QStringLiteral("/Title")).toString(),
                 QStringLiteral("Traces of B"));
    }

    void cancelLeavesTheFile()
    {
        ConfigItemTraceViewer* pObject = openObject();
        QVERIFY(pObject);
        ConfigureTraceViewer* pDialog = configure(pObject);
        // An OK first, so that the second slotConfigure reuses the same dialog rather than a new
        // one.
        pDialog->slotOk();
        pObject->slotConfigure();
        // The snapshot is taken only after the OK has written its values, so any later change to
        // the file would come from the unconfirmed edits below.
        const QByteArray baBefore = readAll(m_fixture.projectFile());
        w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Typed"));
        w<QCheckBox>(pDialog, QStringLiteral("checkBoxAbsoluteDateTime"))->setChecked(false);
        // Even an explicit write by the object must not carry the dialog's unconfirmed edits into
        // the file.
        pObject->writeSettings();
        QTest::keyClick(pDialog, Qt::Key_Escape);
        QCOMPARE(readAll(m_fixture.projectFile()), baBefore);
        // Escape rejects the dialog, and its widgets return to the stored values: ticked, and the
        // alias "Trace". Result 0 is QDialog::Rejected.
        QVERIFY(w<QCheckBox>(pDialog, QStringLiteral("checkBoxAbsoluteDateTime"))->isChecked());
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Trace"));
        QCOMPARE(pDialog->result(), 0);
    }

    // After an OK, opening the dialog again makes the object read the file at once; after a Cancel not.
    void reopeningAfterOkReadsTheObjectAgain_data()
    {
        QTest::addColumn<bool>("bOk");
        QTest::newRow("after OK") << true;
        QTest::newRow("after Cancel") << false;
    }

    // The title is changed by hand in the file between two openings of the dialog. Only when the
    // last close was an OK does the second slotConfigure re-read it, and both rows reuse the same
    // dialog object.
    void reopeningAfterOkReadsTheObjectAgain()
    {
        QFETCH(bool, bOk);
        ConfigItemTraceViewer* pObject = openObject();
        QVERIFY(pObject);
        ConfigureTraceViewer* pDialog = configure(pObject);
        bOk ? pDialog->slotOk() : pDialog->slotCancel();
        Settings(m_fixture.projectFile()).setValue(g_strItemKey + QStringLiteral("/Title"), QStringLiteral("By hand"));
        pObject->slotConfigure();
        QCOMPARE(pObject->m_strTitle, bOk ? QStringLiteral("By hand") : QStringLiteral("Trace"));
        QCOMPARE(dynamic_cast<ConfigureTraceViewer*>(pObject->m_pConfigureDialog), pDialog);
    }

    // The dialog is built on its own, without an object, for ConfigItem4. TraceViewer1 already has
    // a group in the file, so OK picks TraceViewer2 as the item name and writes the unticked
    // option under that group.
    void okMakesUpTheLowestFreeItemName()
    {
        Settings(m_fixture.projectFile()).setValue(QStringLiteral("TraceViewer1/Title"), QStringLiteral("other"));
        Settings(m_fixture.projectFile()).setValue(QStringLiteral("ConfigItem4/Title"), QStringLiteral("New"));
        ConfigureTraceViewer dialog(m_fixture.projectFile(), QStringLiteral("ConfigItem4"), nullptr);
        w<QCheckBox>(&dialog, QStringLiteral("checkBoxAbsoluteDateTime"))->setChecked(false);
        dialog.slotOk();
        Settings settings(m_fixture.projectFile());
        QCOMPARE(settings.value(QStringLiteral("ConfigItem4/ItemName")).toString(), QStringLiteral("TraceViewer2"));
        QCOMPARE(settings.value(QStringLiteral("TraceViewer2/AbsoluteDateAndTime")).toString(), QStringLiteral("false"));
    }
};

QTEST_MAIN(TestConfigureTraceViewer)
#include "tst_configuretraceviewer.moc"
