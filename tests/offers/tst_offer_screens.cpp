// The offers page and the offer details in the real window, in English and
// Arabic: from the home page's "View All" to a company's offers, one offer's
// details, and "Apply Offer", after which the home page alone is left and
// searches the offer's route with its code. Screenshots of each step go to
// the test output folder.

#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "platform/Clock.h"
#include "platform/MessageHost.h"
#include "controllers/booking/BookingController.h"
#include "controllers/offers/OfferController.h"
#include "controllers/settings/SettingController.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QAccessible>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

class TestOfferScreens : public QObject
{
    Q_OBJECT
    AppScreenHarness app;

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }

    void cleanupTestCase() { app.stop(); }

    void browseAndApply_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("searches");
        // The offers load carries the app language, so an offer names its
        // places as the search form does and the home page searches them.
        QTest::newRow("English") << u"en"_s << true;
        QTest::newRow("Arabic") << u"ar"_s << true;
    }
    void browseAndApply()
    {
        QFETCH(QString, language);
        QFETCH(bool, searches);
        ServiceTestEnvironment env;
        Platform::preferences().setString(u"language_code"_s, language);
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);
        auto &registry = ControllerRegistry::instance();
        auto settings = registry.put(std::make_shared<SettingController>(), true);
        app.root->follow(settings.get());
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isLoading() && settings->areaCount() > 0, 15000);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(app.item(u"findTicketPage"_s));
        auto booking = registry.find<BookingController>();
        QVERIFY(booking);
        QTRY_VERIFY_WITH_TIMEOUT(booking->offerCount() > 0, 15000);

        // "View All" opens the offers page with every offer and "All" chosen.
        QVERIFY(app.click(u"offersViewAll"_s));
        QTRY_VERIFY(app.item(u"offerPage"_s));
        QTRY_VERIFY(app.item(u"offerTile3"_s));
        QVERIFY(app.item(u"offerBanner"_s));
        QVERIFY(app.shoot(u"offers-all-"_s + language));

        // A company chip narrows the grid to that company's offers.
        QVERIFY(app.click(u"companyChip3"_s));
        QTRY_VERIFY(booking->selectedCompany().has_value());
        const QString companyId = booking->selectedCompany()->id.value_or(QString());
        QTRY_VERIFY(!app.item(u"offerTile3"_s));
        QVERIFY(!booking->filteredOffers().empty());
        for (const Offer &offer : booking->filteredOffers()) {
            QVERIFY(std::any_of(offer.companies.begin(), offer.companies.end(),
                                [&](const Company &c) { return c.id == companyId; }));
        }
        QVERIFY(app.shoot(u"offers-company-"_s + language));

        // The first of them: its details, then Apply Offer.
        const Offer chosen = booking->filteredOffers().front();
        QVERIFY(app.click(u"offerTile0"_s));
        QTRY_VERIFY(app.item(u"offerDetailsScreen"_s));
        QTRY_COMPARE(app.item(u"offerTitle"_s)->property("text").toString(), chosen.title.value_or(QString()));
        QVERIFY(app.item(u"offerCodeChip"_s));
        // The terms as words, to the eye and to a screen reader: no tag, no
        // line of a bullet alone.
        QTRY_VERIFY(app.item(u"termsLine0"_s));
        for (int i = 0; QQuickItem *line = app.item(u"termsLine"_s + QString::number(i)); ++i) {
            QAccessibleInterface *told = QAccessible::queryAccessibleInterface(line);
            QVERIFY(told);
            const QString name = told->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty() && !name.contains(u'<') && !name.contains(u'>'), qPrintable(name));
            QCOMPARE(line->property("lineCount").toInt() > 0, true);
            QVERIFY2(line->property("text").toString().mid(2).trimmed() == name, qPrintable(name));
        }
        QVERIFY(app.shoot(u"offer-details-"_s + language));

        MessageHost::instance().clearHistory();
        const qsizetype searchesBefore = env.service().requestsTo(u"triplist"_s, u"POST"_s).size();
        QVERIFY(app.click(u"applyOfferButton"_s));
        QTRY_COMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        QCOMPARE(booking->selectedOffer(), chosen);
        auto offers = registry.putIfAbsent<OfferController>([] { return std::make_shared<OfferController>(); });
        QCOMPARE(offers->selectedOffer(), chosen);

        // The home page fills the form from the offer and searches with its code.
        if (searches) {
            QTRY_COMPARE_WITH_TIMEOUT(env.service().requestsTo(u"triplist"_s, u"POST"_s).size(), searchesBefore + 1,
                                      15000);
            const Json sent = env.service().requestsTo(u"triplist"_s, u"POST"_s).last().json();
            QCOMPARE(QString::fromStdString(sent.value("offer", std::string())), chosen.code.value_or(QString()));
            // The offer's first day may have gone: never searched for a day that has passed.
            const QDate day = QDate::fromString(QString::fromStdString(sent.value("journeydate", std::string())),
                                                u"yyyy-MM-dd"_s);
            QVERIFY(day.isValid() && day >= Platform::clock().now().date());
            QVERIFY(!sent.value("pick_location_id", std::string()).empty());
            QVERIFY(!sent.value("drop_location_id", std::string()).empty());
        } else {
            QTRY_VERIFY(app.item(u"findTicketPage"_s));
            QVERIFY(app.shoot(u"offer-applied-"_s + language));
            QCOMPARE(env.service().requestsTo(u"triplist"_s, u"POST"_s).size(), searchesBefore);
            QCOMPARE(booking->selectedOffer(), chosen);
        }
        if (searches) {
            // The results (today's trips, or none once the day's last bus
            // has left), with no plea to search over them.
            QTRY_VERIFY_WITH_TIMEOUT(app.item(u"tripResultsPage"_s), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(booking->tripsLoaded(), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(app.item(u"noTripsState"_s) || app.item(u"tripCard0"_s), 15000);
            QVERIFY(app.still());
            for (const auto &bar : MessageHost::instance().snackBarHistory())
                QVERIFY2(bar.title != CtmStrings::keyApplyOffer(), qPrintable(bar.message));
            QVERIFY(!app.item(u"snackBar"_s));
        }
        booking->reset();
        Navigator::instance().clear();
    }

    // ALEX50 (EGP 50 off Cairo to Alexandria) applied from its details: the
    // results' cards strike the seat's fare and show the fare less the offer.
    void appliedOfferShowsBothFares_data() { AppScreenHarness::languageRows(); }
    void appliedOfferShowsBothFares()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        Platform::preferences().setString(u"language_code"_s, language);
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);
        auto &registry = ControllerRegistry::instance();
        auto settings = registry.put(std::make_shared<SettingController>(), true);
        app.root->follow(settings.get());
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isLoading() && settings->areaCount() > 0, 15000);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(app.item(u"findTicketPage"_s));
        auto booking = registry.find<BookingController>();
        QVERIFY(booking);
        QTRY_VERIFY_WITH_TIMEOUT(booking->offerCount() > 0, 15000);

        QVERIFY(app.click(u"offersViewAll"_s));
        QTRY_VERIFY(app.item(u"offerTile0"_s));
        QTRY_VERIFY(!booking->filteredOffers().empty());
        const Offer alex = booking->filteredOffers().front();
        QCOMPARE(alex.code.value_or(QString()), u"ALEX50"_s);
        QVERIFY(app.click(u"offerTile0"_s));
        QTRY_VERIFY(app.item(u"applyOfferButton"_s));
        MessageHost::instance().clearHistory();
        QVERIFY(app.click(u"applyOfferButton"_s));

        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"tripCard0"_s), 20000);
        QTRY_VERIFY(app.item(u"oldFare0"_s));
        QVERIFY(app.still());
        for (const auto &bar : MessageHost::instance().snackBarHistory())
            QVERIFY2(bar.title != CtmStrings::keyApplyOffer(), qPrintable(bar.message));
        QVERIFY(!app.item(u"snackBar"_s));
        const QString fare = app.text(u"fare0"_s);
        const QString struck = app.text(u"oldFare0"_s);
        QVERIFY(!fare.isEmpty());
        QVERIFY2(struck != fare, qPrintable(fare));
        if (language == u"en"_s) {
            // "EGP 200.00" struck, "EGP 150.00" to pay.
            const auto was = MoneyText::parse(struck.mid(4));
            const auto is = MoneyText::parse(fare.mid(4));
            QVERIFY2(was && is, qPrintable(struck + u" / "_s + fare));
            QCOMPARE(*is, std::max(0.0, *was - double(alex.discount.value_or(0))));
        }
        QVERIFY(app.shoot(u"offer-fares-"_s + language));
        booking->reset();
        Navigator::instance().clear();
    }
};

QTEST_MAIN(TestOfferScreens)
#include "tst_offer_screens.moc"
