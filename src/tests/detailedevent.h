// One entry of a test object's event list, which the window, the report and the detail dialogs read.
#pragma once

#include <QString>
#include <QtGlobal>

class Test;

// One entry of a test object's event list: what happened to the series, a test or a condition, and when.
// The window, the report and the detail dialogs read the list; appendEvent fills the two time fields.
struct DetailedEvent
{
    Test* m_pTest = nullptr; // null for events of the whole series
    int m_iRun = 0;
    QString m_strRealTime;
    qint64 m_iTimeStamp = 0;
    QString m_strTestName;
    QString m_strTestEvent;
    QString m_strEventMessage;
    QString m_strAttachment;
    qint8 m_iState = 0; // test or condition state; 11 marker, 12 file marker
};

// An event of run uRun named strName (a test's, a condition's or the series' name); pTest is null for the series.
inline DetailedEvent runEvent(Test* pTest, uint uRun, const QString& strName, const QString& strEvent,
                              const QString& strMessage, int iState, const QString& strAttachment = QString())
{
    DetailedEvent event;
    event.m_pTest = pTest;
    event.m_iRun = static_cast<int>(uRun);
    event.m_strTestName = strName;
    event.m_strTestEvent = strEvent;
    event.m_strEventMessage = strMessage;
    event.m_strAttachment = strAttachment;
    event.m_iState = static_cast<qint8>(iState);
    return event;
}
