#include "scene/configscene.h"

#include "scene/childwindowconfigviewer.h"

#include <QGraphicsSceneMouseEvent>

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
