// The arrow that connects a sending object to a receiving one on the scene; it can be switched off without
// being removed.
#pragma once

#include <QGraphicsLineItem>
#include <QLineF>
#include <QPointF>

class ConfigItem;

// A directed connection line on a project's scene, from the sending object to the receiving one, with an arrow
// head at the receiver. An inactive line is drawn faintly; targeted sends along it stop at once, and the
// untargeted wiring leaves it out at the next connect.
//
// The scene owns a line; its source's m_lTargetLines, its target's m_lSourceLines and the scene window's line
// list refer to it, and whoever deletes a line removes it from all three first.
class ConfigLine : public QGraphicsLineItem
{
public:
    ConfigLine(qreal x1, qreal y1, qreal x2, qreal y2, ConfigItem* pSource, ConfigItem* pTarget, bool bActive);
    ~ConfigLine() override;

    // The line from the side of the source object to the side of the target object, for objects at the given
    // positions and scales whose pictures count as 64 x 64 squares.
    static QLineF fittedLine(QPointF posSource, qreal dScaleSource, QPointF posTarget, qreal dScaleTarget);

    // Takes the new state and hands it to the source's "TargetItem" entry for the target.
    void setActive(bool bActive);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    ConfigItem* m_pSource = nullptr; // not owned
    ConfigItem* m_pTarget = nullptr; // not owned
    bool m_bActive = true;

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent) override;
};
