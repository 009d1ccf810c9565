/*
 * Turns a picked file into a JPEG and reports it through a callback. Both pickers first deal with
 * refusal and cancelling, then pass the file to reencode(), and their answers leave through
 * later(), so callers get them on the event loop after pickImage() has returned. The picker in use
 * lives in one static slot that install() fills and current() reads.
 */
#include "ImagePicker.h"

#include "common/AppGlobals.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// The passenger's language for the picker's own messages.
QString pickerText(const QString &english, const QString &arabic)
{
    return AppGlobals::currentLanguageCode() == u"ar" ? arabic : english;
}

std::unique_ptr<ImagePicker> &installed()
{
    static std::unique_ptr<ImagePicker> picker;
    return picker;
}

void later(ImagePicker::Done done, ImagePicker::Result result)
{
    // The application is the context, not the picker, so a pending answer still arrives after
    // install() has replaced the picker.
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done), result] { done(result); });
}
} // namespace

ImagePicker &ImagePicker::current()
{
    auto &picker = installed();
    if (!picker)
        picker = std::make_unique<ScriptedImagePicker>();
    return *picker;
}

void ImagePicker::install(std::unique_ptr<ImagePicker> picker)
{
    // The previous picker is destroyed here, so a reference from current() must not be kept across
    // this call. After installing null, the next current() creates a fresh scripted picker.
    installed() = std::move(picker);
}

QString ImagePicker::photoFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/picked_photos"_s;
}

ImagePicker::Result ImagePicker::reencode(const QString &path, int quality, const QString &folder)
{
    QImageReader reader(path);
    // Without this, a photo whose orientation tag asks for a turn would be written lying on its
    // side.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {{}, pickerText(u"The picked file is not an image that can be read ("_s,
                               u"الملف المختار ليس صورة يمكن قراءتها ("_s)
                        + reader.errorString() + u")."_s};
    if (!QDir().mkpath(folder))
        return {{}, pickerText(u"The photo could not be prepared: no room for it."_s,
                               u"تعذر تجهيز الصورة: لا توجد مساحة لها."_s)};
    // Only the last suffix is dropped: "trip.may.png" becomes "trip.may.jpg".
    const QString target = QDir(folder).filePath(QFileInfo(path).completeBaseName() + u".jpg"_s);
    QImageWriter writer(target, "jpeg");
    // 150 becomes 100, and -1, which the writer would take as its own default, becomes 0.
    writer.setQuality(qBound(0, quality, 100));
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return {{}, pickerText(u"The photo could not be prepared ("_s, u"تعذر تجهيز الصورة ("_s)
                        + writer.errorString() + u")."_s};
    return {target, {}};
}

void DesktopImagePicker::pickImage(Source source, int quality, Done done)
{
    if (source == Source::Camera)
        return later(std::move(done), {{}, QString::fromLatin1(cameraUnavailable)});
    // QFileDialog is a widget and needs a QApplication; under a plain QGuiApplication the caller
    // gets an error instead.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return later(std::move(done), {{}, pickerText(u"No file dialog is available."_s,
                                                      u"لا تتوفر نافذة لاختيار الملفات."_s)});
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString file = QFileDialog::getOpenFileName(nullptr, QString(), folder,
                                                      u"Images (*.jpg *.jpeg *.png *.bmp *.gif *.webp)"_s);
    if (file.isEmpty())
        return later(std::move(done), {});
    later(std::move(done), reencode(file, quality, folder.isEmpty() ? photoFolder() : folder));
}

void ScriptedImagePicker::pickImage(Source source, int quality, Done done)
{
    // Recorded before the camera check, so refused requests count too.
    ++requests;
    lastQuality = quality;
    lastSource = source;
    if (source == Source::Camera && !cameraAvailable)
        return later(std::move(done), {{}, QString::fromLatin1(cameraUnavailable)});
    if (file.isEmpty())
        return later(std::move(done), {});
    later(std::move(done), reencode(file, quality, folder.isEmpty() ? photoFolder() : folder));
}
