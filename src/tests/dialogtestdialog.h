// The prompt a test script shows the operator: a text, a picture and answers that go back to the test.
#pragma once

#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class DialogTestDialog;
}

class ChildWindowTestObject;
class QPixmap;
class Test;

// The prompt a test script raises for the operator: a header, an optional text, an optional picture and an
// optional list of answers. Close reports the selected answers to the test; the title bar's close button and
// Escape only hide it. The test object owns it; a script fills it through its slots.
class DialogTestDialog : public QDialog
{
    Q_OBJECT

public:
    DialogTestDialog(ChildWindowTestObject* pWindow, Test* pTest, const QString& strHeader, const QString& strText,
                     const QStringList& lAnswers);
    ~DialogTestDialog() override;

    QString picturePath() const { return m_strPicturePath; }
    const QPixmap* pixmap() const { return m_pPixmap.get(); }

    Ui::DialogTestDialog* ui;

Q_SIGNALS:
    void signalClosed(QStringList lAnswers);

public Q_SLOTS:
    void slotButtonClose();
    void addAnswer(QString strAnswer);
    void setPicture(QString strPicturePath);
    void show();

private:
    ChildWindowTestObject* m_pWindow = nullptr; // not owned
    QPointer<Test> m_pTest;                      // not owned
    QString m_strHeader;
    QString m_strText;
    QString m_strPicturePath;
    std::unique_ptr<QPixmap> m_pPixmap;
    QStringList m_lAnswers;
    QDir m_dirProjectPath;
};
