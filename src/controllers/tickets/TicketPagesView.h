#pragma once

#include <QImage>
#include <QList>
#include <QPdfDocument>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QUrl>

// The pages of a PDF ticket file, one under the other at the item's width,
// drawn from the file with QtPdf. The item is as tall as its pages make it,
// so a Flickable scrolls it. A file that cannot be read draws nothing and
// says so through `ready`.
class TicketPagesView : public QQuickPaintedItem
{
    Q_OBJECT
    // A local file; anything else shows nothing.
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY documentChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY documentChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit TicketPagesView(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    bool ready() const { return m_document.status() == QPdfDocument::Status::Ready && pageCount() > 0; }
    int pageCount() const { return m_document.pageCount(); }
    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void documentChanged();
    void spacingChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // The height the pages take at the item's width.
    void updateHeight();
    QSizeF pageSizeAt(int page) const;

    QUrl m_source;
    QPdfDocument m_document;
    qreal m_spacing = 8;
    // Rendered pages, for the size they were rendered at.
    QList<QImage> m_rendered;
};
