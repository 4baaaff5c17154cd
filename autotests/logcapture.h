/*
 * Qt's message handler is redirected into one static list guarded by a mutex: construction empties
 * the list and installs handle(), destruction puts back the handler that was there before, and
 * lines() returns a copy.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeps every log line written while it exists, from any thread.
class LogCapture
{
public:
    LogCapture()
    {
        clear();
        // handle() never calls m_previous, so captured lines are not printed meanwhile.
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines()
    {
        QMutexLocker locker(&mutex());
        return store();
    }
    static void clear()
    {
        QMutexLocker locker(&mutex());
        store().clear();
    }

private:
    static QMutex& mutex()
    {
        static QMutex s_mutex;
        return s_mutex;
    }
    static QStringList& store()
    {
        static QStringList s_lLines;
        return s_lLines;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& strMessage)
    {
        QMutexLocker locker(&mutex());
        // Type and context are dropped; only the text is kept.
        store().append(strMessage);
    }

    QtMessageHandler m_previous = nullptr;
};
