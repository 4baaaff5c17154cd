// The log viewer object and window on a real project: lines, batches, states and the log file.

#include "numberedviewlines.h"
#include "scenefixture.h"
#include "modaldialogs.h"
#include "testfiles.h"

#include "devicetestsupport.h"
#include "devices/comdevice.h"
#include "devices/comthread.h"
#include "devices/devicetype.h"
#include "devices/logfilerecord.h"
#include "scene/plaintextedit.h"
#include "viewers/childwindowlogviewer.h"
#include "viewers/configitemlogviewer.h"
#include "viewers/viewerinsertion.h"
#include "viewers/viewerline.h"

#include <QScopeGuard>
#include <QStatusBar>

#include <mutex>
#include <QToolBar>

#include <qcustomplot.h>
#include <QTextBlock>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// Every message carries this one time stamp, so absolute lines all begin with the same text.
// Relative tests set the window's start time against it.
const QDateTime g_tTime(QDate(2024, 3, 5), QTime(14, 7, 9, 42));

// Builds a text message from the source "Process1" unless told otherwise. Tests that need a byte
// payload set m_baPayload afterwards.
Message message(const QString& strPayload, const QString& strMetadata = QString(),
                const QString& strSource = QStringLiteral("Process1"))
{
    return Message(strSource, QString(), g_tTime, strPayload, strMetadata);
}

} // namespace

class TestLogViewer : public QObject
{
    Q_OBJECT

private:
    SceneFixture m_fixture;

    // A project with one log viewer whose object group holds the given keys.
    ChildWindowLogViewer* openViewer(const QVariantMap& mKeys = QVariantMap())
    {
        // Writes ConfigItem1 of kind "Log" for the object "LogViewer1", then writes each given key
        // under "LogViewer1/" before the project is opened, so the window reads them.
        writeItem(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), QStringLiteral("Log"),
                  QStringLiteral("LogViewerObject"), QStringList(), QPointF(), true, QStringLiteral("LogViewer1"));
        Settings settings(m_fixture.projectFile());
        for (auto it = mKeys.cbegin(); it != mKeys.cend(); ++it)
            settings.setValue(QStringLiteral("LogViewer1/") + it.key(), it.value());
        settings.sync();
        m_fixture.openProject();
        // Returns null when the item is missing or is not a ConfigItemLogViewer; every caller
        // checks this with QVERIFY.
        auto* pItem = dynamic_cast<ConfigItemLogViewer*>(m_fixture.item(QStringLiteral("ConfigItem1")));
        if (!pItem)
            return nullptr;
        ChildWindowLogViewer* pWindow = pItem->window();
        // The settings are read before the object connects to its device. The file tests inspect
        // m_pLogFile and write to the file right after this returns.
        pWindow->readSettings();
        pItem->connectSignalToDevice();
        return pWindow;
    }

    ConfigItemLogViewer* object() const
    {
        return dynamic_cast<ConfigItemLogViewer*>(m_fixture.item(QStringLiteral("ConfigItem1")));
    }

    QString dir(const QString& strName) const { return m_fixture.m_pDir->filePath(strName); }

    static QStringList viewLines(ChildWindowLogViewer* pWindow)
    {
        const QString strText = pWindow->m_pPlainTextEdit->toPlainText();
        // An empty view gives an empty list, not the single empty string that split would return.
        return strText.isEmpty() ? QStringList() : strText.split(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }

    void init()
    {
        m_fixture.init();
        // The real kinds, not the test stand-ins.
        m_fixture.m_lKinds.clear();
    }

    void cleanup() { m_fixture.cleanup(); }

    void objectGetsItsWindow()
    {
        ChildWindowLogViewer* pWindow = openViewer();
        QVERIFY(pWindow);
        QCOMPARE(object()->m_strItemName, QStringLiteral("LogViewer1"));
        QCOMPARE(pWindow->m_strSettingsKey, QStringLiteral("LogViewer1"));
        QCOMPARE(pWindow->m_strConfigItemKey, QStringLiteral("ConfigItem1"));
        // Exactly one log viewer is registered with the project.
        QCOMPARE(m_fixture.m_pProject->m_lLogViewers.size(), 1);
        QVERIFY(pWindow->m_pToolBar);
        QStringList lTexts;
        // Separators are skipped so that only action texts are compared.
        for (QAction* pAction : pWindow->m_pToolBar->actions()) {
            if (!pAction->isSeparator())
                lTexts.append(pAction->text());
        }
        // The window's bar is built before the project gives the window the object's title.
        QCOMPARE(lTexts, QStringList({QStringLiteral("Configure LogViewer"), QStringLiteral("LogViewer Help"),
                                      QStringLiteral("LogViewer1: continue"), QStringLiteral("LogViewer1: pause"),
                                      QStringLiteral("LogViewer1: stop"), QStringLiteral("LogViewer1: clear")}));
        lTexts.clear();
        for (QAction* pAction : object()->m_pToolBar->actions()) {
            if (!pAction->isSeparator())
                lTexts.append(pAction->text());
        }
        // The object's own bar is compared from its third action on. Its state actions are named
        // after the item's kind "Log", not after the object.
        QCOMPARE(lTexts.mid(2), QStringList({QStringLiteral("Log: continue"), QStringLiteral("Log: pause"),
                                             QStringLiteral("Log: stop"), QStringLiteral("Log: clear")}));
        // Closing the window through the project leaves the object without one, not with a dangling pointer.
        m_fixture.m_pProject->slotCloseChildWindow(pWindow);
        QVERIFY(!object()->window());
        // The message reaches an object that has no window left; it must go nowhere without
        // touching the closed window.
        object()->receiveMessage(message(QStringLiteral("after close")));
    }

    // Each row gives the time mode, whether metadata is shown, how many milliseconds the message
    // lies after the window's start time, a text or byte payload, the metadata and the one line
    // expected. Relative lines show seconds with three decimals: 12345 ms gives "12.345", and -5
    // ms gives "-0.005".
    void lineFormats_data()
    {
        QTest::addColumn<bool>("bAbsolute");
        QTest::addColumn<bool>("bShowMetadata");
        QTest::addColumn<qint64>("iStartOffset");
        QTest::addColumn<QString>("strPayload");
        QTest::addColumn<QByteArray>("baPayload");
        QTest::addColumn<QString>("strMetadata");
        QTest::addColumn<QString>("strLine");

        const QString strAbs = QStringLiteral("2024.03.05 14:07:09.042:  Process1:  ");
        QTest::newRow("absolute") << true << false << qint64(0) << QStringLiteral("hello") << QByteArray()
                                  << QString() << strAbs + QStringLiteral("hello");
        QTest::newRow("hex payload") << true << false << qint64(0) << QString() << QByteArray("\x0a\xff", 2)
                                     << QString() << strAbs + QStringLiteral("0AFF");
        // Shown metadata comes first, then a comma and a space, then the payload.
        QTest::newRow("metadata shown") << true << true << qint64(0) << QStringLiteral("hi") << QByteArray()
                                        << QStringLiteral("meta") << strAbs + QStringLiteral("meta, hi");
        // With metadata shown, a byte-only payload leaves nothing after "meta, ", so its hex form
        // does not appear on this line.
        QTest::newRow("metadata, bytes only") << true << true << qint64(0) << QString() << QByteArray("\x0a\xff", 2)
                                              << QStringLiteral("meta") << strAbs + QStringLiteral("meta, ");
        // Empty metadata adds no prefix and no comma, even when metadata is shown.
        QTest::newRow("metadata empty") << true << true << qint64(0) << QStringLiteral("hi") << QByteArray()
                                        << QString() << strAbs + QStringLiteral("hi");
        QTest::newRow("relative 12.345") << false << false << qint64(12345) << QStringLiteral("x") << QByteArray()
                                         << QString() << QStringLiteral("12.345:  Process1:  x");
        QTest::newRow("relative 0.005") << false << false << qint64(5) << QStringLiteral("x") << QByteArray()
                                        << QString() << QStringLiteral("0.005:  Process1:  x");
        QTest::newRow("relative before start") << false << false << qint64(-5) << QStringLiteral("x")
                                               << QByteArray() << QString()
                                               << QStringLiteral("-0.005:  Process1:  x");
    }

    void lineFormats()
    {
        QFETCH(bool, bAbsolute);
        QFETCH(bool, bShowMetadata);
        QFETCH(qint64, iStartOffset);
        QFETCH(QString, strPayload);
        QFETCH(QByteArray, baPayload);
        QFETCH(QString, strMetadata);
        QFETCH(QString, strLine);

        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("AbsoluteDateAndTime"), bAbsolute},
                                                    {QStringLiteral("ShowMetadata"), bShowMetadata}});
        QVERIFY(pWindow);
        // Puts the window's start time iStartOffset ms before the message time, so the relative
        // text is exactly that offset.
        pWindow->m_iStartTime = g_tTime.toMSecsSinceEpoch() - iStartOffset;
        Message msg = message(strPayload, strMetadata);
        msg.m_baPayload = baPayload;
        // The line the window shows: taken in, then drawn by the refresh.
        pWindow->processMessage(msg);
        pWindow->slotActualize();
        // The refresh may insert over later turns of the event loop, hence the waiting compare.
        QTRY_COMPARE(viewLines(pWindow), QStringList{strLine});
    }

    // Lengths count the whole line, prefix included. Up to 2047 characters a line is shown whole.
    // From 2048 on it shows 2048 characters plus "...", so a line of exactly 2048 keeps all its
    // characters and still gains the suffix. With "donotcut" a line is shown whole up to 65536
    // characters. Beyond that, the first 65536 are shown plus the total count.
    void longLinesCutUnlessDoNotCut_data()
    {
        QTest::addColumn<int>("iLength");
        QTest::addColumn<QString>("strExtra");
        QTest::addColumn<int>("iShown");
        QTest::addColumn<QString>("strSuffix");
        QTest::addColumn<int>("iPairAt"); // where the line holds a character of two units (-1: nowhere)
        QTest::newRow("2047") << 2047 << QString() << 2047 << QString() << -1;
        QTest::newRow("2048") << 2048 << QString() << 2048 << QStringLiteral("...") << -1;
        QTest::newRow("3000") << 3000 << QString() << 2048 << QStringLiteral("...") << -1;
        QTest::newRow("3000 donotcut") << 3000 << QStringLiteral("donotcut") << 3000 << QString() << -1;
        QTest::newRow("endless") << 300000 << QString() << 2048 << QStringLiteral("...") << -1;
        // Nobody reads further: the start and the size.
        QTest::newRow("readable donotcut") << 65536 << QStringLiteral("donotcut") << 65536 << QString() << -1;
        QTest::newRow("endless donotcut") << 300000 << QStringLiteral("donotcut") << 65536
                                          << QStringLiteral("... (300000 characters)") << -1;
        // The cut keeps a character beyond the BMP whole or leaves it out whole.
        QTest::newRow("pair across the cut") << 3000 << QString() << 2047 << QStringLiteral("...") << 2047;
        // The pair at units 2046 and 2047 ends before the cut, so it is kept and the full 2048
        // units are shown.
        QTest::newRow("pair before the cut") << 3000 << QString() << 2048 << QStringLiteral("...") << 2046;
        // The same rule holds at the larger limit: a pair across unit 65536 shortens the shown
        // part to 65535.
        QTest::newRow("endless donotcut, pair across the cut")
            << 300000 << QStringLiteral("donotcut") << 65535 << QStringLiteral("... (300000 characters)") << 65535;
    }

    // "donotcut" counts wherever it stands in a long line, after near misses and other scripts too.
    void doNotCutFoundAnywhere_data()
    {
        QTest::addColumn<QString>("strBefore");
        QTest::addColumn<QString>("strAfter");
        QTest::addColumn<bool>("bWhole");
        // The near misses differ by case or lack a letter, so the match is case-sensitive.
        // "xdonotcut." in the next row shows that no word boundary is needed.
        const QString strMisses = QStringLiteral("donotcu donotcuT dOnotcut onotcut tttttttt cut t ");
        QTest::newRow("at the end") << QString() << QStringLiteral("donotcut") << true;
        QTest::newRow("after near misses") << strMisses << QStringLiteral("xdonotcut.") << true;
        QTest::newRow("after other scripts")
            << QString::fromUtf8("\xc3\xa9\xf0\x9f\x98\x80\xe6\x97\xa5") << QStringLiteral("donotcut") << true;
        QTest::newRow("near misses only") << strMisses << strMisses << false;
    }

    void doNotCutFoundAnywhere()
    {
        QFETCH(QString, strBefore);
        QFETCH(QString, strAfter);
        QFETCH(bool, bWhole);
        ChildWindowLogViewer* pWindow = openViewer();
        QVERIFY(pWindow);
        QString strPayload = strBefore;
        // Repeats the filler (just "ab" when strBefore is empty) until the text has at least 5000
        // units, far past the cut, and then puts strAfter last. Any keyword therefore lies beyond
        // the cut length.
        while (strPayload.size() < 5000)
            strPayload += strBefore + QStringLiteral("ab");
        strPayload += strAfter;
        pWindow->processMessage(message(strPayload));
        const QString strLine = QStringLiteral("2024.03.05 14:07:09.042:  Process1:  ") + strPayload;
        // Checked on the pending list before any refresh: a line without the keyword holds the
        // first ViewerLine::s_iCutLength characters plus "...".
        QCOMPARE(pWindow->m_lPendingLines,
                 QStringList{bWhole ? strLine : strLine.left(ViewerLine::s_iCutLength) + QStringLiteral("...")});
    }

    void longLinesCutUnlessDoNotCut()
    {
        QFETCH(int, iLength);
        QFETCH(QString, strExtra);
        QFETCH(int, iShown);
        QFETCH(QString, strSuffix);
        QFETCH(int, iPairAt);
        ChildWindowLogViewer* pWindow = openViewer();
        QVERIFY(pWindow);
        const QString strPrefix = QStringLiteral("2024.03.05 14:07:09.042:  Process1:  ") + strExtra;
        QString strPayload = strExtra;
        // The payload begins with strExtra, followed by filler letters up to iLength. The loop
        // starts at the prefix size, which already counts strExtra, so prefix plus filler comes to
        // exactly iLength.
        for (int i = strPrefix.size(); i < iLength; ++i)
            strPayload += QLatin1Char(char('a' + i % 26));
        // iHead is where the payload starts in the line: the 37-character time and source head. A
        // line position maps to payload index iPairAt - iHead, so a pair at line position 2047
        // replaces payload units 2010 and 2011. One pair replaces two units, so the length does
        // not change.
        const qsizetype iHead = strPrefix.size() - strExtra.size();
        if (iPairAt >= 0)
            strPayload.replace(iPairAt - iHead, 2, QStringLiteral("\U0001F600"));
        // strExtra sits both in strPrefix and at the start of the payload, so it is skipped once
        // here to rebuild the line without doubling it.
        const QString strLine = strPrefix + strPayload.mid(strExtra.size());
        QCOMPARE(strLine.size(), iLength);
        pWindow->processMessage(message(strPayload));
        // What waits for the view holds no more of the line than the view shows.
        QCOMPARE(pWindow->m_lPendingLines, QStringList{strLine.left(iShown) + strSuffix});
        pWindow->slotActualize();
        QTRY_COMPARE(viewLines(pWindow), QStringList{strLine.left(iShown) + strSuffix});
    }

    void endlessLineWholeInTheLogFile_data()
    {
        QTest::addColumn<QVariantMap>("mKeys");
        QTest::addColumn<QString>("strExtra");
        const QVariantMap mPlain{{QStringLiteral("WriteSynchronousToFile"), true},
                                 {QStringLiteral("FileName"), QStringLiteral("out.log")}};
        QVariantMap mMetadata = mPlain;
        mMetadata.insert(QStringLiteral("ShowMetadata"), true);
        QVariantMap mOwn = mPlain;
        // The key "IsVorantisFile" switches the file to the two-line LogFileRecord format.
        mOwn.insert(QStringLiteral("IsVorantisFile"), true);
        QTest::newRow("plain") << mPlain << QString();
        QTest::newRow("plain donotcut") << mPlain << QStringLiteral("donotcut");
        QTest::newRow("with metadata") << mMetadata << QString();
        QTest::newRow("own records donotcut") << mOwn << QStringLiteral("donotcut");
    }

    // The view shows a readable part of a line that never ends, but the log file gets all of it.
    void endlessLineWholeInTheLogFile()
    {
        QFETCH(QVariantMap, mKeys);
        QFETCH(QString, strExtra);
        ChildWindowLogViewer* pWindow = openViewer(mKeys);
        QVERIFY(pWindow);
        QString strPayload = strExtra;
        // 500000 letters, far beyond any shown limit, followed by non-ASCII text at the very end.
        for (int i = 0; i < 500000; ++i)
            strPayload += QLatin1Char(char('A' + i % 26));
        strPayload += QString::fromUtf8("\xc3\xa9nd");
        // Characters beyond the first plane where the file's encoding works in slices: none is broken in two.
        for (qsizetype i = 65535; i < strPayload.size(); i += 65536)
            strPayload.insert(i, QString::fromUtf8("\xf0\x9f\x98\x80"));
        pWindow->processMessage(message(strPayload, QStringLiteral("meta")));
        // The second message shows that the long record ended where it should.
        pWindow->processMessage(message(QStringLiteral("next"), QStringLiteral("meta")));
        const QByteArray baHead = "2024.03.05 14:07:09.042:  Process1:  ";
        QByteArray baExpected;
        // Builds the expected file: own records as Message and Metadata lines, plain lines with a
        // metadata line only when it is shown, both with the same head.
        for (const QString& strText : {strPayload, QStringLiteral("next")}) {
            if (mKeys.value(QStringLiteral("IsVorantisFile")).toBool()) {
                baExpected += "Message:   " + baHead + strText.toUtf8() + "\n";
                baExpected += "Metadata:  " + baHead + "meta\n";
                continue;
            }
            baExpected += baHead + strText.toUtf8() + "\n";
            if (mKeys.value(QStringLiteral("ShowMetadata")).toBool())
                baExpected += baHead + "meta\n";
        }
        // The file holds the whole payload, never the cut form shown in the view.
        QCOMPARE(readAll(dir(QStringLiteral("out.log"))), baExpected);
        pWindow->slotActualize();
        QTRY_COMPARE(viewLines(pWindow).size(), 2);
        const QStringList lLines = viewLines(pWindow);
        // The shown line stays within s_iMaxShownLength plus room for the "..." suffix with the
        // character count.
        QVERIFY(lLines.first().size() <= ViewerLine::s_iMaxShownLength + 30);
        QVERIFY(lLines.first().startsWith(QString::fromLatin1(baHead)));
        QVERIFY(lLines.last().endsWith(QStringLiteral("next")));
    }

    void refreshShowsTheLastTenThousand()
    {
        ChildWindowLogViewer* pWindow = openViewer();
        QVERIFY(pWindow);
        const qint64 iStart = QDateTime::currentMSecsSinceEpoch() - 1000;
        // Moves the last refresh one second back, so the rate is taken over a span at least that
        // long, plus however long the loop takes.
        pWindow->m_iLastActualize = iStart;
        for (int i = 0; i < 20000; ++i)
            pWindow->processMessage(message(QString::number(i)));
        const qint64 iBefore = QDateTime::currentMSecsSinceEpoch();
        pWindow->slotActualize();
        const qint64 iAfter = QDateTime::currentMSecsSinceEpoch();
        // All 20000 count for the rate of this refresh, over the time since the last one; on a loaded machine
        // the loop above takes a while, so the bounds come from the clock, not from the one second set above
        // (read now: while the lines go in, the window's own timer may refresh again, with a rate of its own).
        const int iRate = pWindow->m_lRates.last();
        // The rate is measured over a span from iStart to some point between iBefore and iAfter,
        // so it lies between these two bounds. For example, if iBefore - iStart is 1250 ms,
        // iHighest is 20000 * 1000 / 1250 = 16000 msg/s.
        const qint64 iHighest = 20000 * 1000 / (iBefore - iStart);
        const qint64 iLowest = 20000 * 1000 / (iAfter - iStart);
        // So many lines go into the view over the next turns of the event loop.
        QTRY_COMPARE(viewLines(pWindow).size(), 10000);
        const QStringList lLines = viewLines(pWindow);
        QCOMPARE(lLines.size(), 10000);
        QVERIFY(lLines.first().endsWith(QStringLiteral(":  10000")));
        QVERIFY(lLines.last().endsWith(QStringLiteral(":  19999")));
        QVERIFY2(iRate >= iLowest && iRate <= iHighest,
                 qPrintable(QStringLiteral("%1 not in %2..%3").arg(iRate).arg(iLowest).arg(iHighest)));
        // The status bar shows the rate, then the state.
        QVERIFY(pWindow->m_pStatusBar->currentMessage().endsWith(QStringLiteral(" msg/s    State: running")));
    }

    void pauseStopContinue()
    {
        ChildWindowLogViewer* pWindow = openViewer();
        QVERIFY(pWindow);
        // While paused, messages wait and a refresh shows nothing. After continuing, all 50 appear
        // in order.
        pWindow->slotPause();
        for (int i = 0; i < 50; ++i)
            pWindow->processMessage(message(QString::number(i)));
        pWindow->slotActualize();
        QVERIFY(viewLines(pWindow).isEmpty());
        QVERIFY(pWindow->m_pStatusBar->currentMessage().endsWith(QStringLiteral(" msg/s    State: paused")));
        pWindow->slotPlay();
        pWindow->slotActualize();
        QStringList lLines = viewLines(pWindow);
        QCOMPARE(lLines.size(), 50);
        QVERIFY(lLines.at(0).endsWith(QStringLiteral(":  0")));
        QVERIFY(lLines.at(49).endsWith(QStringLiteral(":  49")));

        pWindow->slotStop();
        for (int i = 0; i < 50; ++i)
            pWindow->processMessage(message(QStringLiteral("stopped")));
        QCOMPARE(pWindow->m_iMessageCount, 50);
        pWindow->slotActualize();
        // When stopped, the status bar shows the state "stopped".
        QVERIFY(pWindow->m_pStatusBar->currentMessage().endsWith(QStringLiteral("    State: stopped")));
        pWindow->slotPlay();
        pWindow->slotActualize();
        QCOMPARE(viewLines(pWindow).size(), 50);

        // Clearing empties the view at once, without a refresh.
        pWindow->slotDelete();
        QVERIFY(viewLines(pWindow).isEmpty());
    }

    void pausedPendingListIsBounded()
    {
        // MaxWidgetSize also bounds what waits while paused: of 1500 messages only the newest 100
        // stay, so the first line shown is message 1400.
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("MaxWidgetSize"), 100}});
        QVERIFY(pWindow);
        pWindow->slotPause();
        for (int i = 0; i < 1500; ++i)
            pWindow->processMessage(message(QString::number(i)));
        QCOMPARE(pWindow->m_lPendingLines.size(), 100);
        pWindow->slotPlay();
        pWindow->slotActualize();
        const QStringList lLines = viewLines(pWindow);
        QCOMPARE(lLines.size(), 100);
        QVERIFY(lLines.first().endsWith(QStringLiteral(":  1400")));
    }

    void maxWidgetSizeZeroShowsNothing()
    {
        // With MaxWidgetSize 0, nothing waits and nothing is shown.
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("MaxWidgetSize"), 0}});
        QVERIFY(pWindow);
        pWindow->processMessage(message(QStringLiteral("a")));
        pWindow->slotActualize();
        QVERIFY(viewLines(pWindow).isEmpty());
        QVERIFY(pWindow->m_lPendingLines.isEmpty());
    }

    // A refresh of more lines than a turn may take: the first portion is in the view at once, the rest follows in
    // order over the next turns. Pausing, stopping, reconnecting or the next refresh meanwhile loses nothing of
    // what the refresh took; clearing or a start with relative time drops it; closing the project ends it.
    void refreshIsInsertedOverTurns_data()
    {
        QTest::addColumn<QString>("strBetween");
        QTest::addColumn<int>("iShown");
        QTest::newRow("nothing between") << QString() << 1800;
        QTest::newRow("pause between") << QStringLiteral("pause") << 1800;
        QTest::newRow("stop between") << QStringLiteral("stop") << 1800;
        QTest::newRow("reconnect between") << QStringLiteral("reconnect") << 1800;
        QTest::newRow("next refresh between") << QStringLiteral("refresh") << 2100;
        QTest::newRow("clear between") << QStringLiteral("clear") << 0;
        QTest::newRow("relative start between") << QStringLiteral("start") << 0;
        QTest::newRow("project closed between") << QStringLiteral("close") << -1;
    }

    void refreshIsInsertedOverTurns()
    {
        QFETCH(QString, strBetween);
        QFETCH(int, iShown);
        const bool bRelative = strBetween == QStringLiteral("start");
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("AbsoluteDateAndTime"), !bRelative}});
        QVERIFY(pWindow);
        const int iBudget = ViewerInsertion::s_iTurnBudgetMs;
        // With a zero budget each turn inserts a single portion, so the first refresh alone shows
        // exactly s_iPortionLines lines. The scope guard restores the budget even when a check
        // fails.
        ViewerInsertion::s_iTurnBudgetMs = 0;
        const auto restore = qScopeGuard([iBudget]() { ViewerInsertion::s_iTurnBudgetMs = iBudget; });
        // 1800 lines are more than one portion, so the rest is inserted over later turns.
        for (int i = 0; i < 1800; ++i)
            pWindow->processMessage(message(QString::number(i)));
        pWindow->slotActualize();
        const QStringList lFirst = viewLines(pWindow);
        QCOMPARE(lFirst.size(), int(ViewerInsertion::s_iPortionLines));
        QVERIFY(lFirst.first().endsWith(QStringLiteral(":  0")));

        if (strBetween == QStringLiteral("pause"))
            pWindow->slotPause();
        else if (strBetween == QStringLiteral("stop"))
            pWindow->slotStop();
        else if (strBetween == QStringLiteral("reconnect"))
            object()->connectSignalToDevice();
        else if (strBetween == QStringLiteral("clear"))
            pWindow->slotDelete();
        else if (strBetween == QStringLiteral("start"))
            object()->startDevice();
        else if (strBetween == QStringLiteral("refresh")) {
            // 300 more lines and a second refresh, for 2100 in all.
            for (int i = 1800; i < 2100; ++i)
                pWindow->processMessage(message(QString::number(i)));
            pWindow->slotActualize();
        } else if (strBetween == QStringLiteral("close")) {
            // After the reset, pWindow is not used again. Ten rounds of events give any remaining
            // insertion turns their chance to run.
            m_fixture.m_pProject.reset();
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
            return;
        }
        // Checks the view against the number of numbered lines the row expects: 1800, 2100 or 0.
        checkNumberedViewLines(pWindow->m_pPlainTextEdit, iShown);
    }

    void firstRateIsZeroAndGraphRange()
    {
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("ShowGraph"), true}});
        QVERIFY(pWindow);
        QVERIFY(!pWindow->m_pCustomPlot->isHidden());
        // A last refresh one minute ahead leaves no positive time span, and the rate list holds a
        // single 0.
        pWindow->m_iLastActualize = QDateTime::currentMSecsSinceEpoch() + 60000;
        pWindow->slotActualize();
        QCOMPARE(pWindow->m_lRates, QList<int>{0});
        // With only a zero rate, the graph's y axis runs from -0.01 to 1.0 and the x axis ends at
        // 90.
        QCOMPARE(pWindow->m_pCustomPlot->yAxis->range().lower, -0.01);
        QCOMPARE(pWindow->m_pCustomPlot->yAxis->range().upper, 1.0);
        QCOMPARE(pWindow->m_pCustomPlot->xAxis->range().upper, 90.0);
    }

    void objectRouting_data()
    {
        QTest::addColumn<int>("iKind"); // 0 message, 1 response, 2 command
        QTest::addColumn<QString>("strMetadata");
        QTest::addColumn<bool>("bShown");
        QTest::newRow("message") << 0 << QString() << true;
        QTest::newRow("response") << 1 << QString() << true;
        // Commands are shown only when the metadata starts with "log", case-sensitively and
        // without leading blanks. "logging, x" counts, while "Log", " log" and empty metadata do
        // not.
        QTest::newRow("command log") << 2 << QStringLiteral("log") << true;
        QTest::newRow("command logging") << 2 << QStringLiteral("logging, x") << true;
        QTest::newRow("command Log") << 2 << QStringLiteral("Log") << false;
        QTest::newRow("command blank log") << 2 << QStringLiteral(" log") << false;
        QTest::newRow("command empty") << 2 << QString() << false;
    }

    void objectRouting()
    {
        QFETCH(int, iKind);
        QFETCH(QString, strMetadata);
        QFETCH(bool, bShown);
        ChildWindowLogViewer* pWindow = openViewer();
        QVERIFY(pWindow);
        const Message msg = message(QStringLiteral("x"), strMetadata);
        if (iKind == 0)
            object()->receiveMessage(msg);
        else if (iKind == 1)
            object()->receiveResponse(msg);
        else
            object()->receiveCommand(msg);
        // processResponse follows every kind, and the totals of one or zero pending lines show
        // that the pair together adds at most one line.
        object()->processResponse(msg);
        QCOMPARE(pWindow->m_lPendingLines.size(), bShown ? 1 : 0);
    }

    void plainLogFile_data()
    {
        QTest::addColumn<bool>("bShowMetadata");
        QTest::addColumn<QByteArray>("baExpected");
        QTest::newRow("lines") << false
                               << QByteArray("2024.03.05 14:07:09.042:  Process1:  h\xc3\xa9llo\n"
                                             "2024.03.05 14:07:09.042:  Process1:  0AFF\n");
        QTest::newRow("with metadata") << true
                                       << QByteArray("2024.03.05 14:07:09.042:  Process1:  h\xc3\xa9llo\n"
                                                     "2024.03.05 14:07:09.042:  Process1:  m\n"
                                                     "2024.03.05 14:07:09.042:  Process1:  0AFF\n"
                                                     "2024.03.05 14:07:09.042:  Process1:  \n");
    }

    void plainLogFile()
    {
        QFETCH(bool, bShowMetadata);
        QFETCH(QByteArray, baExpected);
        // The old content must be gone, because connecting without appending starts the file
        // afresh.
        writeAll(dir(QStringLiteral("out.log")), "old content\n");
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("ShowMetadata"), bShowMetadata},
                                                    {QStringLiteral("FileName"), QStringLiteral("out.log")}});
        QVERIFY(pWindow);
        pWindow->processMessage(message(QString::fromUtf8("h\xc3\xa9llo"), QStringLiteral("m")));
        Message bytes = message(QString());
        // A byte payload is written as hex. With metadata shown, every message gets a second line,
        // empty after the head for the bytes message.
        bytes.m_baPayload = QByteArray("\x0a\xff", 2);
        pWindow->processMessage(bytes);
        // Written and flushed per message, before any refresh; connecting without appending started afresh.
        QCOMPARE(readAll(dir(QStringLiteral("out.log"))), baExpected);
    }

    void ownRecordLogFile()
    {
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("IsVorantisFile"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("out.vof")}});
        QVERIFY(pWindow);
        pWindow->processMessage(message(QStringLiteral("hello")));
        // A payload that already ends in '\n' gets no second line feed. Its inner line feed is
        // written raw, so this record takes three lines.
        pWindow->processMessage(message(QStringLiteral("two\nlines\n"), QStringLiteral("meta")));
        QCOMPARE(readAll(dir(QStringLiteral("out.vof"))),
                 QByteArray("Message:   2024.03.05 14:07:09.042:  Process1:  hello\n"
                            "Metadata:  2024.03.05 14:07:09.042:  Process1:  \n"
                            "Message:   2024.03.05 14:07:09.042:  Process1:  two\nlines\n"
                            "Metadata:  2024.03.05 14:07:09.042:  Process1:  meta\n"));
    }

    void ownRecordsReadBackWhole()
    {
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("IsVorantisFile"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("out.vof")}});
        QVERIFY(pWindow);
        const QList<Message> lSent = {message(QString::fromUtf8("gr\xc3\xbc\xc3\x9f"), QStringLiteral("log")),
                                      message(QStringLiteral("a\nb"), QString(), QStringLiteral("Script: 1")),
                                      message(QStringLiteral("last"), QStringLiteral("m\nn"))};
        for (const Message& msg : lSent)
            pWindow->processMessage(msg);
        // Read through a second handle, straight after the last message with no refresh, in the
        // order the messages were sent.
        QFile file(dir(QStringLiteral("out.vof")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        LogFileRecord record;
        for (const Message& msg : lSent) {
            QVERIFY(record.readOwn(file));
            QCOMPARE(record.m_tTimestamp, g_tTime);
            QCOMPARE(record.m_strSource, msg.m_strSource);
            // The reader keeps the line feed that ended the payload's line.
            QCOMPARE(record.m_strPayload, msg.m_strPayload + QLatin1Char('\n'));
            QCOMPARE(record.m_strMetadata, msg.m_strMetadata);
        }
        // After the last record, the next read fails.
        QVERIFY(!record.readOwn(file));
    }

    // What the log viewer writes, the file device replays: same sources, texts (with the line feed the
    // replay appends) and time stamps.
    void ownRecordsReplayThroughTheFileDevice()
    {
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("IsVorantisFile"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("out.vof")}});
        QVERIFY(pWindow);
        const QList<Message> lSent = {message(QString::fromUtf8("gr\xc3\xbc\xc3\x9f"), QStringLiteral("log")),
                                      message(QStringLiteral("a\nb"), QString(), QStringLiteral("Script")),
                                      message(QStringLiteral("last"), QStringLiteral("m"))};
        for (const Message& msg : lSent)
            pWindow->processMessage(msg);

        const QString strReplayProject = dir(QStringLiteral("replay.vop"));
        // A file device that reads the log file back as its own format.
        writeGroup(strReplayProject, QStringLiteral("ComDevice1"),
                   {{QStringLiteral("DeviceType"), QStringLiteral("File")},
                    {QStringLiteral("DeviceName"), QStringLiteral("out.vof")},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")},
                    {QStringLiteral("IsVorantisFile"), true},
                    {QStringLiteral("SendMode"), QStringLiteral("ConstTime")}});
        ComThread thread(strReplayProject, QStringLiteral("ComDevice1"), DT_FILE, QString());
        std::mutex mutex;
        QList<Message> lReplayed;
        // With a direct connection the lambda runs in the thread that emits, so the list is
        // guarded by the mutex, and the count below takes it too.
        connect(
            thread.m_pComDevice, &ComDevice::signalMessageReceived, this,
            [&](const Message& msg) {
                std::lock_guard<std::mutex> locker(mutex);
                lReplayed.append(msg);
            },
            Qt::DirectConnection);
        QVERIFY(thread.open(QStringLiteral("ComDevice1")));
        thread.startRead();
        const auto replayedCount = [&] {
            std::lock_guard<std::mutex> locker(mutex);
            return lReplayed.size();
        };
        // Waits up to 20 seconds for all three replayed messages.
        QTRY_COMPARE_WITH_TIMEOUT(replayedCount(), lSent.size(), 20000);
        // The list is compared only after the thread is closed.
        thread.close();
        for (qsizetype i = 0; i < lSent.size(); ++i) {
            QCOMPARE(lReplayed.at(i).m_strSource, lSent.at(i).m_strSource);
            QCOMPARE(lReplayed.at(i).m_strPayload, lSent.at(i).m_strPayload + QLatin1Char('\n'));
            QCOMPARE(lReplayed.at(i).m_tTimestamp, g_tTime);
        }
    }

    void appendKeepsTheFile()
    {
        writeAll(dir(QStringLiteral("out.log")), "old\n");
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("AppendToExistingFile"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("out.log")}});
        QVERIFY(pWindow);
        pWindow->processMessage(message(QStringLiteral("new")));
        // Appending keeps the old content in front of the new line.
        QCOMPARE(readAll(dir(QStringLiteral("out.log"))),
                 QByteArray("old\n2024.03.05 14:07:09.042:  Process1:  new\n"));
    }

    void absoluteFileNameStaysAsTyped()
    {
        QTemporaryDir other;
        const QString strFile = other.filePath(QStringLiteral("abs.log"));
        ChildWindowLogViewer* pWindow = openViewer(
            {{QStringLiteral("WriteSynchronousToFile"), true}, {QStringLiteral("FileName"), strFile}});
        QVERIFY(pWindow);
        // An absolute name is kept as typed, not resolved against the project directory.
        QCOMPARE(pWindow->m_strFileName, strFile);
        pWindow->processMessage(message(QStringLiteral("a")));
        QCOMPARE(readAll(strFile), QByteArray("2024.03.05 14:07:09.042:  Process1:  a\n"));
    }

    void generatedNameTakesTheNextNumber()
    {
        writeAll(dir(QStringLiteral("log_0.log")), "0");
        writeAll(dir(QStringLiteral("log_1.log")), "1");
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("GenerateFileName"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("log_")}});
        QVERIFY(pWindow);
        pWindow->processMessage(message(QStringLiteral("a")));
        // With log_0 and log_1 already present, the generated name takes the next free number, 2,
        // and leaves the older files untouched.
        QCOMPARE(readAll(dir(QStringLiteral("log_2.log"))), QByteArray("2024.03.05 14:07:09.042:  Process1:  a\n"));
        QCOMPARE(readAll(dir(QStringLiteral("log_0.log"))), QByteArray("0"));
    }

    void generatedNameWithDate()
    {
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("GenerateFileName"), true},
                                                    {QStringLiteral("IncludeDateInFileName"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("log_")}});
        QVERIFY(pWindow);
        QVERIFY(pWindow->m_pLogFile);
        const QString strName = QFileInfo(pWindow->m_pLogFile->fileName()).fileName();
        // The date adds 14 digits between the prefix and ".log".
        QVERIFY2(QRegularExpression(QStringLiteral("^log_\\d{14}\\.log$")).match(strName).hasMatch(),
                 qPrintable(strName));
    }

    void rollOverAtTheLimit()
    {
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("GenerateFileName"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("log_")},
                                                    {QStringLiteral("MaxFileSize"), QStringLiteral("1")}});
        QVERIFY(pWindow);
        const QString strBig(1048576, QLatin1Char('x'));
        pWindow->processMessage(message(strBig));            // crosses the limit, stays in log_0
        pWindow->processMessage(message(QStringLiteral("b"))); // starts log_1
        pWindow->processMessage(message(QStringLiteral("c")));
        QVERIFY(readAll(dir(QStringLiteral("log_0.log"))).endsWith("x\n"));
        QCOMPARE(readAll(dir(QStringLiteral("log_1.log"))),
                 QByteArray("2024.03.05 14:07:09.042:  Process1:  b\n2024.03.05 14:07:09.042:  Process1:  c\n"));
        QVERIFY(!QFile::exists(dir(QStringLiteral("log_2.log"))));
    }

    void noSizeMeansNoLimit_data()
    {
        QTest::addColumn<QVariant>("size");
        QTest::newRow("absent") << QVariant();
        // "0", text that is not a number, and a negative value all mean no limit, just like an
        // absent key.
        QTest::newRow("0") << QVariant(QStringLiteral("0"));
        QTest::newRow("not a number") << QVariant(QStringLiteral("big"));
        QTest::newRow("negative") << QVariant(QStringLiteral("-3"));
    }

    void noSizeMeansNoLimit()
    {
        QFETCH(QVariant, size);
        QVariantMap mKeys{{QStringLiteral("WriteSynchronousToFile"), true},
                          {QStringLiteral("GenerateFileName"), true},
                          {QStringLiteral("FileName"), QStringLiteral("log_")}};
        if (size.isValid())
            mKeys.insert(QStringLiteral("MaxFileSize"), size);
        ChildWindowLogViewer* pWindow = openViewer(mKeys);
        QVERIFY(pWindow);
        pWindow->processMessage(message(QStringLiteral("a")));
        pWindow->processMessage(message(QStringLiteral("b")));
        QCOMPARE(readAll(dir(QStringLiteral("log_0.log"))).count('\n'), 2);
        QVERIFY(!QFile::exists(dir(QStringLiteral("log_1.log"))));
    }

    void largeLimitComputedIn64Bits()
    {
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("big.log")},
                                                    {QStringLiteral("MaxFileSize"), QStringLiteral("4096")}});
        QVERIFY(pWindow);
        pWindow->processMessage(message(QStringLiteral("a")));
        pWindow->processMessage(message(QStringLiteral("b")));
        QCOMPARE(readAll(dir(QStringLiteral("big.log"))).count('\n'), 2);
    }

    // Connecting without appending starts only a regular file afresh: a FIFO, a device, a socket or a directory of
    // that name keeps its kind and identity, and is appended to or refused with the opening warning.
    void logTargetThatIsNoRegularFileIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::newRow("FIFO with a reader") << QStringLiteral("fifo") << true;
        QTest::newRow("FIFO nobody reads") << QStringLiteral("lonely fifo") << false;
        QTest::newRow("character device") << QStringLiteral("null device") << true;
        QTest::newRow("socket") << QStringLiteral("socket") << false;
        QTest::newRow("directory") << QStringLiteral("directory") << false;
    }

    void logTargetThatIsNoRegularFileIsNeverReplaced()
    {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        const QString strPath = dir(QStringLiteral("target"));
        const QByteArray baPath = QFile::encodeName(strPath);
        int iReader = -1;
        int iSocket = -1;
        if (kind.endsWith(QLatin1String("fifo"))) {
            // The FIFO reader is opened non-blocking so the test does not hang. The "lonely fifo"
            // row has no reader and expects the opening warning.
            QCOMPARE(::mkfifo(baPath.constData(), 0600), 0);
            if (kind == QLatin1String("fifo"))
                iReader = ::open(baPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } else if (kind == QLatin1String("null device")) {
            // A character device node with the numbers of the null device. Creating it needs
            // privileges, and the row is skipped without them.
            if (::mknod(baPath.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here (needs root)");
        } else if (kind == QLatin1String("socket")) {
            // Binding a Unix socket leaves a socket file at the path.
            iSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The address was zeroed, and at most sizeof(sun_path) - 1 bytes are copied, so the
            // path stays terminated.
            std::memcpy(address.sun_path, baPath.constData(),
                        size_t(qMin<qsizetype>(baPath.size(), sizeof(address.sun_path) - 1)));
            QCOMPARE(::bind(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        } else {
            QVERIFY(QDir().mkdir(strPath));
        }
        struct stat before {};
        // lstat records the type, inode and device numbers without following links, for comparison
        // after the window has tried to open the path.
        QCOMPARE(::lstat(baPath.constData(), &before), 0);

        g_bDaemon = true; // the warning becomes a log line instead of a modal box
        if (!opens)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("LogFile Warning.*Error on opening log file")));
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("AppendToExistingFile"), false},
                                                    {QStringLiteral("FileName"), QStringLiteral("target")}});
        g_bDaemon = false;
        QVERIFY(pWindow);
        QCOMPARE(pWindow->m_pLogFile != nullptr, opens);
        pWindow->processMessage(message(QStringLiteral("to the reader")));

        struct stat after {};
        QCOMPARE(::lstat(baPath.constData(), &after), 0);
        // Same type, inode and device numbers: the object at the path was neither replaced nor
        // recreated.
        QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_rdev, before.st_rdev);
        if (iReader >= 0) {
            char buffer[256];
            const ssize_t iRead = ::read(iReader, buffer, sizeof buffer);
            ::close(iReader);
            // The reader gets exactly the one line. qMax turns a failed read into an empty array.
            QCOMPARE(QByteArray(buffer, int(qMax<ssize_t>(iRead, 0))),
                     QByteArray("2024.03.05 14:07:09.042:  Process1:  to the reader\n"));
        }
        if (iSocket >= 0)
            ::close(iSocket);
    }

    // A link to a regular file stays a link; the file it names is started afresh.
    void linkToLogFileStaysALink()
    {
        writeAll(dir(QStringLiteral("real.log")), "old content\n");
        QVERIFY(QFile::link(dir(QStringLiteral("real.log")), dir(QStringLiteral("out.log"))));
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("out.log")}});
        QVERIFY(pWindow);
        pWindow->processMessage(message(QStringLiteral("new")));
        // The link stays a link, and its target is started afresh and holds only the new line.
        QVERIFY(QFileInfo(dir(QStringLiteral("out.log"))).isSymLink());
        QCOMPARE(readAll(dir(QStringLiteral("real.log"))), QByteArray("2024.03.05 14:07:09.042:  Process1:  new\n"));
    }

    void unwritableDirectoryIsReported()
    {
        g_bDaemon = true; // the warning becomes a log line instead of a modal box
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("LogFile Warning.*Error on opening log file")));
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("missing/out.log")}});
        QVERIFY(pWindow);
        // The file did not open, but messages are still taken in for the view.
        QVERIFY(!pWindow->m_pLogFile);
        pWindow->processMessage(message(QStringLiteral("shown anyway")));
        QCOMPARE(pWindow->m_lPendingLines.size(), 1);
        g_bDaemon = false;
    }

    // The contract of the log file at full speed: after each message its record is on disk, readable through
    // another handle, in arrival order, whatever the format.
    void recordOnDiskAfterEveryMessage_data()
    {
        QTest::addColumn<QVariantMap>("mKeys");
        QTest::addColumn<int>("iLinesPerRecord");
        QTest::newRow("plain") << QVariantMap() << 1;
        QTest::newRow("plain with metadata") << QVariantMap({{QStringLiteral("ShowMetadata"), true}}) << 2;
        QTest::newRow("own records") << QVariantMap({{QStringLiteral("IsVorantisFile"), true}}) << 2;
        QTest::newRow("relative time") << QVariantMap({{QStringLiteral("AbsoluteDateAndTime"), false}}) << 1;
    }

    void recordOnDiskAfterEveryMessage()
    {
        QFETCH(QVariantMap, mKeys);
        QFETCH(int, iLinesPerRecord);
        mKeys.insert(QStringLiteral("WriteSynchronousToFile"), true);
        mKeys.insert(QStringLiteral("FileName"), QStringLiteral("out.log"));
        ChildWindowLogViewer* pWindow = openViewer(mKeys);
        QVERIFY(pWindow && pWindow->m_pLogFile);
        QFile reader(dir(QStringLiteral("out.log")));
        // Unbuffered, so each readAll returns just the bytes written since the last call.
        QVERIFY(reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        for (int i = 0; i < 2000; ++i) {
            // Text of every length class, non-ASCII text and a byte payload shown as hex.
            Message msg = message(i % 7 == 0 ? QString() : QStringLiteral("n%1 \u00e9\u20ac ").arg(i) + QString(i % 300, u'y'),
                                  i % 3 == 0 ? QString() : QStringLiteral("meta%1").arg(i));
            if (msg.m_strPayload.isEmpty())
                msg.m_baPayload = QByteArray::number(i, 16);
            msg.m_tTimestamp = g_tTime.addMSecs(i * 7);
            pWindow->processMessage(msg);
            const QByteArray baRecord = reader.readAll();
            // The line count is fixed per format: the metadata line is written even when the
            // metadata is empty.
            QCOMPARE(baRecord.count('\n'), iLinesPerRecord);
            const QString strHead = ViewerLine::timeText(msg, pWindow->m_bAbsoluteDateAndTime, pWindow->m_iStartTime)
                                    + QStringLiteral(":  Process1:  ");
            QByteArray baExpected = (strHead + ViewerLine::payloadText(msg) + u'\n').toUtf8();
            if (iLinesPerRecord == 2)
                baExpected += (strHead + msg.m_strMetadata + u'\n').toUtf8();
            // For own records the expected bytes are simply what LogFileRecord::format gives.
            if (pWindow->m_bIsVorantisFile)
                baExpected = LogFileRecord::format(msg);
            QCOMPARE(baRecord, baExpected);
        }
    }

    // Many small messages roll over at a small limit: every message is in exactly one file, in order, and each
    // new file starts with the message after the one that crossed the limit.
    void rollOverStartsWithTheNextMessage()
    {
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("GenerateFileName"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("log_")},
                                                    {QStringLiteral("MaxFileSize"), QStringLiteral("1")}});
        QVERIFY(pWindow);
        const int iMessages = 30000;  // about 2.5 MB
        for (int i = 0; i < iMessages; ++i)
            pWindow->processMessage(message(QStringLiteral("%1 ").arg(i, 8, 10, QLatin1Char('0')) + QString(i % 90, u'z')));
        int iNext = 0;
        int iFiles = 0;
        for (; QFile::exists(dir(QStringLiteral("log_%1.log").arg(iFiles))); ++iFiles) {
            const QByteArray baFile = readAll(dir(QStringLiteral("log_%1.log").arg(iFiles)));
            QList<QByteArray> lLines = baFile.split('\n');
            // split leaves an empty last element after the final '\n', which shows that every file
            // ends on a complete line.
            QCOMPARE(lLines.takeLast(), QByteArray());
            for (const QByteArray& baLine : std::as_const(lLines)) {
                // The number begins after the 37-character time and source head and must count up
                // by one across all files.
                QCOMPARE(baLine.mid(37, 8).toInt(), iNext);
                ++iNext;
            }
            const bool bLast = !QFile::exists(dir(QStringLiteral("log_%1.log").arg(iFiles + 1)));
            // A file that was rolled over holds more than the limit only through its last record.
            if (!bLast) {
                QVERIFY(baFile.size() > 1048576);
                // Without its last line, each rolled-over file is within the limit.
                QVERIFY(baFile.size() - lLines.constLast().size() - 1 <= 1048576);
            }
        }
        QCOMPARE(iNext, iMessages);
        QCOMPARE(iFiles, 3);
    }

    // Another program truncates the log file (log rotation that copies and truncates) or appends to it: the
    // window notices within its size check's interval, and the limit holds for the file's real size.
    void changedBehindTheWindowIsNoticed_data()
    {
        QTest::addColumn<bool>("bTruncate");
        QTest::addColumn<bool>("bRolledOver");
        QTest::newRow("truncated: no roll-over") << true << false;
        QTest::newRow("grown past the limit: roll-over") << false << true;
    }

    void changedBehindTheWindowIsNoticed()
    {
        QFETCH(bool, bTruncate);
        QFETCH(bool, bRolledOver);
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("GenerateFileName"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("log_")},
                                                    {QStringLiteral("MaxFileSize"), QStringLiteral("1")}});
        QVERIFY(pWindow);
        const QString strFirst = dir(QStringLiteral("log_0.log"));
        const QString strBlock(700 * 1024, u'a');
        pWindow->processMessage(message(strBlock));
        QFile other(strFirst);
        if (bTruncate) {
            QVERIFY(other.open(QIODevice::ReadWrite));
            QVERIFY(other.resize(0));
        } else {
            QVERIFY(other.open(QIODevice::Append));
            QVERIFY(other.write(QByteArray(400 * 1024, 'o')) > 0);
        }
        other.close();
        // Waits out the size check's interval, so the window sees the file's real size.
        QTest::qWait(int(ChildWindowLogViewer::s_iSizeCheckMs) + 20);
        // Counted alone, this write would take the file past the limit (truncated) or leave it under (grown).
        pWindow->processMessage(message(strBlock));
        pWindow->processMessage(message(QStringLiteral("last")));
        QCOMPARE(QFile::exists(dir(QStringLiteral("log_1.log"))), bRolledOver);
        const QByteArray baTail = readAll(bRolledOver ? dir(QStringLiteral("log_1.log")) : strFirst);
        QVERIFY(baTail.endsWith(":  Process1:  last\n"));
        if (bTruncate)
            QCOMPARE(QFileInfo(strFirst).size(), (37 + strBlock.size() + 1) + (37 + 4 + 1));
    }

    void existingGeneratedFileWithoutAppendIsReportedAfterTheMessage()
    {
        // Numbered names never exist; dated names do within one second, so the test starts early in one.
        QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime().msec() < 150, 2000);
        ChildWindowLogViewer* pWindow = openViewer({{QStringLiteral("WriteSynchronousToFile"), true},
                                                    {QStringLiteral("GenerateFileName"), true},
                                                    {QStringLiteral("IncludeDateInFileName"), true},
                                                    {QStringLiteral("FileName"), QStringLiteral("log_")},
                                                    {QStringLiteral("MaxFileSize"), QStringLiteral("1")}});
        QVERIFY(pWindow && pWindow->m_pLogFile);
        const QString strName = pWindow->m_pLogFile->fileName();
        // Another writer fills the dated file past the limit, so the next message asks for a new
        // name, and that name is the same one.
        writeAll(strName, QByteArray(1048577, 'x'));
        // Another writer's growth is noticed within the size check's interval, not at once.
        QTest::qWait(int(ChildWindowLogViewer::s_iSizeCheckMs) + 20);
        // If the second has changed, the generated name would differ and the case could not arise.
        if (QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))
            != QFileInfo(strName).completeBaseName().mid(4))
            QSKIP("the second changed; the dated name no longer exists");
        // The box would run its own event loop inside message processing; it is raised afterwards.
        bool bBoxShown = false;
        answerNextModal<QMessageBox>([&bBoxShown](QMessageBox* pBox) {
            bBoxShown = pBox->text().startsWith(QStringLiteral("You has configured to log to generated file:"));
            pBox->accept();
        });
        pWindow->processMessage(message(QStringLiteral("a")));
        // The file is closed during processing, but the box is not yet shown. The waiting check
        // lets the event loop raise it.
        QVERIFY(!pWindow->m_pLogFile);
        QVERIFY(!bBoxShown);
        QTRY_VERIFY(bBoxShown);
        // Messages after the report are still processed without a log file.
        pWindow->processMessage(message(QStringLiteral("b")));
    }
};

QTEST_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
