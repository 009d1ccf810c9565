#pragma once

#include <QObject>
#include <QString>

// The process-wide values every layer reads: one per process, not stored on
// the device. Observable, so screens bound to them follow a change at once.
class AppGlobals : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentLanguageCode READ currentLanguageCode NOTIFY currentLanguageCodeChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY currentLanguageCodeChanged)
    Q_PROPERTY(QString appDisplayName READ appDisplayName NOTIFY appDisplayNameChanged)
    Q_PROPERTY(QString settingsButtonColor READ settingsButtonColor NOTIFY settingsChanged)
    Q_PROPERTY(QString settingsMaxTicket READ settingsMaxTicket NOTIFY settingsChanged)
    Q_PROPERTY(QString loginLogoUrl READ loginLogoUrl NOTIFY settingsChanged)
    Q_PROPERTY(bool settingsApplied READ settingsApplied NOTIFY settingsChanged)
    Q_PROPERTY(bool openedFromNotification READ openedFromNotification NOTIFY openedFromNotificationChanged)
public:
    static AppGlobals &instance();

    // "en" at start; never empty.
    static QString currentLanguageCode() { return instance().m_languageCode; }
    static void setCurrentLanguageCode(const QString &code);
    static bool rightToLeft() { return instance().m_languageCode == QLatin1StringView("ar"); }

    // "Bus " (with its blank) at start.
    static QString appDisplayName() { return instance().m_appDisplayName; }
    static void setAppDisplayName(const QString &name);

    static QString settingsButtonColor() { return instance().m_buttonColor; }
    static void setSettingsButtonColor(const QString &color);
    // "6" at start: the last valid seat limit applied from the settings.
    static QString settingsMaxTicket() { return instance().m_maxTicket; }
    static void setSettingsMaxTicket(const QString &max);
    static QString loginLogoUrl() { return instance().m_loginLogoUrl; }
    static void setLoginLogoUrl(const QString &url);
    // The ISO code of the currency the service charges in ("EGP" at start):
    // what gateways are asked for and told, never the translated label the
    // screens show beside an amount.
    static QString settingsCurrencyCode() { return instance().m_currencyCode; }
    // Three letters, upper-cased; anything else keeps the current code.
    static void setSettingsCurrencyCode(const QString &code);
    static bool settingsApplied() { return instance().m_settingsApplied; }
    static void setSettingsApplied(bool applied);

    static bool openedFromNotification() { return instance().m_openedFromNotification; }
    static void setOpenedFromNotification(bool opened);

    // Back to the start values (tests).
    static void reset();

signals:
    void currentLanguageCodeChanged();
    void appDisplayNameChanged();
    void settingsChanged();
    void openedFromNotificationChanged();

private:
    AppGlobals() = default;

    QString m_languageCode = QStringLiteral("en");
    QString m_appDisplayName = QStringLiteral("Bus ");
    QString m_buttonColor;
    QString m_maxTicket = QStringLiteral("6");
    QString m_loginLogoUrl;
    QString m_currencyCode = QStringLiteral("EGP");
    bool m_settingsApplied = false;
    bool m_openedFromNotification = false;
};
