// Draws the offers banner (assets/images/banner.jpeg) and the stand-in
// profile photo (assets/images/demo_image.jpg) with QPainter.
//
//   g++ -std=c++20 -fPIC tools/make_account_images.cpp -o /tmp/make_account_images \
//       $(pkg-config --cflags --libs Qt6Gui) && QT_QPA_PLATFORM=offscreen /tmp/make_account_images assets/images
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// Paints two images in memory and writes each as a JPEG into the directory given as the first
// argument, or the current one without it. Each painter lives in its own block, so it has finished
// with its image before the save. A failed save returns 1, and a failed banner ends the run before
// the photo is painted.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The directory must already exist, as QImage::save creates none.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    QImage banner(1200, 400, QImage::Format_RGB32);
    {
        QPainter p(&banner);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 1200, 400);
        sky.setColorAt(0, QColor(0x34, 0x98, 0xDB));
        sky.setColorAt(1, QColor(0x1A, 0x5F, 0x8F));
        // A new QImage starts uninitialised, so this fill must cover it all before the translucent
        // circles blend in.
        p.fillRect(banner.rect(), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        // Centres alternate between y 80 and 300; with radius 120 the circles overrun the edges
        // and are clipped.
        for (int i = 0; i < 6; ++i)
            p.drawEllipse(QPointF(150 + i * 200, 80 + (i % 2) * 220), 120, 120);
        // A bus side: body, windows, wheels.
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(380, 140, 440, 170), 30, 30);
        p.setBrush(QColor(0x34, 0x98, 0xDB));
        // A step of 78 leaves 16 between windows; the last spans x 717 to 779, inside the body's
        // right edge at 820.
        for (int i = 0; i < 5; ++i)
            p.drawRoundedRect(QRectF(405 + i * 78, 165, 62, 60), 8, 8);
        p.setBrush(QColor(0x2C, 0x3E, 0x50));
        // Centred on the body's lower edge, 140 + 170 = 310.
        p.drawEllipse(QPointF(470, 310), 34, 34);
        p.drawEllipse(QPointF(730, 310), 34, 34);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(470, 310), 12, 12);
        p.drawEllipse(QPointF(730, 310), 12, 12);
        // A price tag.
        p.setBrush(QColor(0xFF, 0x98, 0x00));
        QPainterPath tag;
        tag.addRoundedRect(QRectF(880, 110, 180, 90), 14, 14);
        p.drawPath(tag);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(905, 155), 9, 9);
    }
    if (!banner.save(dir + QStringLiteral("/banner.jpeg"), "JPEG", 85))
        return 1;

    QImage photo(400, 400, QImage::Format_RGB32);
    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(photo.rect(), QColor(0xEC, 0xF0, 0xF1));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x95, 0xA5, 0xA6));
        p.drawEllipse(QPointF(200, 150), 80, 80);
        // Reaches y 510, so the 400-high canvas cuts it off to leave shoulders.
        p.drawEllipse(QRectF(60, 250, 280, 260));
    }
    return photo.save(dir + QStringLiteral("/demo_image.jpg"), "JPEG", 85) ? 0 : 1;
}
