#pragma once

#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>

// The wave outline of the page header: a box whose bottom edge is two
// quadratic curves. The header draws three such layers on top of each
// other, each through its own four points.
//
// QML: the singleton `ShapeClipper` of "BusApp.Screens" gives each layer's
// outline as SVG path data for a PathSvg.
class ShapeClipper : public QObject
{
    Q_OBJECT
public:
    using Points = std::array<QPointF, 4>;

    static ShapeClipper &instance();

    // From the top-left corner down the left edge to 20 above the bottom,
    // curve through p0 to p1, curve through p2 to p3, up to the top-right
    // corner, closed.
    static QPainterPath getClip(const QSizeF &box, const Points &points);
    // The points of the header's three layers, bottom first, for a screen
    // of width w and a header of height h.
    static std::array<Points, 3> headerLayers(qreal w, qreal h);

    Q_INVOKABLE QString svgPath(qreal boxWidth, qreal boxHeight, qreal screenWidth, qreal headerHeight,
                                int layer) const;

private:
    ShapeClipper() = default;
};
