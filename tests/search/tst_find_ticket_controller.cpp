/*
 * Tests the ticket search form: its places and dates, the rule that a return may not lie before
 * the departure, the search request body, and the registration of the device for push messages.
 * Before each test, init builds a service environment and hands Platform a manual clock and a fake
 * push client, keeping raw pointers so that tests can move the time and choose the answers.
 * Preferences, language and the controller registry are shared global state, which is why cleanup
 * restores the language. Saving, removing and registering finish through the event loop, so their
 * effects are awaited with the QTRY macros.
 */
#include "ServiceTestEnvironment.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "local_store/DBHelper.h"
#include "models/Offer.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/PushMessaging.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
// A push client whose answers the test decides.
class FakePush : public PushMessaging
{
public:
    // An absent value means that no token was issued, while an empty text is a token that arrived
    // blank; registration must refuse both.
    std::optional<QString> token = u"device-token-1"_s;
    QString tokenError;
    QString permissionError;
    // Counted when the request is made, not when it is answered, so a test can tell whether the
    // prompt was reached at all.
    int permissionRequests = 0;

    void initialize(const PushOptions &, Done done) override { later([done] { done({}); }); }
    // Always answers Denied, so every successful registration in these tests also shows that a
    // refusal does not stop it. A test may add an error text through permissionError.
    void requestPermission(PermissionAnswer answer) override
    {
        ++permissionRequests;
        later([this, answer] { answer(Permission::Denied, permissionError); });
    }
    void getToken(TokenAnswer answer) override
    {
        // An error text wins over the token: when one is set, no token is delivered. Both fields
        // are read when the answer goes out, not when the request is made.
        later([this, answer] { answer(tokenError.isEmpty() ? token : std::nullopt, tokenError); });
    }
    void getInitialMessage(MessageAnswer answer) override { later([answer] { answer(std::nullopt, {}); }); }

private:
    // Answers come from the event loop, after the call has returned. With this object as the
    // timer's context, a pending answer is dropped if the client is destroyed first.
    void later(std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); }
};

// Builds a local date-time that falls on midnight when no time is given; most date rules here are
// tried with such values.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

ManualClock *installClock(const QDateTime &now)
{
    auto clock = std::make_unique<ManualClock>(now);
    // Platform takes ownership on the next line, so the pointer is fetched before the move. It is
    // valid only as long as Platform keeps this clock.
    ManualClock *raw = clock.get();
    Platform::setClock(std::move(clock));
    return raw;
}

bool roundTripPreferenceStored()
{
    return Platform::preferences().getString(QString::fromLatin1(UserPreferences::roundTripKey)).has_value();
}

void storeRoundTripPreference()
{
    // Saving reports back later through the callback, which writes to this local. Waiting here
    // ensures that a later "not stored" means removed, not merely unsaved.
    bool saved = false;
    UserPreferences::saveRoundTripDetails(u"{\"leg\":1}"_s, [&saved](const QString &) { saved = true; });
    QTRY_VERIFY(saved);
}
} // namespace

class TestFindTicketController : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServiceTestEnvironment> env;
    // Both pointers are borrowed from objects that Platform owns, and init sets them anew for each
    // test.
    ManualClock *clock = nullptr;
    FakePush *push = nullptr;

private slots:
    // Runs before every test and every data row, so each starts at 14:30 on 10 March 2025 with a
    // new push client. The clock and the client are installed after the environment, which leaves
    // them as the ones in force.
    void init()
    {
        env = std::make_unique<ServiceTestEnvironment>();
        clock = installClock(at(2025, 3, 10, 14, 30));
        auto fake = std::make_unique<FakePush>();
        // Taken before the move below, after which the unique_ptr is empty.
        push = fake.get();
        Platform::setPushMessaging(std::move(fake));
    }
    // Runs even when a test has failed. requestBody may have switched to Arabic, and the language
    // is global, so it is put back to English for the next test.
    void cleanup()
    {
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        AppLocale::apply(u"en"_s);
        env.reset();
    }

    void startsEmptyWithDepartureNow()
    {
        FindTicketController form;
        QCOMPARE(form.fromName(), QString());
        QCOMPARE(form.toName(), QString());
        QVERIFY(!form.fromLocationId());
        QVERIFY(!form.toLocationId());
        // Exact equality works because the form takes its time from the manual clock, which stands
        // still.
        QCOMPARE(form.departDate(), at(2025, 3, 10, 14, 30));
        QVERIFY(!form.hasReturnDate());
        QVERIFY(form.isDateOrderValid());
        QVERIFY(!form.isRoundTrip());
    }

    // Whatever the day of the month, the return never stays before the departure.
    void departureMovesTheReturn_data()
    {
        QTest::addColumn<QDate>("returnDate");
        QTest::addColumn<QDate>("newDeparture");
        QTest::addColumn<QDate>("expectedReturn");

        // An invalid QDate stands for "no return", both as input and as the expected result.
        QTest::newRow("no return") << QDate() << QDate(2025, 5, 12) << QDate();
        QTest::newRow("return later stays") << QDate(2025, 5, 20) << QDate(2025, 5, 12) << QDate(2025, 5, 20);
        QTest::newRow("same day stays") << QDate(2025, 5, 12) << QDate(2025, 5, 12) << QDate(2025, 5, 12);
        // The return on 11 May would lie before the new departure on 12 May, so it moves to 12
        // May, the earliest day allowed.
        QTest::newRow("departure past return") << QDate(2025, 5, 11) << QDate(2025, 5, 12) << QDate(2025, 5, 12);
        // The return's day number is today's (the 10th): it still follows.
        QTest::newRow("return on today's day number") << QDate(2025, 5, 10) << QDate(2025, 5, 12) << QDate(2025, 5, 12);
        // Day numbers alone would mislead here: 1 is less than 31, yet 1 February comes after 31
        // January, so the return must move.
        QTest::newRow("across a month end") << QDate(2025, 1, 31) << QDate(2025, 2, 1) << QDate(2025, 2, 1);
        QTest::newRow("across a year end") << QDate(2025, 12, 31) << QDate(2026, 1, 2) << QDate(2026, 1, 2);
    }
    void departureMovesTheReturn()
    {
        QFETCH(QDate, returnDate);
        QFETCH(QDate, newDeparture);
        QFETCH(QDate, expectedReturn);

        FindTicketController form;
        if (returnDate.isValid())
            form.setReturnDate(returnDate.startOfDay());
        // Stored after the return has been set, so that only the change of departure below can be
        // what removes it.
        storeRoundTripPreference();

        form.setDepartDate(newDeparture.startOfDay());

        QCOMPARE(form.departDate(), newDeparture.startOfDay());
        QCOMPARE(form.returnDate().date(), expectedReturn);
        QVERIFY(form.isDateOrderValid());
        // A return, even one that was moved, keeps the form a round trip; without one it stays
        // one-way.
        QCOMPARE(form.isRoundTrip(), expectedReturn.isValid());
        // Every change of departure drops the stored round-trip details, also when the return
        // stays where it is. The removal finishes later, hence the wait.
        QTRY_VERIFY(!roundTripPreferenceStored());
    }

    // The order compares calendar days, so a same-day return is a trip.
    void returnOrder_data()
    {
        QTest::addColumn<QDateTime>("departure");
        QTest::addColumn<QDateTime>("returnDate");
        QTest::addColumn<bool>("valid");

        // As instants these are out of order, 14:30 against midnight, but both fall on 10 March,
        // so the order is valid.
        QTest::newRow("same day, departure later in the day") << at(2025, 3, 10, 14, 30) << at(2025, 3, 10) << true;
        QTest::newRow("same instant") << at(2025, 3, 12) << at(2025, 3, 12) << true;
        QTest::newRow("return next day") << at(2025, 3, 12) << at(2025, 3, 13) << true;
        QTest::newRow("return a day before") << at(2025, 3, 12) << at(2025, 3, 11) << false;
        // 31 March lies before 1 April although its day number is larger, so the full date has to
        // be compared.
        QTest::newRow("return a month before") << at(2025, 4, 1) << at(2025, 3, 31) << false;
    }
    void returnOrder()
    {
        QFETCH(QDateTime, departure);
        QFETCH(QDateTime, returnDate);
        QFETCH(bool, valid);

        FindTicketController form;
        // Both places are filled in so that searchProblem cannot answer MissingLocation and hide
        // the result of the date check.
        form.setFromLocation(u"1"_s, u"Cairo"_s);
        form.setToLocation(u"2"_s, u"Alexandria"_s);
        form.setDepartDate(departure);
        // Attached after the departure is set, so it counts only what setReturnDate causes. The
        // order starts out valid, so there is one signal when it turns invalid and none otherwise.
        QSignalSpy orderChanges(&form, &FindTicketController::isDateOrderValidChanged);
        form.setReturnDate(returnDate);
        QCOMPARE(form.isDateOrderValid(), valid);
        QCOMPARE(orderChanges.size(), valid ? 0 : 1);
        QVERIFY(form.isRoundTrip());
        QCOMPARE(form.searchProblem() == FindTicketController::SearchProblem::DatesOutOfOrder, !valid);

        // Any later date change recomputes the order: a departure moved
        // back before the return makes the form valid again.
        form.setDepartDate(returnDate.date().startOfDay());
        QVERIFY(form.isDateOrderValid());
    }

    void aReturnDateMeansARoundTrip()
    {
        FindTicketController form;
        QSignalSpy returns(&form, &FindTicketController::returnDateChanged);
        // 9 March is the day before the clock's 10 March, so the order is invalid, yet the form
        // already counts as a round trip.
        form.setReturnDate(at(2025, 3, 9));
        QVERIFY(form.isRoundTrip());
        QVERIFY(!form.isDateOrderValid());

        // A new departure keeps the return trip while a return is set.
        form.setDepartDate(at(2025, 3, 15));
        QVERIFY(form.isRoundTrip());
        // The new departure on 15 March overtakes the return on 9 March and pulls it along.
        QCOMPARE(form.returnDate(), at(2025, 3, 15));

        form.clearReturnDate();
        QVERIFY(!form.hasReturnDate());
        QVERIFY(!form.isRoundTrip());
        QVERIFY(form.isDateOrderValid());
        // The three changes are the return being set to 9 March, its move to 15 March with the
        // departure, and the clearing.
        QCOMPARE(returns.size(), 3);

        // An invalid date-time clears like the cross does.
        form.setReturnDate(at(2025, 3, 20));
        form.setReturnDate(QDateTime());
        QVERIFY(!form.isRoundTrip());
    }

    void swapLocations_data()
    {
        QTest::addColumn<QString>("fromId");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("toId");
        QTest::addColumn<QString>("toName");
        // A null text stands for "not chosen".
        QTest::newRow("both") << u"1"_s << u"Cairo"_s << u"2"_s << u"Alexandria"_s;
        QTest::newRow("only departure") << u"1"_s << u"Cairo"_s << QString() << QString();
        QTest::newRow("only destination") << QString() << QString() << u"2"_s << u"Alexandria"_s;
        QTest::newRow("neither") << QString() << QString() << QString() << QString();
    }
    void swapLocations()
    {
        QFETCH(QString, fromId);
        QFETCH(QString, fromName);
        QFETCH(QString, toId);
        QFETCH(QString, toName);
        // Tests for null rather than empty, because a null text in a row means that no place was
        // chosen and must become an absent id.
        auto idOf = [](const QString &id) { return id.isNull() ? std::nullopt : std::optional<QString>(id); };

        FindTicketController form;
        form.setFromLocation(idOf(fromId), fromName.isNull() ? QString() : fromName);
        form.setToLocation(idOf(toId), toName.isNull() ? QString() : toName);
        form.swapLocations();
        // Absent places swap as well: with only Cairo chosen as departure, the departure ends up
        // unset and Cairo becomes the destination.
        QCOMPARE(form.fromLocationId(), idOf(toId));
        QCOMPARE(form.fromName(), toName.isNull() ? QString() : toName);
        QCOMPARE(form.toLocationId(), idOf(fromId));
        QCOMPARE(form.toName(), fromName.isNull() ? QString() : fromName);
    }

    void clearAllResetsTheForm()
    {
        FindTicketController form;
        form.setFromLocation(u"1"_s, u"Cairo"_s);
        form.setToLocation(u"2"_s, u"Alexandria"_s);
        form.setDepartDate(at(2025, 4, 1));
        // 30 March lies before the departure on 1 April, so the form is invalid at this point and
        // clearAll has to reset the order flag too.
        form.setReturnDate(at(2025, 3, 30));
        storeRoundTripPreference();
        // Moving the clock shows that clearAll reads the time anew; otherwise the departure would
        // go back to 14:30 on 10 March, when the form was made.
        clock->set(at(2025, 3, 11, 8, 5));

        form.clearAll();
        QVERIFY(!form.fromLocationId());
        QVERIFY(!form.toLocationId());
        QCOMPARE(form.fromName(), QString());
        QCOMPARE(form.toName(), QString());
        QCOMPARE(form.departDate(), at(2025, 3, 11, 8, 5));
        QVERIFY(!form.hasReturnDate());
        QVERIFY(form.isDateOrderValid());
        QVERIFY(!form.isRoundTrip());
        QTRY_VERIFY(!roundTripPreferenceStored());
    }

    // A newly registered form clears itself once the current event is done,
    // but never wipes what someone wrote into it in the meantime.
    void registeredFormClearsOnceUnlessWritten()
    {
        auto &registry = ControllerRegistry::instance();
        auto form = registry.put(std::make_shared<FindTicketController>());
        // The clock moves after registration but before any event runs. A departure of 16:00 can
        // therefore only come from the delayed clearing, as the constructor saw 14:30.
        clock->set(at(2025, 3, 10, 16, 0));
        QTRY_COMPARE(form->departDate(), at(2025, 3, 10, 16, 0));
        // Makes room for a second form, whose registration again schedules a clearing.
        registry.remove<FindTicketController>();

        auto filled = registry.put(std::make_shared<FindTicketController>());
        filled->setFromLocation(u"1"_s, u"Cairo"_s);
        filled->setDepartDate(at(2025, 6, 1));
        // The first pass runs the scheduled clearing, the second whatever that may have queued. A
        // form wiped by mistake would lose Cairo and show 16:00 on 10 March.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(filled->fromName(), u"Cairo"_s);
        QCOMPARE(filled->departDate(), at(2025, 6, 1));
    }

    void clearAfterBookingDropsTheOffer()
    {
        auto &registry = ControllerRegistry::instance();
        // This form lives on the stack and is not registered, so the registry check below concerns
        // the booking controller alone.
        FindTicketController form;
        form.setFromLocation(u"1"_s, u"Cairo"_s);

        // Without a booking controller none is created.
        form.clearAfterBooking();
        QCOMPARE(form.fromName(), QString());
        QVERIFY(!registry.isRegistered<BookingController>());

        auto booking = registry.put(std::make_shared<BookingController>());
        Offer offer;
        offer.code = u"SUMMER10"_s;
        booking->setSelectedOffer(offer);
        form.setToLocation(u"2"_s, u"Alexandria"_s);
        // With a controller registered, the same call also drops the offer chosen there, so that
        // it does not carry over to the next booking.
        form.clearAfterBooking();
        QVERIFY(!booking->selectedOffer());
        QVERIFY(!form.toLocationId());
    }

    void requestBody_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("offerKind"); // 0 none, 1 with code, 2 without code
        QTest::addColumn<QByteArray>("expected");

        // The expected bodies are compared byte for byte. That works because ordered_json writes
        // its keys in the order they were added, so reordering them in the form breaks these rows.
        QTest::newRow("English, no offer")
            << u"en"_s << 0
            << QByteArray(R"({"pick_location_id":"1","drop_location_id":"2","journeydate":"2025-03-07"})");
        // Arabic locales can write dates with other digits. The service must still get
        // "2025-03-07", zero-padded and in Western digits.
        QTest::newRow("Arabic keeps Western digits")
            << u"ar"_s << 0
            << QByteArray(R"({"pick_location_id":"1","drop_location_id":"2","journeydate":"2025-03-07"})");
        QTest::newRow("offer with a code")
            << u"en"_s << 1
            << QByteArray(
                   R"({"pick_location_id":"1","drop_location_id":"2","journeydate":"2025-03-07","offer":"SUMMER10"})");
        // An offer without a code is sent as null, whereas no offer at all leaves the key out, as
        // in the first row.
        QTest::newRow("offer without a code")
            << u"en"_s << 2
            << QByteArray(R"({"pick_location_id":"1","drop_location_id":"2","journeydate":"2025-03-07","offer":null})");
    }
    void requestBody()
    {
        QFETCH(QString, language);
        QFETCH(int, offerKind);
        QFETCH(QByteArray, expected);
        // The language code and the locale are held separately, so both are switched; cleanup sets
        // them back.
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);

        FindTicketController form;
        form.setFromLocation(u"1"_s, u"Cairo"_s);
        form.setToLocation(u"2"_s, u"Alexandria"_s);
        form.setDepartDate(at(2025, 3, 7));
        // A new Offer has no code, so kind 2 uses it as it is, and kind 0 passes a null pointer
        // instead.
        Offer offer;
        if (offerKind == 1)
            offer.code = u"SUMMER10"_s;
        const Json body = form.requestBody(offerKind == 0 ? nullptr : &offer);
        QCOMPARE(QByteArray::fromStdString(body.dump()), expected);
    }

    void searchProblem()
    {
        FindTicketController form;
        QCOMPARE(form.searchProblem(), FindTicketController::SearchProblem::MissingLocation);
        form.setFromLocation(u"1"_s, u"Cairo"_s);
        // One place is not enough; the problem stays until both are chosen.
        QCOMPARE(form.searchProblem(), FindTicketController::SearchProblem::MissingLocation);
        form.setToLocation(u"2"_s, u"Alexandria"_s);
        QCOMPARE(form.searchProblem(), FindTicketController::SearchProblem::None);
        // The departure was never set and is therefore the clock's 10 March, which puts this
        // return one day too early.
        form.setReturnDate(at(2025, 3, 9));
        QCOMPARE(form.searchProblem(), FindTicketController::SearchProblem::DatesOutOfOrder);
    }

    void registerToken_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("pushToken");
        QTest::addColumn<QString>("tokenError");
        QTest::addColumn<bool>("sent");

        QTest::newRow("signed in") << true << u"42"_s << u"device-token-1"_s << QString() << true;
        QTest::newRow("signed out") << false << u"42"_s << u"device-token-1"_s << QString() << false;
        // A null user id means that none is saved, while the next row saves an empty one; neither
        // may lead to a request.
        QTest::newRow("no user id") << true << QString() << u"device-token-1"_s << QString() << false;
        QTest::newRow("empty user id") << true << u""_s << u"device-token-1"_s << QString() << false;
        QTest::newRow("empty push token") << true << u"42"_s << u""_s << QString() << false;
        QTest::newRow("token failure") << true << u"42"_s << QString() << u"no service"_s << false;
    }
    void registerToken()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, userId);
        QFETCH(QString, pushToken);
        QFETCH(QString, tokenError);
        QFETCH(bool, sent);

        // Without a stored session the form counts as signed out, even though a user id is saved.
        if (signedIn)
            DBHelper::setStore(u"session-abc"_s);
        if (!userId.isNull()) {
            // The id is saved through the event loop, so the test waits for it; otherwise
            // registration could find no id and send nothing.
            bool saved = false;
            UserPreferences::saveUserID(userId, [&saved](const QString &) { saved = true; });
            QTRY_VERIFY(saved);
        }
        push->token = pushToken;
        push->tokenError = tokenError;

        FindTicketController form;
        // An optional keeps "not answered yet" apart from an answer of false, which several rows
        // expect.
        std::optional<bool> registered;
        form.registerToken([&registered](bool ok) { registered = ok; });
        QTRY_VERIFY(registered.has_value());
        QCOMPARE(*registered, sent);

        const auto requests = env->service().requestsTo(u"passangers/devices/register"_s);
        QCOMPARE(requests.size(), sent ? 1 : 0);
        // Nobody signed in: not even the permission prompt.
        QCOMPARE(push->permissionRequests, signedIn ? 1 : 0);
        if (!sent)
            return;
        // The body has a fixed key order and names the device type android whatever system the
        // test runs on.
        QCOMPARE(QByteArray::fromStdString(requests.first().json().dump()),
                 QByteArray(R"({"user_id":"42","device_token":"device-token-1","device_type":"android"})"));
        QCOMPARE(requests.first().header("Authorization"), QByteArray("Bearer session-abc"));
    }

    // Failures end the registration quietly; the permission answer, whatever
    // it is, does not stop it.
    void registerTokenIgnoresFailures_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("permissionError");
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<bool>("offline");
        // A 200 status alone does not count as success: a body that is a list is still reported as
        // a failed registration.
        QTest::newRow("reply is a list") << ScriptedReply::raw(200, "[]", "application/json") << QString() << 1 << false;
        QTest::newRow("reply is a page") << ScriptedReply::html(500) << QString() << 1 << false;
        QTest::newRow("reply cut short") << ScriptedReply::truncated(200, Json{{"status", "success"}}) << QString() << 1
                                         << false;
        // The scripted reply is never used here, because the request cannot reach the service and
        // so none is counted.
        QTest::newRow("service unreachable") << ScriptedReply::empty(200) << QString() << 0 << true;
        // An error while asking for permission ends the registration before anything is sent. A
        // plain refusal, as the fake gives in the other rows, lets the request go out.
        QTest::newRow("permission failed") << ScriptedReply::empty(200) << u"not available"_s << 0 << false;
    }
    void registerTokenIgnoresFailures()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, permissionError);
        QFETCH(int, expectedRequests);
        QFETCH(bool, offline);
        DBHelper::setStore(u"session-abc"_s);
        UserPreferences::saveUserID(u"42"_s);
        push->permissionError = permissionError;
        // Scripted before the registration starts, so that the one request meets this reply.
        env->service().script(u"POST"_s, u"passangers/devices/register"_s, reply);
        if (offline)
            env->goOffline();

        FindTicketController form;
        std::optional<bool> registered;
        form.registerToken([&registered](bool ok) { registered = ok; });
        QTRY_VERIFY(registered.has_value());
        // The callback must run in every row and always report false; failing without an answer
        // would leave the wait above to time out.
        QVERIFY(!*registered);
        QCOMPARE(env->service().requestsTo(u"passangers/devices/register"_s).size(), expectedRequests);
        QCOMPARE(form.fromName(), QString());
    }

    // The token is a secret: no log line carries it.
    void tokenNeverLogged()
    {
        DBHelper::setStore(u"session-abc"_s);
        UserPreferences::saveUserID(u"42"_s);
        // A distinctive text, so that a match in the log can only come from this token.
        push->token = u"secret-push-token"_s;
        FindTicketController form;
        bool done = false;
        form.registerToken([&done](bool) { done = true; });
        QTRY_VERIFY(done);
        // Searched only after the callback has run, so the log covers the whole registration. The
        // session is looked for as well, since it travels in the request's Authorization header.
        QVERIFY(!env->logContains(u"secret-push-token"_s));
        QVERIFY(!env->logContains(u"session-abc"_s));
    }
};

// The moc include below belongs to the Q_OBJECT test class defined in this .cpp file and must stay
// after it.
QTEST_MAIN(TestFindTicketController)
#include "tst_find_ticket_controller.moc"
