// Reads and writes the filter's mode and numbered expressions, and the prompts that add, edit and
// delete them.
#include "viewers/configurefilterobject.h"

#include "ui_configurefilterobject.h"

#include "app/dialogrename.h"
#include "app/settings.h"

#include <QDebug>
#include <QPointer>
#include <QSettings>

namespace {

// Expressions are stored as Expression1, Expression2, ... in list order.
const QString g_strExpressionKey = QStringLiteral("Expression");

// The pattern typed into the prompt, or nothing when it was cancelled. The prompt lives on the heap: closing the
// project while it waits deletes the configure dialog, its parent, and with it the prompt; false then, and the
// caller (a member of that dialog) must not go on.
bool askPattern(QWidget* pParent, const QString& strTitle, QString& strPattern)
{
    const QPointer<DialogRename> pDialog = new DialogRename(strTitle, QString(), strPattern, QString(), QString(), pParent);
    // Testing pDialog after exec makes a prompt deleted during exec count as cancelled, and
    // m_strText1 is read only while the prompt still exists.
    const bool bAccepted = pDialog->exec() == QDialog::Accepted && pDialog;
    if (bAccepted)
        strPattern = pDialog->m_strText1;
    // A null QPointer makes this delete do nothing. Otherwise the prompt is freed now rather than
    // living on until its parent is deleted.
    delete pDialog.data();
    return bAccepted;
}

} // namespace

ConfigureFilterObject::ConfigureFilterObject(const QString& strSettingsFile, const QString& strSettingsKey,
                                             ConfigItem* pConfigItem)
    : ViewerConfigureDialog(strSettingsFile, strSettingsKey, pConfigItem, QStringLiteral("ConfigureFilterObject"),
                            QStringLiteral("Filter"))
    , ui(new Ui::ConfigureFilterObjectClass)
{
    ui->setupUi(this);
    setNameEdit(ui->lineEditAliasName);
    ui->pushButtonChooseFilter->hide();
    connect(ui->pushButtonChooseFilter, &QPushButton::clicked, this, &ConfigureFilterObject::slotChooseFilter);
    connect(ui->pushButtonNew, &QPushButton::clicked, this, &ConfigureFilterObject::slotNewExpression);
    connect(ui->pushButtonEdit, &QPushButton::clicked, this, &ConfigureFilterObject::slotEditExpression);
    connect(ui->pushButtonDelete, &QPushButton::clicked, this, &ConfigureFilterObject::slotDeleteExpression);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureFilterObject::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureFilterObject::slotCancel);
    // The buttons are connected before the stored values are loaded into the widgets.
    readSettings();
}

ConfigureFilterObject::~ConfigureFilterObject()
{
    delete ui;
}

void ConfigureFilterObject::readObjectGroup(QSettings& settings)
{
    // The list is cleared first, so a repeated read does not duplicate the expressions.
    ui->listWidgetExpressions->clear();
    // With no stored keys, the dialog shows pass-through and OR-wired.
    if (settings.value(QStringLiteral("ModePassThrough"), true).toBool())
        ui->radioButtonPassThroughFilter->setChecked(true);
    else
        ui->radioButtonRejectFilter->setChecked(true);
    if (settings.value(QStringLiteral("ModeWireAnd"), false).toBool())
        ui->radioButtonAndWired->setChecked(true);
    else
        ui->radioButtonOrWired->setChecked(true);
    // Gaps in the numbers close up: Expression2 and Expression5 become the first and second items,
    // and the next write stores them as Expression1 and Expression2.
    for (int n : getKeyNumbers(settings, g_strExpressionKey))
        slotAppend(settings.value(g_strExpressionKey + QString::number(n)).toString());
}

void ConfigureFilterObject::writeObjectGroup(QSettings& settings)
{
    // Old numbered keys are removed first, so a shorter list leaves no higher numbers that a later
    // read would pick up again.
    removeKeyFamily(settings, g_strExpressionKey);
    settings.setValue(QStringLiteral("ModePassThrough"), ui->radioButtonPassThroughFilter->isChecked());
    settings.setValue(QStringLiteral("ModeWireAnd"), ui->radioButtonAndWired->isChecked());
    for (int i = 0; i < ui->listWidgetExpressions->count(); ++i)
        settings.setValue(g_strExpressionKey + QString::number(i + 1), ui->listWidgetExpressions->item(i)->text());
}

void ConfigureFilterObject::slotAppend(QString expression)
{
    ui->listWidgetExpressions->addItem(expression);
}

void ConfigureFilterObject::slotChooseFilter()
{
    qDebug().noquote() << QStringLiteral("ConfigureFilterObject::slotChooseFilter");
}

void ConfigureFilterObject::slotNewExpression()
{
    qDebug().noquote() << QStringLiteral("ConfigureFilterObject::slotNewExpression");
    // The prompt opens with this text already filled in.
    QString strPattern = QStringLiteral("Empty Filter");
    if (askPattern(this, QStringLiteral("Enter a new expression:"), strPattern))
        slotAppend(strPattern);
}

void ConfigureFilterObject::slotEditExpression()
{
    qDebug().noquote() << QStringLiteral("ConfigureFilterObject::slotEditExpression");
    QListWidgetItem* pItem = ui->listWidgetExpressions->currentItem();
    if (!pItem)
        return;
    QString strPattern = pItem->text();
    // The item's text changes only when the prompt was accepted; on cancel, or if the prompt was
    // deleted while open, it stays as it was.
    if (askPattern(this, QStringLiteral("Edit an expression:"), strPattern))
        pItem->setText(strPattern);
}

void ConfigureFilterObject::slotDelete(int index)
{
    // An index of -1 or one past the end is ignored; takeItem hands the item over, so it is
    // deleted here.
    if (index >= 0 && index < ui->listWidgetExpressions->count())
        delete ui->listWidgetExpressions->takeItem(index);
}

void ConfigureFilterObject::slotDeleteAll()
{
    ui->listWidgetExpressions->clear();
}

void ConfigureFilterObject::slotDeleteExpression()
{
    qDebug().noquote() << QStringLiteral("ConfigureFilterObject::slotDeleteExpression");
    // The current item is checked first, so that a missing selection never reaches slotDelete.
    if (ui->listWidgetExpressions->currentItem())
        slotDelete(ui->listWidgetExpressions->currentRow());
}
