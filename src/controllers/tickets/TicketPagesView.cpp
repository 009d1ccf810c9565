/*
 * Lays the pages out from the item's width alone: pageSizeAt() scales each page to it,
 * updateHeight() adds the results into the implicit height, and paint() walks the same sizes from
 * the top. Rendered images are kept between paints and made again when their pixel size no longer
 * fits.
 */
#include "TicketPagesView.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

TicketPagesView::TicketPagesView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TicketPagesView::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    // paint() compares only pixel sizes, so an old image of equal size would be drawn for the new
    // file.
    m_rendered.clear();
    m_document.close();
    if (source.isLocalFile())
        m_document.load(source.toLocalFile());
    emit sourceChanged();
    emit documentChanged();
    updateHeight();
    update();
}

void TicketPagesView::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_spacing))
        return;
    m_spacing = spacing;
    emit spacingChanged();
    updateHeight();
    update();
}

QSizeF TicketPagesView::pageSizeAt(int page) const
{
    const QSizeF points = m_document.pagePointSize(page);
    if (points.isEmpty() || width() <= 0)
        return {};
    // Keeps the page's proportions: 595 x 842 points at width 400 gives a height of about 566.
    return {width(), width() * points.height() / points.width()};
}

void TicketPagesView::updateHeight()
{
    qreal height = 0;
    for (int page = 0; ready() && page < pageCount(); ++page)
        height += pageSizeAt(page).height() + (page > 0 ? m_spacing : 0);
    setImplicitHeight(height);
}

void TicketPagesView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Page heights follow from the width, so a change of height alone, such as the one
    // updateHeight() may cause, keeps the images.
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width())) {
        m_rendered.clear();
        updateHeight();
    }
}

void TicketPagesView::paint(QPainter *painter)
{
    if (!ready())
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    qreal top = 0;
    for (int page = 0; page < pageCount(); ++page) {
        const QSizeF size = pageSizeAt(page);
        if (size.isEmpty())
            continue;
        if (m_rendered.size() <= page)
            m_rendered.resize(page + 1);
        // Rounded up to whole device pixels: 400 x 566.05 at ratio 2 becomes 800 x 1133.
        const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
        if (m_rendered[page].size() != pixels) {
            m_rendered[page] = m_document.render(page, pixels);
            m_rendered[page].setDevicePixelRatio(ratio);
        }
        const QRectF target(QPointF(0, top), size);
        painter->fillRect(target, Qt::white);
        painter->drawImage(target, m_rendered[page]);
        top += size.height() + m_spacing;
    }
}
