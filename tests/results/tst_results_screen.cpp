#include "AppScreenHarness.h"
#include "ResultsTestSupport.h"
#include "ServiceTestEnvironment.h"

#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "controllers/booking/FilterController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/TripResultsListModel.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/settings/SettingController.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;


// The results screen in the real window against the local booking service,
// in English and Arabic: a search opens it, the passenger filters by
// operator and time band, modifies the route, and taps a trip while signed
// out, which opens the sign-in page. Screenshots of each step go to the
// test output folder.
class TestResultsScreen : public QObject
{
    Q_OBJECT

    // One engine for both languages: the platform singletons belong to one engine.
    AppScreenHarness app;

    QQuickItem *item(const QString &name) const { return app.item(name); }

    static QString shot(const QString &step, const QString &language)
    {
        return u"results-"_s + step + u"-"_s + language;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }

    void cleanupTestCase() { app.stop(); }

    void searchFilterModifyAndTap_data() { AppScreenHarness::languageRows(); }
    void searchFilterModifyAndTap()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        auto &registry = ControllerRegistry::instance();

        // The home search: the form's route and date, the trip search, then
        // the results page with the search that produced them.
        auto form = registry.putIfAbsent<FindTicketController>([] { return std::make_shared<FindTicketController>(); });
        auto booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
        QVERIFY(searchSampleRoute(*form, *booking));
        const QString dateText = DateHelper::fullDateTimeText(form->departDate());
        const Json body = form->requestBody(nullptr);
        const int total = int(booking->tripList().size());
        QVERIFY(total >= 4);
        const auto page = TripResultsPageState::open(form->fromName(), form->toName(), dateText, body);

        QTRY_VERIFY_WITH_TIMEOUT(item(u"tripCard0"_s), 10000);
        QCOMPARE(item(u"headerFromName"_s)->property("text").toString(), form->fromName());
        QVERIFY(app.shoot(shot(u"list"_s, language)));

        // Filter by the second operator of the list and the morning band.
        FilterController *filter = page->filter();
        QTRY_VERIFY_WITH_TIMEOUT(filter->companyNames().size() > 1, 10000);
        const QString company = filter->companyNames().at(1);
        QVERIFY(app.click(u"filterBar"_s));
        QTRY_VERIFY(item(u"companyChip1"_s));
        QVERIFY(app.click(u"companyChip1"_s));
        QVERIFY(app.click(u"timeChip0"_s));
        QTRY_COMPARE(filter->selectedCompanies(), QStringList{company});
        QCOMPARE(filter->selectedTimes(), QStringList{FilterController::timeBandLabels().first()});
        QVERIFY(app.shoot(shot(u"filters"_s, language)));
        QVERIFY(app.click(u"applyFiltersButton"_s));
        TripResultsListModel *cards = page->cards();
        QTRY_VERIFY(cards->rowCount() > 0 && cards->rowCount() < total);
        for (int row = 0; row < cards->rowCount(); ++row) {
            QCOMPARE(cards->trip(row)->companyName.value_or(QString()), company);
            const auto hour = FilterController::getHoursFromTimeString(cards->trip(row)->startTime.value_or(QString()));
            QVERIFY(hour && *hour >= 6 && *hour <= 11);
        }
        QTRY_VERIFY(!item(u"filterSheet"_s) && !item(u"applyFiltersButton"_s));
        QVERIFY(app.shoot(shot(u"filtered"_s, language)));

        // Modify the route: swap it and search again; the filters stay.
        const qsizetype searchesBefore = env.service().requestsTo(u"triplist"_s, u"POST"_s).size();
        QVERIFY(app.click(u"modifySearchButton"_s));
        QTRY_VERIFY(item(u"modifySearchPanel"_s) && item(u"modifySearchPanel"_s)->property("slide").toReal() == 0.0);
        QVERIFY(app.click(u"overlaySwapButton"_s));
        QTRY_COMPARE(item(u"headerFromName"_s)->property("text").toString(), form->toName());
        QVERIFY(app.shoot(shot(u"modify"_s, language)));
        QVERIFY(app.click(u"modifySearchSubmit"_s));
        QTRY_COMPARE_WITH_TIMEOUT(env.service().requestsTo(u"triplist"_s, u"POST"_s).size(), searchesBefore + 1, 10000);
        const Json sent = env.service().requestsTo(u"triplist"_s, u"POST"_s).last().json();
        QCOMPARE(sent.value("pick_location_id", ""), "2");
        QCOMPARE(sent.value("drop_location_id", ""), "1");
        QVERIFY(!sent.contains("offer"));
        QTRY_VERIFY_WITH_TIMEOUT(page->tripsLoaded() && cards->rowCount() > 0, 10000);
        QTRY_VERIFY(!item(u"modifySearchPanel"_s));
        QCOMPARE(filter->selectedCompanies(), QStringList{company});
        QTRY_COMPARE(form->fromLocationId(), std::optional<QString>(u"2"_s));
        QTRY_VERIFY(item(u"tripCard0"_s));
        QVERIFY(app.shoot(shot(u"modified"_s, language)));

        // Signed out, a tap on a trip opens the sign-in page.
        QVERIFY(app.click(u"tripCard0"_s));
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/login"_s, 5000);
        QTRY_VERIFY(item(u"loginPage"_s));
        QVERIFY(app.shoot(shot(u"signin"_s, language)));
        QCOMPARE(cards->trip(0)->pickLocationId, std::optional<QString>(u"2"_s));
    }
};

QTEST_MAIN(TestResultsScreen)
#include "tst_results_screen.moc"
