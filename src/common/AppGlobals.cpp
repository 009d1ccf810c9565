/*
 * Holds app-wide values in one shared object and announces their changes. The static setters go
 * through assign(), which stores a value and emits the matching signal only when it differs; five
 * of the values share settingsChanged. reset() uses the same setters, so listeners hear of it too.
 */
#include "AppGlobals.h"

#include <algorithm>

AppGlobals &AppGlobals::instance()
{
    static AppGlobals globals;
    return globals;
}

namespace {
template<typename T, typename Signal>
void assign(T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    // Stored before the signal, so a slot that reads the field gets the new value.
    field = value;
    emit (AppGlobals::instance().*signal)();
}
} // namespace

void AppGlobals::setCurrentLanguageCode(const QString &code)
{
    // Never absent: an empty code keeps the current one.
    if (code.isEmpty())
        return;
    assign(instance().m_languageCode, code, &AppGlobals::currentLanguageCodeChanged);
}

void AppGlobals::setAppDisplayName(const QString &name)
{
    assign(instance().m_appDisplayName, name, &AppGlobals::appDisplayNameChanged);
}

void AppGlobals::setSettingsButtonColor(const QString &color)
{
    assign(instance().m_buttonColor, color, &AppGlobals::settingsChanged);
}

void AppGlobals::setSettingsMaxTicket(const QString &max)
{
    assign(instance().m_maxTicket, max, &AppGlobals::settingsChanged);
}

void AppGlobals::setLoginLogoUrl(const QString &url)
{
    assign(instance().m_loginLogoUrl, url, &AppGlobals::settingsChanged);
}

void AppGlobals::setSettingsCurrencyCode(const QString &code)
{
    const QString trimmed = code.trimmed().toUpper();
    const bool letters = trimmed.size() == 3
                         && std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
    // A lower-case egp with blanks around it is accepted as EGP; EG, E1P or an empty text leave
    // the current code in place.
    if (!letters)
        return;
    assign(instance().m_currencyCode, trimmed, &AppGlobals::settingsChanged);
}

void AppGlobals::setSettingsApplied(bool applied)
{
    assign(instance().m_settingsApplied, applied, &AppGlobals::settingsChanged);
}

void AppGlobals::setOpenedFromNotification(bool opened)
{
    assign(instance().m_openedFromNotification, opened, &AppGlobals::openedFromNotificationChanged);
}

void AppGlobals::reset()
{
    // Each setter signals by itself, so a slot may run while later fields still hold their old
    // values, and settingsChanged can come up to five times.
    setCurrentLanguageCode(QStringLiteral("en"));
    setAppDisplayName(QStringLiteral("Bus "));
    setSettingsButtonColor({});
    setSettingsMaxTicket(QStringLiteral("6"));
    setLoginLogoUrl({});
    setSettingsCurrencyCode(QStringLiteral("EGP"));
    setSettingsApplied(false);
    setOpenedFromNotification(false);
}
