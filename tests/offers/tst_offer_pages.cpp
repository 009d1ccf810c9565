// The offers page and the offer details: what they show of an offer, which
// offers may be applied and when, applying one, and the applied offer kept
// the same in the booking and offer controllers.

#include "ServiceTestEnvironment.h"

#include "RouteGenerator.h"

#include "common/AppGlobals.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/OffersStrip.h"
#include "controllers/offers/OfferController.h"
#include "controllers/offers/OfferDetailsScreenState.h"
#include "controllers/offers/OfferPageState.h"
#include "models/PayLaterModel.h"
#include "local_store/DBHelper.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Taking the JSON by value lets a test write an offer as a plain brace list in the call.
Offer offerFrom(Json json)
{
    return Offer::fromJson(json);
}

// Needs a live ServiceTestEnvironment, and any scripted offers reply must be set before the call,
// since the offers are fetched here. The controller returned is the registered one, so the pages
// under test work on the same object.
std::shared_ptr<BookingController> loadedBooking()
{
    auto booking = ControllerRegistry::instance().putIfAbsent<BookingController>(
        [] { return std::make_shared<BookingController>(); });
    QSignalSpy finished(booking.get(), &BookingController::offersFinished);
    booking->getOfferListAPI();
    // QVERIFY expands to a bare return, which does not compile in a function that returns a value.
    // Inside the lambda it only leaves the lambda, so after a timeout the failure is recorded and
    // the booking controller is still returned.
    [&] { QVERIFY(finished.wait(15000)); }();
    return booking;
}

// Puts label and selection into one string, a selected chip ending in "*", so a single comparison
// covers names, order and which chip is chosen.
QStringList labels(const QVariantList &chips)
{
    QStringList list;
    for (const QVariant &chip : chips) {
        const QVariantMap map = chip.toMap();
        list << map.value(u"label"_s).toString() + (map.value(u"selected"_s).toBool() ? u"*"_s : QString());
    }
    return list;
}

QStringList titles(const QVariantList &tiles)
{
    QStringList list;
    for (const QVariant &tile : tiles)
        list << tile.toMap().value(u"title"_s).toString();
    return list;
}

} // namespace

// The navigator, the controller registry, the message host and the clock are shared by the whole
// process. Tests that count pages or messages therefore first replace the stack or clear the
// history.
class TestOfferPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
    }

    // Runs after each test function and each data row, also after a failed one, so a manual clock
    // set by a test cannot move the date for the next.
    void cleanup()
    {
        Platform::setClock(std::make_unique<SystemClock>());
    }

    void refusalReasons_data()
    {
        QTest::addColumn<QString>("offer");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("reason"); // "" for an offer that may be applied

        // Left without its closing brace on purpose: a row either closes it with "}" or first
        // appends another field, such as the active flag.
        const QString window = uR"({"booking_start_date": "2026-03-01 00:00:00", "booking_end_date": "2026-03-31 23:59:59")"_s;
        QTest::newRow("inside the booking window") << window + u"}"_s << u"2026-03-15"_s << QString();
        QTest::newRow("on its first day") << window + u"}"_s << u"2026-03-01"_s << QString();
        // Both ends count as inside. The test asks at noon, and the window ends on that day at
        // 23:59:59, so the last day is still allowed.
        QTest::newRow("on its last day") << window + u"}"_s << u"2026-03-31"_s << QString();
        QTest::newRow("before its first day") << window + u"}"_s << u"2026-02-28"_s
                                              << u"This offer can be used from 01/03/2026."_s;
        QTest::newRow("after its last day") << window + u"}"_s << u"2026-04-01"_s << u"This offer ended on 31/03/2026."_s;
        // The date lies inside the window, so the refusal can only come from the flag. Rows that
        // leave the flag out show that an absent one counts as active.
        QTest::newRow("inactive") << window + u", \"is_active\": false}"_s << u"2026-03-15"_s
                                  << u"This offer is not active at the moment."_s;
        QTest::newRow("active") << window + u", \"is_active\": true}"_s << u"2026-03-15"_s << QString();
        // Without booking dates the plain ones decide: the day after 10 May is refused, and the
        // message names that plain end date.
        QTest::newRow("plain dates when no booking dates")
            << uR"({"start_date": "2026-05-01", "end_date": "2026-05-10"})"_s << u"2026-05-11"_s
            << u"This offer ended on 10/05/2026."_s;
        // On 15 May the plain end of 10 May has passed but the booking end of 20 May has not; the
        // offer is allowed, so the booking date wins.
        QTest::newRow("booking dates before plain ones")
            << uR"({"booking_end_date": "2026-05-20", "end_date": "2026-05-10"})"_s << u"2026-05-15"_s << QString();
        // An end that cannot be read sets no limit, so the offer is still allowed months after its
        // start.
        QTest::newRow("unreadable end leaves it open")
            << uR"({"booking_start_date": "2026-05-01", "booking_end_date": "soon"})"_s << u"2027-01-01"_s << QString();
        QTest::newRow("no dates at all") << u"{}"_s << u"2030-01-01"_s << QString();
    }
    void refusalReasons()
    {
        QFETCH(QString, offer);
        QFETCH(QString, today);
        QFETCH(QString, reason);
        // The reason is worded in the current language, which is global, so it is set here before
        // the English texts are compared.
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        const Offer record = offerFrom(Json::parse(offer.toStdString()));
        // The time is passed in and not read from the clock, so each row fixes its own day. Noon
        // keeps it clear of both midnights.
        const QDateTime now(QDate::fromString(today, Qt::ISODate), QTime(12, 0));
        QCOMPARE(OfferController::refusalReason(record, now).value_or(QString()), reason);
    }

    void refusalInArabic()
    {
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        // With no dates in the offer the current time cannot affect the result, which is why the
        // real date may be used below.
        const Offer record = offerFrom({{"is_active", false}});
        QCOMPARE(OfferController::refusalReason(record, QDateTime::currentDateTime()).value_or(QString()),
                 u"هذا العرض غير مفعّل حالياً."_s);
        // The language is process-wide, and later tests compare English texts.
        AppGlobals::setCurrentLanguageCode(u"en"_s);
    }

    void termsSteps_data()
    {
        QTest::addColumn<QString>("offer");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::newRow("two lines around a blank one")
            << uR"({"terms_conditions": "One per booking.\r\n\r\n  Not with other offers. "})"_s
            << QStringList{u"One per booking."_s, u"Not with other offers."_s} << QString();
        // Within the raw string the escapes reach the JSON parser, which turns them into real
        // breaks. The pair "\r\n" counts as one break, so four letters give four lines with no
        // empty one between c and d.
        QTest::newRow("each kind of line break")
            << uR"({"terms_conditions": "a\rb\nc\r\nd"})"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s} << QString();
        // The service's HTML: its words, a paragraph or item to a line, no tags.
        QTest::newRow("one paragraph")
            << uR"({"terms_conditions": "<p>One code per booking. Not valid with other offers.</p>"})"_s
            << QStringList{u"One code per booking. Not valid with other offers."_s} << QString();
        // Paragraph and item tags end a line, while the bold tag inside an item does not, so
        // "Cairo only" stays in one piece. The entity is decoded to a plain ampersand.
        QTest::newRow("paragraphs and a list")
            << uR"({"terms_conditions": "<p>Terms:</p><ul><li>One &amp; only</li><li><b>Cairo</b> only</li></ul>"})"_s
            << QStringList{u"Terms:"_s, u"One & only"_s, u"Cairo only"_s} << QString();
        // A "<" that opens no tag has to survive the removal of tags, or the rest of the sentence
        // would be lost with it.
        QTest::newRow("a bare less-than is text") << uR"({"terms_conditions": "Under 4 < seat"})"_s
                                                  << QStringList{u"Under 4 < seat"_s} << QString();
        QTest::newRow("absent") << u"{}"_s << QStringList() << u"No specific terms."_s;
        // Blank terms differ from absent ones: neither gives a line, but blank text is handed back
        // unchanged, while the fallback sentence is kept for terms that are missing.
        QTest::newRow("only blanks") << uR"({"terms_conditions": "  \n "})"_s << QStringList() << u"  \n "_s;
    }
    void termsSteps()
    {
        QFETCH(QString, offer);
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        OfferDetailsScreenState state;
        state.setOfferRecord(offerFrom(Json::parse(offer.toStdString())));
        QCOMPARE(state.termsLines(), lines);
        // termsText is compared only when there are no lines; for the other rows the text column
        // is left empty and not looked at.
        if (lines.isEmpty())
            QCOMPARE(state.termsText(), text);
    }

    void headerAndValidity_data()
    {
        QTest::addColumn<QString>("offer");
        QTest::addColumn<bool>("hasCode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("validity");
        QTest::newRow("everything") << uR"({"code": "NILE10", "title": "Nile days", "end_date": "2026-06-30"})"_s
                                    << true << u"Nile days"_s << u"30/06/2026"_s;
        // An offer with no fields still fills the header: the title and the validity fall back to
        // general wording, and hasCode is false.
        QTest::newRow("no code, no title, no end") << u"{}"_s << false << u"Special Offer"_s << u"Limited time offer"_s;
        // An end date that is present but unreadable gives an empty validity, not "Limited time
        // offer", which would claim something the offer does not say.
        QTest::newRow("end that does not read") << uR"({"end_date": "end of June"})"_s << false << u"Special Offer"_s
                                                << QString();
    }
    void headerAndValidity()
    {
        QFETCH(QString, offer);
        QFETCH(bool, hasCode);
        QFETCH(QString, title);
        QFETCH(QString, validity);
        OfferDetailsScreenState state;
        state.setOfferRecord(offerFrom(Json::parse(offer.toStdString())));
        QCOMPARE(state.hasCode(), hasCode);
        QCOMPARE(state.title(), title);
        QCOMPARE(state.validityText(), validity);
    }

    // The grid and the home strip hand the offer over as its JSON map; what
    // the screen reads back is the same offer.
    void offerSurvivesTheHandOver()
    {
        // Carries nested lists and objects besides plain fields, so the comparison at the end
        // would notice a part lost on the way through the variant map.
        const Offer offer = offerFrom({{"id", 7},
                                       {"code", "SINAI40"},
                                       {"discount", 40},
                                       {"is_active", true},
                                       {"seat_classes", {"Economy"}},
                                       {"companies", {{{"id", 5}, {"company_name", "Sinai Star"}}}},
                                       {"trips", {{{"from_location", "Cairo"}, {"to_location", "Dahab"}}}}});
        OfferDetailsScreenState state;
        // An invalid variant, as when no offer is handed over, must leave the state without a
        // record.
        state.setOffer(QVariant());
        QVERIFY(!state.offerRecord());
        // A second state makes the variant, so both directions are covered: record to variant
        // here, variant to record in the state that receives it.
        OfferDetailsScreenState source;
        source.setOfferRecord(offer);
        state.setOffer(source.offerVariant());
        QVERIFY(state.offerRecord());
        QCOMPARE(*state.offerRecord(), offer);
        // Something that is not an offer leaves the screen without one.
        state.setOffer(QVariantMap{{u"code"_s, QVariantList{1, 2}}});
        // The state held a good offer just before. A code that is a list and not text must clear
        // it, not leave the earlier offer on screen.
        QVERIFY(!state.offerRecord());
    }

    void chipsAndGridFollowTheFilter()
    {
        ServiceTestEnvironment env;
        auto booking = loadedBooking();
        OfferPageState page;
        // The unfiltered page starts with "All" selected, followed by one chip for each of the
        // five companies.
        QCOMPARE(labels(page.chips()), QStringList({u"All*"_s, u"Nile Express"_s, u"Delta Lines"_s,
                                                    u"Red Sea Coaches"_s, u"Pharaoh Travel"_s, u"Sinai Star"_s}));
        QCOMPARE(page.offers().size(), 4);

        QSignalSpy chips(&page, &OfferPageState::chipsChanged);
        QSignalSpy grid(&page, &OfferPageState::offersChanged);
        // Companies are chosen by their id as text. The chip that becomes selected is the last
        // one, and "All" has to lose its mark at the same time.
        page.selectCompany(u"5"_s);
        QVERIFY(chips.count() > 0 && grid.count() > 0);
        QCOMPARE(labels(page.chips()).last(), u"Sinai Star*"_s);
        QVERIFY(!labels(page.chips()).first().endsWith(u'*'));
        for (const QVariant &tile : page.offers())
            QVERIFY(tile.toMap().value(u"companyName"_s).toString().size() > 0);
        const QStringList sinai = titles(page.offers());
        // The bounds prove that the filter did something without fixing the sample data: at least
        // one of the four offers stays and at least one goes.
        QVERIFY(!sinai.isEmpty() && sinai.size() < 4);
        // An empty id stands for "All": the four offers return and the first chip is marked again.
        page.selectCompany(QString());
        QCOMPARE(page.offers().size(), 4);
        QCOMPARE(labels(page.chips()).first(), u"All*"_s);
    }

    void emptyOffersShowOnlyAll()
    {
        ServiceTestEnvironment env;
        // The reply must be scripted before loadedBooking(), which sends the request. With no
        // offers there are no companies either, so "All" is the only chip left.
        env.service().script(u"GET"_s, u"offers"_s,
                             ScriptedReply::json(200, {{"success", "true"}, {"data", {{"offers", Json::array()}}}}));
        loadedBooking();
        OfferPageState page;
        QCOMPARE(labels(page.chips()), QStringList{u"All*"_s});
        QVERIFY(page.offers().isEmpty());
    }

    void tileOpensItsDetails()
    {
        ServiceTestEnvironment env;
        auto booking = loadedBooking();
        Navigator::instance().replaceAllNamed(u"/offer"_s);
        OfferPageState page;
        page.selectCompany(u"3"_s);
        // The page's filter is held in the booking controller, so its filtered list has the same
        // order as the grid and its first offer is what tile 0 must open.
        const Offer expected = booking->filteredOffers().front();
        page.openOffer(0);
        QCOMPARE(Navigator::instance().depth(), 2);
        // Reads what the navigator would give to the screen, so the offer is checked after the
        // hand-over and not at its source.
        const QVariant handed = Navigator::instance().top()->screen.properties.value(u"offer"_s);
        OfferDetailsScreenState details;
        details.setOffer(handed);
        QCOMPARE(*details.offerRecord(), expected);
        // An index outside the grid opens nothing.
        page.openOffer(99);
        // The depth is still the list page plus the one details page opened before.
        QCOMPARE(Navigator::instance().depth(), 2);
    }

    void applyingKeepsTheOfferAndGoesHome()
    {
        ServiceTestEnvironment env;
        auto booking = loadedBooking();
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        Navigator::instance().pushNamed(u"/offer"_s);
        // A copy, so the later comparisons do not depend on what happens to the controller's list.
        const Offer offer = booking->offerList().front();
        OfferPageState::openDetails(offer);
        // Home, the offers page and the details make three, so the single page left after applying
        // shows that the stack was cleared and not just popped once.
        QCOMPARE(Navigator::instance().depth(), 3);

        OfferDetailsScreenState details;
        details.setOfferRecord(offer);
        // The message history outlives a test, so it is emptied just before the step whose
        // messages are checked.
        MessageHost::instance().clearHistory();
        QVERIFY(details.applyOffer());
        QCOMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        QCOMPARE(booking->selectedOffer(), offer);
        // The offer controller the details screen made went with it; the one
        // check-out makes next carries the applied offer.
        QVERIFY(!ControllerRegistry::instance().isRegistered<OfferController>());
        auto offers = ControllerRegistry::instance().putIfAbsent<OfferController>(
            [] { return std::make_shared<OfferController>(); });
        QCOMPARE(offers->selectedOffer(), offer);
        // The home page searches the offer's route: nothing asks for a search.
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());
    }

    // An applied offer the home page cannot search (no route, no date of its
    // own) asks the passenger to search, once.
    void offerWithoutARouteAsksForASearch()
    {
        ServiceTestEnvironment env;
        auto booking = loadedBooking();
        // Changed as a copy, so the offers held by the booking controller keep their route and
        // dates.
        Offer offer = booking->offerList().front();
        offer.trips.clear();
        offer.travel_start_date.reset();
        offer.booking_start_date.reset();
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        ControllerRegistry::instance().putIfAbsent<FindTicketController>(
            [] { return std::make_shared<FindTicketController>(); });
        OfferDetailsScreenState details;
        details.setOfferRecord(offer);
        MessageHost::instance().clearHistory();
        QVERIFY(details.applyOffer());
        // Applying the offer is silent in itself; the request to search comes only when the home
        // strip tries to fill in the search.
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());
        OffersStrip strip;
        QCOMPARE(strip.prefill(), OffersStrip::Prefill::NoSearch);
        // A reference to the host's own history, read after prefill() has added its message.
        const auto &bars = MessageHost::instance().snackBarHistory();
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.last().message, u"Please search for the appropriate trip"_s);
        // A later home page with the offer still applied asks no more.
        QCOMPARE(strip.prefill(), OffersStrip::Prefill::NoSearch);
        QCOMPARE(MessageHost::instance().snackBarHistory().size(), 1);
    }

    void expiredOfferIsNotApplied()
    {
        ServiceTestEnvironment env;
        auto booking = loadedBooking();
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        Navigator::instance().pushNamed(u"/offer"_s);
        const Offer offer = booking->offerList().front();
        // The end is read from the loaded offer, so the test needs no fixed date. The clock is
        // then set to 08:00 on the following day, the first day on which it must be refused.
        const auto end = OffersStripDate(offer);
        auto clock = std::make_unique<ManualClock>(QDateTime(end.addDays(1), QTime(8, 0)));
        // Must come before applyOffer(), which judges the offer by this clock. The platform takes
        // over ownership, and cleanup() puts the system clock back.
        Platform::setClock(std::move(clock));

        OfferDetailsScreenState details;
        details.setOfferRecord(offer);
        MessageHost::instance().clearHistory();
        QVERIFY(!details.applyOffer());
        // A refused offer leaves the passenger where they were: home and the offers page are still
        // stacked, and neither controller has taken the offer.
        QCOMPARE(Navigator::instance().depth(), 2);
        QVERIFY(!booking->selectedOffer());
        // The details state is still alive here and its offer controller is registered, so find()
        // has one to return.
        QVERIFY(!ControllerRegistry::instance().find<OfferController>()->selectedOffer());
        const auto &bars = MessageHost::instance().snackBarHistory();
        QVERIFY(!bars.isEmpty());
        // Only the beginning is compared, because the date after it depends on the loaded offer.
        QVERIFY2(bars.last().message.startsWith(u"This offer ended on "_s), qPrintable(bars.last().message));
    }

    // Wherever one of the two applied offers is cleared, the other goes too.
    void appliedOffersClearTogether_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("sign-out reset") << u"reset"_s;
        QTest::newRow("booking controller cleared") << u"booking"_s;
        QTest::newRow("offer controller cleared") << u"offers"_s;
        QTest::newRow("pay-later recorded") << u"payLater"_s;
    }
    void appliedOffersClearTogether()
    {
        QFETCH(QString, how);
        ServiceTestEnvironment env;
        auto booking = loadedBooking();
        auto offers = ControllerRegistry::instance().putIfAbsent<OfferController>(
            [] { return std::make_shared<OfferController>(); });
        const Offer offer = booking->offerList().front();
        // Both controllers are given the offer and checked before the clearing step, so the two
        // empty results at the end cannot come from an offer that was never applied.
        offers->updateSelectedCode(offer);
        booking->setSelectedOffer(offer);
        QVERIFY(offers->selectedOffer() && booking->selectedOffer());

        if (how == u"reset"_s) {
            booking->reset();
        } else if (how == u"booking"_s) {
            booking->clearSelectedOffer();
        } else if (how == u"offers"_s) {
            offers->clearSelectedOffer();
        } else {
            // Recording a payment is the one way here that goes through the service, so a session
            // is stored and the reply scripted before the call.
            DBHelper::setStore(u"demo-session-token-7f3a"_s);
            // The service records it (it checks a real report with its gateway).
            env.service().script(u"POST"_s, u"tickets/laterpay"_s,
                                 ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"message", "Paid"},
                                                           {"data", {{"booking_id", "BK-2001"}, {"payment_status", "paid"}}}}));
            QSignalSpy paid(booking.get(), &BookingController::payLaterFinished);
            booking->payLaterTicketBookingCTR(PayLaterModel(u"BK-2001"_s, u"card"_s, u"250"_s, u"1"_s));
            // The offers are cleared by the time the pay-later call reports its end, so the checks
            // below have to wait for that signal.
            QVERIFY(paid.wait(15000));
        }
        QVERIFY(!booking->selectedOffer());
        QVERIFY(!offers->selectedOffer());
    }

    // A controller made afresh takes the offer that is applied, and a second
    // offer applied replaces the first in both.
    void freshControllerFollowsTheAppliedOffer()
    {
        ServiceTestEnvironment env;
        auto booking = loadedBooking();
        // Applied while this test has not yet made an offer controller, so the one created next
        // must pick the offer up by itself as it is made.
        booking->setSelectedOffer(booking->offerList().front());
        auto offers = ControllerRegistry::instance().putIfAbsent<OfferController>(
            [] { return std::make_shared<OfferController>(); });
        QCOMPARE(offers->selectedOffer(), booking->offerList().front());
        // This time the offer controller already exists and has to follow the change. The last
        // offer of the list is used because it differs from the first, so an unchanged value would
        // show.
        booking->setSelectedOffer(booking->offerList().back());
        QCOMPARE(offers->selectedOffer(), booking->offerList().back());
    }

private:
    // The offer must have a booking end date, since the optional is read without a check. Its
    // first ten characters are the date, as in "2026-03-31 23:59:59", and the time is cut off.
    static QDate OffersStripDate(const Offer &offer)
    {
        return QDate::fromString(offer.booking_end_date->left(10), u"yyyy-MM-dd"_s);
    }
};

QTEST_GUILESS_MAIN(TestOfferPages)
#include "tst_offer_pages.moc"
