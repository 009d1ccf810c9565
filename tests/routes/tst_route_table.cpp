/*
 * Checks how a route name and its arguments become a RouteSpec, that is a page address plus the
 * properties handed to that page. Data functions supply the rows, and the test of the same name
 * resolves each through RouteGenerator and also checks that the page exists in the compiled-in
 * resources. The two seat-plan names have a test of their own because their properties are live
 * objects, one of them the booking controller held in the global registry. The last test pins the
 * full list of names and its order.
 */
#include "RouteGenerator.h"
#include "controllers/booking/BookingController.h"
#include "platform/ControllerRegistry.h"

#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;

// The route table: every route name builds its own screen with its own
// arguments, and any other name, however close, builds the error page.
class TestRouteTable : public QObject
{
    Q_OBJECT

    static QString page(const char *path) { return u"qrc:/qml/pages/"_s + QLatin1StringView(path); }

private slots:
    // Runs after every test and every data row. Building a seat-plan route leaves a booking
    // controller in the registry, which must not be found by the next test.
    void cleanup() { ControllerRegistry::instance().clear(); }

    // Covers twenty of the twenty-two names; the two seat-plan names are left to
    // bothSeatPlanNamesOpenTheSameScreen, since their properties cannot be written as fixed
    // values.
    void everyNameBuildsItsScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QVariantMap>("properties");
        const QVariantMap none;
        // The route name doubles as the row's tag, so a failure says at once which route broke.
        const auto row = [](const QString &name, const QString &source, const QVariantMap &properties) {
            QTest::newRow(qPrintable(name)) << name << source << properties;
        };
        row(u"/splash_screen"_s, page("splash_screen/SplashScreen.qml"), none);
        row(u"/login"_s, page("authentication/LoginPage.qml"), {{u"backFlag"_s, true}});
        row(u"/register"_s, page("authentication/RegistrationPage.qml"), none);
        row(u"/forget_password"_s, page("authentication/ForgotPasswordPage.qml"), none);
        row(u"/find_ticket"_s, page("booking_process/FindTicketPage.qml"), none);
        row(u"/profile"_s, page("profile_settings/ProfilePage.qml"), none);
        row(u"/change_password"_s, page("profile_settings/ChangePasswordPage.qml"), none);
        // Without an operator named, the deployment's own.
        row(u"/review"_s, page("review_section/Reviews.qml"), {{u"companyId"_s, u"19"_s}});
        row(u"/about_us"_s, page("company_info/AboutUs.qml"), none);
        row(u"/policy"_s, page("company_info/PolicyPage.qml"), {{u"isShowAppBar"_s, false}});
        row(u"/cookies"_s, page("company_info/CookiesPage.qml"), none);
        row(u"/delete-account"_s, page("widgets/DeleteAccountScreen.qml"), none);
        row(u"/terms_and_condition"_s, page("company_info/TermsAndConditionPage.qml"), none);
        row(u"/company_faq"_s, page("company_info/FAQPage.qml"), none);
        row(u"/company_question"_s, page("company_info/FAQQuestionPage.qml"), none);
        row(u"/success_ful"_s, page("success_page/SuccessFulPage.qml"), {{u"openTicket"_s, false}});
        row(u"/paypal"_s, page("payment_method/PaypalPaymentView.qml"), none);
        row(u"/support"_s, page("company_info/SupportScreen.qml"), none);
        row(u"/notification_list"_s, page("notifications/NotificationList.qml"), none);
        row(u"/offer"_s, page("offers/OfferPage.qml"), none);
    }
    void everyNameBuildsItsScreen()
    {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(QVariantMap, properties);
        // Every route is given an argument it does not know. As the properties are compared as a
        // whole, a route that passed it through would fail.
        const RouteSpec route = RouteGenerator::generatorRoute(name, QVariantMap{{u"ignored"_s, 1}});
        QCOMPARE(route.source, QUrl(source));
        QCOMPARE(route.properties, properties);
        // QFile wants the ":" form of a resource path, so "qrc:/qml/pages/offers/OfferPage.qml" is
        // looked up as ":/qml/pages/offers/OfferPage.qml". This catches a page that is routed to
        // but not bundled.
        QVERIFY2(QFile::exists(u":"_s + route.source.path()), qPrintable(route.source.toString()));
    }

    // The reviews route is the one that passes an argument on: the operator.
    void reviewsNameTheirOperator()
    {
        // The operator id is trimmed on its way to the page, so " 4 " arrives as "4".
        const RouteSpec named = RouteGenerator::generatorRoute(u"/review"_s, QVariantMap{{u"companyId"_s, u" 4 "_s}});
        QCOMPARE(named.properties, (QVariantMap{{u"companyId"_s, u"4"_s}}));
        // An id that is present but empty counts as not given and falls back to "19", the same as
        // when the argument is left out.
        const RouteSpec blank = RouteGenerator::generatorRoute(u"/review"_s, QVariantMap{{u"companyId"_s, u""_s}});
        QCOMPARE(blank.properties, (QVariantMap{{u"companyId"_s, u"19"_s}}));
    }

    // Both seat-plan names open the one seat grid on the shared booking state.
    void bothSeatPlanNamesOpenTheSameScreen()
    {
        const RouteSpec first = RouteGenerator::generatorRoute(u"/seat_plan"_s, {});
        const RouteSpec second = RouteGenerator::generatorRoute(u"/dynamic_seat_plan"_s, {});
        QCOMPARE(first.source, QUrl(page("booking_process/SeatPlanPage.qml")));
        QCOMPARE(second.source, first.source);
        QVERIFY(QFile::exists(u":"_s + first.source.path()));
        // Nothing here registers a booking controller, so finding one shows that building the
        // route put it in the registry.
        const auto booking = ControllerRegistry::instance().find<BookingController>();
        QVERIFY(booking);
        // Both routes must carry the very same controller, compared by pointer, so that the seat
        // plan stays shared whichever name was used.
        for (const RouteSpec *route : {&first, &second}) {
            QCOMPARE(route->properties.value(u"seatPlan"_s).value<QObject *>(), booking.get());
            QVERIFY(route->properties.value(u"pageState"_s).value<QObject *>());
        }
        // Each build has a seat choice of its own.
        QVERIFY(first.properties.value(u"pageState"_s) != second.properties.value(u"pageState"_s));
    }

    // Matching is exact: case, slashes, blanks and hyphens all count, and a name is not trimmed
    // the way the operator id is. Near misses such as "/delete_account" for "/delete-account" must
    // therefore fail too.
    void otherNamesBuildTheErrorPage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("wrong case") << u"/Login"_s;
        QTest::newRow("all capitals") << u"/FIND_TICKET"_s;
        QTest::newRow("trailing slash") << u"/login/"_s;
        QTest::newRow("no leading slash") << u"login"_s;
        QTest::newRow("leading blank") << u" /login"_s;
        QTest::newRow("unknown") << u"/checkout"_s;
        QTest::newRow("root") << u"/"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("hyphen for underscore") << u"/find-ticket"_s;
        QTest::newRow("underscore for hyphen") << u"/delete_account"_s;
    }
    void otherNamesBuildTheErrorPage()
    {
        QFETCH(QString, name);
        const RouteSpec route = RouteGenerator::generatorRoute(name, {});
        // The error page gets no properties, not even the name that was asked for, and it must be
        // bundled like any other page.
        QCOMPARE(route.source, RouteGenerator::routeErrorPage());
        QVERIFY(route.properties.isEmpty());
        QVERIFY(QFile::exists(u":"_s + route.source.path()));
    }

    // The table holds these names and no others, in this order.
    void theTableHoldsEveryRouteName()
    {
        // List comparison covers length and order. A new route has to be added here at its place
        // in the table, and also as a row in everyNameBuildsItsScreen_data if its properties are
        // fixed.
        const QStringList expected{
            u"/splash_screen"_s, u"/login"_s, u"/register"_s, u"/forget_password"_s,
            u"/find_ticket"_s, u"/seat_plan"_s, u"/profile"_s, u"/change_password"_s,
            u"/review"_s, u"/about_us"_s, u"/policy"_s, u"/cookies"_s,
            u"/delete-account"_s, u"/terms_and_condition"_s, u"/company_faq"_s, u"/company_question"_s,
            u"/dynamic_seat_plan"_s, u"/success_ful"_s, u"/paypal"_s, u"/support"_s,
            u"/notification_list"_s, u"/offer"_s,
        };
        QCOMPARE(RouteGenerator::routeNames(), expected);
    }
};

// The moc include below has to stay, because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestRouteTable)
#include "tst_route_table.moc"
