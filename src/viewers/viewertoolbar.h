#pragma once

#include <QString>

class ConfigItem;
class QMainWindow;
class QObject;
class QToolBar;
class QWidget;

// The tool bar of a viewer object or window: configure and help of the object, then continue, pause, stop
// and clear of the window (slots slotPlay, slotPause, slotStop, slotDelete), labelled with strTitle.
class ViewerToolBar
{
public:
    // strKind names the kind in the texts ("LogViewer": "Configure LogViewer", "LogViewer Help").
    // pTransport null: no transport actions. The tool bar is hidden and added to pMainWindow when given.
    static QToolBar* create(QWidget* pParent, ConfigItem* pConfigItem, QMainWindow* pMainWindow,
                            const QString& strKind, const QString& strTitle, QObject* pTransport);
};
