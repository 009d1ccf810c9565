// Bookings made through the local booking service, as a passenger makes
// them: seats held, a payment session opened with the stands, passengers
// and offer chosen, paid on the card gateway's API and confirmed. The
// record the service then keeps is read back the way the app reads it: on
// the booking details page's state and in the PDF ticket's text.

#include "BookingEndpoints.h"
#include "DemoBookingService.h"
#include "PaymentEndpoints.h"
#include "SampleData.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "common/AppGlobals.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "controllers/tickets/TicketInvoice.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// One leg as the check-out chooses it: the trip, its seats, the stands.
struct LegChoice
{
    // An empty subtripId means there is no such leg: the test reads that as a one-way booking and
    // its loops skip the leg.
    QString subtripId;
    QStringList seats;
    // Either stand may be left empty in a data row. The test then fills in the trip's first
    // boarding or last dropping point before anything is sent.
    QString boardingStand;
    QString droppingStand;
};
// Lets QTest carry a LegChoice in a data column. The macro specialises a global Qt template, so it
// has to stay outside any namespace.
Q_DECLARE_METATYPE(LegChoice)

namespace {

// Ids and amounts come as JSON strings in one place and integers in another. Turning both into
// text lets 102 and "102" compare equal. Other kinds, such as null, a missing field or a fraction,
// give an empty string.
QString text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// The first day from `from` the trip runs on.
QDate runningDay(const QString &subtripId, QDate from)
{
    const Json trip = BookingEndpoints::sampleTrip(subtripId);
    // Ends only on a day runsOn accepts, so the trip asked for must run on at least one day.
    while (!BookingEndpoints::runsOn(trip, from))
        from = from.addDays(1);
    return from;
}

// The undiscounted sum of the leg's seat fares, fractions kept. A seat without a fare turns the
// whole sum into NaN instead of quietly lowering it.
double fareOf(const LegChoice &leg)
{
    const Json trip = BookingEndpoints::sampleTrip(leg.subtripId);
    double sum = 0;
    for (const QString &seat : leg.seats)
        sum += PaymentEndpoints::seatFare(trip, seat).value_or(std::nan(""));
    return sum;
}

QString pdfText(const QByteArray &bytes)
{
    // Declared before the document, which reads from it, so that it is destroyed after it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QString all;
    // A document that failed to load has no pages and gives an empty text, on which the caller's
    // first search for an expected string fails.
    for (int i = 0; i < document.pageCount(); ++i)
        all += document.getAllText(i).text() + u'\n';
    return all;
}

} // namespace

// Q_OBJECT inside a .cpp needs the generated .moc included at the end of the file, or the class
// does not link.
class TestServiceBookings : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row, so every row starts on a new service with none of the previous
    // row's seats or bookings.
    void init()
    {
        m_env = std::make_unique<ServiceTestEnvironment>();
        m_token = TestSession::signIn(m_env->service());
        QVERIFY(!m_token.isEmpty());
        // The ticket resources and the language are shared state outside this object, so they are
        // set here for each row. English matters because the PDF is searched for labels such as
        // "Stand: ".
        TicketInvoice::setResources(TicketInvoice::defaultResources());
        AppGlobals::setCurrentLanguageCode(u"en"_s);
    }
    void cleanup() { m_env.reset(); }

    // QTest pairs the two by name: the _data slot fills the table, then the test slot runs once
    // per row.
    void paidBookingKeepsWhatWasBooked_data();
    void paidBookingKeepsWhatWasBooked();

private:
    Json post(const QString &path, const Json &body, bool gateway = false);
    // Pays for the session on the card gateway's API; the gateway's order id.
    QString payOnTheGateway(const QString &sessionId, qint64 amount);
    std::unique_ptr<BookingDetailsPageState> openDetails(const QString &bookingId);

    std::unique_ptr<ServiceTestEnvironment> m_env;
    QNetworkAccessManager m_network;
    QString m_token;
};

// Sends JSON and returns only the parsed body, so callers judge the outcome by its fields and not
// by the HTTP status. Gateway calls go to the service's origin with the merchant's Basic
// credentials, the others to the API base with the passenger's token. A timeout gives null; a body
// that is not JSON gives a discarded value instead of an exception.
Json TestServiceBookings::post(const QString &path, const Json &body, bool gateway)
{
    DemoBookingService &service = m_env->service();
    QNetworkRequest request(QUrl(gateway ? service.origin() + path : service.apiBase() + path));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", gateway ? "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64() : "Bearer " + m_token.toUtf8());
    std::unique_ptr<QNetworkReply> reply(m_network.post(request, QByteArray::fromStdString(body.dump())));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // isFinished is asked first because the spy misses a signal sent before it existed, and the
    // wait would then run its full ten seconds.
    if (!reply->isFinished() && !finished.wait(10000))
        return nullptr;
    const QByteArray bytes = reply->readAll();
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

QString TestServiceBookings::payOnTheGateway(const QString &sessionId, qint64 amount)
{
    // The payment is tied to the session through this reference: "QN" and the id's letters and
    // digits, so "ab-12" becomes "QNab12".
    QString reference = u"QN"_s;
    for (const QChar c : sessionId) {
        if (c.isLetterOrNumber())
            reference.append(c);
    }
    const Json opened = post(u"gateway/checkout/session"_s,
                             {{"amount", amount}, {"currency", "EGP"}, {"merchantReferenceId", reference.toStdString()}},
                             true);
    const std::string gatewaySession = opened.value("session", Json::object()).value("id", std::string());
    // The answer is not looked at here. The order id is read from the authenticate step, and an
    // empty one fails the caller's check.
    post(u"gateway/card/pay"_s,
         {{"sessionId", gatewaySession}, {"number", "4111111111111111"}, {"expiryMonth", "12"},
          {"expiryYear", std::to_string(QDate::currentDate().year() + 3)}, {"cvc", "123"}},
         true);
    const Json paid = post(u"gateway/card/authenticate"_s, {{"sessionId", gatewaySession}, {"otp", "123456"}}, true);
    return text(paid.value("order", Json::object()).value("orderId", Json()));
}

// The state is given nothing but the booking id, so the places, stands and times compared later
// cannot have come from the test's own choices. The caller has to wait for loading to end before
// reading it.
std::unique_ptr<BookingDetailsPageState> TestServiceBookings::openDetails(const QString &bookingId)
{
    auto details = std::make_unique<BookingDetailsPageState>(BookingHistoryModel::fromJson(
        {{"booking_id", bookingId.toStdString()}}));
    return details;
}

void TestServiceBookings::paidBookingKeepsWhatWasBooked_data()
{
    QTest::addColumn<LegChoice>("out");
    QTest::addColumn<LegChoice>("back"); // no trip for a one-way booking
    QTest::addColumn<QStringList>("names");
    // Runs parallel to the names: entry i of both lists belongs to the same passenger, and the
    // rows give one passenger per seat of a leg.
    QTest::addColumn<QStringList>("mobiles");

    QTest::newRow("one way, two passengers")
        << LegChoice{u"501"_s, {u"3"_s, u"4"_s}, u"102"_s, u"122"_s} << LegChoice{}
        << QStringList{u"Mona Adel"_s, u"Karim Said"_s} << QStringList{u"01001234567"_s, u"01007654321"_s};
    // The stands are left empty on both legs, so this row also covers the default stands.
    QTest::newRow("return trip, one passenger")
        << LegChoice{u"503"_s, {u"12"_s}, u""_s, u""_s} << LegChoice{u"510"_s, {u"7"_s}, u""_s, u""_s}
        << QStringList{u"Salma Nour"_s} << QStringList{u"01112223334"_s};
}

void TestServiceBookings::paidBookingKeepsWhatWasBooked()
{
    QFETCH(LegChoice, out);
    QFETCH(LegChoice, back);
    QFETCH(QStringList, names);
    QFETCH(QStringList, mobiles);

    const bool roundTrip = !back.subtripId.isEmpty();
    // The way back starts its search two days after the outward day found, not after today, so it
    // cannot fall before the way out.
    const QDate outDay = runningDay(out.subtripId, QDate::currentDate().addDays(3));
    const QDate backDay = roundTrip ? runningDay(back.subtripId, outDay.addDays(2)) : QDate();
    // Stands not given are the first boarding and the last dropping point of the trip.
    const auto points = [](const QString &subtrip, const char *kind) {
        return SampleData::json(u"stand_points.json"_s)[subtrip.toStdString()][kind];
    };
    // Pointers, so the stands are written into out and back themselves. This has to come before
    // the request and the pairs and tuples below, which copy both legs.
    for (LegChoice *leg : {&out, &back}) {
        if (leg->subtripId.isEmpty())
            continue;
        if (leg->boardingStand.isEmpty())
            leg->boardingStand = text(points(leg->subtripId, "boardings").front()["stand_id"]);
        if (leg->droppingStand.isEmpty())
            leg->droppingStand = text(points(leg->subtripId, "droppings").back()["stand_id"]);
    }

    Json nameList = Json::array();
    Json mobileList = Json::array();
    for (const QString &name : names)
        nameList.push_back(name.toStdString());
    for (const QString &mobile : mobiles)
        mobileList.push_back(mobile.toStdString());

    // Both legs' seats are held before the payment session is opened, each for its own day. A
    // one-way booking's empty second leg is skipped, so its null date is never sent.
    for (const auto &[leg, day] : {std::pair{out, outDay}, std::pair{back, backDay}}) {
        if (leg.subtripId.isEmpty())
            continue;
        const Json held = post(u"tickets/checkseats/client"_s, {{"subtrip_id", leg.subtripId.toStdString()},
                                                               {"journey_date", day.toString(Qt::ISODate).toStdString()},
                                                               {"seat_names", leg.seats.join(u',').toStdString()}});
        QVERIFY2(held.value("status", Json()) == "success", held.dump().c_str());
    }

    const Json outTrip = BookingEndpoints::sampleTrip(out.subtripId);
    // The same list goes in as first and last names, yet the PDF is expected to show each name
    // once: "Name: Mona Adel, Karim Said".
    Json request = {{"subtrip_id", out.subtripId.toStdString()},
                    {"trip_id", text(outTrip["trip_id"]).toStdString()},
                    {"pick_location_id", text(outTrip["pick_location_id"]).toStdString()},
                    {"drop_location_id", text(outTrip["drop_location_id"]).toStdString()},
                    {"pickstand", out.boardingStand.toStdString()},
                    {"dropstand", out.droppingStand.toStdString()},
                    {"seatnumbers", out.seats.join(u',').toStdString()},
                    {"totalseat", out.seats.size()},
                    {"journeyDate", outDay.toString(Qt::ISODate).toStdString()},
                    {"discount", "0"},
                    {"offerer", ""},
                    {"first_name_new", nameList},
                    {"last_name_new", nameList},
                    {"login_mobile_new", mobileList}};
    // Charges are whole pounds, rounded down. This one figure is used for the grand total, the
    // gateway's order and the confirmation, so the three agree.
    qint64 amount = qint64(std::trunc(fareOf(out)));
    if (roundTrip) {
        const double percentage = double(BookingEndpoints::sampleTrip(out.subtripId).value("roundTripDiscount", 0));
        // Only the outward fare is cut to whole pounds before adding; the way back keeps its
        // fraction until the end. Fares of 215 and 180 with 10 % off give 395 less 39.50, which is
        // 355.50, charged as 355.
        const double both = std::trunc(fareOf(out)) + fareOf(back);
        amount = qint64(std::trunc(both - percentage / 100 * both));
        request["return_subtrip_id"] = back.subtripId.toStdString();
        // Crosswise, as the check-out sends the way back.
        const Json backTrip = BookingEndpoints::sampleTrip(back.subtripId);
        request["return_pick_location_id"] = text(backTrip["drop_location_id"]).toStdString();
        request["return_drop_location_id"] = text(backTrip["pick_location_id"]).toStdString();
        // The stands are swapped too, while the checks below expect boardingStand as the pick
        // stand again, so the kept ticket must read in the direction of travel.
        request["return_pickstand"] = back.droppingStand.toStdString();
        request["return_dropstand"] = back.boardingStand.toStdString();
        request["return_seatnumbers"] = back.seats.join(u',').toStdString();
        request["return_journeyDate"] = backDay.toString(Qt::ISODate).toStdString();
    }
    request["grandtotal"] = amount;
    const Json session =
        post(roundTrip ? u"tickets/round-trip-payment-process"_s : u"tickets/payment-process"_s, request);
    QVERIFY2(session.value("status", Json()) == "success", session.dump().c_str());
    const QString sessionId = text(session["data"]["sessionId"]["id"]);
    const QString orderId = payOnTheGateway(sessionId, amount);
    QVERIFY(!orderId.isEmpty());
    const Json confirmed = post(u"tickets/payment-sucess-static"_s, {{"session_id", sessionId.toStdString()},
                                                                     {"order_id", orderId.toStdString()},
                                                                     {"amount", amount}});
    QVERIFY2(confirmed.value("status", Json()) == "success", confirmed.dump().c_str());
    const QString bookingId = text(confirmed["data"]["booking_id"]);
    QVERIFY(!bookingId.isEmpty());

    // Each leg is a ticket of its own, read as the details page reads it.
    double paidInAll = 0;
    // Checked both ways: a return trip must name a second booking, and a one-way booking must not.
    const QString backId = text(confirmed["data"].value("return_booking_id", Json()));
    QCOMPARE(backId.isEmpty(), !roundTrip);
    for (const auto &[choice, day, id] : {std::tuple{out, outDay, bookingId}, std::tuple{back, backDay, backId}}) {
        // A plain copy, because timeAt below captures the leg and a structured binding cannot be
        // captured before C++20.
        const LegChoice leg = choice;
        if (leg.subtripId.isEmpty())
            continue;
        const Json trip = BookingEndpoints::sampleTrip(leg.subtripId);
        const auto details = openDetails(id);
        // Waits for the PDF as well as the details, since preparedPdf is dereferenced further
        // down.
        QTRY_VERIFY_WITH_TIMEOUT(!details->loading() && details->pdfReady(), 15000);
        QCOMPARE(details->bookingId(), id);

        // Looks the name up in the sample data, independently of the ticket. An unknown id gives
        // an empty string, which would equal an empty field on the page; the isEmpty checks below
        // guard against such a match.
        const auto place = [](const Json &placeId) {
            for (const Json &entry : SampleData::json(u"locations.json"_s)) {
                if (text(entry["id"]) == text(placeId))
                    return text(entry["name"]);
            }
            return QString();
        };
        const auto stand = [](const QString &standId) {
            for (const Json &entry : SampleData::json(u"stands.json"_s)) {
                if (text(entry["id"]) == standId)
                    return text(entry["name"]);
            }
            return QString();
        };
        // Times belong to a trip's own stand points, so the same stand can have another time on
        // another trip.
        const auto timeAt = [&points, &leg](const char *kind, const QString &standId) {
            for (const Json &point : points(leg.subtripId, kind)) {
                if (text(point["stand_id"]) == standId)
                    return text(point["time"]);
            }
            return QString();
        };
        QCOMPARE(details->pickName(), place(trip["pick_location_id"]));
        QCOMPARE(details->dropName(), place(trip["drop_location_id"]));
        QVERIFY(!details->pickName().isEmpty());
        QCOMPARE(details->pickStand(), stand(leg.boardingStand));
        QCOMPARE(details->dropStand(), stand(leg.droppingStand));
        QVERIFY(!details->pickStand().isEmpty() && !details->dropStand().isEmpty());
        QCOMPARE(details->pickTime(), timeAt("boardings", leg.boardingStand));
        QCOMPARE(details->dropTime(), timeAt("droppings", leg.droppingStand));
        QVERIFY(!details->pickTime().isEmpty() && !details->dropTime().isEmpty());
        QCOMPARE(details->current().journeydata.value_or(QString()), day.toString(Qt::ISODate));
        QCOMPARE(details->current().subtripId.value_or(QString()), leg.subtripId);
        // Counts this leg's seats only: 2 in the one-way row, and 1 on each leg of the return
        // trip.
        QCOMPARE(details->totalSeat(), QString::number(leg.seats.size()));
        QCOMPARE(details->current().payment_status.value_or(QString()), u"paid"_s);
        // A missing or unreadable amount counts as 0 and shows up as a shortfall in the final
        // comparison with the charge.
        paidInAll += details->current().paidamount.value_or(QString()).toDouble();

        const QString pdf = pdfText(*details->preparedPdf());
        // The PDF writes the day as dd-MM-yyyy, so 2030-03-07 on the details page is 07-03-2030
        // here. The search ignores position: it proves that each text is present, not which
        // heading it stands under.
        for (const QString &expected :
             {u"#"_s + id, place(trip["pick_location_id"]), place(trip["drop_location_id"]),
              u"Stand: "_s + stand(leg.boardingStand), u"Time: "_s + timeAt("boardings", leg.boardingStand),
              u"Stand: "_s + stand(leg.droppingStand), u"Time: "_s + timeAt("droppings", leg.droppingStand),
              u"Name: "_s + names.join(u", "_s), u"Mobile: "_s + mobiles.join(u", "_s),
              day.toString(u"dd-MM-yyyy"_s), text(trip["companyName"])}) {
            QVERIFY2(pdf.contains(expected), qPrintable(expected + u" missing from:\n"_s + pdf));
        }
        // A ticket can hold the right texts and still have an unfilled field elsewhere, so the
        // guest name and labels with nothing after them are ruled out separately.
        for (const QString &placeholder : {u"Name: Guest"_s, u"Stand: \n"_s, u"Time: \n"_s})
            QVERIFY2(!pdf.contains(placeholder), qPrintable(placeholder + u" in:\n"_s + pdf));
    }
    // The legs' amounts add up to what was charged.
    QCOMPARE(paidInAll, double(amount));
}

// With Qt Gui linked, this creates a GUI application object, where QTEST_GUILESS_MAIN would create
// only a core one.
QTEST_MAIN(TestServiceBookings)
#include "tst_service_bookings.moc"
