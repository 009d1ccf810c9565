#pragma once

#include <QColor>
#include <QQuickPaintedItem>

// The dashed connector between two stops of the trip details panel: short
// vertical dashes down the middle of the box, as tall as the row makes it.
class DashedLinePainter : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // How many dashes the box holds now (screen tests read it).
    Q_PROPERTY(int dashCount READ dashCount NOTIFY dashCountChanged)
public:
    explicit DashedLinePainter(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    int dashCount() const;

    void paint(QPainter *painter) override;

signals:
    void colorChanged();
    void dashCountChanged();

private:
    QColor m_color = QColor(0x62, 0x93, 0xFB);
};
