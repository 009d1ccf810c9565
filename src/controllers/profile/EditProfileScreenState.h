#pragma once

#include "platform/ImagePicker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

class ProfileController;
#include "repository/HttpClient.h"

// The edit-profile screen: the picked photo, and the save, which uploads a
// newly picked photo first and then sends the profile update.
//
// Each reply is read: a refusal (or a reply that cannot be read, or a lost
// connection) is shown as "Error" with the service's message and the screen
// stays with everything typed; a refused upload sends no update. A photo
// the service accepted is not sent again when only the update failed. While
// a save runs, another is not started.
class EditProfileScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setController NOTIFY photoChanged)
    Q_PROPERTY(QString zipCode READ zipCode WRITE setZipCode NOTIFY zipCodeChanged)
    Q_PROPERTY(QString pickedPhoto READ pickedPhoto NOTIFY photoChanged)
    Q_PROPERTY(QUrl photo READ photo NOTIFY photoChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)
    Q_PROPERTY(QString cameraUnavailableNote READ cameraUnavailableText CONSTANT)
public:
    using Json = nlohmann::ordered_json;

    struct Input
    {
        QString firstName;
        QString lastName;
        QString mobile;
        QString address;
        QString city;
    };

    static constexpr int photoQuality = 70;
    static constexpr auto uploadRefusedText = "The photo could not be uploaded.";
    static constexpr auto updateRefusedText = "The profile could not be updated.";
    static constexpr auto pickerSheet = "qrc:/qml/pages/profile_settings/ImagePickerSheet.qml";

    explicit EditProfileScreenState(QObject *parent = nullptr);

    QObject *controllerObject() const;
    void setController(QObject *controller);
    const QString &zipCode() const { return m_zipCode; }
    void setZipCode(const QString &zipCode);
    const QString &pickedPhoto() const { return m_pickedPhoto; }
    // The picked photo, else the profile's "image", else the placeholder.
    QUrl photo() const;
    bool busy() const { return m_busy; }
    bool cameraAvailable() const;

    // The profile update's body: the texts as typed, the mobile number twice.
    Json updateBody(const Input &input) const;
    // The first field rule the inputs break, as its message; "" when they pass.
    static QString firstProblem(const Input &input);
    // The camera is missing on this device: said in the app's language.
    static QString cameraUnavailableText();

    // The photo-source sheet (camera, gallery).
    Q_INVOKABLE int showImagePickerOptions();
    // 0 the camera, 1 the gallery. A cancelled pick keeps the current photo.
    Q_INVOKABLE void pickImage(int source);
    // Saves, then closes the screen's entry with {"first", "last", "mobile"}.
    // False when nothing was sent (a field refused, or a save runs).
    bool updateProfile(const Input &input, int screenEntryId);
    Q_INVOKABLE bool save(const QString &firstName, const QString &lastName, const QString &mobile,
                          const QString &address, const QString &city, int screenEntryId);

signals:
    void zipCodeChanged();
    void photoChanged();
    void busyChanged();
    // A save ended: saved (the screen has been closed) or not (`message` said why).
    void saveFinished(bool saved, const QString &message);

private:
    void setBusy(bool busy);
    void sendUpdate(const Input &input, int screenEntryId);
    void fail(const QString &message);
    // The service's refusal text, or none when the reply accepted.
    static std::optional<QString> refusalOf(const HttpResult &result, const QString &label, const char *fallback);

    QPointer<ProfileController> m_controller;
    QString m_zipCode;
    QString m_pickedPhoto;
    bool m_photoSent = false;
    bool m_busy = false;
};
