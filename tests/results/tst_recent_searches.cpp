/*
 * Checks how a search is stored, listed and repeated, and how an offer fills the search form.
 * Fixture registers the controllers on top of a test service and waits for the areas, since
 * repeats and offers look places up in that list. Data runs both ways: searchFor() takes a search
 * from the form into the stored list, and a repeat takes an entry back into the form. The offer
 * tests script the service's answer, load it through the booking controller and read it from the
 * strip. The language and the registry are global, so a test that changes the language puts it
 * back.
 */
#include "ServiceTestEnvironment.h"

#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/OffersStrip.h"
#include "controllers/booking/RecentSearches.h"
#include "controllers/settings/SettingController.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Lets parseDate_data() keep a day that may be absent in a test column. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QDate>)

namespace {
CountryWiseAreaModel area(const char *id, const char *name)
{
    Json json = Json::object();
    // A null pointer becomes a JSON null, not an empty text, so fromJson() meets an id or name
    // that is really absent.
    json["id"] = id ? Json(id) : Json();
    json["name"] = name ? Json(name) : Json();
    return CountryWiseAreaModel::fromJson(json);
}

// The odd entries serve resolveByName(): "giza" tests the ignoring of case, Luxor is found by name
// but has no id to give, and the area without a name must not be the match for a blank one.
const QList<CountryWiseAreaModel> areas{area("1", "Cairo"), area("2", "Alexandria"), area("3", "giza"),
                                        area(nullptr, "Luxor"), area("5", nullptr)};

QVariantMap entry(const char *pick, const char *drop, const char *journeyDate, const char *from = "A",
                  const char *to = "B")
{
    QVariantMap map{{u"from"_s, QString::fromUtf8(from)},
                    {u"to"_s, QString::fromUtf8(to)},
                    {u"pick_location_id"_s, QString::fromUtf8(pick)},
                    {u"drop_location_id"_s, QString::fromUtf8(drop)}};
    // With a null the key is left out altogether, which is a different case from a key holding an
    // empty text.
    if (journeyDate)
        map.insert(u"journeyDate"_s, QString::fromUtf8(journeyDate));
    return map;
}

// The environment is declared first, so it is built before the controllers and destroyed after
// this struct has let go of them.
struct Fixture
{
    ServiceTestEnvironment env;
    std::shared_ptr<SettingController> settings;
    std::shared_ptr<BookingController> booking;
    std::shared_ptr<FindTicketController> form;
    std::shared_ptr<RecentSearches> recent;

    Fixture()
    {
        auto &registry = ControllerRegistry::instance();
        settings = registry.put(std::make_shared<SettingController>(), true);
        booking = registry.put(std::make_shared<BookingController>());
        form = registry.put(std::make_shared<FindTicketController>());
        recent = registry.put(std::make_shared<RecentSearches>(), true);
        // The areas arrive asynchronously. The macro returns from the function it stands in, so
        // inside the lambda a timeout marks the test failed and the constructor still finishes.
        [this] { QTRY_VERIFY_WITH_TIMEOUT(settings->areaCount() > 2, 10000); }();
    }

    // Saving reads the search from the form, so the form is filled first. It keeps that search
    // afterwards: a test that checks what a repeat fills in has to clear it.
    void searchFor(const char *pick, const char *from, const char *drop, const char *to, const QDate &day)
    {
        form->setFromLocation(QString::fromUtf8(pick), QString::fromUtf8(from));
        form->setToLocation(QString::fromUtf8(drop), QString::fromUtf8(to));
        form->setDepartDate(DateHelper::startOfDay(day));
        RecentSearches::saveRecentSearch(*settings, *form);
    }
};
} // namespace

// The recent searches (their entries, the list shown and the repeat) and
// the offers strip with its pre-fill of the form.
class TestRecentSearches : public QObject
{
    Q_OBJECT

private slots:
    void entriesAndDuplicates()
    {
        Fixture f;
        // Arabic is set on purpose: a stored date made with the display format would show up here
        // through its digits.
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        const QDate march7(2025, 3, 7);
        f.searchFor("1", "Cairo", "2", "Alexandria", march7);
        f.searchFor("1", "Cairo", "2", "Alexandria", march7);
        QCOMPARE(f.settings->recentSearches().size(), 1);
        // Written the same whatever the language: Western digits.
        const QVariantMap first = f.settings->recentSearches().first().toMap();
        // The seventh of March tells the two orders apart: the shown form puts the day first, so
        // 07/03 is not the third of July.
        QCOMPARE(first.value(u"date"_s).toString(), u"07/03/2025"_s);
        QCOMPARE(first.value(u"journeyDate"_s).toString(), u"2025-03-07"_s);
        // Fixes the size of a stored entry, so a key added to it has to be counted here too.
        QCOMPARE(first.keys().size(), 6);

        // The date is part of what makes two searches the same, so the same route one day later is
        // a second entry.
        f.searchFor("1", "Cairo", "2", "Alexandria", march7.addDays(1));
        QCOMPARE(f.settings->recentSearches().size(), 2);
        // Same ids and date under new names replace the older entry.
        f.searchFor("1", "Al Qahira", "2", "Alex", march7);
        QCOMPARE(f.settings->recentSearches().size(), 2);
        // The older entry is removed and the new one appended, not renamed in place: 7 March, 8
        // March becomes 8 March, 7 March. Renaming in place would leave "Cairo" of 8 March last.
        QCOMPARE(f.settings->recentSearches().last().toMap().value(u"from"_s).toString(), u"Al Qahira"_s);
        // An element that is not a map never matches and stays.
        f.settings->setRecentSearches(QVariantList{u"odd"_s} + f.settings->recentSearches());
        f.searchFor("1", "Cairo", "2", "Alexandria", march7);
        QCOMPARE(f.settings->recentSearches().first().toString(), u"odd"_s);
        // The language is global and outlives the fixture, so it is put back for the tests that
        // follow.
        AppGlobals::reset();
    }

    void shownNewestFirst()
    {
        Fixture f;
        QVERIFY(f.recent->rows().isEmpty());
        QSignalSpy rowsChanged(f.recent.get(), &RecentSearches::rowsChanged);
        // Only the day differs, 1 to 4 March, so no search replaces another and the signal is due
        // four times.
        for (int i = 0; i < 4; ++i)
            f.searchFor("1", "Cairo", "2", "Alexandria", QDate(2025, 3, 1 + i));
        QCOMPARE(rowsChanged.count(), 4);
        const QVariantList rows = f.recent->rows();
        // Four searches are stored and three are shown: 4, 3 and 2 March. The oldest, 1 March,
        // drops out of the list.
        QCOMPARE(rows.size(), 3);
        // Dated as the rest of the app dates a day.
        QCOMPARE(rows.at(0).toMap().value(u"date"_s).toString(), u"04 Mar, 2025"_s);
        QCOMPARE(rows.at(2).toMap().value(u"date"_s).toString(), u"02 Mar, 2025"_s);
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        // The rows are asked for again because the list above is a copy that holds English texts.
        // The new call gives the same day in the language now set.
        const QString arabic = f.recent->rows().at(0).toMap().value(u"date"_s).toString();
        QCOMPARE(arabic, DateHelper::displayDate(QDate(2025, 3, 4), u"ar"_s));
        // The expected text above comes from displayDate() itself, so its digits and its Arabic
        // comma are checked here against literal ones.
        QVERIFY2(arabic.startsWith(u"٠٤ "_s) && arabic.endsWith(u"، ٢٠٢٥"_s), qPrintable(arabic));
        AppGlobals::reset();
    }

    void resolveByName_data()
    {
        QTest::addColumn<QString>("name");
        // An absent id covers two cases: no area has the name, or the area that has it carries no
        // id.
        QTest::addColumn<std::optional<QString>>("id");
        QTest::newRow("exact") << u"Cairo"_s << std::optional<QString>(u"1"_s);
        QTest::newRow("blanks and capitals") << u"  GIZA "_s << std::optional<QString>(u"3"_s);
        QTest::newRow("no id") << u"luxor"_s << std::optional<QString>();
        QTest::newRow("unknown") << u"Aswan"_s << std::optional<QString>();
        QTest::newRow("blank") << u"   "_s << std::optional<QString>();
    }
    void resolveByName()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, id);
        QCOMPARE(RecentSearches::resolveLocationIdByName(areas, name), id);
    }

    void parseDate_data()
    {
        // The column is a QVariant so that a value that is missing (an invalid QVariant) can be
        // told from a text of blanks.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<std::optional<QDate>>("date");
        QTest::newRow("request form") << QVariant(u"2025-03-07"_s) << std::optional<QDate>(QDate(2025, 3, 7));
        QTest::newRow("shown form") << QVariant(u" 07/03/2025 "_s) << std::optional<QDate>(QDate(2025, 3, 7));
        QTest::newRow("dashes") << QVariant(u"07-03-2025"_s) << std::optional<QDate>(QDate(2025, 3, 7));
        QTest::newRow("Arabic-Indic digits") << QVariant(u"٠٧/٠٣/٢٠٢٥"_s) << std::optional<QDate>(QDate(2025, 3, 7));
        // A day the month does not have is refused, not carried over into 2 March.
        QTest::newRow("impossible day") << QVariant(u"2025-02-30"_s) << std::optional<QDate>();
        QTest::newRow("words") << QVariant(u"7 March"_s) << std::optional<QDate>();
        QTest::newRow("empty") << QVariant(u"  "_s) << std::optional<QDate>();
        QTest::newRow("absent") << QVariant() << std::optional<QDate>();
    }
    void parseDate()
    {
        QFETCH(QVariant, value);
        QFETCH(std::optional<QDate>, date);
        QCOMPARE(RecentSearches::parseRecentSearchDate(value), date);
    }

    void repeat_data()
    {
        QTest::addColumn<QVariantMap>("entry");
        // The enum travels as an int, so the test column needs no metatype for it.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QDate>("departure");
        // Both ids are empty, so the places can be found only through their names, here with
        // blanks and other capitals.
        QVariantMap byName = entry("", "", "2025-03-07", "  CAIRO ", "alexandria");
        // Without the request date the repeat falls back on the shown date, which is read day
        // first.
        QVariantMap onlyShownDate = entry("1", "2", nullptr);
        onlyShownDate.insert(u"date"_s, u"07/03/2025"_s);
        // The form takes the place as the current list names it (the list of
        // the language shown), not the name the entry was saved with.
        QTest::newRow("ids and date") << entry("1", "2", "2025-03-08") << int(RecentSearches::Repeat::Ready)
                                      << u"Cairo"_s << QDate(2025, 3, 8);
        QTest::newRow("ids by name") << byName << int(RecentSearches::Repeat::Ready) << u"Cairo"_s
                                     << QDate(2025, 3, 7);
        QTest::newRow("shown date only") << onlyShownDate << int(RecentSearches::Repeat::Ready) << u"Cairo"_s
                                         << QDate(2025, 3, 7);
        // The date is good in this row, so the place alone causes the refusal: the id is empty and
        // no area is called Atlantis.
        QTest::newRow("unknown place") << entry("", "2", "2025-03-07", "Atlantis") << int(RecentSearches::Repeat::MissingLocation)
                                       << QString() << QDate();
        // Here both places are good and the date alone is refused: dots do not separate a date,
        // though slashes and dashes do.
        QTest::newRow("unreadable date") << entry("1", "2", "07.03.2025") << int(RecentSearches::Repeat::UnreadableDate)
                                         << QString() << QDate();
        QTest::newRow("no date") << entry("1", "2", nullptr) << int(RecentSearches::Repeat::UnreadableDate) << QString()
                                 << QDate();
    }
    void repeat()
    {
        QFETCH(QVariantMap, entry);
        QFETCH(int, outcome);
        QFETCH(QString, from);
        QFETCH(QDate, departure);
        Fixture f;
        // A return date later than the departures used here shows both outcomes: a repeat that
        // succeeds drops it, and one that is refused leaves it in the form.
        f.form->setReturnDate(DateHelper::startOfDay(QDate(2030, 1, 1)));
        const QDateTime before = f.form->departDate();

        QCOMPARE(int(f.recent->repeat(entry)), outcome);
        // The whole history is counted, so it must be empty when the row starts. A refusal shows
        // one message, a success none.
        const auto &snacks = MessageHost::instance().snackBarHistory();
        if (outcome != int(RecentSearches::Repeat::Ready)) {
            QCOMPARE(snacks.size(), 1);
            QCOMPARE(snacks.first().title, u"Field Alert"_s);
            QCOMPARE(snacks.first().message, outcome == int(RecentSearches::Repeat::MissingLocation)
                                                 ? CtmStrings::plzSelectLocation()
                                                 : RecentSearches::unreadableDateMessage());
            // The rows with a bad date have two good places, so an empty departure here proves
            // that the date is judged before a field is written.
            QVERIFY(!f.form->fromLocationId());
            QCOMPARE(f.form->departDate(), before);
            QVERIFY(f.form->hasReturnDate());
            return;
        }
        QVERIFY(snacks.isEmpty());
        QCOMPARE(f.form->fromName(), from);
        QVERIFY(f.form->fromLocationId() && f.form->toLocationId());
        QCOMPARE(f.form->departDate(), DateHelper::startOfDay(departure));
        QVERIFY(!f.form->isRoundTrip());
        QVERIFY(f.form->isDateOrderValid());
    }

    void repeatIgnoredWhileSearching()
    {
        Fixture f;
        f.booking->setIsSearching(true);
        // The entry is one that would otherwise be ready, so the running search is the one reason
        // to turn it down.
        QCOMPARE(f.recent->repeat(entry("1", "2", "2025-03-08")), RecentSearches::Repeat::Busy);
        QVERIFY(!f.form->fromLocationId());
    }

    void repeatRowAsksForTheSearch()
    {
        Fixture f;
        f.searchFor("1", "Cairo", "2", "Alexandria", QDate(2025, 3, 7));
        f.searchFor("2", "Alexandria", "1", "Cairo", QDate(2025, 3, 8));
        f.form->clearAll();
        QSignalSpy asked(f.recent.get(), &RecentSearches::searchRequested);
        // Rows count from the newest: row 0 is the trip of 8 March from Alexandria, row 1 that of
        // 7 March from Cairo.
        QVERIFY(f.recent->repeatRow(1));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(f.form->fromName(), u"Cairo"_s);
        // A repeat fills the form and asks for the search, but adds no entry by itself.
        QCOMPARE(f.settings->recentSearches().size(), 2);
        QVERIFY(!f.recent->repeatRow(5));
    }

    void offerDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("when");
        // The time of day is dropped: ten in the morning becomes the start of that day.
        QTest::newRow("date and time") << u"2025-03-07 10:00:00"_s << DateHelper::startOfDay(QDate(2025, 3, 7));
        QTest::newRow("date") << u"2025-03-07"_s << DateHelper::startOfDay(QDate(2025, 3, 7));
        QTest::newRow("shown form") << u"07/03/2025"_s << DateHelper::startOfDay(QDate(2025, 3, 7));
        QTest::newRow("nothing") << u" "_s << QDateTime();
        QTest::newRow("words") << u"next spring"_s << QDateTime();
    }
    void offerDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, when);
        const auto parsed = OffersStrip::parseOfferDate(text);
        // A text without a date gives an absent result, turned here into the invalid QDateTime
        // that those rows expect.
        QCOMPARE(parsed.value_or(QDateTime()), when);
    }

    void offerPrefill_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("toName");
        QTest::newRow("both places known") << u"cairo"_s << u"ALEXANDRIA"_s << true << u"Cairo"_s << u"Alexandria"_s;
        // The known place is still filled in and the other one is emptied, but with one place
        // missing no search may start.
        QTest::newRow("unknown destination") << u"Cairo"_s << u"Atlantis"_s << false << u"Cairo"_s << u""_s;
        QTest::newRow("unknown departure") << u"Atlantis"_s << u"Cairo"_s << false << u""_s << u"Cairo"_s;
    }
    void offerPrefill()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, search);
        QFETCH(QString, fromName);
        QFETCH(QString, toName);
        Fixture f;
        // An earlier route is put in first. It shows that an unknown place clears its side of the
        // form and does not leave "Earlier" or "Route" standing.
        f.form->setFromLocation(u"9"_s, u"Earlier"_s);
        f.form->setToLocation(u"8"_s, u"Route"_s);
        const Offer offer = Offer::fromJson({{"code", "SPRING"},
                                             {"travel_start_date", "2030-03-07 10:00:00"},
                                             {"trips", Json::array({{{"from_location", from.toStdString()},
                                                                     {"to_location", to.toStdString()}}})}});
        const auto outcome = OffersStrip::applyOffer(offer, f.settings->areas(), *f.form);
        QCOMPARE(outcome == OffersStrip::Prefill::Search, search);
        QCOMPARE(f.form->fromName(), fromName);
        QCOMPARE(f.form->toName(), toName);
        // The offer's travel date is taken over in all three rows, even where a place is unknown.
        QCOMPARE(f.form->departDate(), DateHelper::startOfDay(QDate(2030, 3, 7)));
    }

    // No applied offer: nothing is filled; the offers load only when none
    // are loaded yet.
    void prefillWithoutOffer_data()
    {
        QTest::addColumn<bool>("offersLoaded");
        QTest::newRow("offers loaded") << true;
        QTest::newRow("no offers yet") << false;
    }
    void prefillWithoutOffer()
    {
        QFETCH(bool, offersLoaded);
        Fixture f;
        // The fixture alone leads to one request for offers. It has to be answered before the test
        // counts requests, or it would be mixed up with the strip's own.
        QTRY_VERIFY(f.env.service().requestsTo(u"offers"_s).size() == 1 && !f.booking->offersLoading());
        if (!offersLoaded) {
            f.env.service().script(u"GET"_s, u"offers"_s,
                                   ScriptedReply::json(200, {{"success", "true"}, {"data", {{"offers", Json::array()}}}}));
            // A second load with an empty answer brings about the case without offers, and the
            // count of requests rises to two.
            f.booking->getOfferListAPI();
            QTRY_VERIFY(f.env.service().requestsTo(u"offers"_s).size() == 2 && !f.booking->offersLoading());
        }
        QCOMPARE(f.booking->offerList().empty(), !offersLoaded);
        const auto sent = f.env.service().requestsTo(u"offers"_s).size();
        auto strip = ControllerRegistry::instance().put(std::make_shared<OffersStrip>(), true);
        QCOMPARE(strip->prefill(), OffersStrip::Prefill::NoSearch);
        QVERIFY(!f.form->fromLocationId());
        QTRY_VERIFY(!f.booking->offersLoading());
        // With offers loaded the count stays at 1. Without them prefill() asks once more, so it
        // goes from 2 to 3.
        QCOMPARE(f.env.service().requestsTo(u"offers"_s).size(), sent + (offersLoaded ? 0 : 1));
    }

    void stripShowsFiveOffers()
    {
        Fixture f;
        Json list = Json::array();
        // Six offers are one more than the strip shows. The first has a null code, to test the
        // label of an offer without one.
        for (int i = 0; i < 6; ++i) {
            const std::string n = std::to_string(i);
            std::string description = "Offer ";
            description += n;
            std::string code = "C";
            code += n;
            list.push_back({{"id", n}, {"description", description}, {"code", i == 0 ? Json() : Json(code)}});
        }
        f.env.service().script(u"GET"_s, u"offers"_s,
                               ScriptedReply::json(200, {{"success", "true"}, {"data", {{"offers", list}}}}));
        auto strip = ControllerRegistry::instance().put(std::make_shared<OffersStrip>(), true);
        QSignalSpy loaded(f.booking.get(), &BookingController::offersFinished);
        f.booking->getOfferListAPI();
        QTRY_COMPARE_WITH_TIMEOUT(int(f.booking->offerList().size()), 6, 10000);
        const QVariantList shown = strip->offers();
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown.first().toMap().value(u"codeText"_s).toString(), u"CODE: "_s);
        QCOMPARE(shown.at(1).toMap().value(u"codeText"_s).toString(), u"CODE: C1"_s);
        // The service's order is kept and the surplus is cut at the end, so the fifth and last
        // shown is "Offer 4".
        QCOMPARE(shown.last().toMap().value(u"description"_s).toString(), u"Offer 4"_s);
        // The scripted offers carry no image, so the strip has to supply one itself.
        QVERIFY(!shown.first().toMap().value(u"image"_s).toString().isEmpty());
    }
};

// Nothing here draws, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestRecentSearches)
#include "tst_recent_searches.moc"
