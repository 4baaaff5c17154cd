#pragma once

#include <QElapsedTimer>
#include <QGraphicsView>

class ChildWindowConfigViewer;
class ConfigScene;

// The view of a scene window: rubber-band selection of whole objects, and mouse tracking so that the scene
// follows the pointer also without a pressed button.
class ConfigView : public QGraphicsView
{
public:
    ConfigView(ConfigScene* pScene, ChildWindowConfigViewer* pConfigViewer, QWidget* pParent);
    ~ConfigView() override;

    ChildWindowConfigViewer* m_pConfigViewer = nullptr; // the owning window
    QElapsedTimer m_tDoubleRelease; // time since the last mouse release in the view
};
