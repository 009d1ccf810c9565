/*
 * Draws a text as a QR code, encoding it only when the text changes and computing its place anew
 * at each paint.
 */
#include "QrCodeItem.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_matrix = QrCodeMatrix::encode(text);
    emit textChanged();
    update();
}

void QrCodeItem::setDarkColor(const QColor &color)
{
    if (m_darkColor == color)
        return;
    m_darkColor = color;
    emit darkColorChanged();
    update();
}

QRectF QrCodeItem::symbolRect() const
{
    // No matrix or no room gives an empty rectangle, and paint() then draws nothing.
    if (m_matrix.isEmpty())
        return {};
    const int span = m_matrix.size() + 2 * quietZone;
    const double side = std::min(width(), height());
    if (side <= 0)
        return {};
    // Whole-pixel modules keep edges sharp. With 21 modules and a quiet zone of 4, a 200 by 300
    // item gives 200 / 29, floored to 6: a 126-pixel symbol at (37, 87). Below one pixel the
    // fraction is kept so the code still fits.
    const double whole = std::floor(side / span);
    const double module = whole >= 1 ? whole : side / span;
    const double symbolSide = module * m_matrix.size();
    return {std::round((width() - symbolSide) / 2), std::round((height() - symbolSide) / 2), symbolSide, symbolSide};
}

void QrCodeItem::paint(QPainter *painter)
{
    const QRectF symbol = symbolRect();
    if (symbol.isEmpty())
        return;
    const double module = symbol.width() / m_matrix.size();
    const double margin = module * quietZone;
    // The rectangle excludes the quiet zone, so it is widened here to paint the margin white too.
    painter->fillRect(symbol.adjusted(-margin, -margin, margin, margin), Qt::white);
    for (int row = 0; row < m_matrix.size(); ++row) {
        for (int column = 0; column < m_matrix.size(); ++column) {
            if (m_matrix.isDark(column, row))
                painter->fillRect(QRectF(symbol.x() + column * module, symbol.y() + row * module, module, module),
                                  m_darkColor);
        }
    }
}
