#pragma once

#include "QrCodeMatrix.h"

#include <QColor>
#include <QQuickPaintedItem>

// A QR code drawn as squares, for a wallet's camera to read off the screen.
// The symbol keeps its own orientation: a mirrored code does not scan, so it
// is painted the same way in a right-to-left layout. It is centred in the
// item with a light quiet zone of four modules, each module a whole number of
// pixels wide whenever the item is large enough, so no edge is blurred.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor darkColor READ darkColor WRITE setDarkColor NOTIFY darkColorChanged)
    // Modules per side of the symbol; 0 while there is nothing to draw.
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)
    // Why there is no symbol for a text that is set; empty otherwise.
    Q_PROPERTY(QString error READ error NOTIFY textChanged)
public:
    static constexpr int quietZone = 4;

    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor darkColor() const { return m_darkColor; }
    void setDarkColor(const QColor &color);
    int moduleCount() const { return m_matrix.size(); }
    QString error() const { return m_text.isEmpty() ? QString() : m_matrix.error(); }

    // Where the symbol (quiet zone excluded) is painted, in item coordinates.
    Q_INVOKABLE QRectF symbolRect() const;

    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void darkColorChanged();

private:
    QString m_text;
    QrCodeMatrix m_matrix;
    QColor m_darkColor = Qt::black;
};
