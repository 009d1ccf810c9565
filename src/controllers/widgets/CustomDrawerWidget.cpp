/*
 * Builds the side menu from one constant table and carries out what its rows ask for. refresh()
 * takes a snapshot of the sign-in state and the texts and then emits refreshed, the signal on
 * which the rows are read again. A tap arrives as a row id, is matched to its Item in the same
 * table and ends in a navigation step or in the logout dialog. Logging out empties the controllers
 * and the passenger's data first, then the stores, and opens the login page from the callback of
 * that last step.
 */
#include "CustomDrawerWidget.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "controllers/auth/SignInSession.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/Navigator.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

RouteSpec loginPage()
{
    return RouteSpec::page("authentication/LoginPage.qml", {{u"backFlag"_s, true}});
}

// A session box that cannot be opened gives no token either, so the menu then shows the signed-out
// rows.
bool tokenStored()
{
    return DBHelper::getToken().has_value();
}

// Ties an Item to the id that comes back on a tap and to what the row shows. Adding a row takes a
// line in the table and a case in activate().
struct RowDefinition
{
    CustomDrawerWidget::Item item;
    const char *id;
    // A function and not a text: the table can be constexpr, and the title is fetched in the
    // language in use when the rows are built.
    QString (*title)();
    const char *icon;
    // 0 always, 1 signed in only, -1 signed out only.
    int shownWhen;
};

// Menu order; a hidden row takes no room.
constexpr RowDefinition rowTable[] = {
    {CustomDrawerWidget::Item::Home, "home", &CtmStrings::homeMenuItem, "home", 0},
    {CustomDrawerWidget::Item::Login, "login", &CtmStrings::loginMenuItem, "login", -1},
    {CustomDrawerWidget::Item::BookingHistory, "bookingHistory", &CtmStrings::bookingHistoryMenuItem, "history", 1},
    {CustomDrawerWidget::Item::Offers, "offers", &CtmStrings::keyOffer, "local_offer", 0},
    {CustomDrawerWidget::Item::Notifications, "notifications", &CtmStrings::keyNavNotifications,
     "notifications_none", 1},
    {CustomDrawerWidget::Item::Language, "language", &CtmStrings::keyNavLanguage, "language", 0},
    {CustomDrawerWidget::Item::About, "about", &CtmStrings::aboutUsMenuItem, "multiline_chart", 0},
    {CustomDrawerWidget::Item::Policy, "policy", &CtmStrings::policyMenuItem, "local_police", 0},
    {CustomDrawerWidget::Item::Cookies, "cookies", &CtmStrings::cookiesMenuItem, "cookie", 0},
    {CustomDrawerWidget::Item::Terms, "terms", &CtmStrings::termsConditionMenuItem, "note_alt", 0},
    {CustomDrawerWidget::Item::FaqQuestion, "faqQuestion", &CtmStrings::questionMenuItem, "question_mark", 0},
    {CustomDrawerWidget::Item::ChangePassword, "changePassword", &CtmStrings::changePassMust, "lock_reset", 1},
    {CustomDrawerWidget::Item::DeleteAccount, "deleteAccount", &CtmStrings::accountDeleteMenuItem, "account_box", 1},
    {CustomDrawerWidget::Item::Logout, "logout", &CtmStrings::logoutMenuItem, "logout", 1},
};
} // namespace

CustomDrawerWidget::CustomDrawerWidget(QObject *parent) : QObject(parent)
{
    // The name follows the language: a settings read after a switch renames
    // the menu even while it is open.
    connect(&AppGlobals::instance(), &AppGlobals::appDisplayNameChanged, this, &CustomDrawerWidget::refresh);
    // Fills the members before anything reads them; otherwise the menu would count as signed out,
    // with empty texts, until the first refresh from outside.
    refresh();
}

QList<CustomDrawerWidget::Row> CustomDrawerWidget::rowsFor(bool signedIn)
{
    QList<Row> rows;
    for (const RowDefinition &screen : rowTable) {
        // Signed out, the five rows marked 1 drop out and 9 of the 14 remain; signed in, only the
        // login row goes and 13 remain.
        if ((screen.shownWhen == 1 && !signedIn) || (screen.shownWhen == -1 && signedIn))
            continue;
        rows << Row{screen.item, QString::fromLatin1(screen.id), screen.title(), QString::fromLatin1(screen.icon),
                    screen.item == Item::Login};
    }
    return rows;
}

QString CustomDrawerWidget::rowId(Item item)
{
    for (const RowDefinition &screen : rowTable) {
        if (screen.item == item)
            return QString::fromLatin1(screen.id);
    }
    // Reached only for an Item that has no line in the table.
    return {};
}

QVariantList CustomDrawerWidget::rowsModel() const
{
    QVariantList list;
    // Uses the state stored by refresh() and does not ask the store again, so the rows and the
    // signedIn property agree with each other until the next refresh.
    for (const Row &row : rowsFor(m_signedIn)) {
        list << QVariantMap{{u"id"_s, row.id},
                            {u"title"_s, row.title},
                            {u"icon"_s, row.icon},
                            {u"closesDrawer"_s, row.closesDrawer}};
    }
    return list;
}

void CustomDrawerWidget::refresh()
{
    m_signedIn = tokenStored();
    m_displayName = AppGlobals::appDisplayName();
    // Both values go in with one arg() call, which replaces the markers in a single pass: a "%2"
    // inside the app name would stay as it is. The name has to be read before this line.
    m_version = CtmStrings::keyAppVersion().arg(
        m_displayName.trimmed(),
        AppLocale::shownDigits(QStringLiteral(BUS_APP_VERSION), AppGlobals::currentLanguageCode()));
    m_rights = u"\u00A9 "_s + CtmStrings::keyAllRightReserved();
    // Comes last because the properties share this signal and are read again on it, so the members
    // must all be set by then.
    emit refreshed();
}

void CustomDrawerWidget::activate(const QString &id)
{
    // Searches the whole table, hidden rows included. An id that matches no line does nothing.
    for (const RowDefinition &screen : rowTable) {
        if (QLatin1StringView(screen.id) == id)
            return activate(screen.item);
    }
}

void CustomDrawerWidget::activate(Item item)
{
    auto &nav = Navigator::instance();
    // There is no default case, so a compiler with switch warnings on can point out an Item that
    // has no step here.
    switch (item) {
    case Item::Home:
        nav.pushNamed(u"/find_ticket"_s);
        break;
    case Item::Login:
        nav.pushNamed(u"/login"_s);
        break;
    case Item::BookingHistory:
        nav.push(RouteSpec::page("booking_process/BookingHistoryPage.qml"));
        break;
    case Item::Offers:
        nav.push(RouteSpec::page("offers/OfferPage.qml"));
        break;
    case Item::Notifications:
        // The token may have gone since the menu was built.
        if (tokenStored())
            nav.push(RouteSpec::page("notifications/NotificationList.qml"));
        else
            nav.replaceAll(loginPage());
        break;
    case Item::Language:
        nav.push(RouteSpec::page("languages/LanguageSelectionScreen.qml"));
        break;
    case Item::About:
        nav.pushNamed(u"/about_us"_s);
        break;
    case Item::Policy:
        nav.pushNamed(u"/policy"_s);
        break;
    case Item::Cookies:
        nav.pushNamed(u"/cookies"_s);
        break;
    case Item::Terms:
        nav.pushNamed(u"/terms_and_condition"_s);
        break;
    case Item::FaqQuestion:
        nav.pushNamed(u"/company_question"_s);
        break;
    case Item::ChangePassword:
        nav.push(RouteSpec::page("profile_settings/ChangePasswordPage.qml"));
        break;
    case Item::DeleteAccount:
        nav.pushNamed(u"/delete-account"_s);
        break;
    case Item::Logout:
        confirmLogout();
        break;
    }
}

int CustomDrawerWidget::confirmLogout()
{
    // The dialog's action calls logout() without a callback, so on this path a failure reaches the
    // passenger only through the alert that logout() itself shows.
    return CtmAlertDialog::showConfirmationDialog(CtmStrings::logoutMenuItem(), CtmStrings::keyLogoutConfirmMessage(),
                                                  CtmStrings::logoutMenuItem(), [] { logout(); });
}

void CustomDrawerWidget::logout(std::function<void(const QString &error)> done)
{
    auto &registry = ControllerRegistry::instance();
    // Each controller is optional: one that is not registered, or whose pointer comes back null,
    // is passed over and the logout goes on.
    if (registry.isRegistered<BookingController>()) {
        if (auto booking = registry.find<BookingController>())
            booking->reset();
    }
    if (registry.isRegistered<FindTicketController>()) {
        if (auto form = registry.find<FindTicketController>())
            form->clearAll();
    }
    // Nothing of the passenger who leaves stays on show: profile, saved passengers.
    SignInSession::forgetPassenger();
    // The callback captures only `done` and nothing of the menu, so it does not matter whether the
    // menu object still exists when it runs. The page changes once both stores have been dealt
    // with, whether or not that succeeded.
    DBHelper::signOut([done = std::move(done)](const QString &error) {
        Navigator::instance().replaceAllNamed(u"/login"_s);
        // The session has ended either way; what could not be removed is the
        // passenger's to know, since biometric sign-in may still offer it.
        if (!error.isEmpty()) {
            debugPrint(u"Logout: a store could not be cleared: "_s + error);
            CtmAlertDialog::fieldAlertDialog(CtmStrings::alert(), CtmStrings::keySavedSignInNotRemoved());
        }
        // Called last, after the login page and a possible alert have been asked for.
        if (done)
            done(error);
    });
}
