// Passes the focus on to the framed window, and turns a close into hiding the frame.
#include "app/subwindow.h"

#include "scene/childwindow.h"

#include <QCloseEvent>
#include <QDebug>

SubWindow::SubWindow(const QString& strTitle, ChildWindow* pChildWindow, QWidget* pParent, Qt::WindowFlags flags)
    : QMdiSubWindow(pParent, flags)
    , m_pChildWindow(pChildWindow)
{
    setWindowTitle(strTitle);
}

SubWindow::~SubWindow() = default;

QString SubWindow::getProjectName() const
{
    return m_pChildWindow ? m_pChildWindow->m_strProjectName : QString();
}

void SubWindow::focusInEvent(QFocusEvent* pEvent)
{
    if (m_pChildWindow)
        m_pChildWindow->focusIn();
    QMdiSubWindow::focusInEvent(pEvent);
}

// The base handler is skipped on purpose: it would close the framed window. Accepting the event makes
// QWidget::close() hide the frame, nothing more.
void SubWindow::closeEvent(QCloseEvent* pEvent)
{
    qDebug().noquote() << QStringLiteral("SubWindow::closeEvent: this =") << static_cast<const void*>(this);
    pEvent->accept();
}
