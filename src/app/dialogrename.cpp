// Fills the entry from its labels and texts; OK takes the edited texts, Cancel leaves them.
#include "app/dialogrename.h"

#include "ui_dialogrename.h"

#include <QIcon>

DialogRename::DialogRename(const QString& strTitle, const QString& strLabel1, const QString& strText1,
                           const QString& strLabel2, const QString& strText2, QWidget* pParent)
    : QDialog(pParent)
    , m_strText1(strText1)
    , ui(new Ui::DialogRenameClass)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
    setWindowTitle(strTitle);

    // An empty first label hides only the label; the first entry field stays visible.
    if (strLabel1.isEmpty())
        ui->labelExpression->hide();
    else
        ui->labelExpression->setText(strLabel1);
    ui->lineEditExpression->setText(strText1);
    // The whole text is selected so that typing replaces it.
    ui->lineEditExpression->selectAll();

    // An empty second label hides both the label and its field, which leaves a one-text entry.
    if (strLabel2.isEmpty()) {
        ui->labelReplacement->hide();
        ui->lineEditReplacement->hide();
    } else {
        ui->labelReplacement->setText(strLabel2);
        ui->lineEditReplacement->setText(strText2);
    }

    connect(ui->pushButtonOk, &QPushButton::clicked, this, &DialogRename::slotButtonOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &DialogRename::slotButtonCancel);
}

DialogRename::~DialogRename()
{
    delete ui;
}

void DialogRename::slotButtonOk()
{
    m_strText1 = ui->lineEditExpression->text();
    m_strText2 = ui->lineEditReplacement->text(); // stays empty when the second field is hidden
    accept();
}

void DialogRename::slotButtonCancel()
{
    // Rejecting leaves m_strText1 and m_strText2 as the constructor set them.
    reject();
}
