// The local booking service keeps its state in an SQLite file: stopped and
// started again on the same file it finds what passengers did before, keeps
// no password or session token in the clear, answers a change it could not
// write with a 5xx (and keeps nothing of it, so a retry books once), and
// refuses a file it cannot read rightly. Every answer finds each change of
// its request in the file, a read writes nothing, and a file is used by one
// service at a time.

#include "AccountStore.h"
#include "BookingEndpoints.h"
#include "BookingStore.h"
#include "DemoBookingService.h"
#include "FakeCardGateway.h"
#include "FakeCardProcessor.h"
#include "PayLaterEndpoints.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "ServiceDatabase.h"

#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// What send() brings back from one request. A default one, with status -1, means no reply came
// within its wait, so a comparison with an HTTP status such as 200 fails without a special case.
struct Answer
{
    // -1 when the request did not finish in time. A request that finished without an HTTP
    // response, such as a refused connection, gives 0, because the missing attribute converts to
    // 0.
    int status = -1;
    Json body;
    // The body as it came. Comparisons of exact content, such as the photo's, need this, since a
    // body that is not JSON leaves nothing usable in `body`.
    QByteArray bytes;
};

// HTTP Basic credentials, the base64 of "key:password". payByCard() sends them with its gateway
// calls, while the passengers' calls carry a Bearer token instead.
const QByteArray merchant = "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64();
// The literal holds no zero byte, so building the array from a C string takes all four bytes. A
// zero among them would end it early.
const QByteArray jpegStart = "\xFF\xD8\xFF\xE0";

// The first coming day on which the sample trip runs.
QString runningDay(const QString &subtrip, int fromDay = 1)
{
    // Tries fifteen days, both ends included: with fromDay 3 it looks at days 3 to 17 from today.
    // Today itself is not tried with the default. An empty string means the trip runs on none of
    // them, which initTestCase() turns into a failure.
    const Json trip = BookingEndpoints::sampleTrip(subtrip);
    for (int day = fromDay; day <= fromDay + 14; ++day) {
        const QDate date = QDate::currentDate().addDays(day);
        if (BookingEndpoints::runsOn(trip, date))
            return date.toString(u"yyyy-MM-dd"_s);
    }
    return {};
}

// The merchant reference for a payment session: letters and digits kept, everything else dropped,
// "QN" put in front. "ab-12" gives "QNab12". The cut to 32 counts the prefix, so at most 30
// characters of the session's id remain.
QString referenceOf(const QString &session)
{
    QString reference = u"QN"_s;
    for (const QChar c : session) {
        if (c.isLetterOrNumber())
            reference.append(c);
    }
    return reference.left(32);
}

// Reads an id or a flag whether it was sent as a string or as a whole number: 58 and "58" both
// give "58". Anything else, null and fractions included, gives an empty string, so callers can
// compare without looking at the type first.
QString text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// A multipart form with one file field. The boundary is fixed as "B", so the request must carry
// the content type "multipart/form-data; boundary=B", and the bytes must not hold a line beginning
// with "--B".
QByteArray photoForm(const QByteArray &bytes)
{
    return "--B\r\nContent-Disposition: form-data; name=\"image\"; filename=\"me.jpg\"\r\n"
           "Content-Type: image/jpeg\r\n\r\n"
           + bytes + "\r\n--B--\r\n";
}

// Every file of the folder (the database, its write-ahead log) that holds `secret`.
QStringList filesHolding(const QString &folder, const QByteArray &secret)
{
    QStringList found;
    // Hidden files and subfolders are looked through as well, so a log or an upload kept beside
    // the database counts. The search is for the bytes in one unbroken run, and an empty result
    // means that no file read holds them so.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            found << file.fileName();
    }
    return found;
}

// A second connection to the service's file, for a test to lock or shape it.
class SideConnection
{
public:
    // Each instance registers its connection under a new name. Adding a connection under a name
    // already in use replaces the earlier one, which would cut off another SideConnection still
    // open.
    explicit SideConnection(const QString &file)
        : m_name(u"side-%1"_s.arg(++s_count))
    {
        // The handle stays local and only the name is kept: removeDatabase() in the destructor
        // needs every QSqlDatabase and query on the connection to be gone by then.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(file);
        // Opening a path with no file yet lets SQLite create it, which unreadableFilesAreRefused()
        // builds on. The result is not looked at here: a connection that did not open shows as -1
        // from rows() and dataVersion(), or as false from run().
        db.open();
    }
    ~SideConnection()
    {
        // The `false` fetches the connection without opening it again. The temporary handle dies
        // at the end of this statement, before the name is removed on the next one.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Changes whenever another connection commits to the file.
    qint64 dataVersion()
    {
        // The number means something only against an earlier one from this same connection, and
        // this connection's own commits do not move it. A failure gives -1, so a test checks its
        // first value before comparing a second with it.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(u"PRAGMA data_version"_s) && query.next() ? query.value(0).toLongLong() : -1;
    }
    // How many rows the table holds; -1 when it cannot be read.
    int rows(const QString &table)
    {
        // The text goes in straight after FROM, so a caller may add a condition: "sqlite_master
        // WHERE name = 'x'" counts the schema entries of that name, 1 if it exists and 0 if not.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(u"SELECT count(*) FROM "_s + table) && query.next() ? query.value(0).toInt() : -1;
    }
    // True when every statement ran.
    bool run(const QStringList &statements)
    {
        // Stops at the first statement that fails, and those before it stay done. A transaction
        // begun here stays open after the return, because it belongs to the connection and not to
        // this query. That is how a test holds a lock across several requests.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        for (const QString &statement : statements) {
            if (!query.exec(statement)) {
                qWarning() << statement << query.lastError().text();
                return false;
            }
        }
        return true;
    }

private:
    QString m_name;
    // Goes up with every connection made and never down, so a name is not used twice in one run,
    // even after its connection was removed.
    static inline int s_count = 0;
};

} // namespace

// Most tests here run the service inside the test process on a file in a temporary folder, talk to
// it over HTTP through send(), and look at its stores directly for what no answer shows. A restart
// is played by destroying one DemoBookingService and building another on the same file.
// rowsAreReadByTheirIds() uses the ServiceDatabase alone.
class TestServiceDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around every test function and every data row, so rows
    // noted by send() in one are not blamed on the next.
    void init() { m_unwritten.clear(); }
    // Every answer of every test found its request's changes in the file.
    void cleanup() { QVERIFY2(m_unwritten.isEmpty(), qPrintable(m_unwritten.join(u'\n'))); }

    void aRestartFindsWhatWasKept();
    void aReadWritesNothing_data();
    void aReadWritesNothing();
    void oneServicePerFile_data();
    void oneServicePerFile();
    void sampleDataIsSeededOnce();
    void aTicketBookedHereAndCancelledFreesItsSeatForGood();
    void aWayBackKeptFromBeforeNamesItsOutbound();
    void expiredSessionsAndHoldsLeaveTheFile();
    void paidLaterAndNotificationsOutliveARestart();
    void aRefusedWriteChangesNothingAndTheRetryBooksOnce();
    void unreadableFilesAreRefused_data();
    void unreadableFilesAreRefused();
    void rowsAreReadByTheirIds();

private:
    // An optional contentType covers the multipart and form-encoded requests; post() and get()
    // wrap the JSON and Bearer case. Going through here matters beyond convenience, since this is
    // where the check for unwritten rows is made after an answer.
    Answer send(DemoBookingService &service, const QByteArray &method, const QString &path, const QByteArray &body,
                const QByteArray &authorization, const QByteArray &contentType = "application/json");
    // An empty token still sends "Bearer " with nothing after it. Signing up and signing in are
    // done so, as there is no session yet.
    Answer post(DemoBookingService &service, const QString &path, const Json &body, const QString &token)
    {
        return send(service, "POST", path, QByteArray::fromStdString(body.dump()), "Bearer " + token.toUtf8());
    }
    Answer get(DemoBookingService &service, const QString &path, const QString &token)
    {
        return send(service, "GET", path, {}, "Bearer " + token.toUtf8());
    }
    // Holds the seats of the two legs and opens the round trip's payment
    // session (711 EGP); its id.
    QString openRoundTrip(DemoBookingService &service, const QString &token);
    // Pays the session's amount by card on the service's gateway; the order id.
    QString payByCard(DemoBookingService &service, const QString &session, qint64 amount);
    // Gives the whole answer and not just a booking id, because callers expect different outcomes:
    // 200 with the id, 409 when the seat was lost, 503 when the change could not be written. It
    // may be called again with the same order, which several tests do on purpose.
    Answer confirm(DemoBookingService &service, const QString &token, const QString &session, const QString &order,
                   qint64 amount)
    {
        return post(service, u"tickets/payment-sucess-static"_s,
                    {{"session_id", session.toStdString()}, {"order_id", order.toStdString()}, {"amount", amount}},
                    token);
    }
    // How many of the passenger's tickets carry the booking id.
    int timesListed(DemoBookingService &service, const QString &token, const QString &bookingId);

    // Shared by every request of the test object. The replies it hands out are owned by send(),
    // which deletes each one before it returns.
    QNetworkAccessManager m_network;
    // The requests whose answer came before all of their changes were written, with those rows.
    QStringList m_unwritten;
    // Set once by initTestCase() and only read after that, as yyyy-MM-dd: the outbound day for
    // subtrip 502, and below it the way back's day for subtrip 509, looked for from the third day
    // on.
    QString m_day;
    QString m_returnDay;
};

// The days are searched for and not fixed, so the tests do not depend on the weekday they run on.
// A failure here keeps Qt Test from running the test functions at all, so they can use both days
// unchecked.
void TestServiceDatabase::initTestCase()
{
    m_day = runningDay(u"502"_s);
    m_returnDay = runningDay(u"509"_s, 3);
    QVERIFY(!m_day.isEmpty() && !m_returnDay.isEmpty());
}

// Sends one request and waits for its answer, running the event loop meanwhile. An absolute URL is
// used as it stands. A path beginning with "/" goes on the origin, and anything else on the API
// base: "/gateway/card/pay" becomes origin() + "gateway/card/pay", which relies on origin() ending
// in a slash.
Answer TestServiceDatabase::send(DemoBookingService &service, const QByteArray &method, const QString &path,
                                 const QByteArray &body, const QByteArray &authorization,
                                 const QByteArray &contentType)
{
    QNetworkRequest request(QUrl(path.startsWith(u"http"_s) ? path
                                 : path.startsWith(u'/')    ? service.origin() + path.mid(1)
                                                            : service.apiBase() + path));
    request.setRawHeader("Content-Type", contentType);
    request.setRawHeader("Authorization", authorization);
    // sendCustomRequest() takes the verb as data, so GET and POST share one path. The unique_ptr
    // deletes the reply on every way out, the timed-out one included.
    std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, method, body));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The state is asked first because the spy records only what is emitted after it was made. If
    // the reply had already finished, waiting for the signal would use up the whole ten seconds.
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.bytes = reply->readAll();
    // The last argument turns exceptions off: a body that is not JSON, such as a photo, becomes a
    // discarded value and the test goes on with the status and the bytes.
    answer.body = Json::parse(answer.bytes.constBegin(), answer.bytes.constEnd(), nullptr, false);
    // Asked straight after the answer, before another request could write the rows. They are noted
    // for cleanup() and not checked here, because QVERIFY leaves a function with a plain return,
    // which one that gives back an Answer cannot use.
    if (const QStringList rows = service.unwrittenRows(); !rows.isEmpty())
        m_unwritten << QString::fromLatin1(method) + u' ' + path + u" left unwritten: "_s + rows.join(u", "_s);
    return answer;
}

QString TestServiceDatabase::openRoundTrip(DemoBookingService &service, const QString &token)
{
    // Both legs must be held before the payment session is opened. If either is refused the result
    // is an empty string, which callers check, so a later step does not fail for a reason harder
    // to read.
    for (const auto &[subtrip, seats, day] : {std::tuple{"502", "5,6", m_day}, std::tuple{"509", "9,11", m_returnDay}}) {
        const Answer held = post(service, u"tickets/checkseats/client"_s,
                                 {{"subtrip_id", subtrip}, {"seat_names", seats}, {"journey_date", day.toStdString()}},
                                 token);
        if (held.status != 200)
            return {};
    }
    // The name and phone lists run in step: the first passenger is Mona Adel, the second Karim
    // Said with 01007654321, whom the restart test looks for in the tickets. Two passengers go
    // with two seats on each leg, and grandtotal must match the 711 that callers then pay and
    // confirm.
    const Json request = {{"trip_id", "2"},
                          {"subtrip_id", "502"},
                          {"seatnumbers", "5,6"},
                          {"totalseat", 2},
                          {"journeyDate", m_day.toStdString()},
                          {"first_name_new", {"Mona", "Karim"}},
                          {"last_name_new", {"Adel", "Said"}},
                          {"login_mobile_new", {"01001234567", "01007654321"}},
                          {"grandtotal", 711},
                          {"return_trip_id", "9"},
                          {"return_subtrip_id", "509"},
                          {"return_seatnumbers", "9,11"},
                          {"return_journeyDate", m_returnDay.toStdString()}};
    const Answer opened = post(service, u"tickets/round-trip-payment-process"_s, request, token);
    return opened.status == 200 ? text(opened.body["data"]["sessionId"]["id"]) : QString();
}

// Takes a payment through the gateway's three steps: open a gateway session, give the card, enter
// the one-time code. The order id comes only with the last answer. A step answered with anything
// but 200 ends it with an empty string, and nothing is booked yet: that takes confirm().
QString TestServiceDatabase::payByCard(DemoBookingService &service, const QString &session, qint64 amount)
{
    // The leading slash sends these to the origin and not to the API base, and the merchant's
    // credentials replace the passenger's token.
    const auto gateway = [&](const char *path, const Json &body) {
        return send(service, "POST", u"/gateway/"_s + QLatin1StringView(path), QByteArray::fromStdString(body.dump()),
                    merchant);
    };
    const Answer created = gateway("checkout/session", {{"amount", amount},
                                                        {"currency", "EGP"},
                                                        {"merchantReferenceId", referenceOf(session).toStdString()}});
    if (created.status != 200)
        return {};
    // The gateway's own session id, not the booking service's `session` that was passed in. The
    // latter reaches the gateway only as the merchant reference, and mixing the two up would make
    // the next calls name a session the gateway did not give out.
    const Json gatewaySession = created.body["session"]["id"];
    // The expiry year is counted from today, so the card does not run out as the years pass.
    const Json card = {{"sessionId", gatewaySession}, {"number", "4111111111111111"}, {"expiryMonth", "12"},
                       {"expiryYear", std::to_string(QDate::currentDate().year() + 2)}, {"cvc", "123"}};
    if (gateway("card/pay", card).status != 200)
        return {};
    const Answer paid = gateway("card/authenticate", {{"sessionId", gatewaySession}, {"otp", "123456"}});
    return paid.status == 200 ? text(paid.body["order"]["orderId"]) : QString();
}

// Gives -1 when the list could not be had, so a failed request is not mistaken for 0 tickets. The
// id must match whole: the way back's "-R" ticket is not counted under the outbound's id, and
// callers ask for it separately.
int TestServiceDatabase::timesListed(DemoBookingService &service, const QString &token, const QString &bookingId)
{
    const Answer list = get(service, u"passangers/tickets"_s, token);
    if (list.status != 200 || !list.body.value("data", Json()).is_array())
        return -1;
    int count = 0;
    for (const Json &ticket : list.body["data"])
        count += text(ticket.value("booking_id", Json())) == bookingId ? 1 : 0;
    return count;
}

// A passenger registers, signs in, uploads a photo and books a return trip
// paid through the gateway; a second payment is refunded because its seat
// went to someone else. After a restart on the same file all of it is there.
void TestServiceDatabase::aRestartFindsWhatWasKept()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(u"service.sqlite"_s);
    const QString email = u"nour.hassan@example.com"_s;
    const QString password = u"Sunrise over Aswan 7"_s;
    const QByteArray photo = jpegStart + QByteArray(4000, 'q');

    // Declared outside the blocks because they must outlive the first service. That one has to be
    // gone before the next opens the file, since a file serves one service at a time.
    QString token;
    QString userId;
    QString session;
    QString bookingId;
    QString paidOrder;
    QString refundedOrder;
    QString lost;
    QString photoPath;
    QString oldOrigin;
    Json ticketsBefore;
    {
        DemoBookingService service(file);
        QVERIFY(service.databaseError().isEmpty());
        QVERIFY(service.listen());
        // Answers hold links on the origin of the service that gave them. It is kept so that what
        // was listed before the restart can be compared with the second service's answers.
        oldOrigin = service.origin();
        const Answer signedUp = post(service, u"passangers/signup"_s,
                                     {{"login_email", email.toStdString()},
                                      {"login_mobile", "01234567890"},
                                      {"password", password.toStdString()},
                                      {"repassword", password.toStdString()},
                                      {"first_name", "Nour"},
                                      {"last_name", "Hassan"}},
                                     {});
        QCOMPARE(signedUp.status, 200);
        userId = text(signedUp.body["data"]["user_id"]);
        const Answer login = post(service, u"passangers/login"_s,
                                  {{"userid", email.toStdString()}, {"type", "email"}, {"password", password.toStdString()}},
                                  {});
        QCOMPARE(login.status, 200);
        token = text(login.body["data"]);
        QVERIFY(!token.isEmpty());

        const Answer uploaded = send(service, "POST", u"passangers/picupload"_s, photoForm(photo),
                                     "Bearer " + token.toUtf8(), "multipart/form-data; boundary=B");
        QCOMPARE(uploaded.status, 200);
        // Only the path is kept. Host and port belong to this run, and the next service is asked
        // for the same path on its own origin.
        photoPath = QUrl(text(uploaded.body["data"]["profile_picture"])).path();

        session = openRoundTrip(service, token);
        QVERIFY(!session.isEmpty());
        paidOrder = payByCard(service, session, 711);
        QVERIFY(!paidOrder.isEmpty());
        const Answer booked = confirm(service, token, session, paidOrder, 711);
        QCOMPARE(booked.status, 200);
        bookingId = text(booked.body["data"]["booking_id"]);

        // Paid for a seat that someone else holds by the time it is confirmed: refunded.
        const Answer held = post(service, u"tickets/checkseats/client"_s,
                                 {{"subtrip_id", "502"}, {"seat_names", "8"}, {"journey_date", m_day.toStdString()}},
                                 token);
        QCOMPARE(held.status, 200);
        const Answer opened = post(service, u"tickets/payment-process"_s,
                                   {{"trip_id", "2"}, {"subtrip_id", "502"}, {"seatnumbers", "8"}, {"totalseat", 1},
                                    {"journeyDate", m_day.toStdString()}, {"grandtotal", 215}},
                                   token);
        QCOMPARE(opened.status, 200);
        lost = text(opened.body["data"]["sessionId"]["id"]);
        refundedOrder = payByCard(service, lost, 215);
        QVERIFY(!refundedOrder.isEmpty());
        // Put into the store directly, in the name of passenger 77, and after the card was
        // charged. The order matters: the passenger needed the hold to open the session and pay,
        // and must have lost it when confirm() looks.
        service.payments().hold(u"77"_s, {u"502"_s, u"2"_s, m_day, {u"8"_s}});
        QCOMPARE(confirm(service, token, lost, refundedOrder, 215).status, 409);

        // Taken after the refund, so the count of two below also shows that the refunded payment
        // left no ticket. The passenger is new and has none from the sample data.
        ticketsBefore = get(service, u"passangers/tickets"_s, token).body["data"];
        QCOMPARE(ticketsBefore.size(), size_t(2)); // one ticket per leg
    }
    {
        // A file written before the open sessions were indexed opens, and gains the index.
        SideConnection side(file);
        QVERIFY(side.run({u"DROP INDEX payment_sessions_status"_s, u"PRAGMA user_version = 2"_s}));
    }
    {
        DemoBookingService service(file);
        QVERIFY(service.databaseError().isEmpty());
        QVERIFY(service.listen());

        // The token issued before the restart still names the passenger.
        const Answer profile = get(service, u"passangers/info"_s, token);
        QCOMPARE(profile.status, 200);
        QCOMPARE(text(profile.body["data"]["user_id"]), userId);
        QCOMPARE(text(profile.body["data"]["login_email"]), email);
        // So does the password, and a wrong one still does not.
        const auto signIn = [&](const QString &typed) {
            // Gives just the status, as the two calls below ask only whether the password is
            // accepted.
            return post(service, u"passangers/login"_s,
                        {{"userid", email.toStdString()}, {"type", "email"}, {"password", typed.toStdString()}}, {})
                .status;
        };
        QCOMPARE(signIn(password), 200);
        // One trailing space more is a different password, so this would also fail if the typed
        // text were trimmed before it is compared.
        QCOMPARE(signIn(password + u' '), 401);

        // The photo is served, on this run's origin, with the very bytes uploaded.
        QCOMPARE(text(profile.body["data"]["image"]), service.origin() + photoPath.mid(1));
        // Asked for with no token, so the photo must be served to a client that has not signed in.
        // The comparison is on the raw bytes, since a photo does not parse as JSON.
        const Answer served = send(service, "GET", photoPath, {}, {});
        QCOMPARE(served.status, 200);
        QCOMPARE(served.bytes, photo);

        // Both legs' tickets, with their stands, passengers and amounts, as they were listed.
        const Answer tickets = get(service, u"passangers/tickets"_s, token);
        QCOMPARE(tickets.status, 200);
        // The old origin is exchanged for the new one in the whole text, so the comparison is not
        // upset by links that differ only in where the service listens. Everything else must be
        // the same, the order of members included, which the ordered JSON type keeps.
        const QString before = QString::fromStdString(ticketsBefore.dump()).replace(oldOrigin, service.origin());
        QCOMPARE(QString::fromStdString(tickets.body["data"].dump()), before);
        QCOMPARE(text(tickets.body["data"][0]["booking_id"]), bookingId);
        // The way back carries the outbound's booking id with "-R" added, and is listed after it.
        QCOMPARE(text(tickets.body["data"][1]["booking_id"]), bookingId + u"-R"_s);
        QVERIFY(tickets.bytes.contains("Karim"));
        QVERIFY(tickets.bytes.contains("01007654321"));

        // The gateway's charges and refund.
        const auto charges = service.gateway().charges();
        // Both payments count as charges, in the order they were made, 711 and then 215. The
        // refund is kept as an entry of its own and does not take its charge out of the list.
        QCOMPARE(charges.size(), 2);
        QCOMPARE(charges.at(0).orderId, paidOrder);
        QCOMPARE(charges.at(0).amount, qint64(711));
        QCOMPARE(charges.at(1).orderId, refundedOrder);
        QCOMPARE(service.gateway().order(refundedOrder)->status, FakeCardGateway::Status::Refunded);
        QCOMPARE(service.gateway().refunds().size(), 1);
        QCOMPARE(service.gateway().refunds().constFirst().orderId, refundedOrder);
        QCOMPARE(service.gateway().refunds().constFirst().amount, qint64(215));

        // The session remembers it was confirmed: asked again, the same booking, nothing new.
        const Answer again = confirm(service, token, session, paidOrder, 711);
        QCOMPARE(again.status, 200);
        QCOMPARE(text(again.body["data"]["booking_id"]), bookingId);
        // A round trip is one booking here although it lists two tickets, so confirming it again
        // must leave this at 1.
        QCOMPARE(service.payments().bookings().size(), 1);
        QCOMPARE(timesListed(service, token, bookingId), 1);
        // The refunded session, read back from the file, answers as before and refunds nothing more.
        QCOMPARE(confirm(service, token, lost, refundedOrder, 215).status, 409);
        QCOMPARE(service.payments().session(lost)->status, PaymentEndpoints::Session::Status::Refunded);
        QCOMPARE(service.gateway().refunds().size(), 1);
        // Opened beside the running service, which reading allows. The count is 1 only if opening
        // the file made the index again that was dropped between the two runs.
        SideConnection side(file);
        QCOMPARE(side.rows(u"sqlite_master WHERE name = 'payment_sessions_status'"_s), 1);
        // The booked seats are not to be had again.
        QCOMPARE(service.payments().holderOf(u"509"_s, m_returnDay, u"11"_s), u"booked"_s);
    }

    // Neither the password nor the token is kept in the clear.
    QVERIFY(!filesHolding(folder.path(), email.toUtf8()).isEmpty());
    // The email, found just above, is the control: it shows that the search does reach the stored
    // data, so an empty list here means absence and not a search that looked in the wrong place.
    // Both services have been closed by now.
    QCOMPARE(filesHolding(folder.path(), password.toUtf8()), QStringList());
    QCOMPARE(filesHolding(folder.path(), token.toUtf8()), QStringList());
    QCOMPARE(filesHolding(folder.path(), QByteArray(RequestRoadEndpoints::demoToken)), QStringList());
    QCOMPARE(filesHolding(folder.path(), QByteArray(RequestRoadEndpoints::demoPassword)), QStringList());
}

// The sample data seeds a new file only: a sample booking cancelled stays
// cancelled after a restart, and the list does not grow.
void TestServiceDatabase::sampleDataIsSeededOnce()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"service.sqlite"_s);
    const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
    // The first ticket whose preview allows cancelling, or null when there is none, which the
    // is_object() check turns into a failure. The tickets must have been asked for with
    // include_cancellation_preview=1.
    const auto cancellable = [](const Json &tickets) {
        for (const Json &ticket : tickets) {
            if (ticket.value("cancellation_preview", Json()).value("can_cancel", false))
                return ticket;
        }
        return Json();
    };

    Json before;
    QString cancelled;
    {
        DemoBookingService service(file);
        QVERIFY(service.listen());
        before = get(service, u"passangers/tickets?include_cancellation_preview=1"_s, token).body["data"];
        const Json ticket = cancellable(before);
        QVERIFY(ticket.is_object());
        cancelled = text(ticket["booking_id"]);
        // The cancel endpoint is given a multipart form here, not JSON. It names both the booking
        // and the ticket, and its boundary "B" has to agree with the content type sent along.
        const QByteArray form = "--B\r\nContent-Disposition: form-data; name=\"booking_id\"\r\n\r\n"
                                + cancelled.toUtf8()
                                + "\r\n--B\r\nContent-Disposition: form-data; name=\"ticket_id\"\r\n\r\n"
                                + text(ticket["id"]).toUtf8() + "\r\n--B--\r\n";
        const Answer done = send(service, "POST", u"passangers/tickets/cancel"_s, form, "Bearer " + token.toUtf8(),
                                 "multipart/form-data; boundary=B");
        QCOMPARE(done.status, 200);
    }
    DemoBookingService service(file);
    QVERIFY(service.listen());
    const Json after = get(service, u"passangers/tickets"_s, token).body["data"];
    // Seeding the file again would make the list longer, and dropping the cancelled booking would
    // make it shorter. It has to stay, marked cancelled.
    QCOMPARE(after.size(), before.size());
    for (const Json &ticket : after) {
        if (text(ticket["booking_id"]) == cancelled)
            QCOMPARE(text(ticket["cancel_status"]), u"1"_s);
    }
    // The sample passengers sign in with their documented passwords.
    const Answer second = post(service, u"passangers/login"_s,
                               {{"userid", AccountStore::secondEmail}, {"type", "email"},
                                {"password", AccountStore::secondPassword}},
                               {});
    QCOMPARE(second.status, 200);
}

// A seat booked through the service and then cancelled is free again, in
// the file too: after a restart another passenger holds it.
void TestServiceDatabase::aTicketBookedHereAndCancelledFreesItsSeatForGood()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"service.sqlite"_s);
    const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
    // One body for two requests: the demo passenger's hold now and, after the restart, another
    // passenger's hold on the very same seat and day.
    const Json hold = {{"subtrip_id", "502"}, {"seat_names", "8"}, {"journey_date", m_day.toStdString()}};
    {
        DemoBookingService service(file);
        QVERIFY(service.listen());
        QCOMPARE(post(service, u"tickets/checkseats/client"_s, hold, token).status, 200);
        const Answer opened = post(service, u"tickets/payment-process"_s,
                                   {{"trip_id", "2"}, {"subtrip_id", "502"}, {"seatnumbers", "8"}, {"totalseat", 1},
                                    {"journeyDate", m_day.toStdString()}, {"grandtotal", 215}},
                                   token);
        QCOMPARE(opened.status, 200);
        const QString session = text(opened.body["data"]["sessionId"]["id"]);
        const QString order = payByCard(service, session, 215);
        QVERIFY(!order.isEmpty());
        const Answer booked = confirm(service, token, session, order, 215);
        QCOMPARE(booked.status, 200);
        const QString bookingId = text(booked.body["data"]["booking_id"]);
        // holderOf() answers in three ways that this test goes through: "booked" for a sold seat,
        // an empty string for a free one, and a passenger's id for a held one.
        QCOMPARE(service.payments().holderOf(u"502"_s, m_day, u"8"_s), u"booked"_s);

        QString ticketId;
        const Answer tickets = get(service, u"passangers/tickets"_s, token);
        // The confirmation gives the booking's id, but cancelling also needs the ticket's own id,
        // so it is looked up in the passenger's list.
        for (const Json &ticket : tickets.body["data"]) {
            if (text(ticket["booking_id"]) == bookingId)
                ticketId = text(ticket["id"]);
        }
        QVERIFY(!ticketId.isEmpty());
        const QByteArray form = "--B\r\nContent-Disposition: form-data; name=\"booking_id\"\r\n\r\n" + bookingId.toUtf8()
                                + "\r\n--B\r\nContent-Disposition: form-data; name=\"ticket_id\"\r\n\r\n"
                                + ticketId.toUtf8() + "\r\n--B--\r\n";
        const Answer cancelled = send(service, "POST", u"passangers/tickets/cancel"_s, form, "Bearer " + token.toUtf8(),
                                      "multipart/form-data; boundary=B");
        QCOMPARE(cancelled.status, 200);
        QCOMPARE(service.payments().holderOf(u"502"_s, m_day, u"8"_s), QString());
        QCOMPARE(service.gateway().refunds().size(), 1);
    }
    DemoBookingService service(file);
    QVERIFY(service.listen());
    QCOMPARE(service.payments().holderOf(u"502"_s, m_day, u"8"_s), QString());
    // Issued straight from the account store, without a sign-in. It must belong to someone other
    // than the one who booked, or a 200 could come from the first passenger still having a claim
    // on the seat.
    const QString other = service.accounts().issueToken(QString::fromLatin1(AccountStore::secondUserId));
    QCOMPARE(post(service, u"tickets/checkseats/client"_s, hold, other).status, 200);
    QCOMPARE(service.payments().holderOf(u"502"_s, m_day, u"8"_s), QString::fromLatin1(AccountStore::secondUserId));
}

// A file whose way back of a return trip was booked before the legs named
// each other (schema version 4) names the outbound on it when it is opened,
// so its details lead to the outbound leg; other bookings are untouched.
void TestServiceDatabase::aWayBackKeptFromBeforeNamesItsOutbound()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"service.sqlite"_s);
    const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
    QString bookingId;
    QString oneWayBefore;
    QString oldOrigin;
    {
        DemoBookingService service(file);
        QVERIFY(service.listen());
        const QString session = openRoundTrip(service, token);
        QVERIFY(!session.isEmpty());
        const QString order = payByCard(service, session, 711);
        QVERIFY(!order.isEmpty());
        const Answer booked = confirm(service, token, session, order, 711);
        QCOMPARE(booked.status, 200);
        bookingId = text(booked.body["data"]["booking_id"]);
        // A one-way sample booking, kept as text to show at the end that bringing the file up to
        // date changed nothing in it but the origin of its links.
        oneWayBefore = QString::fromStdString(get(service, u"tickets/bookingid/BK-1001"_s, token).body["data"].dump());
        oldOrigin = service.origin();
    }
    const QString wayBack = bookingId + u"-R"_s;
    {
        SideConnection side(file);
        // Makes the file look like one of version 4: the member is taken out of every booking and
        // the version set back, so that the next service to open it has to do the upgrade. The
        // first service has ended, so the file is free to be changed.
        QVERIFY(side.run({u"UPDATE bookings SET body = json_remove(body, '$.booking.outbound_booking_id')"_s,
                          u"PRAGMA user_version = 4"_s}));
        // json_type() gives SQL NULL where the path does not exist, so 0 rows shows that the
        // removal worked and that what is found later was put there by the upgrade.
        QCOMPARE(side.rows(u"bookings WHERE json_type(body, '$.booking.outbound_booking_id') IS NOT NULL"_s), 0);
    }
    DemoBookingService service(file);
    QVERIFY2(service.databaseError().isEmpty(), qPrintable(service.databaseError()));
    QVERIFY(service.listen());
    const Answer details = get(service, u"tickets/bookingid/"_s + wayBack, token);
    QCOMPARE(details.status, 200);
    // The way back names its outbound, and each leg leads to the other: the details of "X-R" give
    // X, and those of X give "X-R".
    QCOMPARE(text(details.body["data"]["outbound_booking_id"]), bookingId);
    QCOMPARE(text(details.body["data"]["other_leg"]["booking_id"]), bookingId);
    QCOMPARE(text(get(service, u"tickets/bookingid/"_s + bookingId, token).body["data"]["other_leg"]["booking_id"]),
             wayBack);
    SideConnection side(file);
    // Exactly one row gains the member, the way back's. A 2 would mean that the outbound or a
    // one-way booking was marked as well.
    QCOMPARE(side.rows(u"bookings WHERE json_type(body, '$.booking.outbound_booking_id') IS NOT NULL"_s), 1);
    QCOMPARE(side.rows(u"pragma_user_version WHERE user_version = %1"_s.arg(ServiceDatabase::schemaVersion)), 1);
    QCOMPARE(QString::fromStdString(get(service, u"tickets/bookingid/BK-1001"_s, token).body["data"].dump()),
             oneWayBefore.replace(oldOrigin, service.origin()));
}

// A sign-in lasts 30 days after its last use: one used on days 29 and 31
// still works on day 58, one left unused is refused on day 31 and its row
// goes with the next sign-in. A seat hold that ran out goes with the next hold.
void TestServiceDatabase::expiredSessionsAndHoldsLeaveTheFile()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"service.sqlite"_s);
    DemoBookingService service(file);
    QVERIFY(service.listen());
    // Both stores read this one variable through the lambdas, so adding to it moves time for
    // sessions and holds alike, with no waiting. The file's rows are then looked at through a side
    // connection.
    QDateTime now = QDateTime::currentDateTimeUtc();
    service.accounts().setClock([&now] { return now; });
    service.payments().setClock([&now] { return now; });
    SideConnection side(file);
    const auto signIn = [&] {
        const Answer login = post(service, u"passangers/login"_s,
                                  {{"userid", AccountStore::secondEmail}, {"type", "email"},
                                   {"password", AccountStore::secondPassword}},
                                  {});
        return text(login.body.value("data", Json()));
    };
    const QString kept = signIn();
    const QString left = signIn();
    QVERIFY(!kept.isEmpty() && !left.isEmpty());
    // The count with both sign-ins in it, "kept" and "left", to compare with after one of them has
    // been dropped.
    const int sessions = side.rows(u"sessions"_s);

    // Day 29 falls within the 30 days, and this use starts them anew for "kept". "left" is not
    // used here, so its days still run from the sign-in.
    now = now.addDays(29);
    QCOMPARE(get(service, u"passangers/info"_s, kept).status, 200);
    now = now.addDays(2); // 31 days after "left" was last used, 2 after "kept"
    QCOMPARE(get(service, u"passangers/info"_s, left).status, 401);
    QCOMPARE(get(service, u"passangers/info"_s, kept).status, 200);
    // Day 58: 27 days after the last use on day 31, though well over 30 after the sign-in. It
    // would be refused if the time ran from signing in and not from the last use.
    now = now.addDays(27);
    QCOMPARE(get(service, u"passangers/info"_s, kept).status, 200);

    // The next sign-in drops what has expired; the standing session stays.
    QVERIFY(!signIn().isEmpty());
    // One row went, that of "left", and one came with the new sign-in, so the number is the same
    // as before. One more would mean that the expired row was still there.
    QCOMPARE(side.rows(u"sessions"_s), sessions);
    QCOMPARE(get(service, u"passangers/info"_s, QString::fromLatin1(RequestRoadEndpoints::demoToken)).status, 200);

    const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
    const auto hold = [&](const char *subtrip, const char *seat, const QString &day) {
        return post(service, u"tickets/checkseats/client"_s,
                    {{"subtrip_id", subtrip}, {"seat_names", seat}, {"journey_date", day.toStdString()}}, token)
            .status;
    };
    // Counted from the moved clock. The service's time is 58 days ahead by now, so m_day, reckoned
    // from the real date, could already lie in its past.
    const QString day = now.date().addDays(1).toString(u"yyyy-MM-dd"_s);
    const QString later = now.date().addDays(5).toString(u"yyyy-MM-dd"_s);
    QCOMPARE(hold("502", "12", day), 200);
    QCOMPARE(service.payments().holdCount(), 1);
    const int holds = side.rows(u"seat_holds"_s);
    // A minute beyond the hold's length, so the outcome does not hang on whether the limit itself
    // still counts as held.
    now = now.addSecs(PaymentEndpoints::holdSeconds + 60);
    // Another seat on another day, so this is a new hold and not the old one renewed. With the
    // count still 1, in memory and in the file, the first must have been removed.
    QCOMPARE(hold("502", "14", later), 200);
    QCOMPARE(service.payments().holdCount(), 1);
    QCOMPARE(side.rows(u"seat_holds"_s), holds);
    QCOMPARE(service.payments().holderOf(u"502"_s, day, u"12"_s), QString());
}

// An unpaid booking paid later by card, and notifications sent and read,
// are found as they were after a restart; the same payment reported again
// is recognised rather than taken for a new one.
void TestServiceDatabase::paidLaterAndNotificationsOutliveARestart()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"service.sqlite"_s);
    const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
    const QString passenger = QString::fromLatin1(AccountStore::demoUserId);
    const QString unpaid = u"BK-1003"_s;
    // `paydetail` is JSON sent as a string inside the JSON body, hence the dump(). Calling this
    // twice with the same intent is the repeated report that the test is about.
    const auto report = [&](DemoBookingService &service, const QString &intent) {
        const Json detail = {{"status", "success"}, {"currency", "EGP"}, {"gateway", "stripe"},
                             {"payment_reference", intent.toStdString()}};
        return post(service, u"tickets/laterpay"_s, {{"booking_id", unpaid.toStdString()}, {"paydetail", detail.dump()}},
                    token);
    };
    // An empty string when the booking is not in the list, which matches neither "unpaid" nor
    // "paid" and so fails the comparison.
    const auto bookingStatus = [&](DemoBookingService &service) {
        const Answer list = get(service, u"passangers/tickets"_s, token);
        for (const Json &ticket : list.body.value("data", Json::array())) {
            if (text(ticket["booking_id"]) == unpaid)
                return text(ticket["payment_status"]);
        }
        return QString();
    };

    QString intent;
    {
        DemoBookingService service(file);
        QVERIFY(service.listen());
        QCOMPARE(bookingStatus(service), u"unpaid"_s);
        const auto booking = service.bookings().find(passenger, unpaid);
        QVERIFY(booking);
        // The card processor counts in hundredths. Rounding matters because the product need not
        // be whole in binary: 19.99 * 100 comes out just below 1999, and cutting it off would
        // charge 1998.
        const QByteArray minor = QByteArray::number(std::llround(BookingStore::amountOwed(*booking) * 100));
        const Answer created = send(service, "POST", u"/stripe/v1/payment_intents"_s, "amount=" + minor + "&currency=egp",
                                    "Bearer sk_test_FAKE_stripe_0000", "application/x-www-form-urlencoded");
        QCOMPARE(created.status, 200);
        intent = text(created.body["id"]);
        // Confirming takes the client_secret that creating the intent gave back, and the other
        // key. The query class is used for its encoding: the form has to carry brackets in its
        // names and a slash in the expiry.
        const QUrlQuery card{{u"client_secret"_s, text(created.body["client_secret"])},
                             {u"card[number]"_s, QString::fromLatin1(FakeCardProcessor::payingCard)},
                             {u"card[exp]"_s, u"12/34"_s},
                             {u"card[cvc]"_s, u"123"_s}};
        QCOMPARE(send(service, "POST", u"/stripe/v1/payment_intents/"_s + intent + u"/confirm"_s,
                      card.toString(QUrl::FullyEncoded).toUtf8(), "Bearer pk_test_FAKE_stripe_0000",
                      "application/x-www-form-urlencoded")
                     .status,
                 200);
        // Paying the card does not mark the booking by itself in this sequence: the payment is
        // reported to the service, which then has it as paid after the restart.
        QCOMPARE(report(service, intent).status, 200);

        service.sendNotification(passenger, u"Your trip leaves from stand 4"_s, u"Stand 4 at Cairo Gateway."_s);
        // Stands between the two notifications on purpose: the first is read by it, the second
        // comes later and stays unread. The restart must keep the two apart.
        QCOMPARE(post(service, u"notifications/mark-all-read"_s, Json::object(), token).status, 200);
        service.sendNotification(passenger, u"Seats on sale"_s, u"Ten per cent off to Alexandria."_s);
    }
    DemoBookingService service(file);
    QVERIFY(service.listen());
    QCOMPARE(bookingStatus(service), u"paid"_s);
    const Answer again = report(service, intent);
    QCOMPARE(again.status, 200);
    QCOMPARE(text(again.body["message"]), u"Payment already recorded"_s);
    QCOMPARE(service.payLater().recorded().size(), 1);
    QCOMPARE(service.cardProcessor().succeededCount(), 1);

    const Answer listed = get(service, u"notifications/user/"_s + passenger, token);
    QCOMPARE(listed.status, 200);
    const Json notifications = listed.body["data"]["notifications"];
    // At least two, since the sample data may hold others. The newest comes first, so the two sent
    // here are at 0 and 1. An unread count of 1 shows that everything before mark-all-read, not
    // just the stand's notice, is still read.
    QVERIFY(notifications.size() >= 2);
    QCOMPARE(text(notifications[0]["subject"]), u"Seats on sale"_s);
    QCOMPARE(text(notifications[0]["is_read"]), u"0"_s);
    QCOMPARE(text(notifications[1]["subject"]), u"Your trip leaves from stand 4"_s);
    QCOMPARE(text(notifications[1]["is_read"]), u"1"_s);
    QCOMPARE(listed.body["data"]["unread_count"].get<int>(), 1);
    // A new notification takes an id of its own, not one given before the restart.
    service.sendNotification(passenger, u"Third"_s, u"Third message."_s);
    const Json latest = get(service, u"notifications/user/"_s + passenger, token).body["data"]["notifications"];
    QVERIFY(text(latest[0]["id"]) != text(notifications[0]["id"]));
    QVERIFY(text(latest[0]["id"]) != text(notifications[1]["id"]));
}

// While another connection holds the file's write lock, the confirmation of
// a paid order cannot be written: a 503 in the service's envelope, and the
// order stays paid and unconfirmed. Once the lock is gone the retry books
// it, once, and that is what the file holds.
void TestServiceDatabase::aRefusedWriteChangesNothingAndTheRetryBooksOnce()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"service.sqlite"_s);
    const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
    const QString passenger = QString::fromLatin1(AccountStore::demoUserId);
    QString bookingId;
    {
        DemoBookingService service(file);
        QVERIFY(service.listen());
        // The demo passenger has sample tickets already, so the refused confirmation is measured
        // against this number and not against none.
        const int ticketsBefore = int(service.bookings().forPassenger(passenger).size());
        const QString session = openRoundTrip(service, token);
        QVERIFY(!session.isEmpty());
        const QString order = payByCard(service, session, 711);
        QVERIFY(!order.isEmpty());

        {
            // The lock is taken only now because holding seats, opening the session and paying all
            // write to the file and must have succeeded first. The block ends it before the retry.
            SideConnection locker(file);
            QVERIFY(locker.run({u"BEGIN EXCLUSIVE"_s}));
            // Must come before the request that causes the warning. Qt Test also fails the test
            // when an announced message does not appear, so this checks that the service reported
            // the failed write.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"could not save a change"_s));
            // send() asks for unwritten rows after this answer too, so cleanup() would fail the
            // test if the service still held a change that the file had not taken.
            const Answer refused = confirm(service, token, session, order, 711);
            QCOMPARE(refused.status, 503);
            QCOMPARE(text(refused.body.value("status", Json())), u"error"_s);
            QCOMPARE(refused.body.value("response", 0), 503);
            QVERIFY(!text(refused.body.value("message", Json())).isEmpty());

            // Nothing of the confirmation is kept, in memory either.
            QCOMPARE(service.payments().session(session)->status, PaymentEndpoints::Session::Status::Open);
            // These look past the answer at each store that a confirmation touches: no booking, no
            // more tickets, the order still paid and not refunded, and the seats still held for
            // the passenger, so that the retry can go through.
            QVERIFY(service.payments().bookings().isEmpty());
            QCOMPARE(service.bookings().forPassenger(passenger).size(), ticketsBefore);
            QCOMPARE(service.gateway().order(order)->status, FakeCardGateway::Status::Paid);
            QCOMPARE(service.payments().holderOf(u"502"_s, m_day, u"5"_s), passenger);
            QVERIFY(locker.run({u"ROLLBACK"_s}));
        }

        // The first round makes the booking, the second asks for the same again. The id is
        // remembered from the first, so a second booking under another id would show here.
        for (int retry = 0; retry < 2; ++retry) {
            const Answer booked = confirm(service, token, session, order, 711);
            QCOMPARE(booked.status, 200);
            if (bookingId.isEmpty())
                bookingId = text(booked.body["data"]["booking_id"]);
            QCOMPARE(text(booked.body["data"]["booking_id"]), bookingId);
        }
        QCOMPARE(service.payments().bookings().size(), 1);
        // The order was paid once before the lock, and neither the refusal nor the retries may
        // charge or refund anything further.
        QCOMPARE(service.gateway().charges().size(), 1);
        QVERIFY(service.gateway().refunds().isEmpty());
        QCOMPARE(timesListed(service, token, bookingId), 1);
        QCOMPARE(timesListed(service, token, bookingId + u"-R"_s), 1);
    }
    // The counts are repeated on a new service, so they now come from the file and not from the
    // first one's memory.
    DemoBookingService service(file);
    QVERIFY(service.listen());
    QCOMPARE(service.payments().bookings().size(), 1);
    QCOMPARE(service.gateway().charges().size(), 1);
    QCOMPARE(timesListed(service, token, bookingId), 1);
    QCOMPARE(timesListed(service, token, bookingId + u"-R"_s), 1);
}

// What a passenger only looks at leaves the file as it was (another
// connection sees no commit); a change is committed before its answer.
void TestServiceDatabase::aReadWritesNothing_data()
{
    // A null body means that none is sent. "{day}" stands for the day on which the trip runs and
    // is filled in by the test, in the path and in the body.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Json>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("writes");

    QTest::newRow("settings") << QByteArray("GET") << u"website/settings"_s << Json() << 200 << false;
    QTest::newRow("seat plan") << QByteArray("GET") << u"tickets/seatnew/502/{day}"_s << Json() << 200 << false;
    QTest::newRow("trip search") << QByteArray("POST") << u"triplist"_s
                                 << Json{{"pick_location_id", "1"}, {"drop_location_id", "2"}, {"journeydate", "{day}"}}
                                 << 200 << false;
    QTest::newRow("tickets") << QByteArray("GET") << u"passangers/tickets"_s << Json() << 200 << false;
    QTest::newRow("a ticket's details") << QByteArray("GET") << u"tickets/bookingid/BK-1001"_s << Json() << 200
                                        << false;
    QTest::newRow("profile") << QByteArray("GET") << u"passangers/info"_s << Json() << 200 << false;
    QTest::newRow("notifications") << QByteArray("GET") << u"notifications/user/58"_s << Json() << 200 << false;
    QTest::newRow("unknown path") << QByteArray("GET") << u"no/such/endpoint"_s << Json() << 404 << false;
    // The one row that writes, and the control for the others: it shows that a commit by the
    // service does move the number the test compares.
    QTest::newRow("a seat hold") << QByteArray("POST") << u"tickets/checkseats/client"_s
                                 << Json{{"subtrip_id", "502"}, {"seat_names", "12"}, {"journey_date", "{day}"}}
                                 << 200 << true;
}

void TestServiceDatabase::aReadWritesNothing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(Json, body);
    QFETCH(int, status);
    QFETCH(bool, writes);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(u"service.sqlite"_s);
    DemoBookingService service(file);
    QVERIFY(service.listen());
    const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
    path.replace(u"{day}"_s, m_day);
    QByteArray bytes;
    // A null value would otherwise be sent as the four letters "null", since that is what dump()
    // makes of it.
    if (!body.is_null())
        bytes = QByteArray::fromStdString(body.dump()).replace("{day}", m_day.toUtf8());

    // Opened after the service has started, so that whatever a new file is given at the start is
    // committed before the first number is taken and is not counted against the request.
    SideConnection side(file);
    const qint64 before = side.dataVersion();
    QVERIFY(before >= 0);
    const Answer answer = send(service, method, path, bytes, "Bearer " + token.toUtf8());
    QCOMPARE(answer.status, status);
    // A read that answers something: the search finds the day's trips.
    if (path == u"triplist") {
        QVERIFY(answer.body.value("data", Json()).is_array());
        QVERIFY(!answer.body["data"].empty());
    }
    QCOMPARE(side.dataVersion() != before, writes);
}

// A second service on a file in use refuses to start and names the file,
// whatever path leads it there; once the first has stopped, the file is
// free again.
void TestServiceDatabase::oneServicePerFile_data()
{
    QTest::addColumn<QString>("way"); // how the second service names the first one's file
    QTest::newRow("the same path") << u"same"_s;
    QTest::newRow("a path through ..") << u"dots"_s;
    QTest::newRow("a symbolic link") << u"symlink"_s;
    QTest::newRow("a hard link") << u"hardlink"_s;
}

void TestServiceDatabase::oneServicePerFile()
{
    QFETCH(QString, way);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The folder has to exist for "other/../service.sqlite" to lead anywhere, and it also takes
    // the symbolic and the hard link, away from the original.
    QVERIFY(QDir(folder.path()).mkpath(u"other"_s));
    const QString file = folder.filePath(u"service.sqlite"_s);
    {
        DemoBookingService first(file);
        QVERIFY(first.databaseError().isEmpty());
        QVERIFY(first.listen());

        // Stays as it is for "same". The other ways give the same file under a different name, so
        // comparing path strings would not be enough to find it in use.
        QString second = file;
        if (way == u"dots") {
            second = folder.filePath(u"other/../service.sqlite"_s);
        } else if (way == u"symlink") {
            second = folder.filePath(u"other/link.sqlite"_s);
            QVERIFY(QFile::link(file, second));
        } else if (way == u"hardlink") {
            second = folder.filePath(u"other/hard.sqlite"_s);
            // Qt's file classes make symbolic links only, so the hard link comes from the POSIX
            // call, which wants the names in the file system's encoding. Its 0 is success.
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
        }
        // Announced before the constructor runs, because the refusal happens there. listen()
        // further down gives a warning of its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"is in use by another booking demo service"_s));
        DemoBookingService refused(second);
        // A hard link leads to no path of the first's: its own path is named.
        const QString named = way == u"hardlink" ? second : file;
        // Resolving the path turns the one with ".." and the symbolic link back into the first
        // service's file. A hard link is a full name in its own right and resolves to itself.
        QVERIFY2(refused.databaseError().contains(QDir::toNativeSeparators(QFileInfo(named).canonicalFilePath())),
                 qPrintable(refused.databaseError()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"does not start without its database"_s));
        QVERIFY(!refused.listen());
        QVERIFY(!refused.isListening());

        // The first goes on serving and keeping what it is asked to.
        const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
        // Made while the refused service still exists, so its failed attempt must not have taken
        // the file away from the first. The hold is also what the last service looks for.
        const Answer held = post(first, u"tickets/checkseats/client"_s,
                                 {{"subtrip_id", "502"}, {"seat_names", "14"}, {"journey_date", m_day.toStdString()}},
                                 token);
        QCOMPARE(held.status, 200);
    }
    // Both earlier services have ended with the block. Finding seat 14 held shows that the file is
    // free again and that the first one's last change is in it.
    DemoBookingService after(file);
    QVERIFY2(after.databaseError().isEmpty(), qPrintable(after.databaseError()));
    QVERIFY(after.listen());
    QCOMPARE(after.payments().holderOf(u"502"_s, m_day, u"14"_s), QString::fromLatin1(AccountStore::demoUserId));
}

void TestServiceDatabase::unreadableFilesAreRefused_data()
{
    // A row gives either statements or bytes: with no statements, the test writes the bytes as the
    // whole file. `why` is a piece of the error expected.
    QTest::addColumn<QStringList>("statements"); // run on a fresh file first
    QTest::addColumn<QByteArray>("bytes");       // else the file's contents
    QTest::addColumn<QString>("why");

    // The table carries a name this service plausibly uses, and only the version, one above the
    // current one, is out of reach. The error must give that number.
    QTest::newRow("a newer schema version")
        << QStringList{u"CREATE TABLE accounts (id TEXT PRIMARY KEY, seq INTEGER, body TEXT, bytes BLOB)"_s,
                       u"PRAGMA user_version = %1"_s.arg(ServiceDatabase::schemaVersion + 1)}
        << QByteArray() << u"schema version %1, newer"_s.arg(ServiceDatabase::schemaVersion + 1);
    QTest::newRow("another program's tables")
        << QStringList{u"CREATE TABLE songs (title TEXT)"_s, u"INSERT INTO songs VALUES ('Ya Msafer')"_s}
        << QByteArray() << u"not this service's"_s;
    // 200 lines of 18 bytes, 3,600 in all, so there is more than the 100-byte header of an SQLite
    // file to look at, and the file cannot pass for an empty one.
    QTest::newRow("not SQLite at all") << QStringList() << QByteArray("bookings: BK-3001\n").repeated(200)
                                       << u"Cannot read the database"_s;
}

void TestServiceDatabase::unreadableFilesAreRefused()
{
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);

    QTemporaryDir folder;
    const QString file = folder.filePath(u"service.sqlite"_s);
    // Either branch closes the file at the end of its block, so all of it is on disk before its
    // contents are taken, and no other connection is open when the service tries it.
    if (!statements.isEmpty()) {
        SideConnection shaper(file);
        QVERIFY(shaper.run(statements));
    } else {
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write(bytes);
    }
    // Read and closed before the service starts, then opened again after the refusal to compare
    // byte for byte.
    QFile original(file);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray contents = original.readAll();
    original.close();

    // Two warnings are expected, one from the constructor and one from listen(), and each is
    // announced just before the call that gives it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot keep its state"_s));
    DemoBookingService service(file);
    QVERIFY2(service.databaseError().contains(why), qPrintable(service.databaseError()));
    QVERIFY(service.databaseError().contains(file));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"does not start without its database"_s));
    QVERIFY(!service.listen());
    // Refused unread: the file is as it was.
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), contents);
}

// More ids than one statement binds, asked out of order: each row once,
// whole or one member of it.
void TestServiceDatabase::rowsAreReadByTheirIds()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ServiceDatabase database(folder.filePath(u"rows.sqlite"_s));
    QVERIFY2(database.isOpen(), qPrintable(database.error()));
    StoredTables tables;
    // Ids s0 to s1199. Each body holds its own number twice, as "id" and inside "request", so a
    // row or a member returned under the wrong id can be told.
    for (int i = 0; i < 1200; ++i)
        tables[u"payment_sessions"_s].append(
            StoredRecord::of(u"s%1"_s.arg(i), Json{{"id", i}, {"request", {{"pickstand", std::to_string(i)}}}}));
    QVERIFY2(database.write(tables), qPrintable(database.error()));

    QStringList asked;
    // The odd numbers from 1199 down to 1, which makes 600 ids. With s1 a second time and one that
    // does not exist, 602 are asked for and 600 rows must come back.
    for (int i = 1199; i >= 0; i -= 2)
        asked << u"s%1"_s.arg(i);
    asked << u"s1"_s << u"no such row"_s;
    QList<StoredRecord> whole = database.rowsOf(u"payment_sessions"_s, asked);
    QCOMPARE(whole.size(), 600);
    // No order is relied on from rowsOf(). The sort goes by the number after the "s", since as
    // text s11 would come before s3.
    std::sort(whole.begin(), whole.end(),
              [](const StoredRecord &a, const StoredRecord &b) { return a.id.mid(1).toInt() < b.id.mid(1).toInt(); });
    // Position n must hold s(2n+1): s1 at 0 and s1199 at 599. Going through them all shows that no
    // row is missing, doubled or mixed up with another's body.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        QCOMPARE(whole.at(n).id, u"s%1"_s.arg(2 * n + 1));
        QCOMPARE(whole.at(n).json().value("id", -1), int(2 * n + 1));
    }
    // With a member named, the record's JSON is that member's value itself: {"pickstand": "7"},
    // without the "request" around it. The swap below puts s7 first, again because the order is
    // not relied on.
    QList<StoredRecord> requests = database.rowsOf(u"payment_sessions"_s, {u"s1100"_s, u"s7"_s}, u"request"_s);
    QCOMPARE(requests.size(), 2);
    if (requests.at(0).id != u"s7")
        std::swap(requests[0], requests[1]);
    QCOMPARE(requests.at(0).json(), (Json{{"pickstand", "7"}}));
    QCOMPARE(requests.at(1).json(), (Json{{"pickstand", "1100"}}));
}

QTEST_MAIN(TestServiceDatabase)
#include "tst_service_database.moc"
