// The texts the local booking service and its card gateway write themselves,
// over real HTTP: a passenger whose app asks for Arabic reads them in
// Arabic (the seat check's refusals, the card page's answers, the sample
// notifications, the places, operators and seat classes of the tickets), and one who asks for
// English, or for nothing, reads them in English.

#include "BookingEndpoints.h"
#include "DemoBookingService.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// A string comes back as it is and an integer as its decimal digits, so an id sent as 31 or as
// "31" compares the same. Null, booleans, fractions, arrays and objects give a null QString, which
// is also what a missing field read with a Json() default becomes.
QString text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// The object check comes first because value() throws on anything else: the null that send()
// returns on a timeout and a reply that did not parse both read as an empty message.
QString message(const Json &reply)
{
    return reply.is_object() ? text(reply.value("message", Json())) : QString();
}

// The first day from `from` the trip runs on.
QDate runningDay(const QString &subtripId, QDate from)
{
    // The trip must run on at least one day, since reaching a running day is the loop's one way
    // out. `from` itself is returned when the trip runs on it.
    const Json trip = BookingEndpoints::sampleTrip(subtripId);
    while (!BookingEndpoints::runsOn(trip, from))
        from = from.addDays(1);
    return from;
}

// Must differ from the user behind m_token: the hold on seat 3 has to belong to somebody other
// than the passenger who asks for it.
const QString otherPassenger = u"59"_s;

} // namespace

// Each slot with a _data partner runs once per row of that table, and init() and cleanup()
// surround every such run. The tests reach the service through send(), and go to its records
// directly just to set up a hold or to check what a request left behind.
class TestServiceLanguages : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new service for each row keeps the holds, sessions and charges of one row out of the
        // next. The sign-in must follow it, as the token belongs to this service.
        m_env = std::make_unique<ServiceTestEnvironment>();
        m_token = TestSession::signIn(m_env->service());
        // A failed check in init() makes Qt Test skip the test body, so no request goes out with
        // an empty token.
        QVERIFY(!m_token.isEmpty());
    }
    void cleanup() { m_env.reset(); }

    void seatCheckRefusals_data();
    void seatCheckRefusals();
    void cardPageAnswers_data();
    void cardPageAnswers();
    void sampleNotifications_data();
    void sampleNotifications();
    void ticketSeatClasses();
    void ticketNames_data();
    void ticketNames();

private:
    // Chooses both the base address and the credentials in send(): Booking goes under apiBase()
    // with the passenger's bearer token, Gateway under origin() with the merchant's key and
    // password.
    enum class Api { Booking, Gateway };
    // The reply's JSON, or null when none came.
    Json send(const QByteArray &method, Api api, const QString &path, const QByteArray &language,
              const Json &body = nullptr);

    // Owns the running service; null between cleanup() and the next init().
    std::unique_ptr<ServiceTestEnvironment> m_env;
    QNetworkAccessManager m_network;
    QString m_token;
};

Json TestServiceLanguages::send(const QByteArray &method, Api api, const QString &path, const QByteArray &language,
                                const Json &body)
{
    DemoBookingService &service = m_env->service();
    // The path is joined to the base with nothing in between, so callers write it without a
    // leading slash.
    QNetworkRequest request(QUrl(api == Api::Gateway ? service.origin() + path : service.apiBase() + path));
    request.setRawHeader("Content-Type", "application/json");
    // Basic credentials are the Base64 form of "key:password", joined before encoding; the gateway
    // is never sent the passenger's token.
    request.setRawHeader("Authorization",
                         api == Api::Gateway ? "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64() : "Bearer " + m_token.toUtf8());
    // The same tag goes into both headers. An empty one sets neither, which is how the rows
    // without a language and the card page's requests are made.
    if (!language.isEmpty()) {
        request.setRawHeader("Accept-Language", language);
        request.setRawHeader("Language", language);
    }
    // A null body has to become no bytes at all, because dump() would turn it into the four
    // letters "null".
    const QByteArray bytes = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, method, bytes));
    // The spy is connected before isFinished() is asked, so the signal cannot slip between the
    // two. wait() runs the event loop, which the network access needs to make progress, and gives
    // up after ten seconds.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(10000))
        return nullptr;
    const QByteArray answer = reply->readAll();
    // With exceptions switched off, a malformed answer becomes a discarded value. That is no
    // object, so the callers' is_object() checks fail with a message and nothing is thrown.
    return Json::parse(answer.constBegin(), answer.constEnd(), nullptr, false);
}

void TestServiceLanguages::seatCheckRefusals_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("seats");
    QTest::addColumn<QString>("expected");

    // Seat 3 is held by another passenger in every row.
    QTest::newRow("held seat, Arabic") << "ar"_ba << u"3"_s << u"المقعد 3 لم يعد متاحًا."_s;
    // The region must not push the passenger back to English: "ar-EG" expects the very text that
    // "ar" does.
    QTest::newRow("held seat, Arabic with a region") << "ar-EG"_ba << u"3"_s << u"المقعد 3 لم يعد متاحًا."_s;
    QTest::newRow("held seat, English") << "en"_ba << u"3"_s << u"Seat 3 is no longer available."_s;
    QTest::newRow("held seat, no language") << QByteArray() << u"3"_s << u"Seat 3 is no longer available."_s;
    QTest::newRow("seat not on the bus, Arabic") << "ar"_ba << u"99"_s << u"المقعد 99 غير موجود في هذه الحافلة."_s;
    // Seat 4 is not held by anyone here, so its repetition is the one reason left to refuse the
    // request.
    QTest::newRow("seat named twice, Arabic") << "ar"_ba << u"4,4"_s << u"ذُكر مقعد مرتين."_s;
}

void TestServiceLanguages::seatCheckRefusals()
{
    QFETCH(QByteArray, language);
    QFETCH(QString, seats);
    QFETCH(QString, expected);

    const QString trip = u"501"_s;
    const QDate day = runningDay(trip, QDate::currentDate().addDays(3));
    const QString date = day.toString(Qt::ISODate);
    // The hold is written straight into the service's records, which saves a second sign-in. Its
    // trip key and ISO date must be spelled as in the request below, or the seat would not count
    // as held for that journey.
    m_env->service().payments().hold(otherPassenger, {trip, {}, date, {u"3"_s}});

    const Json reply = send("POST", Api::Booking, u"tickets/checkseats/client"_s, language,
                            {{"subtrip_id", trip.toStdString()},
                             {"journey_date", date.toStdString()},
                             {"seat_names", seats.toStdString()}});
    // Has to precede the value() calls, which throw on the null that a timeout returns.
    QVERIFY2(reply.is_object(), "no JSON reply");
    QVERIFY2(reply.value("status", Json()) != "success", reply.dump().c_str());
    QCOMPARE(message(reply), expected);
    // Refused in any language: the other passenger keeps the seat.
    QCOMPARE(m_env->service().payments().holderOf(trip, date, u"3"_s), otherPassenger);
}

void TestServiceLanguages::cardPageAnswers_data()
{
    QTest::addColumn<QString>("sessionLanguage"); // as the app opens the session; null: not named
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("cvc");
    QTest::addColumn<QString>("expected");

    const QString declined = QString::fromLatin1(FakeCardGateway::declinedCard);
    QTest::newRow("declined, Arabic session") << u"ar-EG"_s << declined << u"123"_s << u"تم رفض بطاقتك."_s;
    QTest::newRow("declined, English session") << u"en"_s << declined << u"123"_s << u"Your card was declined."_s;
    QTest::newRow("declined, no language") << QString() << declined << u"123"_s << u"Your card was declined."_s;
    // One digit away from the accepted test number. In the Luhn sum 4111111111111111 gives 8 + 7 ×
    // 2 + 8 = 30, a multiple of ten; ending in 2 it gives 31 and fails.
    QTest::newRow("wrong number, Arabic session")
        << u"ar"_s << u"4111111111111112"_s << u"123"_s << u"رقم البطاقة غير صالح."_s;
    // The number is a well-formed one here, so the two-digit code is all there is to refuse.
    QTest::newRow("wrong security code, Arabic session")
        << u"ar-EG"_s << u"4111111111111111"_s << u"12"_s << u"رمز الأمان غير صالح."_s;
}

void TestServiceLanguages::cardPageAnswers()
{
    QFETCH(QString, sessionLanguage);
    QFETCH(QString, number);
    QFETCH(QString, cvc);
    QFETCH(QString, expected);

    Json session = {{"amount", 250}, {"currency", "EGP"}, {"merchantReferenceId", "QNlanguage1"}};
    // Tests for null, not for empty: the row built with QString() leaves the field out of the
    // session altogether.
    if (!sessionLanguage.isNull())
        session["language"] = sessionLanguage.toStdString();
    // The card page's own requests name no language: the session's holds.
    const Json opened = send("POST", Api::Gateway, u"gateway/checkout/session"_s, {}, session);
    // An error object without a session gives an empty id here, and the next check then prints the
    // whole reply.
    const std::string sessionId = opened.value("session", Json::object()).value("id", std::string());
    QVERIFY2(!sessionId.empty(), opened.dump().c_str());
    // The expiry lies three years ahead whatever day the test runs, so the date cannot be the
    // reason for a refusal.
    const Json paid = send("POST", Api::Gateway, u"gateway/card/pay"_s, {},
                           {{"sessionId", sessionId},
                            {"number", number.toStdString()},
                            {"expiryMonth", "12"},
                            {"expiryYear", std::to_string(QDate::currentDate().year() + 3)},
                            {"cvc", cvc.toStdString()}});
    QCOMPARE(text(paid.value("responseMessage", Json())), expected);
    // A refused card must leave no charge at the gateway, whatever text the passenger was shown.
    QVERIFY(m_env->service().gateway().charges().isEmpty());
}

void TestServiceLanguages::sampleNotifications_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("messageStart");

    // Just the opening words of the message are given, as the test compares with startsWith().
    QTest::newRow("Arabic") << "ar"_ba << u"تذكير بالرحلة"_s << u"تغادر حافلتك من القاهرة"_s;
    QTest::newRow("English") << "en"_ba << u"Trip reminder"_s << u"Your bus from Cairo"_s;
}

void TestServiceLanguages::sampleNotifications()
{
    QFETCH(QByteArray, language);
    QFETCH(QString, subject);
    QFETCH(QString, messageStart);

    const QString passenger = TestSession::userIdOf(m_env->service(), QString::fromLatin1(RequestRoadEndpoints::demoEmail));
    const Json reply = send("GET", Api::Booking, u"notifications/user/"_s + passenger, language);
    const Json list = reply.value("data", Json::object()).value("notifications", Json::array());
    QVERIFY2(list.is_array() && !list.empty(), reply.dump().c_str());
    bool found = false;
    for (const Json &n : list) {
        // Checked on each notification, not just the one compared below: the service must pick one
        // language and keep its Arabic variants out of the reply.
        QVERIFY2(!n.contains("subject_ar") && !n.contains("message_ar"), n.dump().c_str());
        if (text(n.value("id", Json())) != u"31")
            continue;
        // Without this flag a list lacking notification 31 would pass, having compared nothing.
        found = true;
        QCOMPARE(text(n["subject"]), subject);
        QVERIFY2(text(n["message"]).startsWith(messageStart), n.dump().c_str());
    }
    QVERIFY(found);
}

void TestServiceLanguages::ticketSeatClasses()
{
    // Flattens the seats of the tickets into one list, in ticket order and then seat order. Index
    // i therefore means the same seat in each language, provided the service keeps its order.
    const auto classesOf = [this](const QByteArray &language) {
        const Json reply = send("GET", Api::Booking, u"passangers/tickets"_s, language);
        QStringList classes;
        for (const Json &ticket : reply.value("data", Json::array())) {
            for (const Json &seat : ticket.value("seatwithClass", Json::array()))
                classes.append(text(seat.value("seatclass", Json())));
        }
        return classes;
    };
    const QStringList english = classesOf("en");
    const QStringList arabic = classesOf("ar");
    // Both classes must be present, or the loop below could finish without comparing a
    // translation.
    QVERIFY(english.contains(u"VIP"_s) && english.contains(u"Standard"_s));
    // Also guards the loop, which indexes the Arabic list by positions of the English one.
    QCOMPARE(arabic.size(), english.size());
    const QMap<QString, QString> named = {{u"VIP"_s, u"كبار الزوار"_s}, {u"Standard"_s, u"عادية"_s}};
    for (qsizetype i = 0; i < english.size(); ++i) {
        if (named.contains(english[i]))
            QCOMPARE(arabic[i], named.value(english[i]));
    }
    // The stored booking keeps the class names it was made with.
    QCOMPARE(classesOf({}), english);
}

void TestServiceLanguages::ticketNames_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("pickStand");
    QTest::addColumn<QString>("dropStand");

    // BK-1001: Cairo (Ramses Square) to Alexandria (Sidi Gaber) with Nile Express.
    QTest::newRow("Arabic") << "ar"_ba << u"القاهرة"_s << u"الإسكندرية"_s << u"نايل إكسبريس"_s << u"ميدان رمسيس"_s
                            << u"سيدي جابر"_s;
    QTest::newRow("English") << "en"_ba << u"Cairo"_s << u"Alexandria"_s << u"Nile Express"_s << u"Ramses Square"_s
                             << u"Sidi Gaber"_s;
}

void TestServiceLanguages::ticketNames()
{
    QFETCH(QByteArray, language);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, company);
    QFETCH(QString, pickStand);
    QFETCH(QString, dropStand);

    const Json reply = send("GET", Api::Booking, u"passangers/tickets"_s, language);
    // Stays null when BK-1001 is not in the list, which the is_object() check below reports with
    // the full reply.
    Json ticket;
    for (const Json &t : reply.value("data", Json::array())) {
        if (text(t.value("booking_id", Json())) == u"BK-1001")
            ticket = t;
    }
    QVERIFY2(ticket.is_object(), reply.dump().c_str());
    // A missing field reads as an empty string and so fails against the expected name instead of
    // throwing.
    QCOMPARE(text(ticket.value("pick_location_name", Json())), from);
    QCOMPARE(text(ticket.value("drop_location_name", Json())), to);
    QCOMPARE(text(ticket.value("company_name", Json())), company);
    QCOMPARE(text(ticket.value("pick_stand_name", Json())), pickStand);
    QCOMPARE(text(ticket.value("drop_stand_name", Json())), dropStand);
}

// Supplies main(). The moc file is included below because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TestServiceLanguages)
#include "tst_service_languages.moc"
