// Loads the rows of the three scopes, writes them back, and handles reordering rows and choosing
// their fonts and colours.
#include "viewers/syntaxhighlighterruletablebase.h"

#include "app/settings.h"
#include "viewers/syntaxhighlighterrules.h"

#include "ui_syntaxhighlighterruletablebase.h"

#include <QColorDialog>
#include <QDebug>
#include <QFontDialog>
#include <QHeaderView>
#include <QMenu>

namespace {

// Prefix by which readSettings counts the rules of the local group: keys "Expression1" to
// "Expression3" give n = 3, and readGroup then reads entries 1 to 3.
const QString g_strExpression = QStringLiteral("Expression");
// Prefix by which readSettings counts the rows of the project and global groups, the keys that
// writeGroup removes from those groups when it saves them.
const QString g_strPosition = QStringLiteral("Position");

// True for exactly the three scope names that the add buttons and the context menu pass; any other
// name makes slotAddRule and slotInsertRule do nothing.
bool isView(const QString& strView)
{
    return strView == QLatin1String("Local") || strView == QLatin1String("Project")
           || strView == QLatin1String("Global");
}

// Prefixes the class name to a slot's name in the debug log; the name is read as Latin-1, so it
// should be plain ASCII.
void logSlot(const char* pszName)
{
    qDebug() << (QStringLiteral("SyntaxHighlighterRuleTableBase::") + QLatin1String(pszName));
}

// A cell with ItemIsEnabled as its only flag can be neither selected nor edited in place, so the
// font and colour cells change only through the dialogs opened by a double click. The text cell
// keeps the default flags and is edited directly.
QTableWidgetItem* enabledItem()
{
    auto* pItem = new QTableWidgetItem;
    pItem->setFlags(Qt::ItemIsEnabled);
    return pItem;
}

} // namespace

SyntaxHighlighterRuleTableBase::SyntaxHighlighterRuleTableBase(const QString& strSettingsFile,
                                                               const QString& strSettingsKey, QWidget* pParent)
    : QWidget(pParent)
    , m_strSettingsFile(strSettingsFile)
    , m_strSettingsKey(strSettingsKey)
    , ui(new Ui::SyntaxHighlighterRuleTableBaseClass)
{
    // The connections must come after setupUi, because the buttons exist only once the form has
    // been built.
    ui->setupUi(this);
    connect(ui->pushButtonRemoveRule, &QPushButton::clicked, this, &SyntaxHighlighterRuleTableBase::slotRemoveRule);
    connect(ui->pushButtonOrderTop, &QPushButton::clicked, this, &SyntaxHighlighterRuleTableBase::slotOrderTop);
    connect(ui->pushButtonOrderUp, &QPushButton::clicked, this, &SyntaxHighlighterRuleTableBase::slotOrderUp);
    connect(ui->pushButtonOrderDown, &QPushButton::clicked, this, &SyntaxHighlighterRuleTableBase::slotOrderDown);
    connect(ui->pushButtonOrderBottom, &QPushButton::clicked, this, &SyntaxHighlighterRuleTableBase::slotOrderBottom);
    // The lambdas bind each add button to its scope name, which slotAddRule checks with isView.
    connect(ui->pushButtonAddLocalRule, &QPushButton::clicked, this,
            [this]() { slotAddRule(QStringLiteral("Local")); });
    connect(ui->pushButtonAddProjectRule, &QPushButton::clicked, this,
            [this]() { slotAddRule(QStringLiteral("Project")); });
    connect(ui->pushButtonAddGlobalRule, &QPushButton::clicked, this,
            [this]() { slotAddRule(QStringLiteral("Global")); });
    connect(ui->tableWidgetSyntaxHighlighter, &QTableWidget::cellDoubleClicked, this,
            &SyntaxHighlighterRuleTableBase::slotDoubleClickInWidget);

    // The four columns follow the Column enum: text, font preview, foreground colour and
    // background colour.
    QTableWidget* pTable = ui->tableWidgetSyntaxHighlighter;
    pTable->setRowCount(0);
    pTable->setAlternatingRowColors(true);
    pTable->setColumnCount(4);
    pTable->setHorizontalHeaderLabels({QStringLiteral("Text"), QStringLiteral("Font"), QStringLiteral("FG_Color"),
                                       QStringLiteral("BG_Color")});
    pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the local add button stays visible. The context menu still offers project and global
    // rules.
    ui->pushButtonAddProjectRule->hide();
    ui->pushButtonAddGlobalRule->hide();
    // Runs last, once the table has its columns, because makeRow fills all four of them.
    readSettings();
}

SyntaxHighlighterRuleTableBase::~SyntaxHighlighterRuleTableBase()
{
    delete ui;
}

void SyntaxHighlighterRuleTableBase::readSettings()
{
    qDebug() << "SyntaxHighlighterRuleTableBase::readSettings: m_strSettingsFile=" << m_strSettingsFile
             << ", m_strSettingsKey=" << m_strSettingsKey;
    QTableWidget* pTable = ui->tableWidgetSyntaxHighlighter;
    // The table is cleared before the empty-file check, so a table without a project file shows no
    // rows.
    pTable->clearContents();
    pTable->setRowCount(0);
    if (m_strSettingsFile.isEmpty())
        return;

    QString strItemName;
    bool bNoneProject = false;
    bool bNoneGlobal = false;
    {
        // Kept in a block so that this Settings object is gone before the rule functions open the
        // same file themselves.
        Settings settings(m_strSettingsFile);
        // The item key points to the object group. Every per-object value below is read inside
        // that group.
        strItemName = settings.value(m_strSettingsKey + QStringLiteral("/ItemName")).toString();
        settings.beginGroup(strItemName);
        m_strLocalFile = settings.value(QStringLiteral("Local-Highlighter-File")).toString();
        m_strProjectFile = settings.value(QStringLiteral("Project-Highlighter-File")).toString();
        m_strGlobalFile = settings.value(QStringLiteral("Global-Highlighter-File")).toString();
        // The NoneFile flags only keep the rows of a shared scope out of the table; its keys are
        // still counted and logged.
        bNoneProject = settings.value(QStringLiteral("NoneFileProject"), false).toBool();
        bNoneGlobal = settings.value(QStringLiteral("NoneFileGlobal"), false).toBool();
        settings.endGroup();
    }
    // sharedRuleFile maps an empty name, or the name of any project file, to the current project
    // file, so rules are never taken from a project this one was copied from.
    m_strLocalFile = SyntaxHighlighterRules::sharedRuleFile(m_strLocalFile, m_strSettingsFile);
    m_strProjectFile = SyntaxHighlighterRules::sharedRuleFile(m_strProjectFile, m_strSettingsFile);
    // An empty global name falls back to "global.voh", which resolves against the current
    // directory.
    if (m_strGlobalFile.isEmpty())
        m_strGlobalFile = SyntaxHighlighterRules::s_strGlobalFile;

    qDebug() << "SyntaxHighlighterRuleTableBase::readSettings: Reading Local Rules";
    const SyntaxHighlighterRules::Target local =
        SyntaxHighlighterRules::localTarget(m_strSettingsFile, strItemName, m_strLocalFile);
    if (local.m_strGroup == SyntaxHighlighterRules::s_strLocalGroup)
        qDebug() << "SyntaxHighlighterRuleTableBase::readSettings: reading SHRules of LocalFile:" << m_strLocalFile;
    else
        qDebug() << "SyntaxHighlighterRuleTableBase::readSettings: reading SHRules of current .vop:" << m_strLocalFile;
    qDebug() << "SyntaxHighlighterRuleTableBase::readSettings: reading SHRules of ConfigItem:" << local.m_strGroup;
    // The local group is counted by "Expression" keys because writeGroup is called without
    // bRemovePositions for that scope.
    int n = SyntaxHighlighterRules::countKeys(local.m_strFile, local.m_strGroup, g_strExpression);
    qDebug() << "SyntaxHighlighterRuleTableBase::readSettings:Local: received_rows: " << n;
    QList<SyntaxHighlighterRuleEntry> lEntries =
        SyntaxHighlighterRules::readGroup(local.m_strFile, local.m_strGroup, n);

    // Shared scopes are counted by "Position" keys, which this program never leaves in them: a group it wrote
    // adds no rows (the table already holds them), a group written by hand is taken in once.
    qDebug() << "SyntaxHighlighterRuleTableBase::readSettings: Reading Project Rules";
    n = SyntaxHighlighterRules::countKeys(m_strProjectFile, SyntaxHighlighterRules::s_strProjectGroup, g_strPosition);
    qDebug() << "SyntaxHighlighterRuleTableBase::readSettings:Project: received_rows: " << n;
    // With bNoneProject set the count above is discarded and no project rows are added.
    if (!bNoneProject)
        lEntries += SyntaxHighlighterRules::readGroup(m_strProjectFile, SyntaxHighlighterRules::s_strProjectGroup, n);

    qDebug() << "SyntaxHighlighterRuleTableBase::readSettings: Reading Global Rules";
    n = SyntaxHighlighterRules::countKeys(m_strGlobalFile, SyntaxHighlighterRules::s_strGlobalGroup, g_strPosition);
    qDebug() << "SyntaxHighlighterRuleTableBase::readSettings:Global: received_rows: " << n;
    if (!bNoneGlobal)
        lEntries += SyntaxHighlighterRules::readGroup(m_strGlobalFile, SyntaxHighlighterRules::s_strGlobalGroup, n);

    qDebug() << "m_iLocalRowCount:" << m_iLocalRowCount;
    qDebug() << "m_iProjectRowCount:" << m_iProjectRowCount;
    qDebug() << "m_iGlobalRowCount:" << m_iGlobalRowCount;
    // Rows appear in the order local, project, global. addRule ignores the view, so a row keeps no
    // record of the scope it came from.
    for (const SyntaxHighlighterRuleEntry& entry : std::as_const(lEntries))
        addRule(entry.m_strView, entry.m_strExpression, entry.m_font, entry.m_colorForeground,
                entry.m_colorBackground);
}

QStringList SyntaxHighlighterRuleTableBase::writeSettings(const QString& strSettingsFile, const QString& strSettingsKey)
{
    // Empty arguments keep the stored file and key, so a call with two empty strings saves to the
    // place readSettings read from.
    if (!strSettingsFile.isEmpty())
        m_strSettingsFile = strSettingsFile;
    if (!strSettingsKey.isEmpty())
        m_strSettingsKey = strSettingsKey;
    qDebug() << "SyntaxHighlighterRuleTableBase::writeSettings: m_strSettingsFile=" << m_strSettingsFile
             << ", m_strSettingsKey=" << m_strSettingsKey;
    // Nothing is written. The empty list here does not mean the rules were saved.
    if (m_strSettingsFile.isEmpty()) {
        qDebug() << "SyntaxHighlighterRuleTableBase::writeSettings: m_strSettingsFile is empty";
        return QStringList();
    }

    QString strItemName;
    bool bSyncLocal = false;
    bool bSyncProject = false;
    bool bSyncGlobal = false;
    {
        Settings settings(m_strSettingsFile);
        strItemName = settings.value(m_strSettingsKey + QStringLiteral("/ItemName")).toString();
        settings.beginGroup(strItemName);
        // Every Sync flag defaults to false, so an object group without them gets no rule group
        // written, only its positions.
        bSyncLocal = settings.value(QStringLiteral("SyncFileLocal"), false).toBool();
        bSyncProject = settings.value(QStringLiteral("SyncFileProject"), false).toBool();
        bSyncGlobal = settings.value(QStringLiteral("SyncFileGlobal"), false).toBool();
        settings.endGroup();
    }

    // Every synced scope receives the full list of rows, not only the rows that came from that
    // scope.
    const QList<SyntaxHighlighterRuleEntry> lEntries = entries();
    const int iRows = int(lEntries.size());
    QList<int> lPositions;
    QStringList lUnwritten;
    // Collects each failing file once. Local and project can resolve to the same project file, and
    // a failed write to it is then reported a single time.
    const auto noteUnwritten = [&lUnwritten](bool bWritten, const QString& strFile) {
        if (!bWritten && !lUnwritten.contains(strFile))
            lUnwritten.append(strFile);
    };
    // bShared is passed as bRemovePositions, so a shared group loses its "Position" keys on each
    // save; the next readSettings then adds no rows from it. Each synced scope adds positions
    // 1..iRows, so with 3 rows and two synced scopes lPositions is 1, 2, 3, 1, 2, 3.
    auto writeTarget = [&](const QString& strFile, const QString& strGroup, bool bShared) {
        noteUnwritten(SyntaxHighlighterRules::writeGroup(strFile, strGroup, lEntries, bShared), strFile);
        qDebug() << "SyntaxHighlighterRuleTableBase::writeSettings: iTmp=" << iRows;
        for (int i = 1; i <= iRows; ++i)
            lPositions.append(i);
    };
    if (bSyncLocal) {
        const SyntaxHighlighterRules::Target local =
            SyntaxHighlighterRules::localTarget(m_strSettingsFile, strItemName, m_strLocalFile);
        writeTarget(local.m_strFile, local.m_strGroup, false);
        // Each row count records how many rows were last written to that scope.
        m_iLocalRowCount = iRows;
    }
    qDebug() << "SyntaxHighlighterRuleTableBase::writeSettings: Writing down Project Rules";
    if (bSyncProject) {
        writeTarget(m_strProjectFile, SyntaxHighlighterRules::s_strProjectGroup, true);
        m_iProjectRowCount = iRows;
    }
    qDebug() << "SyntaxHighlighterRuleTableBase::writeSettings: Writing down Global Rules";
    if (bSyncGlobal) {
        writeTarget(m_strGlobalFile, SyntaxHighlighterRules::s_strGlobalGroup, true);
        m_iGlobalRowCount = iRows;
    }
    qDebug() << "SyntaxHighlighterRuleTableBase::writeSettings:Rule Positions: " << lPositions;
    // Without an object group the keys would land at the top level of the project file.
    if (!strItemName.isEmpty() || !lPositions.isEmpty())
        noteUnwritten(SyntaxHighlighterRules::writePositions(m_strSettingsFile, strItemName, lPositions),
                      m_strSettingsFile);
    // The caller can show these files to the user. A file that was written is never in the list.
    return lUnwritten;
}

void SyntaxHighlighterRuleTableBase::addRule(const QString& strView, const QString& strText, const QFont& font,
                                             const QColor& foreground, const QColor& background)
{
    Q_UNUSED(strView)
    logSlot("addRule");
    // Appends after the last row. The scope name is not stored in the row.
    makeRow(ui->tableWidgetSyntaxHighlighter->rowCount(), strText, font, foreground, background);
}

void SyntaxHighlighterRuleTableBase::insertRule(int iRow, const QString& strView, const QString& strText,
                                                const QFont& font, const QColor& foreground, const QColor& background)
{
    Q_UNUSED(strView)
    logSlot("insertRule");
    qDebug() << "SyntaxHighlighterRuleTableBase::insertRule: Row: " << iRow;
    // qBound keeps the row in range. With no current row (-1) the rule goes to the top, and a row
    // past the end is appended.
    makeRow(qBound(0, iRow, ui->tableWidgetSyntaxHighlighter->rowCount()), strText, font, foreground, background);
}

void SyntaxHighlighterRuleTableBase::makeRow(int iRow, const QString& strText, const QFont& font,
                                             const QColor& foreground, const QColor& background)
{
    QTableWidget* pTable = ui->tableWidgetSyntaxHighlighter;
    // The row must exist before setItem can place the four cells in it.
    pTable->insertRow(iRow);
    pTable->setItem(iRow, ColumnText, new QTableWidgetItem(strText));
    QTableWidgetItem* pFont = enabledItem();
    // The font cell repeats the rule text as a preview, drawn in the rule's own font through
    // FontRole.
    pFont->setText(strText);
    pFont->setData(Qt::FontRole, font);
    pTable->setItem(iRow, ColumnFont, pFont);
    QTableWidgetItem* pForeground = enabledItem();
    // Each colour is stored only as the cell's background brush; entries and chooseColor read it
    // back from there.
    pForeground->setBackground(QBrush(foreground, Qt::SolidPattern));
    pTable->setItem(iRow, ColumnForeground, pForeground);
    QTableWidgetItem* pBackground = enabledItem();
    pBackground->setBackground(QBrush(background, Qt::SolidPattern));
    pTable->setItem(iRow, ColumnBackground, pBackground);
}

// A missing cell leaves that field at its default in the entry. The view of an entry is never set
// here.
QList<SyntaxHighlighterRuleEntry> SyntaxHighlighterRuleTableBase::entries() const
{
    const QTableWidget* pTable = ui->tableWidgetSyntaxHighlighter;
    QList<SyntaxHighlighterRuleEntry> lEntries;
    // Reserving space for one entry per row avoids growing the list inside the loop.
    lEntries.reserve(pTable->rowCount());
    for (int iRow = 0; iRow < pTable->rowCount(); ++iRow) {
        SyntaxHighlighterRuleEntry entry;
        if (const QTableWidgetItem* pItem = pTable->item(iRow, ColumnText))
            entry.m_strExpression = pItem->text();
        if (const QTableWidgetItem* pItem = pTable->item(iRow, ColumnFont))
            entry.m_font = pItem->data(Qt::FontRole).value<QFont>();
        if (const QTableWidgetItem* pItem = pTable->item(iRow, ColumnForeground))
            entry.m_colorForeground = pItem->background().color();
        if (const QTableWidgetItem* pItem = pTable->item(iRow, ColumnBackground))
            entry.m_colorBackground = pItem->background().color();
        lEntries.append(entry);
    }
    return lEntries;
}

void SyntaxHighlighterRuleTableBase::slotRemoveRule()
{
    logSlot("slotRemoveRule");
    // The rows are saved with the dialog's OK, so that Cancel can still bring the rule back.
    const int iRow = ui->tableWidgetSyntaxHighlighter->currentRow();
    if (iRow >= 0)
        ui->tableWidgetSyntaxHighlighter->removeRow(iRow);
}

void SyntaxHighlighterRuleTableBase::slotOrderTop()
{
    logSlot("slotOrderTop");
    // Also covers the case where no row is current (-1). A row already at the top is not moved.
    if (ui->tableWidgetSyntaxHighlighter->currentRow() <= 0)
        return;
    moveCurrentRow(0);
    ui->tableWidgetSyntaxHighlighter->scrollToTop();
}

void SyntaxHighlighterRuleTableBase::slotOrderUp()
{
    logSlot("slotOrderUp");
    const int iRow = ui->tableWidgetSyntaxHighlighter->currentRow();
    if (iRow <= 0)
        return;
    moveCurrentRow(iRow - 1);
}

void SyntaxHighlighterRuleTableBase::slotOrderDown()
{
    logSlot("slotOrderDown");
    const int iRow = ui->tableWidgetSyntaxHighlighter->currentRow();
    // Does nothing when no row is current or when the current row is already the last one.
    if (iRow < 0 || iRow >= ui->tableWidgetSyntaxHighlighter->rowCount() - 1)
        return;
    moveCurrentRow(iRow + 1);
}

void SyntaxHighlighterRuleTableBase::slotOrderBottom()
{
    logSlot("slotOrderBottom");
    const int iRow = ui->tableWidgetSyntaxHighlighter->currentRow();
    const int iLast = ui->tableWidgetSyntaxHighlighter->rowCount() - 1;
    // iLast is taken before the move. After removeRow the table has one row fewer, so inserting at
    // iLast appends: with 5 rows, row 1 goes to index 4.
    if (iRow < 0 || iRow >= iLast)
        return;
    moveCurrentRow(iLast);
    ui->tableWidgetSyntaxHighlighter->scrollToBottom();
}

void SyntaxHighlighterRuleTableBase::moveCurrentRow(int iTo)
{
    QTableWidget* pTable = ui->tableWidgetSyntaxHighlighter;
    const int iFrom = pTable->currentRow();
    QList<QTableWidgetItem*> lItems;
    for (int iColumn = 0; iColumn < pTable->columnCount(); ++iColumn)
        lItems.append(pTable->takeItem(iFrom, iColumn));
    pTable->removeRow(iFrom);
    // iTo counts rows after the removal. Moving row 3 up gives remove 3, insert at 2, and the old
    // row 2 moves down to 3.
    pTable->insertRow(iTo);
    for (int iColumn = 0; iColumn < lItems.size(); ++iColumn)
        pTable->setItem(iTo, iColumn, lItems.at(iColumn));
    // Keeps the moved row current, so pressing the same button again moves it one step further.
    pTable->setCurrentCell(iTo, ColumnText);
}

void SyntaxHighlighterRuleTableBase::slotAddRule(const QString& strView)
{
    logSlot("slotAddRule");
    // A new rule starts with empty text, 8-point Courier New, black on white, and is appended at
    // the end.
    if (isView(strView))
        addRule(strView, QString(), QFont(QStringLiteral("Courier New"), 8), Qt::black, Qt::white);
}

void SyntaxHighlighterRuleTableBase::slotInsertRule(const QString& strView)
{
    logSlot("slotInsertRule");
    // Unlike the add buttons, this inserts at the current row and pushes that row down, or inserts
    // at the top when no row is current.
    if (isView(strView))
        insertRule(ui->tableWidgetSyntaxHighlighter->currentRow(), strView, QString(),
                   QFont(QStringLiteral("Courier New"), 8), Qt::black, Qt::white);
}

void SyntaxHighlighterRuleTableBase::slotDoubleClickInWidget()
{
    qDebug() << "SyntaxHighlighterRuleTableBase::slotDoubleClickInWidget:";
    const QTableWidget* pTable = ui->tableWidgetSyntaxHighlighter;
    // Reads the current cell, which the double click has just set, rather than the row and column
    // that the signal passes.
    const int iRow = pTable->currentRow();
    if (iRow < 0)
        return;
    switch (pTable->currentColumn()) {
    case ColumnFont:
        chooseFont(iRow);
        break;
    case ColumnForeground:
        chooseColor(iRow, ColumnForeground, QStringLiteral("Select Foreground Color"),
                    "SyntaxHighlighterRuleTableBase::slotDoubleClickInWidget: selected foreground color: ");
        break;
    case ColumnBackground:
        chooseColor(iRow, ColumnBackground, QStringLiteral("Select Background Color"),
                    "SyntaxHighlighterRuleTableBase::slotDoubleClickInWidget: selected background color: ");
        break;
    default:
        // The text is edited in place by the table itself.
        break;
    }
}

void SyntaxHighlighterRuleTableBase::chooseFont(int iRow)
{
    QTableWidget* pTable = ui->tableWidgetSyntaxHighlighter;
    QTableWidgetItem* pFontItem = pTable->item(iRow, ColumnFont);
    if (!pFontItem)
        return;
    const QFont fontCell = pFontItem->data(Qt::FontRole).value<QFont>();
    // The starting font is rebuilt from family, point size, weight and italic only, so other
    // attributes of the stored font are not offered in the dialog. An oblique style counts as
    // italic.
    const QFont fontStart(fontCell.family(), fontCell.pointSize(), fontCell.weight(),
                          fontCell.style() != QFont::StyleNormal);
    bool bOk = false;
    // When the dialog is cancelled getFont returns the starting font. Only bOk decides whether the
    // stored font changes.
    const QFont fontChosen = QFontDialog::getFont(&bOk, fontStart, this, QString());
    // The preview shows the rule's current text in either case.
    if (const QTableWidgetItem* pText = pTable->item(iRow, ColumnText))
        pFontItem->setText(pText->text());
    if (bOk)
        pFontItem->setData(Qt::FontRole, fontChosen);
}

void SyntaxHighlighterRuleTableBase::chooseColor(int iRow, int iColumn, const QString& strTitle,
                                                 const char* pszLogText)
{
    // No item means no colour to start from, and no dialog is opened.
    QTableWidgetItem* pItem = ui->tableWidgetSyntaxHighlighter->item(iRow, iColumn);
    if (!pItem)
        return;
    // Cancelling the colour dialog returns an invalid colour, which leaves the cell as it was.
    const QColor color = QColorDialog::getColor(pItem->background().color(), this, strTitle);
    if (!color.isValid())
        return;
    pItem->setBackground(QBrush(color, Qt::SolidPattern));
    qDebug() << pszLogText << color;
}

void SyntaxHighlighterRuleTableBase::slotShowContextMenu(const QPoint& pos)
{
    QTableWidget* pTable = ui->tableWidgetSyntaxHighlighter;
    // The menu opens only when a row is current, because every entry in it acts at that row.
    if (pTable->currentRow() < 0)
        return;
    QMenu menu(QStringLiteral("SyntaxHighlighter"), this);
    // A disabled title entry heads the menu; it can't be chosen.
    menu.addAction(QStringLiteral("SyntaxHighlighter"))->setEnabled(false);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Remove Rule"), this, &SyntaxHighlighterRuleTableBase::slotRemoveRule);
    menu.addSeparator();
    // These entries call slotInsertRule, so a rule added from the menu goes above the current row.
    menu.addAction(QStringLiteral("Add Local Rule"), this, [this]() { slotInsertRule(QStringLiteral("Local")); });
    menu.addAction(QStringLiteral("Add Project Rule"), this, [this]() { slotInsertRule(QStringLiteral("Project")); });
    menu.addAction(QStringLiteral("Add Global Rule"), this, [this]() { slotInsertRule(QStringLiteral("Global")); });
    // pos is in the table's coordinates and is mapped to the screen for exec, which blocks until
    // the menu closes.
    menu.exec(pTable->mapToGlobal(pos));
}
