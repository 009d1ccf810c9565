#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class BookingController;
class ProfileController;

// The profile page: the registered profile controller (registered here
// when none is, which fetches the profile), the texts it shows, the bottom
// bar's highlighted tab and what each tab does, and the edit screen, after
// whose save the profile is fetched again.
//
// A fetch that got no readable reply leaves the controller unloaded; the
// page then says so and offers to try again instead of spinning for ever.
class ProfilePageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *controller READ controllerObject CONSTANT)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY profileChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY profileChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString fullName READ fullName NOTIFY profileChanged)
    Q_PROPERTY(QString email READ email NOTIFY profileChanged)
    Q_PROPERTY(QString phoneRow READ phoneRow NOTIFY profileChanged)
    Q_PROPERTY(QString emailRow READ emailRow NOTIFY profileChanged)
    Q_PROPERTY(QString addressRow READ addressRow NOTIFY profileChanged)
    Q_PROPERTY(QString cityRow READ cityRow NOTIFY profileChanged)
    Q_PROPERTY(QUrl photo READ photo NOTIFY profileChanged)
    Q_PROPERTY(QString loadFailedText READ loadFailedText CONSTANT)
    Q_PROPERTY(QString retryText READ retryText CONSTANT)
public:
    explicit ProfilePageState(QObject *parent = nullptr);
    ~ProfilePageState() override;

    ProfileController *controller() const { return m_profile.get(); }
    QObject *controllerObject() const;
    bool isLoaded() const;
    bool loadFailed() const;
    int currentIndex() const { return m_currentIndex; }

    // First name, one blank, last name: the blank stays when either is missing.
    QString fullName() const;
    QString email() const;
    // A row's value, "N/A" when the profile holds none (absent or empty).
    QString phoneRow() const;
    QString emailRow() const;
    QString addressRow() const;
    QString cityRow() const;
    // The profile's "image" as a network address, else the placeholder photo.
    QUrl photo() const;

    // No service text exists for these two: said in the app's language.
    static QString loadFailedText();
    static QString retryText();

    static QString rowText(const std::optional<QString> &value);
    static QUrl photoFor(const std::optional<QString> &image);
    static constexpr auto placeholderPhoto = "qrc:/assets/images/demo_image.jpg";
    static constexpr auto editScreen = "qrc:/qml/pages/profile_settings/EditProfileScreen.qml";

    // 0 the home page in place of this one (the search form and the
    // searching flag cleared), 1 the booking history, 2 nothing, 3 support;
    // the tapped tab stays highlighted.
    Q_INVOKABLE void onTabChanged(int index);
    // The edit screen with the texts shown now; a save there refetches.
    Q_INVOKABLE int openEdit();
    Q_INVOKABLE void retry();

signals:
    void profileChanged();
    void currentIndexChanged();

private:
    void actOnTab(int index);

    std::shared_ptr<ProfileController> m_profile;
    std::shared_ptr<BookingController> m_booking;
    int m_currentIndex = 2;
};
