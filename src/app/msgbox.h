// Warning and information boxes that turn into log lines in daemon mode, where there is nobody to click them.
#pragma once

#include "app/globals.h"

#include <QDebug>
#include <QMessageBox>
#include <QObject>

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
            QMessageBox::warning(pParent, strTitle, strText, buttons, defaultButton);
    }

    static void information(QWidget* pParent, const QString& strTitle, const QString& strText,
                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        if (g_bDaemon)
            qInfo().noquote() << QStringLiteral("MessageBox::information:") << strTitle << strText;
        else
            QMessageBox::information(pParent, strTitle, strText, buttons, defaultButton);
    }
};
