// The frame of a project window in the MDI area; closing it only hides the window, so nothing is lost.
#pragma once

#include <QMdiSubWindow>

class ChildWindow;

// The frame of a project window, inside the main window's MDI area or floating as a top-level window.
// Closing it only hides it: the window keeps its content and is shown again from the project tree.
class SubWindow : public QMdiSubWindow
{
public:
    SubWindow(const QString& strTitle, ChildWindow* pChildWindow, QWidget* pParent = nullptr,
              Qt::WindowFlags flags = Qt::WindowFlags());
    ~SubWindow() override;

    // The project name the framed window shows in its title; empty without a window.
    QString getProjectName() const;

    ChildWindow* m_pChildWindow = nullptr; // not owned: the window owns its frame

protected:
    void focusInEvent(QFocusEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
};
