// The view of a scene window: rubber-band selection of whole objects and a pointer the scene can follow.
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

protected:
    // Two releases within 250 ms while an object is the last clicked one open that object's dialog; a right
    // release on a line or on the empty scene opens the matching menu.
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
};
