#include "scene/configview.h"

#include "scene/configscene.h"

ConfigView::ConfigView(ConfigScene* pScene, ChildWindowConfigViewer* pConfigViewer, QWidget* pParent)
    : QGraphicsView(pScene, pParent)
    , m_pConfigViewer(pConfigViewer)
{
    setDragMode(QGraphicsView::RubberBandDrag);
    setRubberBandSelectionMode(Qt::ContainsItemShape);
    setAttribute(Qt::WA_MouseTracking);
}

ConfigView::~ConfigView() = default;
