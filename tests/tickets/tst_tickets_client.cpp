// The passenger-tickets client: reading its three replies (tables of
// bodies), and its requests over real HTTP against the local booking
// service (the store's own fee rules, scripted refusals, 401, 404, a
// dropped connection).

#include "ServiceTestEnvironment.h"

#include "BookingStore.h"
#include "MultipartForm.h"
#include "common/ApiResponseException.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "local_store/DBHelper.h"
#include "repository/TransportException.h"
#include "RequestRoadEndpoints.h"
#include "services/PassengerTicketsApi.h"
#include "controllers/tickets/TicketCancellationSheet.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using Api = PassengerTicketsApi;

namespace {

// The expected texts are the English ones and are compared in full, so these comparisons hold only
// while the app language is English. That is why textsFollowTheLanguage switches back to "en"
// before it ends.
const QString loginText = u"Please log in to continue."_s;
const QString genericText = u"Could not cancel the ticket. Please try again."_s;
const QString alreadyText = u"This ticket has already been cancelled."_s;

// What a call ended in: its message when it threw ApiResponseException,
// "<transport>" for a lost connection, "<other>" for anything else.
template <typename F>
QString failureOf(F &&call)
{
    // ApiResponseException is the one case whose wording the rows pin down. The other two become
    // fixed markers in angle brackets, so a row can expect a lost connection without depending on
    // the network library's text.
    try {
        call();
    } catch (const ApiResponseException &e) {
        return e.message();
    } catch (const TransportException &) {
        return u"<transport>"_s;
    } catch (...) {
        return u"<other>"_s;
    }
    // Nothing was thrown. This null QString compares equal to the u""_s in the rows, so an empty
    // failure column means the call is expected to succeed.
    return {};
}

// Turns a callback-style call into a plain return value. T cannot be deduced from the lambda
// passed in, so callers spell it out, as in wait<Api::Tickets>(...). A start function that answers
// at once works too, because the value is then already there when the waiting begins.
template <typename T>
Result<T> wait(std::function<void(std::function<void(Result<T>)>)> start)
{
    // Optional, so that "no answer yet" stays distinct from an answer that is a failure; the wait
    // below looks only at whether something arrived.
    std::optional<Result<T>> got;
    start([&](Result<T> r) { got = std::move(r); });
    // The macro keeps the event loop running, which lets the network replies come in. On a timeout
    // it executes a bare return, which would not compile in a function that returns a value, hence
    // the void lambda around it.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 15000); }();
    // After a timeout the test is already marked as failed, but the caller still runs on and needs
    // a Result. It gets an error that is neither of the two kinds failureOf tells apart.
    return got ? *got : Result<T>::failure(std::runtime_error("no answer"));
}

// Empty for a result that is ok, otherwise the text or marker from failureOf. It lets results from
// HTTP calls be checked against the same kind of failure column as the reply readers.
template <typename T>
QString failureText(const Result<T> &r)
{
    return failureOf([&] { r.valueOrThrow(); });
}

// Stores the demo token as the signed-in user's. The HTTP tests call it after building their
// ServiceTestEnvironment and before the first request; listFromTheServiceWithPreviews checks that
// this same token goes out in the Authorization header.
void signIn()
{
    DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
}

} // namespace

// The first half hands JSON bodies straight to the static reply readers and needs no service. The
// second half builds a ServiceTestEnvironment per test or row, so scripted replies and request
// counts belong to that row. A function ending in _data supplies the rows for the function of the
// same name, and the order of its columns must match the order of the values streamed into each
// row.
class TestTicketsClient : public QObject
{
    Q_OBJECT

private slots:
    void listReplies_data()
    {
        QTest::addColumn<Json>("body");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("failure");
        QTest::newRow("empty list") << Json{{"status", "success"}, {"data", Json::array()}} << QStringList() << u""_s;
        // The body claims success, yet this text in place of the list means the session is not
        // accepted, so the reader must report it as a login failure and not as an empty list.
        QTest::newRow("token not valid") << Json{{"status", "success"}, {"data", "token not valid"}} << QStringList()
                                         << loginText;
        // Data of the wrong shape counts as no tickets here, not as an error. Compare the text
        // above, which is a failure.
        QTest::newRow("data an object") << Json{{"status", "success"}, {"data", {{"x", 1}}}} << QStringList() << u""_s;
        // Of the three entries 1, {"booking_id": "B1"} and "x", the two that are not objects are
        // passed over and B1 remains.
        QTest::newRow("entries not objects are skipped")
            << Json{{"status", "success"}, {"data", Json::array({1, {{"booking_id", "B1"}}, "x"})}}
            << QStringList{u"B1"_s} << u""_s;
        // The body's own "response" number is ignored: with 500 in it but status "success", ticket
        // B2 is still returned.
        QTest::newRow("no response code needed")
            << Json{{"status", "success"}, {"response", 500}, {"data", Json::array({{{"booking_id", "B2"}}})}}
            << QStringList{u"B2"_s} << u""_s;
        // Unlike a stray number or text, an object that cannot be read as a ticket fails the whole
        // reply, and the good B1 before it is not returned either. The error is neither an
        // ApiResponseException nor a transport error, hence the "<other>" marker.
        QTest::newRow("an unreadable ticket fails the list")
            << Json{{"status", "success"}, {"data", Json::array({{{"booking_id", "B1"}}, {{"price", 250}}})}}
            << QStringList() << u"<other>"_s;
        QTest::newRow("refusal message") << Json{{"status", "error"}, {"message", "Service busy"}} << QStringList()
                                         << u"Service busy"_s;
        // A refusal without a message falls back to its data, and a bare number is turned into
        // text: 42 becomes "42".
        QTest::newRow("refusal data") << Json{{"status", "error"}, {"data", 42}} << QStringList() << u"42"_s;
        QTest::newRow("refusal without text") << Json{{"status", "error"}} << QStringList() << genericText;
        // A top-level array carries no status, so it is refused with the generic text even though
        // it could pass for an empty list.
        QTest::newRow("a list body") << Json::array() << QStringList() << genericText;
    }
    void listReplies()
    {
        QFETCH(Json, body);
        QFETCH(QStringList, ids);
        QFETCH(QString, failure);
        // Declared outside the lambda so it can be inspected afterwards. When the reader throws,
        // the assignment never happens and the list stays empty, which is what the failing rows
        // expect in their ids column.
        Api::Tickets tickets;
        QCOMPARE(failureOf([&] { tickets = Api::ticketsFromReply(body); }), failure);
        QStringList got;
        for (const auto &t : tickets)
            got << t.bookingId.value_or(QString());
        QCOMPARE(got, ids);
    }

    void previewReplies_data()
    {
        QTest::addColumn<Json>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure"); // "" when the preview is returned
        // The fee is a number and the refund a text on purpose: both forms must be readable
        // without making the preview fail.
        const Json yes = {{"can_cancel", true}, {"summary", {{"cancel_fee", 50}, {"refund_amount", "150"}}}};
        QTest::newRow("can cancel") << Json{{"status", "success"}, {"data", yes}} << 200 << u""_s;
        // A true can_cancel decides on its own; neither the "failed" status nor the 422 turns this
        // preview into an error.
        QTest::newRow("can cancel despite status") << Json{{"status", "failed"}, {"data", yes}} << 422 << u""_s;
        QTest::newRow("already cancelled, any case")
            << Json{{"status", "failed"}, {"message", "Ticket ALREADY Cancelled"}} << 422 << alreadyText;
        // The reason is found inside data when there is no message, here written with a space. The
        // sheet's rows further down use the code form already_cancelled.
        QTest::newRow("already cancelled in data.reason")
            << Json{{"status", "failed"}, {"data", {{"reason", "already cancelled"}}}} << 422 << alreadyText;
        // Reason codes are matched without regard to case or surrounding blanks: "Journey_Passed "
        // is taken as journey_passed.
        QTest::newRow("journey passed reason")
            << Json{{"status", "failed"}, {"data", {{"can_cancel", false}, {"reason", "Journey_Passed "}}}} << 422
            << u"This journey has already passed and cannot be cancelled."_s;
        QTest::newRow("counter booking")
            << Json{{"data", {{"can_cancel", false}, {"reason", "not_passenger_online_booking"}}}} << 422
            << u"Only online passenger bookings can be cancelled here."_s;
        // This message is merely the heading of the preview reply. Passing it on would show the
        // user a title where an explanation belongs, so the generic text is used.
        QTest::newRow("the service's own title is no reason")
            << Json{{"message", "Cancellation Fee Preview"}, {"data", {{"can_cancel", false}}}} << 200 << genericText;
        // The 403 has its own text, which takes the place of the service's "nope".
        QTest::newRow("forbidden") << Json{{"status", "failed"}, {"message", "nope"}} << 403
                                   << u"You cannot cancel this ticket online."_s;
        QTest::newRow("server message passed on")
            << Json{{"status", "failed"}, {"message", "Cancellation closes 3 hours before departure"}} << 422
            << u"Cancellation closes 3 hours before departure"_s;
        // Only a JSON boolean counts as permission. The text "true" is treated as a refusal, so a
        // badly typed reply cannot open the way to a cancellation.
        QTest::newRow("can_cancel as text") << Json{{"data", {{"can_cancel", "true"}}}} << 200 << genericText;
        QTest::newRow("not an object") << Json::array() << 200 << genericText;
        QTest::newRow("a 404 list is no cancellation") << Json::array() << 404 << genericText;
        // The sentence contains "already cancelled", but it leaves open which of the two is the
        // case. It must therefore be passed on word for word and not be shortened to the
        // already-cancelled text, as the first 422 row above is.
        QTest::newRow("not found or already cancelled says neither")
            << Json{{"status", "failed"}, {"message", "Booking not found or already cancelled"}} << 404
            << u"Booking not found or already cancelled"_s;
    }
    void previewReplies()
    {
        QFETCH(Json, body);
        QFETCH(int, status);
        QFETCH(QString, failure);
        TicketCancelPreviewData preview;
        QCOMPARE(failureOf([&] { preview = Api::previewFromReply(body, status); }), failure);
        // A row without a failure must also yield a preview that permits cancelling; refusals are
        // thrown, not returned with canCancel false.
        if (failure.isEmpty())
            QVERIFY(preview.canCancel);
    }

    void cancelReplies_data()
    {
        QTest::addColumn<Json>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("refund");
        // The refund is read under its camel-case name as well, and the number 225 comes out as
        // the text "225", without decimals added.
        QTest::newRow("yes with amounts")
            << Json{{"status", "success"}, {"data", {{"cancel_fee", "25.00"}, {"refundAmount", 225}}}} << 200 << u""_s
            << u"225"_s;
        QTest::newRow("yes without data") << Json{{"status", "success"}} << 200 << u""_s << u""_s;
        // For the preview this reply is an error, but for a cancellation the user already has what
        // was asked for, so it counts as success. No amounts are known, hence the empty refund.
        QTest::newRow("already cancelled") << Json{{"status", "failed"}, {"message", "Ticket already cancelled"}} << 422
                                           << u""_s << u""_s;
        QTest::newRow("already cancelled reason code")
            << Json{{"status", "failed"}, {"data", {{"reason", "already_cancelled"}}}} << 422 << u""_s << u""_s;
        // With a 404 the same words no longer prove that the ticket is cancelled, so reporting
        // success would be wrong if the booking was never found.
        QTest::newRow("not found or already cancelled is a failure")
            << Json{{"status", "failed"}, {"message", "Booking not found or already cancelled"}} << 404
            << u"Booking not found or already cancelled"_s << u""_s;
        QTest::newRow("a 404 list is a failure") << Json::array() << 404 << genericText << u""_s;
        // The HTTP status outweighs the body here: a 404 is a failure even when the body says
        // "success".
        QTest::newRow("a 404 even with success") << Json{{"status", "success"}} << 404 << genericText << u""_s;
        // The body is a JSON string, not an object. The word "cancelled" in it must not be taken
        // for a confirmation.
        QTest::newRow("a text body") << Json("cancelled") << 200 << genericText << u""_s;
        QTest::newRow("journey departed")
            << Json{{"status", "failed"}, {"message", "This journey has already departed."}} << 422
            << u"This journey has already departed."_s << u""_s;
        QTest::newRow("401 text") << Json{{"status", "failed"}} << 401 << loginText << u""_s;
    }
    void cancelReplies()
    {
        QFETCH(Json, body);
        QFETCH(int, status);
        QFETCH(QString, failure);
        QFETCH(QString, refund);
        TicketCancelResultData result;
        QCOMPARE(failureOf([&] { result = Api::cancelResultFromReply(body, status); }), failure);
        // A result without a refund amount is compared as an empty text, which is how the rows
        // without amounts and the already-cancelled rows state it.
        if (failure.isEmpty())
            QCOMPARE(result.refundAmount.value_or(QString()), refund);
    }

    // The rows fix the order of precedence: a known reason comes first, then the status, then the
    // service's message, and the generic text last. With status 401 and reason already_cancelled,
    // the user reads that the ticket is cancelled and is not told to log in.
    void blockReasons_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("reason beats status") << u"m"_s << 401 << u"already_cancelled"_s << alreadyText;
        QTest::newRow("401") << u"m"_s << 401 << QString() << loginText;
        // An unknown reason such as "other" does not stop the search; the status is looked at
        // next.
        QTest::newRow("403") << u"m"_s << 403 << u"other"_s << u"You cannot cancel this ticket online."_s;
        QTest::newRow("message") << u"Try later"_s << 500 << QString() << u"Try later"_s;
        // Blank and absent are separate rows: u""_s is an empty but non-null QString and reaches
        // the function as a present message, while QString() is null and becomes nullopt. Both
        // must end in the generic text.
        QTest::newRow("blank message") << u""_s << 500 << QString() << genericText;
        QTest::newRow("none") << QString() << 500 << QString() << genericText;
    }
    void blockReasons()
    {
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        // A test column cannot leave a value out, so a null QString stands for "not given".
        // Testing isEmpty() instead would merge the blank row with the absent one.
        const auto opt = [](const QString &s) { return s.isNull() ? std::nullopt : std::optional<QString>(s); };
        QCOMPARE(Api::mapBlockReasonToMessage(opt(message), status, opt(reason)), text);
    }

    void textsFollowTheLanguage()
    {
        // The language is a global setting and the text is looked up at the time of the call, so
        // the same arguments give Arabic first and English after the switch back. The later tests
        // depend on that switch, since they expect English.
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        QCOMPARE(Api::mapBlockReasonToMessage(std::nullopt, 401), u"يرجى تسجيل الدخول للمتابعة."_s);
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        QCOMPARE(Api::mapBlockReasonToMessage(std::nullopt, 401), loginText);
    }

    // --- over real HTTP ---------------------------------------------------

    void listFromTheServiceWithPreviews()
    {
        ServiceTestEnvironment env;
        signIn();
        const auto r = wait<Api::Tickets>([](auto done) { Api::fetchPassengerTickets(nullptr, done); });
        QVERIFY2(r.ok(), qPrintable(failureText(r)));
        // No booking is added in this test, so these tickets are the ones the service starts out
        // with. The bound is a minimum, which leaves room for more samples.
        QVERIFY(r->size() >= 6);
        // The path is looked up with its query, which proves that the previews were asked for in
        // the list request itself. The count of one further down shows that a good first answer
        // causes no second request.
        const auto sent = env.service().lastRequest(u"passangers/tickets?include_cancellation_preview=1"_s);
        QVERIFY(sent.has_value());
        QCOMPARE(sent->header("Authorization"), QByteArray("Bearer ") + RequestRoadEndpoints::demoToken);
        QCOMPARE(sent->header("Accept"), QByteArray("application/json"));
        QCOMPARE(sent->header("Language"), QByteArray("en"));
        QCOMPARE(sent->header("Accept-Language"), QByteArray("en"));
        // One request only.
        QCOMPARE(env.service().requests().size(), 1);
        // One ticket that can be cancelled is enough to prove that the embedded previews were
        // read; the samples need not all be cancellable.
        bool sawPreview = false;
        for (const auto &t : *r)
            sawPreview = sawPreview || t.cancellationPreviewCanCancel();
        QVERIFY(sawPreview);
    }

    // The first request, with previews, is refused in each row; the column holds the answer to the
    // second one, without them. What the caller receives must be the outcome of that second
    // request, whether it is a list, a 401 or a dropped connection.
    void listRetriesOnceWithoutThePreview_data()
    {
        QTest::addColumn<ScriptedReply>("second");
        QTest::addColumn<QString>("failure");
        QTest::newRow("second answers") << ScriptedReply::json(200, {{"status", "success"},
                                                                     {"data", Json::array({{{"booking_id", "B9"}}})}})
                                        << u""_s;
        QTest::newRow("second refuses the same way")
            << ScriptedReply::json(200, {{"status", "error"}, {"message", "No preview here"}}) << u"No preview here"_s;
        QTest::newRow("second is 401") << ScriptedReply::json(401, {{"message", "x"}}) << loginText;
        QTest::newRow("second dropped") << ScriptedReply::dropped() << u"<transport>"_s;
    }
    void listRetriesOnceWithoutThePreview()
    {
        QFETCH(ScriptedReply, second);
        QFETCH(QString, failure);
        ServiceTestEnvironment env;
        signIn();
        // The refusal comes with HTTP 200 and status "error", so it is the body and not the status
        // line that sets off the second attempt.
        env.service().script(u"GET"_s, u"passangers/tickets?include_cancellation_preview=1"_s,
                             ScriptedReply::json(200, {{"status", "error"}, {"message", "No preview here"}}));
        env.service().script(u"GET"_s, u"passangers/tickets"_s, second);
        const auto r = wait<Api::Tickets>([](auto done) { Api::fetchPassengerTickets(nullptr, done); });
        QCOMPARE(failureText(r), failure);
        QCOMPARE(env.service().requestsTo(u"passangers/tickets?include_cancellation_preview=1"_s).size(), 1);
        QVERIFY(env.service().requestsTo(u"passangers/tickets"_s).size() >= 1);
        // The list may be opened only when the row expects success, because a failed result holds
        // no tickets.
        if (failure.isEmpty())
            QCOMPARE(r->front().bookingId, u"B9"_s);
    }

    void listFailures_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("failure");
        // The body would be a valid empty list. The 401 must win, or a signed-out user would be
        // told there are no tickets.
        QTest::newRow("401") << ScriptedReply::json(401, {{"status", "success"}, {"data", Json::array()}}) << loginText;
        // "<html>" is a marker for listFailures and not an expected message: the wording for an
        // error page is left open.
        QTest::newRow("html") << ScriptedReply::html(502) << u"<html>"_s;
        QTest::newRow("empty") << ScriptedReply::empty(200) << u"Empty response from server (tickets list)."_s;
        QTest::newRow("dropped") << ScriptedReply::dropped() << u"<transport>"_s;
    }
    void listFailures()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, failure);
        ServiceTestEnvironment env;
        signIn();
        // Only the path with the previews is scripted. These failures must reach the caller, and
        // not be covered up by a second request to the plain list, which the service would answer
        // itself.
        env.service().script(u"GET"_s, u"passangers/tickets?include_cancellation_preview=1"_s, reply);
        const auto r = wait<Api::Tickets>([](auto done) { Api::fetchPassengerTickets(nullptr, done); });
        QVERIFY(!r.ok());
        // For an error page it is enough that the user gets some text and that it does not start
        // with markup.
        if (failure == u"<html>")
            QVERIFY(!failureText(r).isEmpty() && !failureText(r).startsWith(u'<'));
        else
            QCOMPARE(failureText(r), failure);
    }

    void previewAndCancelAgainstTheStore()
    {
        ServiceTestEnvironment env;
        signIn();
        // The journey date is counted from today, so it stays ten days ahead whenever the test
        // runs. Of the 200.00 paid, the store keeps a fee of 20.00 and refunds 180.00.
        auto booking = env.service().bookings().add(
            u"58"_s, {{"booking_id", "BK-T1"}, {"id", "901"}, {"payment_status", "paid"}, {"paidamount", "200.00"},
                      {"journeydata", QDate::currentDate().addDays(10).toString(u"yyyy-MM-dd"_s).toStdString()},
                      {"startime", "8:00 AM"}});
        const auto preview = wait<TicketCancelPreviewData>(
            [](auto done) { Api::fetchTicketCancelPreview(u"BK-T1"_s, u"901"_s, nullptr, done); });
        QVERIFY2(preview.ok(), qPrintable(failureText(preview)));
        QCOMPARE(preview->summary->cancelFee, u"20.00"_s);
        QCOMPARE(preview->summary->refundAmount, u"180.00"_s);
        const auto sent = env.service().requests().last();
        QCOMPARE(sent.path, u"passangers/tickets/cancel-preview?booking_id=BK-T1&ticket_id=901"_s);

        // The reason is passed with blanks and a line break around it; the form part read below
        // must hold just "plans changed".
        const auto done = wait<TicketCancelResultData>(
            [](auto d) { Api::cancelPassengerTicket(u"BK-T1"_s, u"  plans changed \n"_s, u"901"_s, nullptr, d); });
        QVERIFY2(done.ok(), qPrintable(failureText(done)));
        QCOMPARE(done->cancelFee, u"20.00"_s);
        QCOMPARE(done->refundAmount, u"180.00"_s);
        // Taken at once, because last() means the most recent request and the calls further down
        // would replace it.
        const auto post = env.service().requests().last();
        QCOMPARE(post.method, u"POST"_s);
        QCOMPARE(post.path, u"passangers/tickets/cancel"_s);
        const auto form = MultipartForm::parse(post.header("Content-Type"), post.body);
        QVERIFY(form.has_value());
        QCOMPARE(form->part(u"detail"_s)->data, QByteArray("plans changed"));
        QCOMPARE(form->part(u"booking_id"_s)->data, QByteArray("BK-T1"));
        QCOMPARE(form->part(u"ticket_id"_s)->data, QByteArray("901"));

        // Now it is cancelled: the preview and a second cancellation say so.
        const auto again = wait<TicketCancelPreviewData>(
            [](auto d) { Api::fetchTicketCancelPreview(u"BK-T1"_s, u"901"_s, nullptr, d); });
        QCOMPARE(failureText(again), alreadyText);
        // Cancelling again is ok, although the preview for the same ticket has just been refused:
        // the client turns the service's already-cancelled answer into a success.
        const auto twice = wait<TicketCancelResultData>(
            [](auto d) { Api::cancelPassengerTicket(u"BK-T1"_s, u""_s, u"901"_s, nullptr, d); });
        QVERIFY2(twice.ok(), qPrintable(failureText(twice)));
        // With an empty reason the detail part is left out of the form altogether, not sent with
        // an empty value.
        QVERIFY(!env.service().requests().last().body.contains("name=\"detail\""));
    }

    void refusalsOverHttp_data()
    {
        QTest::addColumn<int>("daysAhead");
        QTest::addColumn<QString>("startTime");
        QTest::addColumn<QString>("bookingType");
        QTest::addColumn<QString>("failure");
        // One day back puts the departure before now at any time of day. The other row lies five
        // days ahead, so there the booking type alone is the reason for the refusal.
        QTest::newRow("journey passed") << -1 << u"8:00 AM"_s << u"online"_s
                                        << u"This journey has already passed and cannot be cancelled."_s;
        QTest::newRow("sold at a counter") << 5 << u"8:00 AM"_s << u"counter"_s
                                           << u"Only online passenger bookings can be cancelled here."_s;
    }
    void refusalsOverHttp()
    {
        QFETCH(int, daysAhead);
        QFETCH(QString, startTime);
        QFETCH(QString, bookingType);
        QFETCH(QString, failure);
        ServiceTestEnvironment env;
        signIn();
        env.service().bookings().add(
            u"58"_s, {{"booking_id", "BK-R"}, {"id", "5"}, {"payment_status", "paid"}, {"paidamount", "100"},
                      {"booking_type", bookingType.toStdString()}, {"startime", startTime.toStdString()},
                      {"journeydata", QDate::currentDate().addDays(daysAhead).toString(u"yyyy-MM-dd"_s).toStdString()}});
        const auto preview = wait<TicketCancelPreviewData>(
            [](auto d) { Api::fetchTicketCancelPreview(u"BK-R"_s, u"5"_s, nullptr, d); });
        QCOMPARE(failureText(preview), failure);
        // Sent without regard to the refused preview, to show that the cancellation itself is
        // refused too. Its wording is not pinned, only that it fails.
        const auto cancel = wait<TicketCancelResultData>(
            [](auto d) { Api::cancelPassengerTicket(u"BK-R"_s, u""_s, u"5"_s, nullptr, d); });
        QVERIFY(!cancel.ok());
    }

    void cancellationFailuresOverHttp_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("failure");
        QTest::newRow("404 list") << ScriptedReply::json(404, Json::array()) << genericText;
        QTest::newRow("404 not found or already cancelled")
            << ScriptedReply::json(404, {{"status", "failed"}, {"message", "Booking not found or already cancelled"}})
            << u"Booking not found or already cancelled"_s;
        QTest::newRow("401") << ScriptedReply::json(401, {{"message", "Unauthenticated."}}) << loginText;
        QTest::newRow("dropped") << ScriptedReply::dropped() << u"<transport>"_s;
        // "<nonempty>" is a marker as well. A body cut short may surface as a message or as a lost
        // connection, and either is accepted; an unknown kind of exception is not.
        QTest::newRow("truncated") << ScriptedReply::truncated(200, {{"status", "success"}, {"data", {{"a", 1}}}})
                                   << u"<nonempty>"_s;
    }
    void cancellationFailuresOverHttp()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, failure);
        ServiceTestEnvironment env;
        signIn();
        // The script is given just the start of the path, while the request goes to
        // passangers/tickets/cancel, so the reply applies by prefix.
        env.service().script(u"POST"_s, u"passangers/tickets/"_s, reply);
        const auto r = wait<TicketCancelResultData>(
            [](auto d) { Api::cancelPassengerTicket(u"BK-1001"_s, u""_s, u"1001"_s, nullptr, d); });
        QVERIFY(!r.ok());
        if (failure == u"<nonempty>")
            QVERIFY(!failureText(r).isEmpty() && failureText(r) != u"<other>");
        else
            QCOMPARE(failureText(r), failure);
    }

    void idsAreQueryValuesNotPaths()
    {
        ServiceTestEnvironment env;
        signIn();
        // The ids contain characters that have a meaning in a URL. Unescaped, "B&1=2/../x" would
        // end the booking id at "B" and start another parameter, and the # in "7#8" would cut the
        // ticket id down to "7".
        const auto r = wait<TicketCancelPreviewData>(
            [](auto d) { Api::fetchTicketCancelPreview(u"B&1=2/../x"_s, u"7#8"_s, nullptr, d); });
        QVERIFY(!r.ok());
        const auto sent = env.service().requests().last();
        // The part before the question mark must be unchanged, so the "/../" in the id has not
        // moved the request to another path.
        QCOMPARE(sent.path.section(u'?', 0, 0), u"passangers/tickets/cancel-preview"_s);
        const QUrlQuery query(sent.path.section(u'?', 1));
        QCOMPARE(query.queryItemValue(u"booking_id"_s, QUrl::FullyDecoded), u"B&1=2/../x"_s);
        QCOMPARE(query.queryItemValue(u"ticket_id"_s, QUrl::FullyDecoded), u"7#8"_s);
    }

    // The cancellation sheet over real HTTP, one row per way it can end: the
    // fee re-checked on confirm, the service's refusals, a sheet closed
    // before the answer, and a confirm pressed twice.
    void cancellationSheet_data()
    {
        QTest::addColumn<bool>("feeChanges");        // the preview on confirm differs from the first
        QTest::addColumn<ScriptedReply>("cancelReply"); // no body: the store's own answer
        QTest::addColumn<QString>("drive"); // "once", "twice", "close before the answer", "once, already cancelled"
        QTest::addColumn<int>("step");               // where the sheet ends; -1: closed
        QTest::addColumn<int>("posts");              // cancellation requests the service saw
        QTest::addColumn<int>("attempted");          // list reloads asked for
        QTest::addColumn<int>("cancelled");          // "cancelled" callbacks
        QTest::addColumn<QString>("route");          // the page on top at the end
        QTest::addColumn<QString>("said");           // a message shown, or the error step's text

        using Sheet = TicketCancellationSheet;
        // A reply without a body is never scripted by cancellationSheet, so the rows that use it
        // get the store's real answer to the cancellation.
        const ScriptedReply store;
        // A success asks for one list reload straight away, but the "cancelled" callback stays at
        // 0: it is made only once the user presses Done, which is checked at the end of the test.
        QTest::newRow("cancelled") << false << store << u"once"_s << int(Sheet::Success) << 1 << 1 << 0
                                   << u"/history"_s << QString();
        QTest::newRow("fee changed on confirm") << true << store << u"once"_s << int(Sheet::Success) << 1 << 1 << 0
                                                << u"/history"_s << QString();
        // The 401 closes the sheet and puts the sign-in page on top. The attempt still asks for a
        // list reload, as the request did go out.
        QTest::newRow("401 leads to sign-in")
            << false << ScriptedReply::json(401, {{"status", "failed"}, {"message", "Unauthenticated."}}) << u"once"_s
            << -1 << 1 << 1 << 0 << u"/login"_s << QString();
        // The check on confirm finds it cancelled meanwhile: nothing is sent,
        // and the page hears it is cancelled.
        QTest::newRow("already cancelled") << false << store << u"once, already cancelled"_s << -1 << 0 << 0 << 1
                                           << u"/history"_s << CtmStrings::ticketsCancelAlreadyCancelled();
        // A failed cancellation asks for a reload too, since a request was sent. The sheet stays
        // open on its error step with the service's own message.
        QTest::newRow("failed cancellation")
            << false << ScriptedReply::json(500, {{"status", "failed"}, {"message", "Service busy"}}) << u"once"_s
            << int(Sheet::Error) << 1 << 1 << 0 << u"/history"_s << u"Service busy"_s;
        // The cancellation's answer arrives only after the sheet has closed.
        const auto lateSuccess = ScriptedReply::json(200, {{"status", "success"},
                                                           {"response", 200},
                                                           {"message", "Ticket cancelled"},
                                                           {"data", {{"cancel_fee", "20.00"},
                                                                     {"refund_amount", "180.00"},
                                                                     {"refund_status", "processing"}}}})
                                     .withDelay(1500);
        // One request was sent, yet neither callback may run: once the sheet is closed, the answer
        // 1.5 seconds later must not act on the page.
        QTest::newRow("late answer dropped") << false << lateSuccess << u"close before the answer"_s << -1 << 1 << 0
                                             << 0 << u"/history"_s << QString();
        QTest::newRow("double confirm sends one request") << false << store << u"twice"_s << int(Sheet::Success)
                                                          << 1 << 1 << 0 << u"/history"_s << QString();
    }
    void cancellationSheet()
    {
        QFETCH(bool, feeChanges);
        QFETCH(ScriptedReply, cancelReply);
        QFETCH(QString, drive);
        QFETCH(int, step);
        QFETCH(int, posts);
        QFETCH(int, attempted);
        QFETCH(int, cancelled);
        QFETCH(QString, route);
        QFETCH(QString, said);
        using Sheet = TicketCancellationSheet;
        ServiceTestEnvironment env;
        signIn();
        // The navigator and the message host are shared by the whole process, so leftovers from
        // the previous row would spoil the depth, route and message checks. "/history" becomes the
        // page the sheet opens over and returns to.
        Navigator::instance().clear();
        Navigator::instance().pushNamed(u"/history"_s);
        MessageHost::instance().clearHistory();
        const auto kept = env.service().bookings().add(
            u"58"_s, {{"booking_id", "BK-S1"}, {"id", "931"}, {"payment_status", "paid"}, {"paidamount", "200.00"},
                      {"journeydata", QDate::currentDate().addDays(10).toString(u"yyyy-MM-dd"_s).toStdString()},
                      {"startime", "8:00 AM"}});
        int attempts = 0;
        int cancels = 0;
        // A closed sheet may be destroyed while the test still looks at it. The QPointer then
        // turns null, and the checks after closing accept null as closed.
        QPointer<Sheet> sheet;
        const int before = Navigator::instance().depth();
        Sheet::show([&cancels] { ++cancels; }, BookingHistoryModel::fromJson(kept), [&attempts] { ++attempts; });
        QCOMPARE(Navigator::instance().depth(), before + 1);
        // show() returns no sheet here, so it is taken from the properties of the screen that was
        // just pushed. The depth check before it ensures that this top entry is the new one.
        sheet = qobject_cast<Sheet *>(
            Navigator::instance().top()->screen.properties.value(u"sheet"_s).value<QObject *>());
        QVERIFY(sheet);
        // The first preview must be back before anything is scripted for the same path. Otherwise
        // the scripted reply could answer the opening request and not the check made on confirm.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->step(), int(Sheet::Preview), 15000);
        QCOMPARE(sheet->cancelFee(), u"EGP 20.00"_s);
        QCOMPARE(sheet->refundAmount(), u"EGP 180.00"_s);

        const QString previewPath = u"passangers/tickets/cancel-preview?booking_id=BK-S1&ticket_id=931"_s;
        // Valid for one request, so just the check on confirm sees the fee rise from 20.00 to
        // 50.00 and the refund fall from 180.00 to 150.00.
        if (feeChanges) {
            const Json summary = {{"ticket_amount", "200.00"}, {"cancel_fee", "50.00"}, {"refund_amount", "150.00"}};
            env.service().script(u"GET"_s, previewPath,
                                 ScriptedReply::json(200, {{"status", "success"},
                                                           {"data", {{"can_cancel", true}, {"summary", summary}}}})
                                     .withTimes(1));
        }
        if (drive == u"once, already cancelled") {
            env.service().script(u"GET"_s, previewPath,
                                 ScriptedReply::json(422, {{"status", "failed"},
                                                           {"data", {{"can_cancel", false},
                                                                     {"reason", "already_cancelled"}}}}));
        }
        if (!cancelReply.body.isEmpty())
            env.service().script(u"POST"_s, u"passangers/tickets/cancel"_s, cancelReply);

        const auto postsSent = [&env] { return env.service().requestsTo(u"passangers/tickets/cancel"_s, u"POST"_s).size(); };
        sheet->confirm(u"plans changed"_s);
        // Called without returning to the event loop in between, so the answer to the first
        // confirm cannot have arrived yet. The second call has to be ignored while that one is
        // under way.
        if (drive == u"twice")
            sheet->confirm(u"plans changed"_s);
        if (feeChanges) {
            // Shown again with the new amounts, and nothing cancelled until confirmed once more.
            QTRY_COMPARE_WITH_TIMEOUT(sheet->step(), int(Sheet::FeeUpdated), 15000);
            QVERIFY(sheet->feeUpdateShown());
            QCOMPARE(sheet->cancelFee(), u"EGP 50.00"_s);
            QCOMPARE(sheet->refundAmount(), u"EGP 150.00"_s);
            QCOMPARE(postsSent(), 0);
            sheet->confirm(u"plans changed"_s);
        }
        if (drive == u"close before the answer") {
            // The sheet may be closed only after the service has the cancellation, or there would
            // be no late answer to drop. The scripted delay of 1.5 seconds leaves time for the
            // close.
            QTRY_COMPARE_WITH_TIMEOUT(postsSent(), 1, 15000);
            sheet->close();
            // A later request answered well after the cancellation's late
            // answer: once it is back, that answer has been handled too.
            env.service().script(u"GET"_s, previewPath,
                                 ScriptedReply::json(200, {{"status", "success"},
                                                           {"data", {{"can_cancel", false},
                                                                     {"reason", "already_cancelled"}}}})
                                     .withDelay(3000)
                                     .withTimes(1));
            (void)wait<TicketCancelPreviewData>(
                [](auto d) { Api::fetchTicketCancelPreview(u"BK-S1"_s, u"931"_s, nullptr, d); });
            // If the sheet still exists, it must not have moved on to a success or error step
            // because of the late answer.
            QVERIFY(sheet.isNull() || sheet->step() == int(Sheet::Loading) || sheet->step() == int(Sheet::Preview));
        } else if (step >= 0) {
            QTRY_COMPARE_WITH_TIMEOUT(sheet->step(), step, 15000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(sheet.isNull() || sheet->isClosed(), 15000);
        }
        QCOMPARE(postsSent(), posts);
        QCOMPARE(attempts, attempted);
        QCOMPARE(cancels, cancelled);
        QCOMPARE(Navigator::instance().currentRoute(), route);
        // The row that closes early is left out because it fetched the same preview path once more
        // itself, which makes three requests: the opening one, the check on confirm and the extra
        // one.
        if (drive != u"close before the answer") {
            // The first preview and one check on confirm; a second confirm over new
            // amounts cancels without another.
            QCOMPARE(env.service().requestsTo(previewPath, u"GET"_s).size(), 2);
        }
        // On the error step the text is inside the sheet and no message is expected. The history
        // is read only when a message is expected, since constLast() must not be called on an
        // empty list.
        if (step == int(Sheet::Error))
            QCOMPARE(sheet->errorMessage(), said);
        else if (!said.isEmpty())
            QCOMPARE(MessageHost::instance().snackBarHistory().constLast().message, said);
        if (step == int(Sheet::Success)) {
            // The result's own amounts; Done tells the page, which reloads.
            // The store cancels at its own fee, whatever the preview said.
            QCOMPARE(sheet->resultFee(), u"EGP 20.00"_s);
            // This takes the "cancelled" count from 0, as compared above, to 1, so the earlier
            // comparison has to stay before this call.
            sheet->done();
            QCOMPARE(cancels, 1);
            QVERIFY(sheet.isNull() || sheet->isClosed());
        }
        Navigator::instance().clear();
    }
};

// The tests need an event loop for the network but no window, so they run on a QCoreApplication
// without a display.
QTEST_GUILESS_MAIN(TestTicketsClient)
#include "tst_tickets_client.moc"
