// The booking controller's trip search against the local booking service,
// and the sign-out reset of the booking state.

#include "BookingTestSupport.h"
#include "ServiceTestEnvironment.h"

#include "common/AppGlobals.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "controllers/booking/SeatRowsModel.h"
#include "controllers/booking/TripListModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "repository/FormatException.h"
#include "repository/HttpClient.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BookingTestSupport;

// Drives a real BookingController over HTTP against a service local to the test and checks both
// what was sent and what the controller then shows. The searching tests create a
// ServiceTestEnvironment first, then a controller, start a search and let the event loop run until
// the completion callback arrives. Where the service's own data cannot produce a case, a scripted
// reply is queued for "triplist" before the search that should receive it. The callback's bool
// tells whether that search's reply was applied, which is how overtaken and reset searches are
// told from current ones. The transfer timeout and the app language are shared by the whole
// process, so a test that changes them affects later ones until they are put back.
class TestBookingTripSearch : public QObject
{
    Q_OBJECT

    static Json tripObject(const char *id, const char *company)
    {
        // A small record that the controller still accepts as a trip. It carries no subtrip id,
        // and both id fields hold the same value, so a scripted trip is recognised by its company
        // name alone.
        return {{"id", id}, {"trip_id", id}, {"companyName", company}, {"start_time", "8:00 AM"}};
    }

private slots:
    // Runs after every test function and every data row, also after a failed one. The 300 ms limit
    // of the "no answer at all" row would otherwise stay in force for the searches that follow.
    void cleanup() { HttpClient::setTransferTimeoutMs(0); }

    // Follows one successful search from start to end: the state before it, the state while it is
    // pending, the resulting records, the list model, and last the request as the service received
    // it.
    void searchSendsTheFieldsAndFillsTheTrips()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        QCOMPARE(controller.message(), u"no data found!"_s);
        QVERIFY(!controller.tripsLoaded());

        QSignalSpy loaded(&controller, &BookingController::tripsLoadedChanged);
        Json body = search("1", "2");
        // An extra field on top of the usual search body. The whole body is compared with the
        // received one at the end, so a controller that dropped, renamed or added a field would
        // fail there.
        body["offer"] = "NOPE";
        bool finished = false;
        controller.findTicketsTripCTR(body, [&](bool) { finished = true; });
        // Checked before the event loop has run: starting a search must not report it as loaded,
        // the flag turns true only with the reply.
        QVERIFY(!controller.tripsLoaded());
        QTRY_VERIFY(finished);
        QVERIFY(controller.tripsLoaded());
        // The flag was already false when the search began, so the single signal is the change to
        // true. A second one would mean the flag flickered on the way.
        QCOMPARE(loaded.count(), 1);

        // Cairo to Alexandria: eight trips of four operators, in reply order.
        QCOMPARE(controller.tripCount(), 8);
        QCOMPARE(companyNames(controller),
                 QStringList({u"Nile Express"_s, u"Delta Lines"_s, u"Nile Express"_s, u"Pharaoh Travel"_s,
                              u"Red Sea Coaches"_s, u"Sinai Star"_s, u"Delta Lines"_s, u"Pharaoh Travel"_s}));
        // The message keeps its starting text even with eight trips loaded, so it cannot be used
        // to decide whether the list is empty; tripCount() answers that.
        QCOMPARE(controller.message(), u"no data found!"_s);
        const auto first = controller.trip(0);
        QCOMPARE(first->effectiveSubtripId(), u"501"_s);
        QCOMPARE(first->journeydate, isoDate(travelDay()));
        QVERIFY(first->companyLogo->startsWith(env.service().origin()));
        // A trip without a subtrip id keys its seat plan by its own id.
        QCOMPARE(controller.trip(7)->effectiveSubtripId(), u"1008"_s);

        // The QML list shares the controller's records.
        auto *model = qobject_cast<TripListModel *>(controller.tripsModel());
        QCOMPARE(model->rowCount(), 8);
        QCOMPARE(model->get(0).value(u"subtripId"_s).toString(), u"501"_s);
        // Compares addresses, not contents: the model's first entry and trip(0) must be the same
        // object, so a change to the record is seen through both.
        QCOMPARE(model->trips().first().get(), first.get());

        const auto sent = env.service().lastRequest(u"triplist"_s);
        // lastRequest() gives an optional that is empty when nothing reached the service. This
        // check has to come before the dereferences below.
        QVERIFY(sent.has_value());
        QCOMPARE(sent->method, u"POST"_s);
        QCOMPARE(sent->header("content-type"), QByteArray("application/json"));
        QCOMPARE(sent->header("accept"), QByteArray("application/json"));
        QCOMPARE(sent->header("Accept-Language"), QByteArray("en"));
        QCOMPARE(sent->header("Language"), QByteArray("en"));
        // Nobody has signed in here, and the search must work without a token, so the header has
        // to be missing altogether rather than sent empty.
        QVERIFY(!sent->hasHeader("Authorization"));
        QCOMPARE(sentJson(sent->body), body);
    }

    // The language is set before the controller is created and has to show in two places: the
    // Language header of the request and the company name in the reply. The date in the body must
    // not follow it.
    void searchInArabicGetsArabicTexts()
    {
        ServiceTestEnvironment env;
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        BookingController controller;
        QVERIFY(runSearch(controller, search("4", "5")));
        QCOMPARE(controller.tripCount(), 2);
        QCOMPARE(controller.trip(0)->companyName, u"فرعون للسفر"_s);
        QCOMPARE(env.service().lastRequest(u"triplist"_s)->header("Language"), QByteArray("ar"));
        // The date still travels with Western digits.
        QCOMPARE(sentJson(env.service().lastRequest(u"triplist"_s)->body)["journeydate"],
                 isoDate(travelDay()).toStdString());
    }

    // The two rows reach an empty result in different ways. 26 to 28 has no trips on a valid
    // travel day, while 1 to 2 is the route that does have trips, asked for yesterday, so there
    // only the date can be the cause.
    void searchWithoutTripsLeavesTheStartMessage_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QDate>("day");
        QTest::newRow("no trips on the route") << QByteArray("26") << QByteArray("28") << travelDay();
        QTest::newRow("a past day") << QByteArray("1") << QByteArray("2") << QDate::currentDate().addDays(-1);
    }

    // The first search fills the list on purpose: a count of 0 after the second one then proves
    // that the old trips were removed. An empty result is still a finished search, so
    // tripsLoaded() is true and no failure text appears.
    void searchWithoutTripsLeavesTheStartMessage()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QDate, day);
        ServiceTestEnvironment env;
        BookingController controller;
        QVERIFY(runSearch(controller, search("1", "2")));
        QVERIFY(controller.tripCount() > 0);

        QVERIFY(runSearch(controller, search(from.constData(), to.constData(), day)));
        QCOMPARE(controller.tripCount(), 0);
        QVERIFY(controller.tripsLoaded());
        QCOMPARE(controller.message(), u"no data found!"_s);
    }

    // Each row pairs a reply with the exact text the passenger must see. The timeout is 0 except
    // for the silent reply, the one case that would not end by itself.
    void failedSearchShowsItsFailureInsteadOfOldTrips_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("timeoutMs");

        QTest::newRow("HTML page") << u"en"_s << ScriptedReply::html(502)
                                   << u"Server returned an unexpected page (HTTP 502). Please check your connection and try again."_s
                                   << 0;
        QTest::newRow("empty body") << u"en"_s << ScriptedReply::empty(200) << u"Empty response from server (triplist)."_s << 0;
        QTest::newRow("truncated JSON") << u"en"_s
            << ScriptedReply::truncated(200, {{"status", "success"}, {"response", 200}, {"data", Json::array()}})
            << u"Could not read server response (HTTP 200). Please try again."_s << 0;
        // A message in the JSON body wins over the app's own wording, even under HTTP status 500.
        // Compare the HTML page above, where the body holds no such message and the text is built
        // from the status code.
        QTest::newRow("500 with a JSON message") << u"en"_s
            << ScriptedReply::json(500, {{"status", "error"}, {"response", 500}, {"message", "Database unavailable"}})
            << u"Database unavailable"_s << 0;
        // The HTTP status is 200 here, but the body says error with response 404. The body
        // decides, and without a message in it the app falls back to its own text.
        QTest::newRow("error without a message") << u"en"_s
            << ScriptedReply::json(200, {{"status", "error"}, {"response", 404}})
            << u"No trips available for the selected date"_s << 0;
        // The response code must be the number 200. The text "200" counts as a failure although
        // status says success and data is a proper empty list.
        QTest::newRow("response 200 as text") << u"en"_s
            << ScriptedReply::json(200, {{"status", "success"}, {"response", "200"}, {"data", Json::array()}})
            << u"No trips available for the selected date"_s << 0;
        QTest::newRow("success without data") << u"en"_s
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}})
            << u"No trips available for the selected date"_s << 0;
        // Missing data and data of the wrong type are told apart: the row above gets the "no
        // trips" text, while an object in place of the list is reported as an invalid format.
        QTest::newRow("data not a list") << u"en"_s
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", {{"id", "1"}}}})
            << u"Invalid data format received from server"_s << 0;
        QTest::newRow("a list instead of the envelope") << u"en"_s
            << ScriptedReply::json(200, Json::array({1, 2})) << u"Invalid data format received from server"_s << 0;
        QTest::newRow("connection dropped") << u"en"_s << ScriptedReply::dropped()
                                            << u"Unable to fetch trips. Please try again."_s << 0;
        // The connection stays open without a reply, so the 300 ms transfer timeout has to end the
        // search. It then shows the same text as a dropped connection.
        QTest::newRow("no answer at all") << u"en"_s << ScriptedReply::silent() << u"Unable to fetch trips. Please try again."_s
                                          << 300;
        // The app's own failure texts in the Arabic UI; the service's message stays its own.
        QTest::newRow("HTML page, in Arabic") << u"ar"_s << ScriptedReply::html(502)
            << u"أعاد الخادم صفحة غير متوقعة (HTTP 502). يرجى التحقق من اتصالك والمحاولة مرة أخرى."_s << 0;
        QTest::newRow("empty body, in Arabic") << u"ar"_s << ScriptedReply::empty(200)
                                               << u"رد فارغ من الخادم (triplist)."_s << 0;
        QTest::newRow("truncated JSON, in Arabic") << u"ar"_s
            << ScriptedReply::truncated(200, {{"status", "success"}, {"response", 200}, {"data", Json::array()}})
            << u"تعذرت قراءة رد الخادم (HTTP 200). يرجى المحاولة مرة أخرى."_s << 0;
        // The text stays in English although the UI is Arabic, because it came from the service
        // and is shown as received.
        QTest::newRow("500 with a JSON message, in Arabic") << u"ar"_s
            << ScriptedReply::json(500, {{"status", "error"}, {"response", 500}, {"message", "Database unavailable"}})
            << u"Database unavailable"_s << 0;
        QTest::newRow("error without a message, in Arabic") << u"ar"_s
            << ScriptedReply::json(200, {{"status", "error"}, {"response", 404}})
            << u"لا توجد رحلات متاحة في التاريخ المحدد"_s << 0;
        QTest::newRow("data not a list, in Arabic") << u"ar"_s
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", {{"id", "1"}}}})
            << u"وصلت من الخادم بيانات بصيغة غير صحيحة"_s << 0;
        QTest::newRow("connection dropped, in Arabic") << u"ar"_s << ScriptedReply::dropped()
                                                       << u"تعذر جلب الرحلات. يرجى المحاولة مرة أخرى."_s << 0;
    }
    // Loads eight real trips, then repeats the same search with the scripted reply. As the search
    // fields are identical, only the reply can account for the changed result.
    void failedSearchShowsItsFailureInsteadOfOldTrips()
    {
        QFETCH(QString, language);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        QFETCH(int, timeoutMs);
        ServiceTestEnvironment env;
        AppGlobals::setCurrentLanguageCode(language);
        // Puts English back on every way out, including the early return of a failed QVERIFY or
        // QCOMPARE, which a plain call at the end of the test would miss.
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        BookingController controller;
        QVERIFY(runSearch(controller, search("1", "2")));
        QCOMPARE(controller.tripCount(), 8);

        // The timeout and the script are set only after the first search, which needs the
        // service's real answer and should not be cut off by the 300 ms limit.
        HttpClient::setTransferTimeoutMs(timeoutMs);
        env.service().script(u"POST"_s, u"triplist"_s, reply);
        QSignalSpy listChanged(&controller, &BookingController::tripListChanged);
        QVERIFY(runSearch(controller, search("1", "2")));
        QCOMPARE(controller.tripCount(), 0);
        // The spy was created after the first search, so it counts the second one alone: going
        // from 8 trips to 0 must notify the views exactly once.
        QCOMPARE(listChanged.count(), 1);
        QCOMPARE(controller.message(), message);
        QVERIFY(controller.tripsLoaded());
    }

    // One bad entry must not cost the passenger the whole list. Of four entries, the plain string
    // and the trip with a numeric rating are dropped, and the first and fourth remain in reply
    // order. The loss is not shown as a failure; it appears only in the log, with its count of 2.
    void unreadableTripsAreSkippedInOrder()
    {
        ServiceTestEnvironment env;
        Json bad = tripObject("3", "Broken");
        bad["rating"] = 4.5; // must be a text
        env.service().script(u"POST"_s, u"triplist"_s,
                             ScriptedReply::json(200, {{"status", "success"},
                                                       {"response", 200},
                                                       {"data", Json::array({tripObject("1", "First"), "not a trip",
                                                                             bad, tripObject("4", "Last")})}}));
        BookingController controller;
        QVERIFY(runSearch(controller, search("1", "2")));
        QCOMPARE(companyNames(controller), QStringList({u"First"_s, u"Last"_s}));
        QCOMPARE(controller.message(), u"no data found!"_s);
        QVERIFY(env.logContains(u"2 unreadable trip(s) skipped"_s));
    }

    void eachSearchStartsWithItsMessageReset()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        env.service().script(u"POST"_s, u"triplist"_s,
                             ScriptedReply::json(200, {{"status", "error"}, {"message", "Route closed"}}).withTimes(1));
        // The scripted error has no response field at all, and its message is still shown. It is
        // used up by this search, so the next one gets the service's own answer.
        QVERIFY(runSearch(controller, search("1", "2")));
        QCOMPARE(controller.message(), u"Route closed"_s);

        bool finished = false;
        controller.findTicketsTripCTR(search("26", "28"), [&](bool) { finished = true; });
        // No reply can have been handled yet, so this shows that the call itself clears "Route
        // closed". The check after the wait shows that the empty result does not bring another
        // text back.
        QCOMPARE(controller.message(), u"no data found!"_s);
        QTRY_VERIFY(finished);
        QCOMPARE(controller.message(), u"no data found!"_s);
    }

    // Two searches overlap and the older answer arrives last. It must not overwrite the newer
    // trips, yet its callback still has to run, with false, so that its caller is not left
    // waiting.
    void onlyTheLatestSearchIsApplied()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        // The first search's answer comes late, after the second's.
        env.service().script(u"POST"_s, u"triplist"_s,
                             ScriptedReply::json(200, {{"status", "success"},
                                                       {"response", 200},
                                                       {"data", Json::array({tripObject("9", "Stale")})}})
                                 .withDelay(400)
                                 .withTimes(1));
        // Optionals keep three states apart: callback not run yet, run with true, and run with
        // false. A plain bool would mix up the first and the last.
        std::optional<bool> first;
        std::optional<bool> second;
        controller.findTicketsTripCTR(search("1", "2"), [&](bool applied) { first = applied; });
        // Waits until the first request has reached the service and claimed the delayed single-use
        // reply. If the second search were sent earlier, it could receive the stale trip instead.
        QTRY_COMPARE(env.service().requestsTo(u"triplist"_s).size(), 1);
        controller.findTicketsTripCTR(search("4", "5"), [&](bool applied) { second = applied; });

        QTRY_VERIFY(second.has_value());
        QVERIFY(*second);
        // Proves the intended order: the second search is complete while the first is still
        // unanswered. Without it the test could pass without any late reply.
        QVERIFY(!first.has_value());
        QCOMPARE(controller.tripCount(), 2);
        QVERIFY(controller.tripsLoaded());

        QTRY_VERIFY(first.has_value());
        QVERIFY(!*first);
        QCOMPARE(companyNames(controller), QStringList({u"Pharaoh Travel"_s, u"Pharaoh Travel"_s}));
        QVERIFY(controller.tripsLoaded());
    }

    // The reverse order of the test above. The first answer is a valid empty list and arrives
    // while the second search is still pending; it is reported as not applied and tripsLoaded()
    // stays false until the second answer, 300 ms later.
    void tripsLoadedWaitsForTheLatestSearch()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        // Here the first answer arrives first; it must not mark the second
        // search done.
        env.service().script(u"POST"_s, u"triplist"_s,
                             ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", Json::array()}})
                                 .withTimes(1));
        env.service().script(u"POST"_s, u"triplist"_s,
                             ScriptedReply::json(200, {{"status", "success"},
                                                       {"response", 200},
                                                       {"data", Json::array({tripObject("5", "Latest")})}})
                                 .withDelay(300)
                                 .withTimes(1));
        std::optional<bool> first;
        std::optional<bool> second;
        controller.findTicketsTripCTR(search("1", "2"), [&](bool applied) { first = applied; });
        controller.findTicketsTripCTR(search("1", "2"), [&](bool applied) { second = applied; });
        QTRY_VERIFY(first.has_value());
        QVERIFY(!*first);
        QVERIFY(!controller.tripsLoaded());
        QTRY_VERIFY(second.has_value());
        QVERIFY(controller.tripsLoaded());
        QCOMPARE(companyNames(controller), QStringList({u"Latest"_s}));
    }

    void helpers_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("date") << u"2025-03-01"_s << u"01/03/2025"_s;
        QTest::newRow("date and time") << u"2025-03-01 08:30:00"_s << u"01/03/2025"_s;
        QTest::newRow("full date-time text") << u"2025-12-31 00:00:00.000"_s << u"31/12/2025"_s;
        // Text that is no date gives an empty string from formatDateText(). The empty expected
        // value also makes the test check that formatDate() throws for the same input.
        QTest::newRow("not a date") << u"tomorrow"_s << QString();
    }

    // Needs no service, since formatting and the seat selection work on the controller's own
    // state.
    void helpers()
    {
        QFETCH(QString, date);
        QFETCH(QString, formatted);
        BookingController controller;
        QCOMPARE(controller.formatDateText(date), formatted);
        if (formatted.isEmpty())
            QVERIFY_THROWS_EXCEPTION(FormatException, BookingController::formatDate(date));

        controller.setSelectedSeats({u"3"_s, u"4"_s, u"11"_s});
        controller.setTotalPrice(540.0);
        QCOMPARE(controller.getSelectedSeatsString(), u"3,4,11"_s);
        // Created after the two setters, so that a notification emitted while they run is not
        // counted for clearSelectedSeats().
        QSignalSpy updated(&controller, &BookingController::updated);
        controller.clearSelectedSeats();
        QCOMPARE(controller.getSelectedSeatsString(), QString());
        QCOMPARE(controller.totalPrice(), 0.0);
        // wait() succeeds only for a signal that arrives while it is waiting. The notification
        // therefore has to come later, through the event loop; one emitted inside
        // clearSelectedSeats() alone would make this fail.
        QVERIFY(updated.wait(2000));
    }

    // Fills the booking state piece by piece, checks that the hold timer runs, and then expects
    // one reset() call to empty it. A new per-passenger field in the controller should be filled
    // before the reset and checked after it, or a leftover would go unnoticed.
    void resetEmptiesTheSignedOutPassengersBooking()
    {
        ServiceTestEnvironment env;
        auto controller = ControllerRegistry::instance().put(std::make_shared<BookingController>());
        QTRY_COMPARE(controller->offerCount(), 4); // the load after the first frame
        QVERIFY(runSearch(*controller, search("1", "2")));
        controller->setJourneyDate(u"2026-12-22 00:00:00.000"_s);
        controller->dynamicSeatPan(u"502"_s, isoDate(travelDay()));
        QTRY_VERIFY(!controller->seatPlanLoading());
        controller->setStandSubtripId(u"502"_s);
        controller->standLocationCTR();
        QTRY_VERIFY(!controller->standLocations().empty());
        // front() needs a non-empty list, which the wait for four offers at the start ensures.
        controller->setSelectedOffer(controller->offerList().front());
        controller->setSelectedSeats({u"5"_s});
        controller->setPassengers({Member{u"1"_s, u"Mariam Adel"_s, u"01001234567"_s, {}, {}}});
        controller->setLastBooking(BookingHistoryModel::fromJson(Json{{"booking_id", "B-1"}}));
        controller->startSessionTimer();
        QVERIFY(controller->seatHold()->isRunning());

        controller->reset();

        QVERIFY(!controller->hasSelectedOffer());
        QCOMPARE(controller->tripCount(), 0);
        QCOMPARE(controller->message(), u"no data found!"_s);
        QVERIFY(controller->selectedSeats().isEmpty());
        QCOMPARE(controller->totalPrice(), 0.0);
        QCOMPARE(controller->standSubtripId(), QString());
        // The cleared journey date is the placeholder "dd/MM/yyyy", not an empty string, so an
        // isEmpty() test would not detect that no date is chosen.
        QCOMPARE(controller->journeyDate(), u"dd/MM/yyyy"_s);
        QCOMPARE(controller->offerCount(), 0);
        QVERIFY(controller->filteredOffers().empty());
        QVERIFY(controller->offerCompanies().empty());
        QVERIFY(!controller->selectedCompany().has_value());
        QVERIFY(controller->standLocations().empty());
        QVERIFY(controller->boardingPoints().empty());
        QVERIFY(controller->droppingPoints().empty());
        // Nothing of the signed-out passenger stays behind.
        QVERIFY(!controller->hasLastBooking());
        QVERIFY(controller->passengers().empty());
        QVERIFY(!controller->seatHold()->isRunning());
        // A stopped hold goes back to its full 600 seconds, ten minutes, rather than to 0.
        QCOMPARE(controller->remainingSeconds(), 600);
        // reset() clears the controller but leaves it registered, so later lookups find the same,
        // now empty, object.
        QVERIFY(ControllerRegistry::instance().isRegistered<BookingController>());
    }

    // Opens the passenger screen three times and closes it in three ways: with a good list, with
    // no result, and with a bad list. The callback must run each time, but only the good list may
    // replace the passengers.
    void passengersComeFromThePassengerEntry()
    {
        ServiceTestEnvironment env;
        auto &navigator = Navigator::instance();
        navigator.pushNamed(u"/find_ticket"_s);
        BookingController controller;
        controller.setTicketCount(2);

        int closed = 0;
        controller.addMembers([&] { ++closed; });
        QCOMPARE(navigator.top()->screen.source, BookingController::addMemberScreen());
        QCOMPARE(navigator.top()->screen.properties.value(u"ticketCount"_s).toInt(), 2);
        // Optional fields may be null, like the age here, or left out entirely, like Omar's mobile
        // below, which must then read as unset rather than as an empty text.
        const QVariantMap mariam{{u"id"_s, u"1"_s}, {u"name"_s, u"Mariam Adel"_s}, {u"mobile"_s, u"01001234567"_s},
                                 {u"age"_s, QVariant()}, {u"ticketEmail"_s, u"m@example.com"_s}};
        const QVariantMap omar{{u"id"_s, u"2"_s}, {u"name"_s, u"Omar"_s}};
        navigator.pop(QVariantList{mariam, omar});
        // Checked without waiting: the callback and the new passengers must be in place by the
        // time pop() returns.
        QCOMPARE(closed, 1);
        QCOMPARE(controller.passengerCount(), 2);
        QCOMPARE(controller.passengers().front().ticketEmail, u"m@example.com"_s);
        QVERIFY(!controller.passengers().back().mobile.has_value());

        // The system back brings no list: the passengers stay.
        controller.addMembers([&] { ++closed; });
        navigator.back();
        QCOMPARE(closed, 2);
        QCOMPARE(controller.passengerCount(), 2);

        // Nor does a list that does not read as passengers.
        controller.addMembers([&] { ++closed; });
        // The name is a number, so the list is refused as a whole and the two earlier passengers
        // are kept; Omar is still the last one.
        navigator.pop(QVariantList{QVariantMap{{u"name"_s, 42}}});
        QCOMPARE(closed, 3);
        QCOMPARE(controller.passengers().back().name, u"Omar"_s);
    }

    // reset() makes a pending search obsolete just as a newer search does. Otherwise the trip of
    // the previous account would show up about 300 ms after the sign-out.
    void repliesInFlightAtResetAreIgnored()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        env.service().script(u"POST"_s, u"triplist"_s,
                             ScriptedReply::json(200, {{"status", "success"},
                                                       {"response", 200},
                                                       {"data", Json::array({tripObject("9", "Old account")})}})
                                 .withDelay(300)
                                 .withTimes(1));
        std::optional<bool> applied;
        controller.findTicketsTripCTR(search("1", "2"), [&](bool a) { applied = a; });
        // The request must have arrived before the reset; only then is a reply truly under way
        // when the state is cleared.
        QTRY_COMPARE(env.service().requestsTo(u"triplist"_s).size(), 1);
        controller.reset();
        // After the reset no search counts as pending, so the flag is true at once and does not
        // wait for the reply that will be ignored.
        QVERIFY(controller.tripsLoaded());
        QTRY_VERIFY(applied.has_value());
        QVERIFY(!*applied);
        QCOMPARE(controller.tripCount(), 0);
    }
};

// Runs on a QCoreApplication, which gives the waits and the network replies their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestBookingTripSearch)
#include "tst_booking_trip_search.moc"
