// Shows what the expression captures in the sample, and copies it plain or escaped for a script string.
#include "app/dialogregexptester.h"

#include "app/settings.h"
#include "ui_dialogregexptester.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QRegularExpression>

DialogRegExpTester::DialogRegExpTester(const QString& strTitle, QWidget* pParent)
    : QDialog(pParent)
    , ui(new Ui::DialogRegExpTesterClass)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
    setWindowTitle(strTitle);
    // Both fields run the test again on every edit, so the captured field follows each keystroke
    // in either one.
    connect(ui->lineEditText, &QLineEdit::textChanged, this, &DialogRegExpTester::slotTest);
    connect(ui->lineEditExpression, &QLineEdit::textChanged, this, &DialogRegExpTester::slotTest);
    connect(ui->pushButtonCopyRaw, &QPushButton::clicked, this, &DialogRegExpTester::slotButtonCopyRaw);
    connect(ui->pushButtonCopyScript, &QPushButton::clicked, this, &DialogRegExpTester::slotButtonCopyScript);
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &DialogRegExpTester::slotButtonClose);
}

DialogRegExpTester::~DialogRegExpTester()
{
    delete ui;
}

void DialogRegExpTester::slotTest()
{
    // An invalid expression never matches, so the captured field is simply cleared.
    const QRegularExpression re(ui->lineEditExpression->text());
    const QString strText = ui->lineEditText->text();
    // This match only decides between clearing and filling the field; the text shown comes from
    // getCapturedTexts with the same expression and sample.
    if (!re.match(strText).hasMatch())
        ui->lineEditCapturedText->clear();
    else
        ui->lineEditCapturedText->setText(getCapturedTexts(re, strText));
}

void DialogRegExpTester::slotButtonCopyRaw()
{
    // The expression is copied exactly as typed.
    QGuiApplication::clipboard()->setText(ui->lineEditExpression->text());
}

void DialogRegExpTester::slotButtonCopyScript()
{
    QString strExpression = ui->lineEditExpression->text();
    // Each backslash is doubled so the expression survives a script string literal: \d+ becomes
    // \\d+. Quotes are not escaped.
    strExpression.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    QGuiApplication::clipboard()->setText(strExpression);
}

void DialogRegExpTester::slotButtonClose()
{
    // Posting a close event, rather than closing at once, lets the close go through the dialog's
    // usual close-event handling after this click handler has returned.
    QCoreApplication::postEvent(this, new QCloseEvent);
}
