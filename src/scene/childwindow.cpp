// Builds the window's frame, content and status bar, keeps title, visibility, attachment and geometry in the
// project file, and does nothing for device wiring and run controls unless a window kind needs them.
#include "scene/childwindow.h"

#include "app/dialogrename.h"
#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "app/subwindow.h"
#include "scene/configitem.h"

#include <QDebug>
#include <QFileInfo>
#include <QFontInfo>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

ChildWindow* g_pActiveChildWindow = nullptr;

ChildWindow::ChildWindow(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey)
    : m_strSettingsKey(strSettingsKey)
    , m_pConfigItem(pConfigItem)
    , m_pProject(pProject)
{
    if (pProject) {
        m_strSettingsFile = pProject->m_strFileName;
        m_strProjectName = pProject->m_strFileName;
        m_pMainWindow = pProject->m_pMainWindow;
    }
    m_dirProjectPath = QDir(QFileInfo(m_strSettingsFile).absolutePath());

    // No frame yet: this reads the project name, the flags and the title only.
    readWindowSettings(false);

    m_pSubWindow = new SubWindow(frameTitle(), this);
    if (QMdiArea* pArea = mdiArea(); pArea && !m_bDetached)
        pArea->addSubWindow(m_pSubWindow);
    if (pProject)
        connect(this, &ChildWindow::signalCloseChildWindow, pProject, &Project::slotCloseChildWindow,
                Qt::QueuedConnection);

    m_pStatusBar = new QStatusBar;
    m_pCentralWidget = new QWidget;
    m_pSubWindow->setWidget(m_pCentralWidget);
    m_pWidget = m_pCentralWidget;
    m_pSubWindow->show();
    m_bHidden = false;

    m_pLayout = new QVBoxLayout(m_pCentralWidget);
    m_pLayout->setSpacing(0);
    // Views fill the frame edge to edge, with the status bar flush at the bottom.
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pStatusBar->setFixedHeight(QFontInfo(m_pStatusBar->font()).pixelSize() + 4);
    m_pLayout->addWidget(m_pStatusBar);

    m_pSubWindow->hide();
    m_pSubWindow->show();

    readWindowSettings(true);

    // Every window kind follows its frame's activation through this one connection: the active window shows
    // its tool bar and makes its project the current one. Made last, so that the frame's own set-up above
    // reports nothing to a window that is not built yet.
    connect(m_pSubWindow, &QMdiSubWindow::windowStateChanged, this, &ChildWindow::windowStateChanged);
}

ChildWindow::~ChildWindow()
{
    // The frame leaves the work area below, and another frame becomes the active one: nothing of that may
    // reach a window that is half destroyed.
    if (m_pSubWindow)
        disconnect(m_pSubWindow, nullptr, this, nullptr);
    if (g_pActiveChildWindow == this)
        g_pActiveChildWindow = nullptr;
    // setMainWidget takes the content widget out of the frame; it would outlive the frame otherwise.
    QWidget* pOrphan = nullptr;
    if (m_pCentralWidget && m_pSubWindow && !m_pSubWindow->isAncestorOf(m_pCentralWidget))
        pOrphan = m_pCentralWidget;
    delete m_pSubWindow;
    m_pSubWindow = nullptr;
    delete pOrphan;
    delete m_pToolBar;
    m_pToolBar = nullptr;
}

void ChildWindow::cleanUp()
{
}

void ChildWindow::setFileName(const QString& strFileName)
{
    m_strSettingsFile = strFileName;
    m_dirProjectPath = QDir(QFileInfo(strFileName).absolutePath());
}

void ChildWindow::readSettings()
{
    readWindowSettings(false);
}

void ChildWindow::writeSettings(const QString& strSettingsKey)
{
    if (!strSettingsKey.isEmpty())
        m_strSettingsKey = strSettingsKey;
    // A daemon shows no window that could be moved, hidden or renamed: the keys stay as the project holds
    // them, and a project run headless is not rewritten by opening it.
    if (m_strSettingsKey.isEmpty() || g_bDaemon)
        return;
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    settings.setValue(QStringLiteral("Title"), m_strTitle);
    settings.setValue(QStringLiteral("Active"), m_bActive);
    settings.setValue(QStringLiteral("Hidden"), m_bHidden);
    settings.setValue(QStringLiteral("Detached"), m_bDetached);
    if (m_pSubWindow)
        settings.setValue(QStringLiteral("Geometry"), m_pSubWindow->geometry());
    settings.endGroup();
}

void ChildWindow::writeSettings()
{
    writeSettings(QString());
}

void ChildWindow::connectSignalToDevice()
{
}

void ChildWindow::disconnectSignalToDevice()
{
}

void ChildWindow::connectSignalFromDevice()
{
}

void ChildWindow::disconnectSignalFromDevice()
{
}

void ChildWindow::startDevice()
{
}

void ChildWindow::stopDevice()
{
}

void ChildWindow::startSimulation()
{
}

void ChildWindow::stopSimulation()
{
}

QToolBar* ChildWindow::getToolBar()
{
    return m_pToolBar;
}

void ChildWindow::readWindowSettings(bool bApply)
{
    Settings settings(m_strSettingsFile);
    m_strProjectName = settings.value(QStringLiteral("Project/ProjectName"), m_strProjectName).toString();
    if (m_strSettingsKey.isEmpty())
        return;

    settings.beginGroup(m_strSettingsKey);
    m_bHidden = settings.value(QStringLiteral("Hidden"), false).toBool();
    m_bDetached = settings.value(QStringLiteral("Detached"), false).toBool();
    const QString strTitle = settings.value(QStringLiteral("Title"), m_strSettingsKey).toString();
    const bool bHasGeometry = settings.contains(QStringLiteral("Geometry"));
    const QRect rect = settings.value(QStringLiteral("Geometry")).toRect();
    settings.endGroup();
    setTitle(strTitle);

    if (!m_pSubWindow)
        return;
    m_pSubWindow->setWindowTitle(frameTitle());
    // Read again (a project started, its file put back as it was opened), a file without a size leaves the frame
    // as it is: the default belongs to a new frame only, and shrinking a shown window to it would count as a
    // change the user never made.
    if (!bApply)
        return;
    if (bHasGeometry)
        m_pSubWindow->setGeometry(rect);
    else
        m_pSubWindow->setGeometry(0, 0, 100, 100);
    if (m_bHidden)
        hideWindow();
    else
        showWindow();
}

void ChildWindow::setTitle(const QString& strTitle)
{
    m_strTitle = strTitle;
    if (m_pSubWindow)
        m_pSubWindow->setWindowTitle(frameTitle());
    if (m_pTreeWidgetItem)
        m_pTreeWidgetItem->setText(0, strTitle);
}

void ChildWindow::setProjectName(const QString& strProjectName)
{
    m_strProjectName = strProjectName;
    if (m_pSubWindow)
        m_pSubWindow->setWindowTitle(frameTitle());
}

void ChildWindow::showWindow()
{
    if (m_pSubWindow)
        m_pSubWindow->show();
    m_bHidden = false;
    writeSettings(QString());
}

void ChildWindow::hideWindow()
{
    if (m_pSubWindow)
        m_pSubWindow->hide();
    m_bHidden = true;
    writeSettings(QString());
}

void ChildWindow::addWidget(QWidget* pWidget)
{
    if (!m_pSubWindow || !pWidget || !m_pLayout)
        return;
    m_pWidget = pWidget;
    m_pLayout->insertWidget(m_iWidgetCount, pWidget);
    ++m_iWidgetCount;
}

void ChildWindow::setMainWidget(QWidget* pWidget)
{
    if (!pWidget || !m_pSubWindow)
        return;
    m_pWidget = pWidget;
    m_pSubWindow->setWidget(pWidget);
    m_pSubWindow->show();
    m_bHidden = false;
}

SubWindow* ChildWindow::getSubWindow() const
{
    return m_pSubWindow;
}

void ChildWindow::focusIn()
{
    if (!m_pTreeWidgetItem)
        return;
    if (QTreeWidget* pTree = m_pTreeWidgetItem->treeWidget()) {
        const QList<QTreeWidgetItem*> lSelected = pTree->selectedItems();
        for (QTreeWidgetItem* pItem : lSelected)
            pItem->setSelected(false);
    }
    m_pTreeWidgetItem->setSelected(true);
}

void ChildWindow::takeItemTitle()
{
    if (m_pConfigItem && !m_pConfigItem->m_strTitle.isEmpty())
        setTitle(m_pConfigItem->m_strTitle);
}

void ChildWindow::readColumnWidths(QTreeView* pTree, int iColumns, const std::function<int(int)>& defaultWidth) const
{
    if (!pTree)
        return;
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    for (int i = 0; i < iColumns; ++i) {
        const QVariant vWidth = settings.value(QStringLiteral("Column%1Width").arg(i));
        pTree->setColumnWidth(i, vWidth.isValid() ? vWidth.toInt() : defaultWidth(i));
    }
    settings.endGroup();
}

void ChildWindow::writeColumnWidths(const QTreeView* pTree, int iColumns, const QString& strCaller) const
{
    if (!pTree || m_strSettingsFile.isEmpty() || m_strSettingsKey.isEmpty())
        return;
    // The header stretches its last column over the room the others leave: that width follows the window and is
    // no choice of the user's. Written, it would make every project whose window was laid out count as changed.
    const QHeaderView* pHeader = pTree->header();
    const int iStretched = pHeader->stretchLastSection() ? pHeader->logicalIndex(pHeader->count() - 1) : -1;
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    for (int i = 0; i < iColumns; ++i) {
        if (i != iStretched)
            settings.setValue(QStringLiteral("Column%1Width").arg(i), pTree->columnWidth(i));
    }
    settings.endGroup();
    syncSettings(settings, strCaller);
}

QString ChildWindow::showRenameDialog(const QString& strDialogTitle)
{
    qDebug().noquote() << QStringLiteral("ChildWindow::showRenameDialog");
    DialogRename dialog(strDialogTitle, QString(), m_strTitle, QString(), QString());
    // Cancelled (also by a signal that ends the program), or the window went meanwhile: nothing changes.
    const QPointer<ChildWindow> pThis(this);
    if (dialog.exec() != QDialog::Accepted || !pThis)
        return QString();
    setTitle(dialog.m_strText1);
    if (m_pTreeWidgetItem)
        m_pTreeWidgetItem->setText(0, dialog.m_strText1);
    return dialog.m_strText1;
}

void ChildWindow::showToolBar(bool bShow)
{
    Q_UNUSED(bShow)
}

void ChildWindow::windowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    Q_UNUSED(oldState)
    // While the project explorer closes all projects, windows stop reporting themselves.
    if (!m_pProject || (g_pProjectExplorer && g_pProjectExplorer->isClosing()))
        return;
    if (newState == Qt::WindowActive) {
        g_pActiveChildWindow = this;
        m_pProject->activate();
        if (g_pProjectExplorer)
            g_pProjectExplorer->hideConfigViewerToolBars();
        showToolBar(true);
    } else if (g_pActiveChildWindow == this) {
        showToolBar(true);
    }
}

void ChildWindow::attach()
{
    m_bDetached = false;
    if (QMdiArea* pArea = mdiArea(); pArea && m_pSubWindow && m_pSubWindow->mdiArea() != pArea)
        pArea->addSubWindow(m_pSubWindow);
    if (m_pSubWindow)
        m_pSubWindow->show();
    m_bHidden = false;
    writeSettings(QString());
}

void ChildWindow::detach()
{
    m_bDetached = true;
    if (m_pSubWindow) {
        if (QMdiArea* pArea = m_pSubWindow->mdiArea())
            pArea->removeSubWindow(m_pSubWindow);
        m_pSubWindow->setParent(nullptr);
        m_pSubWindow->show();
    }
    m_bHidden = false;
    writeSettings(QString());
}

void ChildWindow::moveSubWindow()
{
    if (m_pSubWindow)
        m_pSubWindow->move(20, 35);
    writeSettings(QString());
}

QMdiArea* ChildWindow::mdiArea() const
{
    return m_pMainWindow ? qobject_cast<QMdiArea*>(m_pMainWindow->centralWidget()) : nullptr;
}

QString ChildWindow::frameTitle() const
{
    return QStringLiteral("%1: %2").arg(m_strProjectName, m_strTitle);
}
