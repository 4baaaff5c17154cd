// Warning and information boxes that turn into log lines in daemon mode, where there is nobody to click them.
#pragma once

#include "app/globals.h"

#include <QDebug>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

// Warning and information boxes; in daemon mode they become info lines on standard output.
class MsgBox : public QObject
{
    Q_OBJECT

public:
    static void warning(QWidget* pParent, const QString& strTitle, const QString& strText,
                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        if (g_bDaemon)
            qInfo().noquote() << QStringLiteral("MessageBox::warning:") << strTitle << strText;
        else
            show(QMessageBox::Warning, pParent, strTitle, strText, buttons, defaultButton);
    }

    static void information(QWidget* pParent, const QString& strTitle, const QString& strText,
                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        if (g_bDaemon)
            qInfo().noquote() << QStringLiteral("MessageBox::information:") << strTitle << strText;
        else
            show(QMessageBox::Information, pParent, strTitle, strText, buttons, defaultButton);
    }

private:
    // The box lives on the heap: the program may close while it waits for a click (SIGTERM), and deleting its
    // parent then deletes the box too, which must not be an object on this stack.
    static void show(QMessageBox::Icon eIcon, QWidget* pParent, const QString& strTitle, const QString& strText,
                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
    {
        // Tells the log what the program waits for (a signal that comes now ends the program).
        qDebug().noquote() << QStringLiteral("MsgBox: waiting for an answer:") << strTitle;
        QPointer<QMessageBox> pBox = new QMessageBox(eIcon, strTitle, strText, buttons, pParent);
        pBox->setDefaultButton(defaultButton);
        pBox->exec();
        delete pBox.data();
    }
};
