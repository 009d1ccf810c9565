/*
 * Draws the dashes that DetailsPanelState::dashes() gives for the item's height; dashCount() asks
 * the same function, so the count matches what is painted.
 */
#include "DashedLinePainter.h"

#include "DetailsPanelState.h"

#include <QPainter>
#include <QPen>

DashedLinePainter::DashedLinePainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // The count is worked out from the height and not stored, so each height change must announce
    // it.
    connect(this, &QQuickItem::heightChanged, this, &DashedLinePainter::dashCountChanged);
}

void DashedLinePainter::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

int DashedLinePainter::dashCount() const
{
    return int(DetailsPanelState::dashes(height()).size());
}

void DashedLinePainter::paint(QPainter *painter)
{
    QPen pen(m_color);
    pen.setWidthF(1.0);
    painter->setPen(pen);
    const double x = width() / 2;
    for (const auto &[from, to] : DetailsPanelState::dashes(height()))
        painter->drawLine(QPointF(x, from), QPointF(x, to));
}
