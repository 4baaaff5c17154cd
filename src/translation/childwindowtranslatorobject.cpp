// Runs the window's script, passes traffic between it and the object's lines, and draws changed
// protocols into the tree once the running call has returned.
#include "translation/childwindowtranslatorobject.h"

#include "scene/configitem.h"
#include "app/subwindow.h"
#include "translation/configitemtranslatorobject.h"
#include "translation/translatornode.h"
#include "translation/translatorprotocol.h"
#include "translation/treewidgettranslatorobject.h"
#include "viewers/viewertoolbar.h"

#include <QDebug>
#include <QHeaderView>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

constexpr int kColumns = 3;
// Width handed to readColumnWidths for every column that has no stored width; half of it (15) also
// becomes the header's minimum section size.
constexpr int kDefaultWidth = 30;

// Yields the translator of a translator object item, and null for any other item or a null item,
// since dynamic_cast of a null pointer yields null; callers then skip their work.
Translator* translatorOf(ConfigItem* pConfigItem)
{
    auto* pObject = dynamic_cast<ConfigItemTranslatorObject*>(pConfigItem);
    return pObject ? pObject->getTranslator() : nullptr;
}

} // namespace

ChildWindowTranslatorObject* ChildWindowTranslatorObject::create(Project* pProject, ConfigItem* pConfigItem,
                                                                 const QString& strSettingsKey)
{
    return new ChildWindowTranslatorObject(pProject, pConfigItem, strSettingsKey);
}

// What the script sends leaves only after its call has returned, in the order sent.
ChildWindowTranslatorObject::ChildWindowTranslatorObject(Project* pProject, ConfigItem* pConfigItem,
                                                         const QString& strSettingsKey)
    : ChildWindowScriptHost(pProject, pConfigItem, strSettingsKey, Sends::AfterCall)
{
    // The first createUi starts neither debugger nor script; only startDevice passes true for
    // both.
    createToolBar();
    readSettings();
    createUi(false, false);
    windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
}

ChildWindowTranslatorObject::~ChildWindowTranslatorObject()
{
    // The row map and the pending list are emptied before the tree is deleted, because the tree
    // owns every row they point to.
    m_hProtocolRows.clear();
    m_lPendingProtocols.clear();
    delete std::exchange(m_pTree, nullptr);
    delete std::exchange(m_pToolBar, nullptr);
}

void ChildWindowTranslatorObject::createToolBar()
{
    // The bar is built once, and only when both a main window and an item are present.
    if (m_pToolBar || !m_pMainWindow || !m_pConfigItem)
        return;
    m_pToolBar = ViewerToolBar::create(this, m_pConfigItem, m_pMainWindow, QStringLiteral("TranslatorObject"),
                                       m_strTitle, nullptr);
    // The bar has no actions of the window; the closing separator still parts it from the next bar's.
    m_pToolBar->addSeparator();
}

void ChildWindowTranslatorObject::createUi(bool bStartDebugger, bool bStartScript)
{
    logCreateUi("ChildWindowTranslatorObject", bStartDebugger, bStartScript);
    // Deleting the tree deletes all its rows, so the map to them is cleared first and the widget
    // count is reset before the new tree is added.
    if (m_pTree) {
        m_hProtocolRows.clear();
        delete std::exchange(m_pTree, nullptr);
        m_iWidgetCount = 0;
    }
    // The tree's parent is the sub window when there is one, otherwise the window itself.
    m_pTree = new TreeWidgetTranslatorObject(m_pSubWindow ? static_cast<QWidget*>(m_pSubWindow) : this);
    addWidget(m_pTree);
    // Stored widths apply as they are, narrow ones too.
    m_pTree->header()->setMinimumSectionSize(kDefaultWidth / 2);
    m_pTree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Function"), QStringLiteral("Result")});
    // Activation (for example Enter) and a single click both end in itemClicked.
    connect(m_pTree, &QTreeWidget::itemActivated, this, &ChildWindowTranslatorObject::itemClicked);
    connect(m_pTree, &QTreeWidget::itemClicked, this, &ChildWindowTranslatorObject::itemClicked);
    connect(m_pTree, &TreeWidgetTranslatorObject::treeWidgetDoubleClicked, this,
            &ChildWindowTranslatorObject::treeWidgetDoubleClicked);
    connect(m_pTree, &TreeWidgetTranslatorObject::itemReleased, this, &ChildWindowTranslatorObject::itemReleased);
    // Settings are read again now that m_pTree exists, so the stored column widths reach the new
    // tree.
    readSettings();
    // A catalogue loaded before the start stays visible.
    m_lPendingProtocols.clear();
    if (Translator* pTranslator = translatorOf(m_pConfigItem)) {
        for (TranslatorProtocol* pProtocol : pTranslator->protocols())
            appendProtocolRow(pProtocol);
    }
    // The script is opened with the translator as "tr" only when a translator exists; startDevice
    // is called on the script either way.
    if (bStartScript) {
        if (Translator* pTranslator = translatorOf(m_pConfigItem))
            m_script.open(pTranslator, QStringLiteral("tr"));
        m_script.startDevice();
        // What the script's connect built is drawn before the start returns.
        drawPendingProtocols();
    }
    qDebug().noquote() << QStringLiteral("ChildWindowTranslatorObject::createUi: finished successful");
}

void ChildWindowTranslatorObject::readSettings()
{
    qDebug().noquote() << QStringLiteral("ChildWindowTranslatorObject::readSettings: m_strSettingsFile=")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    ChildWindow::readSettings();
    // Read again at every start.
    takeItemTitle();
    readColumnWidths(m_pTree, kColumns, [](int) { return kDefaultWidth; });
    m_script.readSettings(m_strSettingsFile, m_strSettingsKey, m_dirProjectPath.absolutePath());
}

void ChildWindowTranslatorObject::writeSettings()
{
    ChildWindow::writeSettings(QString());
    writeColumnWidths(m_pTree, kColumns, QStringLiteral("ChildWindowTranslatorObject::writeSettings"));
}

void ChildWindowTranslatorObject::startDevice()
{
    if (m_pStatusBar)
        m_pStatusBar->clearMessage();
    createUi(true, true);
}

void ChildWindowTranslatorObject::itemClicked(QTreeWidgetItem* pItem, int iColumn)
{
    Q_UNUSED(pItem)
    Q_UNUSED(iColumn)
}

void ChildWindowTranslatorObject::treeWidgetDoubleClicked()
{
    qDebug().noquote() << QStringLiteral("ChildWindowTranslatorObject::treeWidgetDoubleClicked");
    if (m_pTree)
        m_pTree->currentItem();
}

void ChildWindowTranslatorObject::itemReleased(QTreeWidgetItem* pItem)
{
    Q_UNUSED(pItem)
}

void ChildWindowTranslatorObject::callCallback(QString strCaller, QString strCallback, QJSValueList args,
                                               QStringList argNames, bool bTrace)
{
    m_script.emitSignalCallCallback(strCaller, strCallback, args, argNames, bTrace);
}

void ChildWindowTranslatorObject::appendProtocolRow(TranslatorProtocol* pProtocol)
{
    // A missing tree, a null protocol or a protocol that already has a row is ignored, so adding
    // the same protocol twice keeps one row.
    if (!m_pTree || !pProtocol || m_hProtocolRows.contains(pProtocol))
        return;
    auto* pRow = new QTreeWidgetItem(m_pTree);
    m_hProtocolRows.insert(pProtocol, pRow);
    drawProtocol(pProtocol);
}

void ChildWindowTranslatorObject::protocolRowChanged(TranslatorProtocol* pProtocol)
{
    // Only protocols that have a row and are not yet queued are queued, and m_bDrawQueued keeps to
    // one zero timer per batch; the timer fires once the running call has returned to the event
    // loop.
    if (!m_hProtocolRows.contains(pProtocol) || m_lPendingProtocols.contains(pProtocol))
        return;
    // A script or an import adds many rows in one go: the protocol is drawn once, afterwards.
    m_lPendingProtocols.append(pProtocol);
    if (!m_bDrawQueued) {
        m_bDrawQueued = true;
        QTimer::singleShot(0, this, &ChildWindowTranslatorObject::drawPendingProtocols);
    }
}

void ChildWindowTranslatorObject::drawPendingProtocols()
{
    // The flag is reset and the list taken out first, so a change made while drawing queues a new
    // pass instead of altering the list being walked.
    m_bDrawQueued = false;
    const QList<TranslatorProtocol*> lProtocols = std::exchange(m_lPendingProtocols, {});
    for (TranslatorProtocol* pProtocol : lProtocols)
        drawProtocol(pProtocol);
}

void ChildWindowTranslatorObject::drawProtocol(TranslatorProtocol* pProtocol)
{
    // A protocol dropped by forgetNodes has no row and is skipped.
    QTreeWidgetItem* pRow = m_hProtocolRows.value(pProtocol);
    if (!pRow)
        return;
    const TranslatorNode* pNode = pProtocol->treeItem();
    for (int i = 0; i < kColumns; ++i)
        pRow->setText(i, pNode->text(i));
    // The old children are deleted and the whole subtree is rebuilt from the node, so nodes
    // removed from the protocol vanish from the tree.
    qDeleteAll(pRow->takeChildren());
    drawChildren(pRow, pNode);
}

// Recursive: the rows get the same depth and order as the node tree, with the same three column
// texts at every level.
void ChildWindowTranslatorObject::drawChildren(QTreeWidgetItem* pRow, const TranslatorNode* pNode)
{
    for (const TranslatorNode* pChildNode : pNode->children()) {
        auto* pChild = new QTreeWidgetItem(pRow);
        for (int i = 0; i < kColumns; ++i)
            pChild->setText(i, pChildNode->text(i));
        drawChildren(pChild, pChildNode);
    }
}

// Message rows are not in the map, so they are never redrawn; they go only with the tree.
void ChildWindowTranslatorObject::appendMessageRow(const QString& strName)
{
    if (m_pTree)
        new QTreeWidgetItem(m_pTree, QStringList{strName});
}

// Only the links are dropped; later changes to those protocols no longer reach the rows.
void ChildWindowTranslatorObject::forgetNodes()
{
    m_hProtocolRows.clear();
    m_lPendingProtocols.clear();
}
