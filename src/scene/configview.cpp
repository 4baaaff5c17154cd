#include "scene/configview.h"

#include "scene/configscene.h"

ConfigView::ConfigView(ConfigScene* pScene, ChildWindowConfigViewer* pConfigViewer, QWidget* pParent)
    : QGraphicsView(pScene, pParent)
    , m_pConfigViewer(pConfigViewer)
{
    setDragMode(QGraphicsView::RubberBandDrag);
    setRubberBandSelectionMode(Qt::ContainsItemShape);
    setAttribute(Qt::WA_MouseTracking);
    // Anchored at the top left and always reaching the origin, the canvas shows stored positions as they are
    // and stays put while it grows under a dragged object; centred on the objects' bounds, every object would
    // jump each time those bounds change.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const auto includeOrigin = [this](const QRectF& rect) { setSceneRect(rect.united(QRectF(0, 0, 1, 1))); };
    QObject::connect(pScene, &QGraphicsScene::sceneRectChanged, this, includeOrigin);
    includeOrigin(pScene->sceneRect());
}

ConfigView::~ConfigView() = default;
