#pragma once

#include <QString>
#include <functional>
#include <memory>

// One photo from the device, for the profile. The desktop picks from its
// files through a file dialog (the gallery); it has no camera, and says so
// instead of opening anything. Whatever was picked comes back re-encoded as
// a JPEG of the asked quality in a folder of the app's own, under the picked
// file's base name: what is uploaded is no larger than it needs to be and
// carries none of the original's metadata (such as where it was taken).
// Tests install a ScriptedImagePicker.
class ImagePicker
{
public:
    enum class Source { Camera, Gallery };

    struct Result
    {
        QString path;  // the re-encoded photo; empty when none
        QString error; // why there is none; empty when the passenger cancelled
        bool picked() const { return !path.isEmpty(); }
    };
    using Done = std::function<void(const Result &result)>;

    virtual ~ImagePicker() = default;
    virtual bool isAvailable(Source source) const = 0;
    // Calls `done` once, at once or later on the event loop.
    virtual void pickImage(Source source, int quality, Done done) = 0;

    // The image at `path` as a JPEG of `quality` (0 to 100) in `folder`,
    // turned upright as its orientation tag says. An unreadable image gives
    // the reason instead.
    static Result reencode(const QString &path, int quality, const QString &folder);
    // Where picked photos are written: a folder under the app's cache.
    static QString photoFolder();

    static constexpr auto cameraUnavailable = "camera unavailable";

    // The installed picker; a ScriptedImagePicker that picks nothing until
    // one is installed.
    static ImagePicker &current();
    static void install(std::unique_ptr<ImagePicker> picker);
};

class DesktopImagePicker : public ImagePicker
{
public:
    bool isAvailable(Source source) const override { return source == Source::Gallery; }
    void pickImage(Source source, int quality, Done done) override;
};

// Picks the file it is given (or cancels when it has none), re-encoded as
// the real picker does; for tests.
class ScriptedImagePicker : public ImagePicker
{
public:
    bool isAvailable(Source source) const override { return source == Source::Gallery || cameraAvailable; }
    void pickImage(Source source, int quality, Done done) override;

    QString file;
    // Where the re-encoded photo goes; photoFolder() when empty.
    QString folder;
    bool cameraAvailable = false;
    int requests = 0;
    int lastQuality = -1;
    Source lastSource = Source::Gallery;
};
