// The canvas of a scene window, holding the objects and lines; objects find their window and project here.
#pragma once

#include <QGraphicsScene>
#include <QPointF>

class ChildWindowConfigViewer;
class QGraphicsSceneMouseEvent;
class QKeyEvent;

// The canvas of a project's scene window: its objects and the lines between them. Objects reach their window
// (and through it their project) through the scene.
class ConfigScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit ConfigScene(ChildWindowConfigViewer* pConfigViewer);
    ~ConfigScene() override;

    // Opens the window's context menu where the event happened; called by an object on a right-button release.
    void openContextMenu(QGraphicsSceneMouseEvent* pEvent);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent) override;
    // Every key release goes to the window with the key's text and the selection at that moment.
    void keyReleaseEvent(QKeyEvent* pEvent) override;

public:

    ChildWindowConfigViewer* m_pConfigViewer = nullptr; // the owning window
    QPointF m_ptLastRightPress; // new objects are placed here
    QPointF m_ptLastMouse;      // clones are placed here
};
