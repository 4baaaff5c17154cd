#pragma once

// A window kind for tests of the window base: it implements the pure operations and counts tool-bar
// requests, nothing more. It has no meta-object of its own, so it needs no moc run.

#include "scene/childwindow.h"

class TestChildWindow : public ChildWindow
{
public:
    TestChildWindow(Project* pProject, const QString& strSettingsKey)
        : ChildWindow(pProject, nullptr, strSettingsKey)
    {
    }

    void processCommand(Message) override {}
    void processMessage(Message) override {}
    void processResponse(Message) override {}
    void showToolBar(bool bShow) override
    {
        ++m_iShowToolBarCalls;
        m_bToolBarShown = bShow;
    }

    int m_iShowToolBarCalls = 0;
    bool m_bToolBarShown = false;
};
