// Reads and writes the numbered replacement pairs (rows that are missing are skipped) and adds and
// deletes table rows.
#include "viewers/configureeditorobject.h"

#include "ui_configureeditorobject.h"

#include "app/settings.h"

#include <QDebug>
#include <QHeaderView>
#include <QSettings>

#include <algorithm>

namespace {

// Each row n is stored as Expression<n> and Replacement<n>, counted from 1, under the count
// RowCount.
const QString g_strExpressionKey = QStringLiteral("Expression");
const QString g_strReplacementKey = QStringLiteral("Replacement");
const QString g_strRowCountKey = QStringLiteral("RowCount");

// "RowCount" as stored; a count that is no number or below zero reads as no rows.
int storedRowCount(const QSettings& settings)
{
    bool bOk = false;
    // For example, " 3 " reads as 3, while "abc", "-2" and "0" all read as 0.
    const int iCount = settings.value(g_strRowCountKey).toString().trimmed().toInt(&bOk);
    return bOk && iCount > 0 ? iCount : 0;
}

// The row numbers up to iCount that have an expression or a replacement, ascending: the read walks the keys
// that are there, not the stored count.
QList<int> storedRows(const QSettings& settings, int iCount)
{
    // A row counts when either of its keys exists. For example, the keys Expression1, Expression3,
    // Replacement3 and Replacement7 give [1,3,3,7].
    QList<int> lRows = getKeyNumbers(settings, g_strExpressionKey) + getKeyNumbers(settings, g_strReplacementKey);
    std::sort(lRows.begin(), lRows.end());
    // std::unique only merges neighbours, so the sort above is needed. [1,3,3,7] becomes [1,3,7].
    lRows.erase(std::unique(lRows.begin(), lRows.end()), lRows.end());
    // Numbers above the stored count are cut: with a count of 4, [1,3,7] becomes [1,3]. With a
    // count of 0 no row is read.
    lRows.erase(std::upper_bound(lRows.begin(), lRows.end(), iCount), lRows.end());
    return lRows;
}

} // namespace

ConfigureEditorObject::ConfigureEditorObject(const QString& strSettingsFile, const QString& strSettingsKey,
                                             ConfigItem* pConfigItem)
    : ViewerConfigureDialog(strSettingsFile, strSettingsKey, pConfigItem, QStringLiteral("ConfigureEditorObject"),
                            QStringLiteral("Editor"))
    , ui(new Ui::ConfigureEditorObjectClass)
{
    ui->setupUi(this);
    setNameEdit(ui->lineEditAliasName);
    // The choose button is hidden; its slot only logs.
    ui->pushButtonChooseEditor->hide();
    connect(ui->pushButtonChooseEditor, &QPushButton::clicked, this, &ConfigureEditorObject::slotChooseEditor);
    connect(ui->pushButtonNew, &QPushButton::clicked, this, &ConfigureEditorObject::slotNewExpression);
    connect(ui->pushButtonDelete, &QPushButton::clicked, this, &ConfigureEditorObject::slotDeleteExpression);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureEditorObject::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureEditorObject::slotCancel);
    QTableWidget* pTable = ui->tableWidgetExpressions;
    // The columns are set up before readSettings, so rows read in land in a two-column table.
    pTable->setColumnCount(2);
    pTable->setHorizontalHeaderLabels({QStringLiteral("Expression"), QStringLiteral("Replacement")});
    pTable->setColumnWidth(0, 180);
    pTable->setColumnWidth(1, 180);
    pTable->setRowCount(0);
    // Single selection lets delete remove exactly the current row.
    pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    readSettings();
}

ConfigureEditorObject::~ConfigureEditorObject()
{
    delete ui;
}

// The row is appended at the end; the table owns both new items.
void ConfigureEditorObject::newRow(const QString& strExpression, const QString& strReplacement)
{
    qDebug().noquote() << QStringLiteral("ConfigureEditorObject::newRow");
    QTableWidget* pTable = ui->tableWidgetExpressions;
    const int iRow = pTable->rowCount();
    pTable->insertRow(iRow);
    pTable->setItem(iRow, 0, new QTableWidgetItem(strExpression));
    pTable->setItem(iRow, 1, new QTableWidgetItem(strReplacement));
}

void ConfigureEditorObject::readObjectGroup(QSettings& settings)
{
    // The table is emptied first, so a second read does not add the rows twice.
    ui->tableWidgetExpressions->clearContents();
    ui->tableWidgetExpressions->setRowCount(0);
    const int iCount = storedRowCount(settings);
    qDebug().noquote() << QStringLiteral(
        "ConfigureEditorObject::readSettings: reading the new expressions and replacements");
    qDebug().noquote() << QStringLiteral("ConfigureEditorObject::readSettings: received rows:") << iCount;
    // Stored rows are renumbered in order: stored rows 1 and 3 become table rows 0 and 1, and the
    // next write stores them as 1 and 2.
    for (int n : storedRows(settings, iCount)) {
        const QString strExpression = settings.value(g_strExpressionKey + QString::number(n)).toString();
        const QString strReplacement = settings.value(g_strReplacementKey + QString::number(n)).toString();
        // A row left empty in both cells goes; those after it move up.
        if (!strExpression.isEmpty() || !strReplacement.isEmpty())
            newRow(strExpression, strReplacement);
    }
}

void ConfigureEditorObject::writeObjectGroup(QSettings& settings)
{
    // All old keys go before writing. Otherwise a table cut from 5 rows to 3 would leave
    // Expression4 and Expression5 behind, and the read, which walks the keys present, would see
    // them.
    removeKeyFamily(settings, g_strRowCountKey);
    removeKeyFamily(settings, g_strExpressionKey);
    removeKeyFamily(settings, g_strReplacementKey);
    qDebug().noquote() << QStringLiteral(
        "ConfigureEditorObject::writeSettings: Writing the new expressions and replacements");
    QTableWidget* pTable = ui->tableWidgetExpressions;
    settings.setValue(g_strRowCountKey, pTable->rowCount());
    for (int iRow = 0; iRow < pTable->rowCount(); ++iRow) {
        const QTableWidgetItem* pExpression = pTable->item(iRow, 0);
        // A missing cell is written as empty text rather than skipped, so every pair from 1 to
        // RowCount exists.
        const QTableWidgetItem* pReplacement = pTable->item(iRow, 1);
        const QString strNumber = QString::number(iRow + 1);
        settings.setValue(g_strExpressionKey + strNumber, pExpression ? pExpression->text() : QString());
        settings.setValue(g_strReplacementKey + strNumber, pReplacement ? pReplacement->text() : QString());
    }
}

void ConfigureEditorObject::slotChooseEditor()
{
    qDebug().noquote() << QStringLiteral("ConfigureEditorObject::slotChooseEditor");
}

void ConfigureEditorObject::slotNewExpression()
{
    qDebug().noquote() << QStringLiteral("ConfigureEditorObject::slotNewExpression");
    newRow(QString(), QString());
}

void ConfigureEditorObject::slotDeleteExpression()
{
    qDebug().noquote() << QStringLiteral("ConfigureEditorObject::slotDeleteExpression");
    // currentRow is -1 when no row is current, and then nothing is removed.
    const int iRow = ui->tableWidgetExpressions->currentRow();
    if (iRow >= 0)
        ui->tableWidgetExpressions->removeRow(iRow);
}
