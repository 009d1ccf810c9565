#pragma once

#include "common/UserPreferences.h"
#include "platform/Controller.h"

#include <functional>

// The language screen's controller: the option marked (0 English, 1
// Arabic) and applying the chosen language everywhere it lives.
class LanguageController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
public:
    using Done = std::function<void(QString error)>;

    static QString codeFor(int index) { return index == 1 ? QStringLiteral("ar") : QStringLiteral("en"); }

    int selectedIndex() const { return m_selectedIndex; }
    Q_INVOKABLE void selectLanguage(int index);

    // Applies the marked language: the process-wide code, the date locale,
    // the passenger's record on the service (only while signed in), the
    // saved preference, the texts in use (and the place names, loaded again
    // in the new language) and the app locale. The local
    // switch always completes; a failed update at the service is reported
    // through `done` after it.
    void applyLanguage(Done done = {});

    // Tap on an option: asks for confirmation, then applies the language
    // and starts the app over from the start screen.
    Q_INVOKABLE void confirmLanguage(int index);

    void _loadSavedLanguage();

signals:
    void selectedIndexChanged();

protected:
    void onInit() override;

private:
    void finishLocally(const QString &code, const QString &serviceError, Done done);

    UserPreferences m_preferences;
    int m_selectedIndex = 0;
};
