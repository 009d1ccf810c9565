/*
 * Computes the wave outline of the page header, as a painter path or as SVG text that takes the
 * same course. The curve points come from the screen width and header height, the straight edges
 * from the box.
 */
#include "ShapeClipper.h"

#include <QLocale>

using namespace Qt::StringLiterals;

ShapeClipper &ShapeClipper::instance()
{
    static ShapeClipper clipper;
    return clipper;
}

QPainterPath ShapeClipper::getClip(const QSizeF &box, const Points &p)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(0, box.height() - 20);
    path.quadTo(p[0], p[1]);
    path.quadTo(p[2], p[3]);
    path.lineTo(box.width(), 0);
    path.closeSubpath();
    return path;
}

std::array<ShapeClipper::Points, 3> ShapeClipper::headerLayers(qreal w, qreal h)
{
    // With w = 400 and h = 200 the first layer curves through (80, 200) to (200, 140), then
    // through (320, 220) to (400, 182).
    return {{
        {QPointF(w / 5, h), QPointF(w / 10 * 5, h - 60), QPointF(4 * w / 5, h + 20), QPointF(w, h - 18)},
        {QPointF(w / 3, h + 20), QPointF(w / 10 * 8, h - 60), QPointF(4 * w / 5, h - 60), QPointF(w, h - 20)},
        {QPointF(w / 5, h), QPointF(w / 2, h - 40), QPointF(4 * w / 5, h - 80), QPointF(w, h - 20)},
    }};
}

QString ShapeClipper::svgPath(qreal boxWidth, qreal boxHeight, qreal screenWidth, qreal headerHeight,
                              int layer) const
{
    // Must precede the cast below, which would turn -1 into a huge index.
    if (layer < 0 || layer > 2)
        return {};
    const Points p = headerLayers(screenWidth, headerHeight)[std::size_t(layer)];
    // Path data needs a point as the decimal sign, whatever the language in use.
    const QLocale c = QLocale::c();
    auto n = [&c](qreal v) { return c.toString(v, 'f', 2); };
    auto pt = [&n](const QPointF &q) { return n(q.x()) + u' ' + n(q.y()); };
    return u"M 0 0 L 0 "_s + n(boxHeight - 20) + u" Q "_s + pt(p[0]) + u' ' + pt(p[1]) + u" Q "_s + pt(p[2])
           + u' ' + pt(p[3]) + u" L "_s + n(boxWidth) + u" 0 Z"_s;
}
