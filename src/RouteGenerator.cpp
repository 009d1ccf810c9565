/*
 * Turns a route name and its arguments into what the navigator needs to show a screen: the QML
 * file's address, the initial properties and, for some screens, the shared objects behind them.
 * One fixed table holds all routes. A row either computes plain properties from the arguments or
 * hands over to a builder that sets up objects first. Lookup and the list of names both read this
 * table, so a new row is at once reachable and covered by the self-test.
 */
#include "RouteGenerator.h"

#include "controllers/booking/BookingController.h"
#include "controllers/booking/SeatPlanPageState.h"
#include "controllers/company_info/CompanyInfoController.h"
#include "platform/ControllerRegistry.h"

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct Route
{
    QString name;
    QString source;
    // Called only when the row has no `build`; rows with a builder fill this place with `none`.
    std::function<QVariantMap(const QVariant &arguments)> properties;
    // For screens built on shared objects rather than plain values.
    std::function<RouteSpec(const QUrl &source)> build = {};
};

// Stands in where a page takes no initial properties; whatever arguments the caller passed are
// dropped.
QVariantMap none(const QVariant &) { return {}; }

// The seat grid reads the shared booking state and keeps a choice of its own.
RouteSpec seatPlanPage(const QUrl &source)
{
    // Reuses the registered booking controller if there is one, so choices made on earlier pages
    // are still there; the factory runs only when it is absent.
    auto booking = ControllerRegistry::instance().putIfAbsent<BookingController>(
        [] { return std::make_shared<BookingController>(); });
    // New for each opening, so a seat page never starts with the page state of an earlier one.
    auto state = std::make_shared<SeatPlanPageState>();
    // The properties carry raw pointers, which keep nothing alive. The shared pointers in the last
    // part own the two objects, and the page depends on them for as long as it is shown.
    return {source,
            {{u"seatPlan"_s, QVariant::fromValue<QObject *>(booking.get())},
             {u"pageState"_s, QVariant::fromValue<QObject *>(state.get())}},
            {booking, state}};
}

QString page(const char *path)
{
    return u"qrc:/qml/pages/"_s + QLatin1StringView(path);
}

// Built on the first call and kept for the rest of the run. The order of the rows is the order
// routeNames() returns.
const std::vector<Route> &routes()
{
    static const std::vector<Route> table{
        {u"/splash_screen"_s, page("splash_screen/SplashScreen.qml"), none},
        {u"/login"_s, page("authentication/LoginPage.qml"),
         [](const QVariant &) { return QVariantMap{{u"backFlag"_s, true}}; }},
        {u"/register"_s, page("authentication/RegistrationPage.qml"), none},
        {u"/forget_password"_s, page("authentication/ForgotPasswordPage.qml"), none},
        {u"/find_ticket"_s, page("booking_process/FindTicketPage.qml"), none},
        {u"/seat_plan"_s, page("booking_process/SeatPlanPage.qml"), none, seatPlanPage},
        {u"/profile"_s, page("profile_settings/ProfilePage.qml"), none},
        {u"/change_password"_s, page("profile_settings/ChangePasswordPage.qml"), none},
        // The operator whose reviews show: the one the passenger came from,
        // else the deployment's own.
        {u"/review"_s, page("review_section/Reviews.qml"),
         [](const QVariant &arguments) {
             // Arguments that are no map, or lack the key, end as an empty text and so give the
             // default. An id of " 12 " is passed on as "12", and one of blanks only counts as
             // missing.
             const QString id = arguments.toMap().value(u"companyId"_s).toString().trimmed();
             return QVariantMap{
                 {u"companyId"_s, id.isEmpty() ? CompanyInfoController::defaultReviewCompanyId() : id}};
         }},
        {u"/about_us"_s, page("company_info/AboutUs.qml"), none},
        {u"/policy"_s, page("company_info/PolicyPage.qml"),
         [](const QVariant &) { return QVariantMap{{u"isShowAppBar"_s, false}}; }},
        {u"/cookies"_s, page("company_info/CookiesPage.qml"), none},
        {u"/delete-account"_s, page("widgets/DeleteAccountScreen.qml"), none},
        {u"/terms_and_condition"_s, page("company_info/TermsAndConditionPage.qml"), none},
        {u"/company_faq"_s, page("company_info/FAQPage.qml"), none},
        {u"/company_question"_s, page("company_info/FAQQuestionPage.qml"), none},
        {u"/dynamic_seat_plan"_s, page("booking_process/SeatPlanPage.qml"), none, seatPlanPage},
        {u"/success_ful"_s, page("success_page/SuccessFulPage.qml"),
         [](const QVariant &) { return QVariantMap{{u"openTicket"_s, false}}; }},
        {u"/paypal"_s, page("payment_method/PaypalPaymentView.qml"), none},
        {u"/support"_s, page("company_info/SupportScreen.qml"), none},
        {u"/notification_list"_s, page("notifications/NotificationList.qml"), none},
        {u"/offer"_s, page("offers/OfferPage.qml"), none},
    };
    return table;
}
} // namespace

const QUrl &RouteGenerator::routeErrorPage()
{
    static const QUrl page(u"qrc:/qml/pages/RouteErrorPage.qml"_s);
    return page;
}

RouteSpec RouteGenerator::generatorRoute(const QString &name, const QVariant &arguments)
{
    for (const Route &r : routes()) {
        // The name must match exactly, including case and the leading slash. A builder gets only
        // the address, so arguments given to a seat plan route have no effect.
        if (r.name == name)
            return r.build ? r.build(QUrl(r.source)) : RouteSpec{QUrl(r.source), r.properties(arguments)};
    }
    return {routeErrorPage(), {}};
}

QStringList RouteGenerator::routeNames()
{
    QStringList names;
    for (const Route &r : routes())
        names << r.name;
    return names;
}
