#pragma once

// Answers the modal dialogs that commands under test open (file dialogs, message boxes, small dialogs),
// from a timer that runs in the dialog's own event loop. Header-only, so it needs no moc run.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

// Runs fnAnswer on the next modal widget of type T once it is shown.
template <typename T, typename F>
void answerNextModal(F fnAnswer)
{
    auto* pTimer = new QTimer;
    pTimer->setInterval(20);
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [pTimer, fnAnswer]() {
        auto* pDialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!pDialog)
            return;
        pTimer->stop();
        pTimer->deleteLater();
        fnAnswer(pDialog);
    });
    pTimer->start();
}

// Answers the next modal file dialog: chooses strFile, or cancels when it is empty.
inline void answerFileDialog(const QString& strFile)
{
    answerNextModal<QFileDialog>([strFile](QFileDialog* pDialog) {
        if (strFile.isEmpty()) {
            pDialog->reject();
            return;
        }
        // Typed into the name field: selectFile leaves a focused field alone.
        auto* pNameEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(pNameEdit);
        pNameEdit->setText(strFile);
        QMetaObject::invokeMethod(pDialog, "accept");
    });
}
