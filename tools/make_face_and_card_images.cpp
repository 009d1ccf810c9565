// Draws the sign-in screen's face button image (assets/images/icon_face.png)
// and the card processor's tile image (assets/images/stripe.png) with
// QPainter: white marks on a clear ground, for the primary-coloured boxes
// they sit on.
//
//   g++ -std=c++20 -fPIC tools/make_face_and_card_images.cpp -o /tmp/make_face_and_card_images \
//       $(pkg-config --cflags --libs Qt6Gui) && QT_QPA_PLATFORM=offscreen /tmp/make_face_and_card_images assets/images
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // A face in a scanning frame: the frame's four corners, the eyes, the
    // nose and the smile, in strokes that stay clear at 32 by 32.
    QImage face(96, 96, QImage::Format_ARGB32);
    face.fill(Qt::transparent);
    {
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const qreal a = 8, b = 88, len = 22, r = 10;
        for (const auto &[x, y, dx, dy] : {std::tuple{a, a, 1, 1}, std::tuple{b, a, -1, 1}, std::tuple{a, b, 1, -1},
                                           std::tuple{b, b, -1, -1}}) {
            QPainterPath corner;
            corner.moveTo(x, y + dy * len);
            corner.lineTo(x, y + dy * r);
            corner.quadTo(x, y, x + dx * r, y);
            corner.lineTo(x + dx * len, y);
            p.drawPath(corner);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(35, 38), 5.5, 5.5);
        p.drawEllipse(QPointF(61, 38), 5.5, 5.5);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath nose;
        nose.moveTo(48, 40);
        nose.lineTo(48, 54);
        nose.lineTo(44, 54);
        p.drawPath(nose);
        QPainterPath smile;
        smile.moveTo(33, 64);
        smile.quadTo(48, 76, 63, 64);
        p.drawPath(smile);
    }
    if (!face.save(dir + QStringLiteral("/icon_face.png")))
        return 1;

    // The processor's tile: a bank card beside its name.
    QImage tile(240, 80, QImage::Format_ARGB32);
    tile.fill(Qt::transparent);
    {
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPainterPath card;
        card.addRoundedRect(QRectF(6, 14, 76, 52), 8, 8);
        QPainterPath band;
        band.addRect(QRectF(6, 26, 76, 10));
        QPainterPath chip;
        chip.addRoundedRect(QRectF(16, 44, 16, 12), 3, 3);
        p.drawPath(card.subtracted(band).subtracted(chip));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(46);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -1.5);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(92, 0, 148, 80), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("stripe"));
    }
    return tile.save(dir + QStringLiteral("/stripe.png")) ? 0 : 1;
}
