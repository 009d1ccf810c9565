#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class BiometricAuthenticationController;

// What the start screen does each time it is shown: starts push messaging
// and decides where to go. Without an opted-in biometric unlock it goes home
// at once; with one, it waits for the passenger's answer: only a successful
// unlock keeps the stored session, anything else ends it and opens sign-in
// (the stored credentials stay for a biometric sign-in later).
class SplashScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
public:
    explicit SplashScreenState(QObject *parent = nullptr);
    ~SplashScreenState() override;

    // The screen is shown; false once it has been removed.
    bool isActive() const { return m_active; }
    void setActive(bool active);

    // The init step: push messaging, then the navigation check.
    Q_INVOKABLE void start();

signals:
    void activeChanged();
    // Where the check decided to go ("/find_ticket" or "/login"), for tests.
    void navigated(const QString &route);

private:
    void checkNavigation();
    void goTo(const QString &route);
    void endSessionAndSignIn();

    std::shared_ptr<BiometricAuthenticationController> m_biometric;
    bool m_active = true;
    bool m_started = false;
};
