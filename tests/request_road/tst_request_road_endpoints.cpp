// The local booking service's answers for the repository's endpoints: every
// row answers the request the app sends with the service's envelope (the
// offers and the card processor with their own shapes), and the token-only
// rows refuse a request without the session token.

#include "AccountEndpoints.h"
#include "AccountStore.h"
#include "BookingStore.h"
#include "RequestRoadEndpoints.h"
#include "ServiceEnvelope.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using Headers = QList<QPair<QByteArray, QByteArray>>;

namespace {
// Read from the endpoint table's own constant, so the signed-in rows keep matching the service
// when that value changes.
const QByteArray token = RequestRoadEndpoints::demoToken;

// Gives the headers in the order content-type, accept, Authorization when a token is asked for,
// then Language. Rows that expect 401 pass false and differ from a signed-in request by that one
// header.
Headers jsonHeaders(bool withToken)
{
    Headers h{{"content-type", "application/json"}, {"accept", "application/json"}};
    if (withToken)
        h.append(qMakePair(QByteArray("Authorization"), "Bearer " + token));
    h.append(qMakePair(QByteArray("Language"), QByteArray("en")));
    return h;
}

// Closes a multipart body whose boundary is B. The caller's parts must each open with --B and end
// with a line break, and the letter must stay the same as in the content-type header of the
// picture and password rows.
QByteArray multipart(const QByteArray &parts)
{
    return parts + "--B--\r\n";
}

// Dispatches without any network: the account rows are tried first, then the others, and the first
// row whose method and path both fit makes the reply. The order of the two tables therefore
// decides which handler wins if two rows fit.
EndpointReply answer(const QString &method, const QString &path, const Headers &headers, const QByteArray &body)
{
    // Passed by address to the path match and then on to the handler, which is how a value held in
    // the path gets from the one to the other.
    QString id;
    for (const auto &row : AccountEndpoints::rows() + RequestRoadEndpoints::rows()) {
        if (row.method == method && EndpointTable::matches(row.path, path, &id)) {
            const RecordedRequest request{method, path, headers, body};
            // Each call against the sample accounts and bookings as they start.
            AccountStore accounts;
            // Both stores are locals handed over by address, so a handler has to be finished with
            // them when it returns. Because they are new for each call, the row that deletes
            // account 58 or the one that changes a password cannot disturb a later row.
            BookingStore bookings;
            return row.handler(EndpointCall{request, id, u"http://127.0.0.1:8478/"_s, &bookings, &accounts});
        }
    }
    // No row fitted. Zero is no HTTP status, so the status comparison in the test fails for a path
    // that has dropped out of the tables.
    return {0, nullptr};
}
} // namespace

class TestRequestRoadEndpoints : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first because of its _data suffix, then calls the test of the same name
    // once for each row added here.
    void rowsAnswerWithTheirShape_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // The columns are filled by position, so their order here must be the order in which the
        // row helper streams its values.
        QTest::addColumn<QString>("check"); // a JSON pointer that must exist in the reply

        const Headers plain = jsonHeaders(false);
        const Headers signedIn = jsonHeaders(true);
        // Carries no token: the recovery, reset and inquiry rows that use it expect 200 while
        // signed out.
        const Headers form{{"content-type", "application/x-www-form-urlencoded; charset=utf-8"}};
        // The boundary named here is the one multipart() closes with.
        const Headers parts{{"content-type", "multipart/form-data; boundary=B"}, {"Authorization", "Bearer " + token}};
        // Shortens a row to one call. Passing {} for the headers or the body means none at all,
        // which differs from the two-character body "{}" that some rows send.
        const auto row = [](const char *tag, const char *method, const char *path, const Headers &h,
                            const QByteArray &body, int status, const char *check) {
            QTest::newRow(tag) << QString::fromLatin1(method) << QString::fromLatin1(path) << h << body << status
                               << QString::fromLatin1(check);
        };
        row("companies", "GET", "company", plain, {}, 200, "/data/0/name");
        // Index 1 in the pointer asks for a second trip, so a reply with a single trip fails the
        // row.
        row("trips", "POST", "triplist", plain, "{\"from\":\"1\",\"to\":\"2\"}", 200, "/data/1/start_time");
        row("trip search without body", "POST", "triplist", plain, {}, 422, "/message");
        row("offers", "GET", "offers", {}, {}, 200, "/data/offers/0/code");
        row("stands", "GET", "stands", plain, {}, 200, "/data/2/name");
        row("boardings", "GET", "triplist/boardings/501", plain, {}, 200, "/data/0/stand_id");
        row("droppings", "GET", "triplist/droppings/501", plain, {}, 200, "/data/0/time");
        row("seat plan", "GET", "tickets/seatnew/501/2025-03-09", {}, {}, 200, "/data/seats/0/seatNumber");
        // The same day as the row above written day first; the path still reaches a handler, which
        // must refuse it with 422 and not report an unknown path.
        row("seat plan bad date", "GET", "tickets/seatnew/501/09-03-2025", {}, {}, 422, "/message");
        row("pay later", "POST", "tickets/laterpay", signedIn, "{\"booking_id\":\"BK-1\"}", 200, "/data/booking_id");
        row("pay later signed out", "POST", "tickets/laterpay", plain, "{}", 401, "/message");
        row("seat check", "POST", "tickets/checkseats/client", signedIn, "{}", 200, "/data/available");
        row("one way", "POST", "tickets/payment-process", signedIn, "{}", 200, "/data/booking_id");
        row("return trip", "POST", "tickets/round-trip-payment-process", signedIn, "{}", 200, "/data/return_booking_id");
        row("confirmation", "POST", "tickets/payment-sucess-static", signedIn, "{}", 200, "/data/payment_status");
        row("seat release", "POST", "tickets/deleteHoldSeat/42", signedIn, {}, 200, "/message");
        row("ticket details", "GET", "tickets/bookingid/BK-7", signedIn, {}, 200, "/data/booking_id");
        row("gateways", "GET", "paymethods", signedIn, {}, 200, "/data/1/name");
        row("gateways signed out", "GET", "paymethods", plain, {}, 401, "/message");
        // The pointers follow the reply's keys letter for letter: secrate_key here and for razor,
        // but secret_key for flutterwave. Evening out the spelling on one side alone would fail
        // the row.
        row("stripe keys", "GET", "paymethods/stripe", signedIn, {}, 200, "/data/secrate_key");
        row("stripe keys signed out", "GET", "paymethods/stripe", plain, {}, 401, "/message");
        row("paypal keys", "GET", "paymethods/paypal", signedIn, {}, 200, "/data/client_id");
        row("paystack keys", "GET", "paymethods/paystack", signedIn, {}, 200, "/data/public_key");
        row("razor keys", "GET", "paymethods/razor", signedIn, {}, 200, "/data/secrate_key");
        row("flutterwave keys", "GET", "paymethods/flutterwave", signedIn, {}, 200, "/data/secret_key");
        row("tickets", "GET", "passangers/tickets", signedIn, {}, 200, "/data/1/payment_status");
        // The user id is looked for at the top of this reply, not under data as in the signup row.
        row("login", "POST", "passangers/login", plain,
            "{\"userid\":\"passenger@example.com\",\"password\":\"secret123\",\"type\":\"email\"}", 200, "/user_id");
        row("login refused", "POST", "passangers/login", plain,
            "{\"userid\":\"x@y.z\",\"password\":\"no\",\"type\":\"email\"}", 401, "/message");
        row("signup", "POST", "passangers/signup", plain, "{\"email\":\"new@example.com\"}", 201, "/data/user_id");
        row("device", "POST", "passangers/devices/register", signedIn, "{\"user_id\":\"58\",\"device_token\":\"t\"}", 200,
            "/message");
        row("language", "POST", "passangers/user/language", signedIn, "{\"language\":\"ar\"}", 200, "/message");
        row("profile", "GET", "passangers/info", {{"content-type", "application/json"}, {"Authorization", "Bearer " + token}},
            {}, 200, "/data/login_email");
        row("profile update", "POST", "passangers/profileinfo", signedIn, "{\"first_name\":\"M\"}", 200,
            "/data/first_name");
        // The picture bytes hold no zero byte. That matters because the text is turned into a
        // QByteArray from a plain C string, which would end at the first zero and lose the rest of
        // the body.
        row("picture", "POST", "passangers/picupload", parts,
            multipart("--B\r\nContent-Disposition: form-data; name=\"image\"; filename=\"me.png\"\r\n"
                      "Content-Type: application/octet-stream\r\n\r\n\x89PNG\r\n\x1a\nPNGDATA\r\n"),
            200, "/data/profile_picture");
        // A part with no headers and no content, so the body is well framed yet brings no image.
        row("picture missing", "POST", "passangers/picupload", parts, multipart("--B\r\n\r\n\r\n"), 422, "/message");
        // The old password is the one the login row signs in with, and the two new entries are
        // equal.
        row("password", "POST", "passangers/password", parts,
            multipart("--B\r\nContent-Disposition: form-data; name=\"oldpassword\"\r\n\r\nsecret123\r\n"
                      "--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nx\r\n"
                      "--B\r\nContent-Disposition: form-data; name=\"repassword\"\r\n\r\nx\r\n"),
            200, "/message");
        row("delete account", "POST", "passangers/delete/58", signedIn, "{\"reason_id\":3}", 200, "/message");
        // In form encoding %40 stands for the at sign, so this is the same address that the next
        // row sends as JSON. That row expects 415: the content type alone makes the difference.
        row("recovery", "POST", "website/emails/check/email/pass", form, "email=a%40b.eg", 200, "/message");
        row("recovery as json", "POST", "website/emails/check/email/pass", plain, "{\"email\":\"a@b.eg\"}", 415,
            "/message");
        row("reset", "POST", "website/emails/reset/pass", form, "recovery_code=4821&password=p", 200, "/message");
        row("inquiry", "POST", "inquiries/create", form, "email=a%40b.eg&message=Hi+there", 200, "/message");
        row("reviews", "GET", "ratings/getall/review/19", signedIn, {}, 200, "/data/0/rating");
        row("about", "GET", "pages/aboutpage", plain, {}, 200, "/data/0/description");
        row("privacy", "GET", "pages/privacypage", plain, {}, 200, "/data/0/title");
        row("cookies", "GET", "pages/cookepage", plain, {}, 200, "/data/0/title");
        row("terms", "GET", "pages/termspage", plain, {}, 200, "/data/0/title");
        row("faq", "GET", "pages/faqpage", plain, {}, 200, "/data/0/title");
        row("questions", "GET", "pages/question", plain, {}, 200, "/data/0/title");
        // The query string is part of the path given to the match, so the row also shows that it
        // does not stop a handler from being found.
        row("notifications", "GET", "notifications/user/58?limit=50&offset=0", signedIn, {}, 200, "/data/unread_count");
        row("mark read", "POST", "notifications/mark-all-read", signedIn, {}, 200, "/message");
    }

    void rowsAnswerWithTheirShape()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(Headers, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, check);

        const EndpointReply reply = answer(method, path, headers, body);
        QCOMPARE(reply.status, status);
        // Asks whether the pointer exists, not what it holds, so a null value would pass too. The
        // whole reply is printed when it is absent.
        QVERIFY2(reply.body.contains(Json::json_pointer(check.toStdString())), reply.body.dump().c_str());
        // The offers reply is left out of the envelope checks below; its status and its pointer
        // have been checked by now.
        const bool ownShape = path == u"offers"_s;
        if (!ownShape) {
            // A missing status field reads as an empty text and fails the comparison instead of
            // throwing.
            QCOMPARE(QString::fromStdString(reply.body.value("status", std::string())),
                     status < 300 ? u"success"_s : u"error"_s);
            // The number in the envelope is 200 for any success, so signup answers HTTP 201 with
            // 200 inside, while an error repeats its own status, such as 422.
            QCOMPARE(reply.body.value("response", 0), status < 300 ? 200 : status);
        }
    }
};

// The handlers are called directly and no window is opened, so a core application without a
// display is enough.
QTEST_GUILESS_MAIN(TestRequestRoadEndpoints)
#include "tst_request_road_endpoints.moc"
