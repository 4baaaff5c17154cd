// Fits the line between the two pictures, draws it with its arrow head and active state, and notes a click on
// it for the scene window's menu.
#include "scene/configline.h"

#include "scene/configitem.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

// The value of pi the line geometry has always been computed with.
constexpr double kPi = 3.14159265359;
constexpr double kHalfSide = 32.0;
constexpr double kSide = 64.0;
// A click this close to the line (half the stroke) hits it.
constexpr qreal kHitWidth = 30.0;
constexpr qreal kInactiveOpacity = 0.25;

// Where the ray from the centre at angle phi crosses the square's circumscribed circle, projected onto a side.
double alongVertical(double dPhi)
{
    return kHalfSide - kHalfSide * std::sqrt(2.0) * std::sin(dPhi);
}

double alongHorizontal(double dPhi)
{
    return kHalfSide + kHalfSide * std::sqrt(2.0) * std::cos(dPhi);
}

} // namespace

ConfigLine::ConfigLine(qreal x1, qreal y1, qreal x2, qreal y2, ConfigItem* pSource, ConfigItem* pTarget,
                       bool bActive)
    : QGraphicsLineItem(x1, y1, x2, y2)
    , m_pSource(pSource)
    , m_pTarget(pTarget)
    , m_bActive(bActive)
{
    setFlag(ItemIsSelectable, true);
    setOpacity(bActive ? 1.0 : kInactiveOpacity);
}

// A line deleted by its scene (rather than by one of its objects) must not stay listed at its ends.
ConfigLine::~ConfigLine()
{
    if (m_pSource)
        m_pSource->m_lTargetLines.removeAll(this);
    if (m_pTarget)
        m_pTarget->m_lSourceLines.removeAll(this);
    if (g_pLastClickedLine == this)
        g_pLastClickedLine = nullptr;
}

QLineF ConfigLine::fittedLine(QPointF posSource, qreal dScaleSource, QPointF posTarget, qreal dScaleTarget)
{
    const QPointF centreSource = posSource + QPointF(kHalfSide, kHalfSide) * dScaleSource;
    const QPointF centreTarget = posTarget + QPointF(kHalfSide, kHalfSide) * dScaleTarget;
    const double dTheta = QLineF(centreSource, centreTarget).angle();
    const double dPhi = dTheta * 2.0 * kPi / 360.0;
    const double dPhiBack = dPhi + kPi;
    const double xS = posSource.x();
    const double yS = posSource.y();
    const double xT = posTarget.x();
    const double yT = posTarget.y();
    const double sS = dScaleSource;
    const double sT = dScaleTarget;

    if (dTheta <= 45.0 || dTheta > 315.0) // target to the right
        return QLineF(xS + kSide * sS, yS + alongVertical(dPhi) * sS, xT, yT + alongVertical(dPhiBack) * sT);
    if (dTheta <= 135.0) // above
        return QLineF(xS + alongHorizontal(dPhi) * sS, yS, xT + alongHorizontal(dPhiBack) * sT, yT + kSide * sT);
    if (dTheta <= 225.0) // to the left
        return QLineF(xS, yS + alongVertical(dPhi) * sS, xT + kSide * sT, yT + alongVertical(dPhiBack) * sT);
    // below
    return QLineF(xS + alongHorizontal(dPhi) * sS, yS + kSide * sS, xT + alongHorizontal(dPhiBack) * sT, yT);
}

void ConfigLine::setActive(bool bActive)
{
    m_bActive = bActive;
    setOpacity(bActive ? 1.0 : kInactiveOpacity);
    if (m_pSource && m_pTarget)
        m_pSource->setTargetActive(m_pTarget, bActive);
}

QRectF ConfigLine::boundingRect() const
{
    const qreal dExtra = (pen().widthF() + 15.0) / 2.0;
    return QRectF(line().p1(), line().p2()).normalized().adjusted(-dExtra, -dExtra, dExtra, dExtra);
}

QPainterPath ConfigLine::shape() const
{
    QPainterPath path;
    path.moveTo(line().p1());
    path.lineTo(line().p2());
    QPainterPathStroker stroker;
    stroker.setWidth(kHitWidth);
    return stroker.createStroke(path);
}

void ConfigLine::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    // The line item's own painting draws the segment and, when selected, the standard selection outline.
    QGraphicsLineItem::paint(pPainter, pOption, pWidget);

    pPainter->save();
    pPainter->setRenderHint(QPainter::Antialiasing, true);
    pPainter->setPen(Qt::NoPen);
    pPainter->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    pPainter->translate(line().p2());
    pPainter->rotate(-line().angle());
    const QPolygonF arrowHead({QPointF(5, 0), QPointF(-15, 5), QPointF(-15, -5)});
    pPainter->drawPolygon(arrowHead);
    pPainter->restore();
}

void ConfigLine::mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent)
{
    g_pLastClickedLine = this;
    g_pLastClickedItem = nullptr;
    QGraphicsLineItem::mouseReleaseEvent(pEvent);
}
