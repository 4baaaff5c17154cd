// Notes where the pointer and the last right press were, for placing new objects, and passes the menu and
// key events on to the scene window.
#include "scene/configscene.h"

#include "scene/childwindowconfigviewer.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>

ConfigScene::ConfigScene(ChildWindowConfigViewer* pConfigViewer)
    : QGraphicsScene(nullptr)
    , m_pConfigViewer(pConfigViewer)
{
}

ConfigScene::~ConfigScene() = default;

void ConfigScene::openContextMenu(QGraphicsSceneMouseEvent* pEvent)
{
    if (m_pConfigViewer && pEvent)
        m_pConfigViewer->openContextMenu(pEvent->lastScreenPos());
}

void ConfigScene::mousePressEvent(QGraphicsSceneMouseEvent* pEvent)
{
    m_ptLastRightPress = pEvent->buttonDownScenePos(Qt::RightButton);
    QGraphicsScene::mousePressEvent(pEvent);
}

void ConfigScene::mouseMoveEvent(QGraphicsSceneMouseEvent* pEvent)
{
    m_ptLastMouse = pEvent->scenePos();
    QGraphicsScene::mouseMoveEvent(pEvent);
}

void ConfigScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent)
{
    QGraphicsScene::mouseReleaseEvent(pEvent);
}

void ConfigScene::keyReleaseEvent(QKeyEvent* pEvent)
{
    if (m_pConfigViewer)
        m_pConfigViewer->slotKeyReleased(pEvent->text(), selectedItems());
    QGraphicsScene::keyReleaseEvent(pEvent);
}
