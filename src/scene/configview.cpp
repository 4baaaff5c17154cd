// Opens the right menu on a right click, opens an object's settings on a double release, and reports focus
// to the scene window.
#include "scene/configview.h"

#include "scene/childwindowconfigviewer.h"
#include "scene/configitem.h"
#include "scene/configscene.h"

#include <QMouseEvent>

namespace {

constexpr qint64 g_iDoubleReleaseMs = 250;

} // namespace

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

void ConfigView::mouseReleaseEvent(QMouseEvent* pEvent)
{
    const bool bRight = pEvent->button() == Qt::RightButton;
    if (g_pLastClickedLine && bRight && m_pConfigViewer) {
        m_pConfigViewer->openContextMenu(pEvent->globalPosition().toPoint());
        g_pLastClickedLine = nullptr;
    }
    QGraphicsView::mouseReleaseEvent(pEvent);
    if (scene() && scene()->selectedItems().isEmpty()) {
        g_pLastClickedItem = nullptr;
        g_pLastClickedLine = nullptr;
        if (m_pConfigViewer)
            m_pConfigViewer->showToolBar(true);
    }
    if (g_pLastClickedItem && m_tDoubleRelease.isValid() && m_tDoubleRelease.elapsed() <= g_iDoubleReleaseMs)
        g_pLastClickedItem->slotConfigure();
    // A right release on an object that is not selected leaves nothing selected and so clears the last clicked
    // object above; its own menu has run by then, and the scene menu must not follow it.
    if (!g_pLastClickedItem && !g_pLastClickedLine && bRight && m_pConfigViewer
        && !itemAt(pEvent->position().toPoint()))
        m_pConfigViewer->openContextMenu(pEvent->globalPosition().toPoint());
    m_tDoubleRelease.start();
}

void ConfigView::focusInEvent(QFocusEvent* pEvent)
{
    if (m_pConfigViewer)
        m_pConfigViewer->focusIn();
    QGraphicsView::focusInEvent(pEvent);
}
