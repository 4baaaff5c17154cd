// The tool bar of a viewer object or window: configure and help, then the window's transport actions.
#pragma once

#include <QList>
#include <QString>

class ConfigItem;
class QMainWindow;
class QObject;
class QToolBar;
class QWidget;

// One action of a viewer window on a tool bar: its text is the title followed by m_strSuffix; pszSlot is a
// SLOT() signature of the window.
struct ViewerToolBarAction
{
    QString m_strSuffix;
    QString m_strIcon;
    const char* m_pszSlot = nullptr;
};

// The tool bar of a viewer object or window: configure and help of the object, then the window's actions,
// labelled with strTitle; by default continue, pause, stop and clear (slots slotPlay, slotPause, slotStop,
// slotDelete).
class ViewerToolBar
{
public:
    // continue, pause, stop and clear
    static QList<ViewerToolBarAction> transportActions();

    // strKind names the kind in the texts ("LogViewer": "Configure LogViewer", "LogViewer Help").
    // pWindow null: no window actions. The tool bar is hidden and added to pMainWindow when given.
    static QToolBar* create(QWidget* pParent, ConfigItem* pConfigItem, QMainWindow* pMainWindow,
                            const QString& strKind, const QString& strTitle, QObject* pWindow,
                            const QList<ViewerToolBarAction>& lActions = transportActions());
};
