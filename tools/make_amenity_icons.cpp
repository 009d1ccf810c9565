// Draws the trip details panel's amenity icons (assets/images/amenity_*.png)
// from the Material Icons font, 64 x 64, in the info bar's blue.
// Build and run from the repository root:
//   g++ -std=c++20 -fPIC tools/make_amenity_icons.cpp -o /tmp/make_amenity_icons \
//       $(pkg-config --cflags --libs Qt6Gui) && QT_QPA_PLATFORM=offscreen /tmp/make_amenity_icons
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int font = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    if (font < 0) {
        std::fprintf(stderr, "Material Icons font not found\n");
        return 1;
    }
    const struct { const char *file; const char *glyph; } icons[] = {
        {"amenity_usb.png", "usb"},           {"amenity_wifi.png", "wifi"},
        {"amenity_headphone.png", "headset"}, {"amenity_tv.png", "tv"},
        {"amenity_toilet.png", "wc"},         {"amenity_power.png", "power"},
        {"amenity_snacks.png", "fastfood"},   {"amenity_tea.png", "local_cafe"},
        {"amenity_luggage.png", "work"},      {"amenity_water.png", "local_drink"},
        {"amenity_cctv.png", "videocam"},
    };
    QFont face(QFontDatabase::applicationFontFamilies(font).value(0));
    face.setPixelSize(48);
    for (const auto &icon : icons) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(face);
        painter.setPen(QColor(0x62, 0x93, 0xFB));
        painter.drawText(image.rect(), Qt::AlignCenter, QString::fromLatin1(icon.glyph));
        painter.end();
        const QString path = QStringLiteral("assets/images/") + QString::fromLatin1(icon.file);
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
