// The log viewer window at work: lines batched into the view every 333 ms, the rate graph, and the log
// file opened, watched for its size limit and written unbuffered per message.
#include "childwindowlogviewer.h"

#include "app/globals.h"
#include "app/msgbox.h"
#include "app/project.h"
#include "app/settings.h"
#include "devices/logfilerecord.h"
#include "scene/configitem.h"
#include "scene/plaintextedit.h"
#include "viewers/syntaxhighlighter.h"
#include "viewers/viewerinsertion.h"
#include "viewers/viewerline.h"
#include "viewers/viewertextview.h"
#include "viewers/viewertoolbar.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>
#include <QStringEncoder>
#include <QTimer>
#include <QToolBar>

#include <qcustomplot.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int g_iRefreshMs = 333;
constexpr int g_iRateCount = 90;
constexpr qint64 g_iBytesPerMB = 1048576;

const QString g_strWarningTitle = QStringLiteral("LogFile Warning");

// A clock of a few milliseconds' resolution that costs next to nothing to read: the size check asks it per
// message.
qint64 coarseMSecs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void hideAxes(QCustomPlot* pPlot)
{
    for (QCPAxis* pAxis : pPlot->axisRect()->axes())
        pAxis->setVisible(false);
}

} // namespace

ChildWindowLogViewer* ChildWindowLogViewer::create(Project* pProject, ConfigItem* pConfigItem,
                                                   const QString& strSettingsKey)
{
    return new ChildWindowLogViewer(pProject, pConfigItem, strSettingsKey);
}

ChildWindowLogViewer::ChildWindowLogViewer(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey)
    : ChildWindow(pProject, pConfigItem, strSettingsKey)
{
    createToolBar();

    m_pPlainTextEdit = createViewerTextView(this, m_iMaxWidgetSize, 10);
    addWidget(m_pPlainTextEdit);
    m_pInsertion = new ViewerInsertion(m_pPlainTextEdit, this);

    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &ChildWindowLogViewer::slotActualize);
    m_pTimer->start(g_iRefreshMs);

    m_pCustomPlot = new QCustomPlot(this);
    m_pCustomPlot->setMinimumHeight(80);
    resetGraph();
    addWidget(m_pCustomPlot);

    if (m_pConfigItem)
        m_strConfigItemKey = m_pConfigItem->m_strSettingsKey;
    windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
}

ChildWindowLogViewer::~ChildWindowLogViewer()
{
    closeLogFile();
    delete std::exchange(m_pSyntaxHighlighter, nullptr);
}

void ChildWindowLogViewer::createToolBar()
{
    if (m_pToolBar || !m_pMainWindow || !m_pConfigItem)
        return;
    m_pToolBar = ViewerToolBar::create(this, m_pConfigItem, m_pMainWindow, QStringLiteral("LogViewer"), m_strTitle,
                                       this);
}

void ChildWindowLogViewer::showToolBar(bool bShow)
{
    if (m_pToolBar)
        m_pToolBar->setVisible(bShow);
}

void ChildWindowLogViewer::readSettings()
{
    qDebug().noquote() << QStringLiteral("ChildWindowLogViewer::readSettings: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    ChildWindow::readSettings();
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    m_bShowMetadata = settings.value(QStringLiteral("ShowMetadata"), false).toBool();
    m_bShowGraph = settings.value(QStringLiteral("ShowGraph"), false).toBool();
    m_pCustomPlot->setVisible(m_bShowGraph);
    m_bAbsoluteDateAndTime = settings.value(QStringLiteral("AbsoluteDateAndTime"), true).toBool();
    m_bWriteSynchronousToFile = settings.value(QStringLiteral("WriteSynchronousToFile"), false).toBool();
    m_bIsVorantisFile = settings.value(QStringLiteral("IsVorantisFile"), false).toBool();
    m_bAppendToExistingFile = settings.value(QStringLiteral("AppendToExistingFile"), false).toBool();
    m_bGenerateFileName = settings.value(QStringLiteral("GenerateFileName"), false).toBool();
    m_bIncludeDateInFileName = settings.value(QStringLiteral("IncludeDateInFileName"), false).toBool();
    const QString strFileName = settings.value(QStringLiteral("FileName")).toString();
    // A typed absolute name stands as it is; only a relative one lies in the project directory.
    m_strFileName = QFileInfo(strFileName).isAbsolute() ? strFileName
                                                        : m_dirProjectPath.absolutePath() + QLatin1Char('/') + strFileName;
    m_iMaxFileSize = settings.value(QStringLiteral("MaxFileSize")).toString().trimmed().toInt();
    m_iMaxWidgetSize = settings.value(QStringLiteral("MaxWidgetSize"), m_iMaxWidgetSize).toInt();
    settings.endGroup();
    m_pPlainTextEdit->document()->setMaximumBlockCount(qMax(m_iMaxWidgetSize, 0));
}

void ChildWindowLogViewer::writeSettings()
{
    ChildWindow::writeSettings(QString());
}

void ChildWindowLogViewer::connectSignalToDevice()
{
    m_lPendingLines.clear();
    openLogFile(true);
    delete std::exchange(m_pSyntaxHighlighter, nullptr);
    m_pSyntaxHighlighter = new SyntaxHighlighter(m_pPlainTextEdit->document(), m_strSettingsFile, m_strConfigItemKey);
}

void ChildWindowLogViewer::disconnectSignalToDevice()
{
    m_lPendingLines.clear();
    closeLogFile();
}

void ChildWindowLogViewer::startDevice()
{
    qDebug().noquote() << QStringLiteral("ChildWindowLogViewer::startDevice");
    if (!m_bAbsoluteDateAndTime) {
        m_lPendingLines.clear();
        m_lRates.clear();
        m_pInsertion->clear();
        m_pPlainTextEdit->clear();
    }
    resetGraph();
    m_iStartTime = QDateTime::currentMSecsSinceEpoch();
}

void ChildWindowLogViewer::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ChildWindowLogViewer::stopDevice");
    m_lRates.clear();
    m_iMessageCount = 0;
}

void ChildWindowLogViewer::processMessage(Message mMsg)
{
    ++m_iMessageCount;
    if (m_iState == 3)
        return;
    // The head "T:  S:  " serves the file's records and the display line alike; the payload is joined to it only
    // as far as the view shows it, so that an endless line is not copied for the view.
    m_strHead.resize(0);
    ViewerLine::appendHead(m_strHead, mMsg, m_bAbsoluteDateAndTime, m_iStartTime);
    const QString strPayload = mMsg.m_strPayload.isEmpty() && !mMsg.m_baPayload.isEmpty()
                                   ? ViewerLine::payloadText(mMsg)
                                   : mMsg.m_strPayload;
    writeToLogFile(mMsg, m_strHead, strPayload);
    if (g_bDaemon)
        ViewerLine::logInformation(mMsg);
    QString strLine = m_bShowMetadata && !mMsg.m_strMetadata.isEmpty()
                          ? ViewerLine::shownOfParts({m_strHead, mMsg.m_strMetadata, u", ", mMsg.m_strPayload})
                          : ViewerLine::shownOfParts({m_strHead, strPayload});
    // Only the last m_iMaxWidgetSize lines can ever reach the view, also after a long pause.
    ViewerLine::appendBounded(m_lPendingLines, std::move(strLine), m_iMaxWidgetSize);
}

void ChildWindowLogViewer::processCommand(Message) {}

void ChildWindowLogViewer::processResponse(Message) {}

void ChildWindowLogViewer::slotActualize()
{
    const qint64 iNow = QDateTime::currentMSecsSinceEpoch();
    const qint64 iElapsed = iNow - m_iLastActualize;
    const int iRate = iElapsed > 0 ? int(qint64(m_iMessageCount) * 1000 / iElapsed) : 0;
    m_iLastActualize = iNow;
    m_lRates.append(iRate);
    while (m_lRates.size() > g_iRateCount)
        m_lRates.removeFirst();
    m_strStatus = QStringLiteral("%1 msg/s").arg(iRate);
    m_iMessageCount = 0;

    if (m_iState == 1) {
        // The lines were cut as the view shows them when they were taken.
        m_pInsertion->take(m_lPendingLines, m_iMaxWidgetSize, false);
        m_lPendingLines.clear();
    }
    if (m_iState != 3)
        updateGraph();

    static const QString aStates[] = {QStringLiteral("    State: running"), QStringLiteral("    State: paused"),
                                      QStringLiteral("    State: stopped")};
    const QString& strState = aStates[qBound(1, m_iState, 3) - 1];
    if (m_pStatusBar)
        m_pStatusBar->showMessage(m_strStatus + strState);
    m_pTimer->start(g_iRefreshMs);
}

void ChildWindowLogViewer::slotPlay()
{
    m_iState = 1;
}

void ChildWindowLogViewer::slotPause()
{
    m_iState = 2;
}

void ChildWindowLogViewer::slotStop()
{
    m_iState = 3;
}

void ChildWindowLogViewer::slotDelete()
{
    m_lPendingLines.clear();
    m_lRates.clear();
    m_pInsertion->clear();
    m_pPlainTextEdit->clear();
    for (int i = 0; i < m_pCustomPlot->graphCount(); ++i)
        m_pCustomPlot->graph(i)->data()->clear();
    m_pCustomPlot->replot();
}

void ChildWindowLogViewer::resetGraph()
{
    m_pCustomPlot->clearGraphs();
    hideAxes(m_pCustomPlot);
    m_pCustomPlot->addGraph(m_pCustomPlot->xAxis, m_pCustomPlot->yAxis);
}

void ChildWindowLogViewer::updateGraph()
{
    int iMax = 0;
    QVector<double> vKeys;
    QVector<double> vValues;
    vKeys.reserve(m_lRates.size());
    vValues.reserve(m_lRates.size());
    for (qsizetype i = 0; i < m_lRates.size(); ++i) {
        iMax = qMax(iMax, m_lRates.at(i));
        vKeys.append(double(i));
        vValues.append(double(m_lRates.at(i)));
    }
    m_pCustomPlot->xAxis->setRange(g_iRateCount, g_iRateCount, Qt::AlignRight);
    m_pCustomPlot->yAxis->setRange(iMax < 2 ? -0.01 : 0.0, iMax > 0 ? double(iMax) : 1.0);
    if (m_pCustomPlot->graphCount() > 0)
        m_pCustomPlot->graph(0)->setData(vKeys, vValues, true);
    m_pCustomPlot->replot();
}

QString ChildWindowLogViewer::logFileName() const
{
    if (!m_bGenerateFileName)
        return m_strFileName;
    if (m_bIncludeDateInFileName)
        return m_strFileName + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))
               + QStringLiteral(".log");
    return getUnusedFileName(m_strFileName, QStringLiteral(".log"), 0);
}

namespace {

// A log target that is not a regular file (a FIFO, a terminal, /dev/stdout) is opened without waiting: a FIFO
// that nobody reads would otherwise block the window for good; it fails instead and is reported. Writes then
// block as they would on any file.
bool openForAppending(QFile* pFile)
{
    const QFileInfo info(pFile->fileName());
    // Unbuffered: every record goes to the system in one write, with nothing kept back in the process.
    if (!info.exists() || info.isFile())
        return pFile->open(QIODevice::Append | QIODevice::Unbuffered);
    const int iFd = ::open(QFile::encodeName(pFile->fileName()).constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (iFd < 0)
        return false;
    const int iFlags = ::fcntl(iFd, F_GETFL);
    if (iFlags >= 0)
        ::fcntl(iFd, F_SETFL, iFlags & ~O_NONBLOCK);
    // The descriptor appends already; asking QFile to append would make it seek, which a FIFO refuses.
    if (pFile->open(iFd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    ::close(iFd);
    return false;
}

} // namespace

bool ChildWindowLogViewer::openLogFile(bool bRemoveExisting)
{
    closeLogFile();
    const QString strName = logFileName();
    const QFileInfo info(strName);
    if (info.exists()) {
        if (m_bGenerateFileName && !m_bAppendToExistingFile) {
            reportLater(QStringLiteral("You has configured to log to generated file:\n%1\nwithout appending, but "
                                       "this file exists!\n")
                            .arg(strName));
            return false;
        }
        // Only a regular file is started afresh (a link to one keeps the link and empties its file). A device,
        // FIFO, socket or directory of that name is appended to as it is, or refused below, never replaced.
        if (!m_bGenerateFileName && !m_bAppendToExistingFile && bRemoveExisting && m_bWriteSynchronousToFile
            && info.isFile()) {
            if (info.isSymLink())
                QFile::resize(strName, 0);
            else
                QFile::remove(strName);
        }
    }
    auto* pFile = new QFile(strName);
    if (m_bWriteSynchronousToFile && !openForAppending(pFile)) {
        delete pFile;
        reportLater(
            QStringLiteral("Error on opening log file:\n%1\nCheck the file and directory permissions!\n").arg(strName));
        return false;
    }
    m_pLogFile = pFile;
    m_iLogFileSize = pFile->isOpen() ? pFile->size() : 0;
    m_iLogFileSizeChecked = coarseMSecs();
    return true;
}

void ChildWindowLogViewer::closeLogFile()
{
    if (!m_pLogFile)
        return;
    m_pLogFile->close();
    delete std::exchange(m_pLogFile, nullptr);
}

// The size the limit is checked against is counted from what is written; the file is asked for its real size
// only when the count crosses the limit, or at most every s_iSizeCheckMs, so that a file another program has
// truncated (log rotation by copying and truncating) or appended to is noticed soon. No query per message.
qint64 ChildWindowLogViewer::logFileSize()
{
    const qint64 iNow = coarseMSecs();
    if (iNow - m_iLogFileSizeChecked >= s_iSizeCheckMs || iNow < m_iLogFileSizeChecked) {
        m_iLogFileSize = m_pLogFile->size();
        m_iLogFileSizeChecked = iNow;
    }
    return m_iLogFileSize;
}

void ChildWindowLogViewer::writeToLogFile(const Message& mMsg, QStringView head, QStringView payload)
{
    if (!m_pLogFile)
        return;
    // Computed in 64 bits; no limit (0 or less) means the file only grows.
    if (m_iMaxFileSize > 0) {
        const qint64 iLimit = qint64(m_iMaxFileSize) * g_iBytesPerMB;
        if (logFileSize() > iLimit) {
            // Only the real size decides a roll-over.
            m_iLogFileSize = m_pLogFile->size();
            m_iLogFileSizeChecked = coarseMSecs();
            if (m_iLogFileSize > iLimit && !openLogFile(false))
                return;
        }
    }
    if (!m_pLogFile->isOpen())
        return;
    bool bWritten = true;
    if (m_bIsVorantisFile) {
        const auto lParts = LogFileRecord::recordParts(head, payload, mMsg.m_strMetadata);
        bWritten = writeParts(lParts.data(), lParts.size());
    } else {
        const QStringView lineEnd(u"\n");
        const QStringView lParts[] = {head, payload, lineEnd, head, mMsg.m_strMetadata, lineEnd};
        bWritten = writeParts(lParts, m_bShowMetadata ? 6 : 3);
    }
    if (!bWritten || !m_pLogFile->flush())
        qWarning().noquote() << QStringLiteral("ChildWindowLogViewer::writeToLogFile: writing failed:")
                             << m_pLogFile->fileName() << m_pLogFile->errorString();
}

// The parts are encoded as UTF-8 through one kept buffer of bounded size and handed to the system slice by slice
// (the file is unbuffered): a record of megabytes costs no memory of its size, whose first touch alone would
// hold up the turn.
bool ChildWindowLogViewer::writeParts(const QStringView* pParts, size_t iParts)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    m_baRecord.resize(0);
    auto writeOut = [this]() {
        const qint64 iWritten = m_pLogFile->write(m_baRecord);
        if (iWritten > 0)
            m_iLogFileSize += iWritten;
        const bool bWritten = iWritten == m_baRecord.size();
        m_baRecord.resize(0);
        return bWritten;
    };
    for (size_t i = 0; i < iParts; ++i) {
        QStringView part = pParts[i];
        while (!part.isEmpty()) {
            // A slice never ends between the two halves of a surrogate pair.
            qsizetype iSlice = qMin(part.size(), s_iRecordSlice);
            if (iSlice < part.size() && part.at(iSlice - 1).isHighSurrogate())
                --iSlice;
            const qsizetype iOld = m_baRecord.size();
            m_baRecord.resize(iOld + encoder.requiredSpace(iSlice));
            char* pEnd = encoder.appendToBuffer(m_baRecord.data() + iOld, part.first(iSlice));
            m_baRecord.resize(pEnd - m_baRecord.constData());
            part = part.sliced(iSlice);
            if (m_baRecord.size() >= s_iRecordSlice && !writeOut())
                return false;
        }
    }
    return m_baRecord.isEmpty() || writeOut();
}

void ChildWindowLogViewer::reportLater(const QString& strText)
{
    if (g_bDaemon) {
        MsgBox::warning(nullptr, g_strWarningTitle, strText);
        return;
    }
    qWarning().noquote() << QStringLiteral("ChildWindowLogViewer::openLogFile:") << strText;
    QTimer::singleShot(0, this, [this, strText]() { MsgBox::warning(this, g_strWarningTitle, strText); });
}
