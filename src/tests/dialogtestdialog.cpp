// Builds the prompt, loads its picture from regular files only, and reports the selected answers on
// Close.
#include "tests/dialogtestdialog.h"

#include "ui_dialogtestdialog.h"

#include "tests/childwindowtestobject.h"
#include "tests/test.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>

namespace {

constexpr int kPictureSize = 256;

// Only regular files: a script's path to a pipe or a device would block or never end the read.
std::unique_ptr<QPixmap> loadPicture(const QString& strPath)
{
    return QFileInfo(strPath).isFile() ? std::make_unique<QPixmap>(strPath) : std::make_unique<QPixmap>();
}

} // namespace

DialogTestDialog::DialogTestDialog(ChildWindowTestObject* pWindow, Test* pTest, const QString& strHeader,
                                   const QString& strText, const QStringList& lAnswers)
    : QDialog(pWindow)
    , ui(new Ui::DialogTestDialog)
    , m_pWindow(pWindow)
    , m_pTest(pTest)
    , m_strHeader(strHeader)
    , m_strText(strText)
    , m_lAnswers(lAnswers)
{
    if (pWindow)
        m_dirProjectPath = QDir(QFileInfo(pWindow->m_strSettingsFile).absolutePath());
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/testobject.png")));
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &DialogTestDialog::slotButtonClose);
    if (!pWindow || !pTest)
        return;
    setWindowTitle(pTest->m_strTestName);
    // Plain text: what a script or a device wrote stays text.
    ui->textEditHeader->setPlainText(strHeader);
    ui->textEditText->setPlainText(strText);
    connect(this, &DialogTestDialog::signalClosed, pTest, &Test::slotDialogClosed);
}

DialogTestDialog::~DialogTestDialog()
{
    delete ui;
}

void DialogTestDialog::show()
{
    ui->textEditText->setVisible(!m_strText.isEmpty());
    ui->labelPicture->setVisible(!m_strPicturePath.isEmpty());
    ui->listWidgetAnswers->setVisible(!m_lAnswers.isEmpty());
    QDialog::show();
}

void DialogTestDialog::addAnswer(QString strAnswer)
{
    m_lAnswers.append(strAnswer);
    ui->listWidgetAnswers->addItem(strAnswer);
}

void DialogTestDialog::setPicture(QString strPicturePath)
{
    qDebug().noquote() << QStringLiteral("DialogTestDialog::setPicture:") << strPicturePath;
    m_pPixmap.reset();
    m_strPicturePath.clear();
    auto pPixmap = loadPicture(strPicturePath);
    if (pPixmap->isNull())
        pPixmap = loadPicture(m_dirProjectPath.absolutePath() + QLatin1Char('/') + strPicturePath);
    if (pPixmap->isNull()) {
        qDebug().noquote() << QStringLiteral("DialogTestDialog::setPicture: m_pPixmap is null pixmap");
        return;
    }
    const QPixmap scaled = pPixmap->scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::FastTransformation);
    if (!scaled.isNull())
        *pPixmap = scaled;
    m_pPixmap = std::move(pPixmap);
    ui->labelPicture->setPixmap(*m_pPixmap);
    m_strPicturePath = strPicturePath;
}

void DialogTestDialog::slotButtonClose()
{
    QStringList lAnswers;
    const QList<QListWidgetItem*> lSelected = ui->listWidgetAnswers->selectedItems();
    for (const QListWidgetItem* pItem : lSelected)
        lAnswers.append(pItem->text());
    // The answers may end the series, and a new run deletes the prompts of the last one: this one included.
    const QPointer<DialogTestDialog> pSelf(this);
    Q_EMIT signalClosed(lAnswers);
    if (pSelf)
        QCoreApplication::postEvent(this, new QCloseEvent);
}
