/*
 * Works out the app root's look anew on each read, from the followed settings controller and the
 * app globals, and caches none of it. The signals of both are forwarded into the single changed(),
 * on which QML reads the properties again and the theme helper gets the new primary colour. Until
 * a controller is followed and has finished loading, the title, font and primary colour are
 * defaults.
 */
#include "AppMainPage.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmColors.h"
#include "common/HexColor.h"
#include "common/ThemeHelper.h"
#include "controllers/settings/SettingController.h"

using namespace Qt::StringLiterals;

AppMainPage::AppMainPage(QObject *parent) : QObject(parent)
{
    connect(&AppGlobals::instance(), &AppGlobals::currentLanguageCodeChanged, this, &AppMainPage::changed);
    connect(&AppGlobals::instance(), &AppGlobals::appDisplayNameChanged, this, &AppMainPage::changed);
    // The styles built in C++ (gradient and modern buttons, input borders)
    // read the theme's primary colour from the theme helper, not from QML.
    connect(this, &AppMainPage::changed, this, [this] { ThemeHelper::setThemePrimaryColor(primaryColor()); });
    // The connection above serves later changes only, so the helper needs a first colour here;
    // with no controller followed yet, it is the default one.
    ThemeHelper::setThemePrimaryColor(primaryColor());
}

void AppMainPage::follow(SettingController *settings)
{
    // Without this, going back to an earlier controller would connect it twice and emit changed()
    // twice per signal.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (settings) {
        connect(settings, &SettingController::settingsChanged, this, &AppMainPage::changed);
        connect(settings, &SettingController::isLoadingChanged, this, &AppMainPage::changed);
        connect(settings, &SettingController::localeApplied, this, &AppMainPage::changed);
    }
    // Emitted for null too, so bindings drop the old controller's values for the defaults.
    emit changed();
}

QString AppMainPage::title() const
{
    if (!m_settings || m_settings->isLoading())
        return AppGlobals::appDisplayName();
    // A record without a title keeps the display name.
    return m_settings->settings().apptitle.value_or(AppGlobals::appDisplayName());
}

QString AppMainPage::fontFamily() const
{
    // Only a missing family gives Roboto; one that is present is passed on as it stands.
    if (!m_settings || m_settings->isLoading() || !m_settings->settings().fontfamely)
        return u"Roboto"_s;
    return *m_settings->settings().fontfamely;
}

QColor AppMainPage::primaryColor() const
{
    if (!m_settings || m_settings->isLoading())
        return CtmColors::primaryColor();
    const QString text = m_settings->settings().bottomfootercolor.value_or(QString());
    if (text.isEmpty())
        return CtmColors::primaryColor();
    // A text that spells no colour keeps the default too.
    return HexColor::fromSettingsText(text).value_or(CtmColors::primaryColor());
}

QColor AppMainPage::backgroundColor() const
{
    return CtmColors::appScaffoldBgColor();
}

QColor AppMainPage::redAccentColor() const
{
    return CtmColors::appRedColor();
}

QString AppMainPage::localeName() const
{
    return AppLocale::localeFor(AppGlobals::currentLanguageCode()).name();
}

bool AppMainPage::rightToLeft() const
{
    return AppLocale::localeFor(AppGlobals::currentLanguageCode()).textDirection() == Qt::RightToLeft;
}
