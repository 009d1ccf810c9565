/*
 * Answers biometric requests in two ways: the desktop version reports nothing available, and the
 * fake follows the values a test has set. Answers from both go through post(), which queues them,
 * so callbacks arrive only while an event loop runs. Fake prompts left open wait in m_pending
 * until answerPending() or stopAuthentication() passes them to that same queue.
 */
#include "Biometrics.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Answers on the next turn of the event loop, and not at all once `owner`
// is gone: a callback must never run inside the call that asked.
template<typename Answer, typename... Args>
void post(QObject *owner, Answer answer, Args... args)
{
    // Calling an empty std::function throws, so a request without a callback is dropped before
    // anything is queued.
    if (!answer)
        return;
    // The lambda is mutable because it moves its captured arguments into the call, which is fine
    // for a timer that fires once.
    QTimer::singleShot(0, owner, [answer = std::move(answer), args...]() mutable { answer(std::move(args)...); });
}
} // namespace

QString DesktopBiometrics::notAvailableCode()
{
    return u"NotAvailable"_s;
}

QString DesktopBiometrics::notAvailableMessage()
{
    return u"Biometric authentication is not available on this device"_s;
}

void DesktopBiometrics::canCheckBiometrics(BoolAnswer answer)
{
    post(this, std::move(answer), false, std::optional<BiometricError>());
}

void DesktopBiometrics::isDeviceSupported(BoolAnswer answer)
{
    post(this, std::move(answer), false, std::optional<BiometricError>());
}

void DesktopBiometrics::enrolledBiometrics(KindsAnswer answer)
{
    post(this, std::move(answer), QList<BiometricKind>(), std::optional<BiometricError>());
}

void DesktopBiometrics::authenticate(const QString &, const AuthenticationOptions &, BoolAnswer answer)
{
    const BiometricError error{BiometricError::Kind::Platform, notAvailableCode(), notAvailableMessage()};
    post(this, std::move(answer), false, std::optional<BiometricError>(error));
}

void FakeBiometrics::canCheckBiometrics(BoolAnswer answer)
{
    // A set queryError forces the value to false, whatever canCheck says, and travels along with
    // it.
    answerLater(std::move(answer), canCheck && !queryError, queryError);
}

void FakeBiometrics::isDeviceSupported(BoolAnswer answer)
{
    answerLater(std::move(answer), deviceSupported && !queryError, queryError);
}

void FakeBiometrics::enrolledBiometrics(KindsAnswer answer)
{
    post(this, std::move(answer), queryError ? QList<BiometricKind>() : enrolled, queryError);
}

void FakeBiometrics::authenticate(const QString &reason, const AuthenticationOptions &options, BoolAnswer answer)
{
    // Recorded before the mode is chosen, so prompts that stay open are listed too.
    prompts.append({reason, options});
    Mode next = mode;
    // Each prompt uses up one script entry from the front. With script {Refuse} and mode Approve,
    // the first prompt answers false and the second true.
    if (!script.empty()) {
        next = script.front();
        script.erase(script.begin());
    }
    switch (next) {
    case Mode::Approve:
        answerLater(std::move(answer), true, std::nullopt);
        return;
    case Mode::Refuse:
        answerLater(std::move(answer), false, std::nullopt);
        return;
    case Mode::Fail:
        answerLater(std::move(answer), false, error);
        return;
    case Mode::NeverAnswer:
        m_pending.push_back(std::move(answer));
        return;
    }
}

void FakeBiometrics::stopAuthentication()
{
    ++stopCount;
    // No error is passed, so a stopped prompt looks the same to its caller as one the user
    // cancelled.
    answerPending(false);
}

bool FakeBiometrics::answerPending(bool value, std::optional<BiometricError> error)
{
    if (m_pending.empty())
        return false;
    // The list is emptied before the answers are queued, so each open prompt is answered once and
    // a second call straight after returns false.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &answer : pending)
        answerLater(std::move(answer), value, error);
    return true;
}

void FakeBiometrics::answerLater(BoolAnswer answer, bool value, std::optional<BiometricError> error)
{
    post(this, std::move(answer), value, std::move(error));
}
