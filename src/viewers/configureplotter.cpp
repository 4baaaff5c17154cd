// The variable table's columns and keys, reading and writing its rows, and the colour picker of the colour
// column.
#include "viewers/configureplotter.h"

#include "ui_configureplotter.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDebug>
#include <QSettings>

namespace {

// Column indices of the variable table, in the order of g_aColumns; ColCount is the number of
// columns and sizes that array, so a new column needs an entry in both, and its settings keys
// follow from the entry.
enum Column {
    ColLabel,
    ColDelimiter,
    ColExpression,
    ColDelExpression,
    ColColor,
    ColYMin,
    ColYMax,
    ColDyn,
    ColLog,
    ColHex,
    ColSigned,
    ColBytes,
    ColLittleEndian,
    ColCount
};

// One column's header text, width in pixels and settings-key prefix.
struct ColumnInfo
{
    const char* pszHeader;
    int iWidth;
    const char* pszKey;
};

// Column order, header, width and key family of the variable table.
constexpr ColumnInfo g_aColumns[ColCount] = {
    {"Label", 100, "VariableName"},
    {"Delim.", 50, "VariableDelimiter"},
    {"Expression", 100, "VariableExpression"},
    {"DelExpression", 100, "VariableDelExpression"},
    {"Color", 50, "VariableColor"},
    {"Y min", 50, "VariableYRangeMin"},
    {"Y max", 50, "VariableYRangeMax"},
    {"dyn", 40, "VariableYRangeDyn"},
    {"log", 40, "VariableYRangeLog"},
    {"Hex", 40, "VariableHex"},
    {"signed", 50, "VariableSigned"},
    {"Bytes", 50, "VariableBytes"},
    {"LittleEndian", 90, "VariableLittleEndian"},
};

// The settings key of variable i in a column is the prefix followed by the index; for example,
// ColYMin and i = 3 give "VariableYRangeMin3".
QString keyOf(int iColumn, int i)
{
    return QLatin1String(g_aColumns[iColumn].pszKey) + QString::number(i);
}

// Counts the keys that begin with strPrefix; readObjectGroup takes this count as the number of
// stored variables and reads indices 0 to n - 1, so the stored indices must run without gaps.
int countKeysWithPrefix(const QStringList& lKeys, const QString& strPrefix)
{
    int n = 0;
    for (const QString& strKey : lKeys)
        n += strKey.startsWith(strPrefix) ? 1 : 0;
    return n;
}

} // namespace

// Headers are filled before resetTable, which sets them as labels, and readSettings runs last,
// once the table has its columns; a double click on a cell is the only way to change a colour.
ConfigurePlotter::ConfigurePlotter(const QString& strSettingsFile, const QString& strSettingsKey,
                                   ConfigItem* pConfigItem)
    : ViewerConfigureDialog(strSettingsFile, strSettingsKey, pConfigItem, QStringLiteral("ConfigurePlotter"),
                            QStringLiteral("PlotterObject"))
    , ui(new Ui::ConfigurePlotterClass)
{
    ui->setupUi(this);
    setNameEdit(ui->lineEditAliasName);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigurePlotter::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigurePlotter::slotCancel);
    connect(ui->pushButtonAddVariable, &QPushButton::clicked, this, &ConfigurePlotter::slotAddVariable);
    connect(ui->pushButtonDeleteVariable, &QPushButton::clicked, this, &ConfigurePlotter::slotDeleteVariable);
    connect(ui->tableWidgetVariables, &QTableWidget::cellDoubleClicked, this,
            &ConfigurePlotter::slotDoubleClickInWidget);
    // The headers come from g_aColumns, so their order always matches the Column enum.
    for (const ColumnInfo& column : g_aColumns)
        m_lHeaders.append(QLatin1String(column.pszHeader));
    // With single selection there is at most one current row, and slotDeleteVariable removes just
    // that one.
    ui->tableWidgetVariables->setSelectionMode(QAbstractItemView::SingleSelection);
    resetTable();
    readSettings();
}

ConfigurePlotter::~ConfigurePlotter()
{
    delete ui;
}

// QTableWidget::clear also drops the header items, so the labels, the column count and the widths
// are all set again after it.
void ConfigurePlotter::resetTable()
{
    QTableWidget* pTable = ui->tableWidgetVariables;
    pTable->clear();
    pTable->setRowCount(0);
    pTable->setColumnCount(ColCount);
    pTable->setHorizontalHeaderLabels(m_lHeaders);
    for (int i = 0; i < ColCount; ++i)
        pTable->setColumnWidth(i, g_aColumns[i].iWidth);
}

// A checkbox cell is an empty item with a QCheckBox cell widget on top; the value lives only in
// the widget, which cellChecked reads back, and the item keeps item() from returning null for the
// cell.
void ConfigurePlotter::setCheckBoxCell(int iRow, int iColumn, bool bChecked)
{
    ui->tableWidgetVariables->setItem(iRow, iColumn, new QTableWidgetItem);
    auto* pCheckBox = new QCheckBox;
    pCheckBox->setChecked(bChecked);
    ui->tableWidgetVariables->setCellWidget(iRow, iColumn, pCheckBox);
}

// Appends one row at the end, with the parameters in Column order; Bytes is shown as decimal text,
// and the colour is the background of a non-editable item.
void ConfigurePlotter::addVariableRow(const QString& strLabel, const QString& strDelimiter,
                                      const QString& strExpression, const QString& strDelExpression,
                                      const QColor& color, const QString& strYMin, const QString& strYMax, bool bDyn,
                                      bool bLog, bool bHex, bool bSigned, quint64 uBytes, bool bLittleEndian)
{
    QTableWidget* pTable = ui->tableWidgetVariables;
    const int iRow = pTable->rowCount();
    pTable->insertRow(iRow);
    pTable->setItem(iRow, ColLabel, new QTableWidgetItem(strLabel));
    pTable->setItem(iRow, ColDelimiter, new QTableWidgetItem(strDelimiter));
    pTable->setItem(iRow, ColExpression, new QTableWidgetItem(strExpression));
    pTable->setItem(iRow, ColDelExpression, new QTableWidgetItem(strDelExpression));
    auto* pColor = new QTableWidgetItem;
    pColor->setBackground(QBrush(color, Qt::SolidPattern));
    // Without the editable flag, a double click on the colour cell opens no text editor and only
    // reaches slotDoubleClickInWidget.
    pColor->setFlags(pColor->flags() & ~Qt::ItemIsEditable);
    pTable->setItem(iRow, ColColor, pColor);
    pTable->setItem(iRow, ColYMin, new QTableWidgetItem(strYMin));
    pTable->setItem(iRow, ColYMax, new QTableWidgetItem(strYMax));
    setCheckBoxCell(iRow, ColDyn, bDyn);
    setCheckBoxCell(iRow, ColLog, bLog);
    setCheckBoxCell(iRow, ColHex, bHex);
    setCheckBoxCell(iRow, ColSigned, bSigned);
    pTable->setItem(iRow, ColBytes, new QTableWidgetItem(QString::number(uBytes)));
    setCheckBoxCell(iRow, ColLittleEndian, bLittleEndian);
}

// A cell without an item reads as an empty string.
QString ConfigurePlotter::cellText(int iRow, int iColumn) const
{
    const QTableWidgetItem* pItem = ui->tableWidgetVariables->item(iRow, iColumn);
    return pItem ? pItem->text() : QString();
}

// A cell without a checkbox widget reads as unchecked.
bool ConfigurePlotter::cellChecked(int iRow, int iColumn) const
{
    const auto* pCheckBox = qobject_cast<QCheckBox*>(ui->tableWidgetVariables->cellWidget(iRow, iColumn));
    return pCheckBox && pCheckBox->isChecked();
}

void ConfigurePlotter::readObjectGroup(QSettings& settings)
{
    ui->lineEditXRangeMin->setText(settings.value(QStringLiteral("XRangeMin")).toString());
    ui->lineEditXRangeMax->setText(settings.value(QStringLiteral("XRangeMax")).toString());
    ui->checkBoxDynamicXRange->setChecked(settings.value(QStringLiteral("XRangeDyn")).toBool());
    // The table shows the file: a group without variables leaves it empty, never with rows nobody stored.
    resetTable();
    const QStringList lKeys = settings.childKeys();
    // Only the names give the row count; a missing expression, or any other missing key, reads as
    // empty or false. For example, VariableName0, VariableName1 and VariableExpression0 give two
    // rows, the second with an empty expression.
    const int n = countKeysWithPrefix(lKeys, QStringLiteral("VariableName"));
    const int m = countKeysWithPrefix(lKeys, QStringLiteral("VariableExpression"));
    if (n == 0 || m == 0)
        return;
    for (int i = 0; i < n; ++i) {
        // Reads column iColumn of variable i.
        const auto value = [&settings, i](int iColumn) { return settings.value(keyOf(iColumn, i)); };
        // Bytes is stored as text by writeObjectGroup, so it is read through toString; text that
        // is not a number gives 0.
        addVariableRow(value(ColLabel).toString(), value(ColDelimiter).toString(), value(ColExpression).toString(),
                       value(ColDelExpression).toString(), value(ColColor).value<QColor>(),
                       value(ColYMin).toString(), value(ColYMax).toString(), value(ColDyn).toBool(),
                       value(ColLog).toBool(), value(ColHex).toBool(), value(ColSigned).toBool(),
                       value(ColBytes).toString().toULongLong(), value(ColLittleEndian).toBool());
    }
}

void ConfigurePlotter::writeObjectGroup(QSettings& settings)
{
    settings.setValue(QStringLiteral("XRangeMin"), ui->lineEditXRangeMin->text());
    settings.setValue(QStringLiteral("XRangeMax"), ui->lineEditXRangeMax->text());
    settings.setValue(QStringLiteral("XRangeDyn"), ui->checkBoxDynamicXRange->isChecked());
    // Every stored variable goes first, so fewer rows leave no keys of the old indices behind.
    const QStringList lKeys = settings.childKeys();
    // Removes every key that starts with any column prefix. For example, with three stored
    // variables and two rows left, the keys with index 2 would otherwise stay, and the next read
    // would count three names.
    for (const QString& strKey : lKeys) {
        for (const ColumnInfo& column : g_aColumns) {
            if (strKey.startsWith(QLatin1String(column.pszKey))) {
                settings.remove(strKey);
                break;
            }
        }
    }
    const QTableWidget* pTable = ui->tableWidgetVariables;
    int iIndex = 0;
    for (int iRow = 0; iRow < pTable->rowCount(); ++iRow) {
        // A row needs a label, a delimiter and an expression item; iIndex advances only for
        // written rows, so the stored indices stay contiguous. For example, if rows 0 and 2 are
        // filled and row 1 has no label, they are stored as indices 0 and 1.
        if (cellText(iRow, ColLabel).isEmpty() || cellText(iRow, ColDelimiter).isEmpty()
            || !pTable->item(iRow, ColExpression))
            continue;
        // The text columns, including Bytes as its decimal text.
        for (int iColumn : {ColLabel, ColDelimiter, ColExpression, ColDelExpression, ColYMin, ColYMax, ColBytes})
            settings.setValue(keyOf(iColumn, iIndex), cellText(iRow, iColumn));
        const QTableWidgetItem* pColor = pTable->item(iRow, ColColor);
        // The colour is stored as a solid QBrush of the cell's background; a row without a colour
        // item stores an invalid QColor.
        settings.setValue(keyOf(ColColor, iIndex),
                          QBrush(pColor ? pColor->background().color() : QColor(), Qt::SolidPattern));
        // The checkbox columns are stored as bools.
        for (int iColumn : {ColDyn, ColLog, ColHex, ColSigned, ColLittleEndian})
            settings.setValue(keyOf(iColumn, iIndex), cellChecked(iRow, iColumn));
        ++iIndex;
    }
}

void ConfigurePlotter::slotAddVariable()
{
    qDebug().noquote() << QStringLiteral("ConfigurePlotter::slotAddVariable");
    // A new row is blue and 8 bytes wide, with all boxes off; its label and delimiter are empty,
    // so writeObjectGroup skips it until both are filled.
    addVariableRow(QString(), QString(), QString(), QString(), QColor(Qt::blue), QString(), QString(), false, false,
                   false, false, 8, false);
}

void ConfigurePlotter::slotDeleteVariable()
{
    qDebug().noquote() << QStringLiteral("ConfigurePlotter::slotDeleteVariable");
    // currentRow is -1 when no row is current, and then nothing is removed.
    const int iRow = ui->tableWidgetVariables->currentRow();
    if (iRow >= 0)
        ui->tableWidgetVariables->removeRow(iRow);
}

// Works from the current item and column rather than the signal's arguments, and acts only on the
// colour column; the picker opens on the cell's present colour.
void ConfigurePlotter::slotDoubleClickInWidget()
{
    QTableWidget* pTable = ui->tableWidgetVariables;
    QTableWidgetItem* pItem = pTable->currentItem();
    if (pTable->currentColumn() != ColColor || !pItem)
        return;
    const QColor color =
        QColorDialog::getColor(pItem->background().color(), this, QStringLiteral("Select Color"));
    // A cancelled picker changes nothing.
    if (color.isValid())
        pItem->setBackground(QBrush(color, Qt::SolidPattern));
}
