// The local booking service's cost per request as bookings pile up: a read
// ("website/settings"), a seat plan and a whole paid booking (seat check,
// payment session, the gateway's three steps, confirmation) over real HTTP,
// against a service holding 10 paid bookings and one holding 10,000, side by
// side (median of interleaved runs; goal: the 10,000 figure within 1.2x of
// the 10 figure). Then its memory over 20,000 requests, 60 of them with a
// 5 MiB body: resident memory at the end against the start (goal: within 10 %).
//
// Run: build/bench/bench_service_requests [--quick] [--memory (that part alone)]

#include "BookingEndpoints.h"
#include "DemoBookingService.h"
#include "FakeCardGateway.h"
#include "RequestRoadEndpoints.h"
#include "ServiceThread.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QByteArray bearer = "Bearer " + QByteArray(RequestRoadEndpoints::demoToken);
const QByteArray merchant = "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64();
const QString subtrip = u"502"_s;
const QString tripId = u"2"_s;

QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// The gateway's merchant reference of a payment session, as the app makes it.
QString referenceOf(const QString &session)
{
    QString reference = u"QN"_s;
    for (const QChar c : session) {
        if (c.isLetterOrNumber())
            reference.append(c);
    }
    return reference.left(32);
}

struct Answer
{
    int status = 0;
    Json body;
};

// One way to put a request to the service: in-process (to fill it) or over HTTP (to measure it).
using Send = std::function<Answer(const QByteArray &method, const QString &path, const Json &body)>;

// Seats of the trip, day after day from tomorrow, each handed out once.
class SeatSupply
{
public:
    SeatSupply()
    {
        const Json trip = BookingEndpoints::sampleTrip(subtrip);
        m_trip = trip;
        m_seats = textOf(trip.value("total_seat", Json())).toInt();
        if (m_seats <= 0)
            m_seats = 40;
        m_day = QDate::currentDate();
        nextDay();
    }
    std::pair<QString, QString> next()
    {
        if (++m_seat > m_seats) {
            m_seat = 1;
            nextDay();
        }
        return {m_day.toString(u"yyyy-MM-dd"_s), QString::number(m_seat)};
    }
    QString firstDay() const
    {
        QDate day = QDate::currentDate().addDays(1);
        while (!BookingEndpoints::runsOn(m_trip, day))
            day = day.addDays(1);
        return day.toString(u"yyyy-MM-dd"_s);
    }

private:
    void nextDay()
    {
        do {
            m_day = m_day.addDays(1);
        } while (!BookingEndpoints::runsOn(m_trip, m_day));
    }
    Json m_trip;
    int m_seats = 0;
    int m_seat = 0;
    QDate m_day;
};

// A paid booking of one seat through every step the app takes; false when a
// step was refused (a seat the sample marks taken, say).
bool payForSeat(const Send &send, const QString &day, const QString &seat, qint64 &amount)
{
    if (send("POST", u"tickets/checkseats/client"_s,
             {{"subtrip_id", subtrip.toStdString()}, {"seat_names", seat.toStdString()},
              {"journey_date", day.toStdString()}})
            .status
        != 200)
        return false;
    const auto open = [&] {
        return send("POST", u"tickets/payment-process"_s,
                    {{"trip_id", tripId.toStdString()}, {"subtrip_id", subtrip.toStdString()},
                     {"seatnumbers", seat.toStdString()}, {"totalseat", 1}, {"journeyDate", day.toStdString()},
                     {"grandtotal", amount}});
    };
    Answer opened = open();
    if (opened.status == 422) {
        // Seats differ in fare: the refusal names the amount.
        static const QRegularExpression named(u"\\((\\d+) EGP\\)"_s);
        const auto match = named.match(textOf(opened.body.value("message", Json())));
        if (!match.hasMatch())
            return false;
        amount = match.captured(1).toLongLong();
        opened = open();
    }
    if (opened.status != 200)
        return false;
    const QString session = textOf(opened.body["data"]["sessionId"]["id"]);
    const Answer created = send("POST", u"/gateway/checkout/session"_s,
                                {{"amount", amount}, {"currency", "EGP"},
                                 {"merchantReferenceId", referenceOf(session).toStdString()}});
    if (created.status != 200)
        return false;
    const Json gatewaySession = created.body["session"]["id"];
    if (send("POST", u"/gateway/card/pay"_s,
             {{"sessionId", gatewaySession}, {"number", "4111111111111111"}, {"expiryMonth", "12"},
              {"expiryYear", std::to_string(QDate::currentDate().year() + 2)}, {"cvc", "123"}})
            .status
        != 200)
        return false;
    const Answer paid = send("POST", u"/gateway/card/authenticate"_s, {{"sessionId", gatewaySession}, {"otp", "123456"}});
    if (paid.status != 200)
        return false;
    const Answer confirmed = send("POST", u"tickets/payment-sucess-static"_s,
                                  {{"session_id", session.toStdString()},
                                   {"order_id", paid.body["order"]["orderId"]},
                                   {"amount", amount}});
    return confirmed.status == 200;
}

// Straight to the service's handlers, on its own thread: how it is filled.
Send inProcess(DemoBookingService &service)
{
    return [&service](const QByteArray &method, const QString &path, const Json &body) {
        const bool gateway = path.startsWith(u"/gateway/");
        RecordedRequest request{QString::fromLatin1(method), path,
                                {{"Content-Type", "application/json"}, {"Authorization", gateway ? merchant : bearer}},
                                body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump())};
        const ScriptedReply reply = service.builtInReply(request);
        return Answer{reply.status, Json::parse(reply.body.constBegin(), reply.body.constEnd(), nullptr, false)};
    };
}

class HttpClient
{
public:
    explicit HttpClient(QString origin) : m_origin(std::move(origin)) {}

    Answer send(const QByteArray &method, const QString &path, const QByteArray &body)
    {
        const QString url = path.startsWith(u'/') ? m_origin + path.mid(1)
                                                  : m_origin + DemoBookingService::apiBasePath().mid(1) + path;
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", path.startsWith(u"/gateway/") ? merchant : bearer);
        // Deleted here: no event loop runs above this one to take a deleteLater().
        const std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, method, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        answer.body = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        return answer;
    }
    Send sender()
    {
        return [this](const QByteArray &method, const QString &path, const Json &body) {
            return send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        };
    }

private:
    QString m_origin;
    QNetworkAccessManager m_network;
};

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// What the process holds in memory now, in KiB (Linux).
qint64 residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Filled
{
    ServiceThread thread;
    QString day;   // the seat plan measured
    int booked = 0;
    SeatSupply seats;
    qint64 amount = 0;
};

bool fill(Filled &filled, int bookings)
{
    return filled.thread.start([&filled, bookings](DemoBookingService &service) {
        const Send send = inProcess(service);
        while (filled.booked < bookings) {
            const auto [day, seat] = filled.seats.next();
            if (payForSeat(send, day, seat, filled.amount))
                ++filled.booked;
        }
    });
}

// A fresh service, 20,000 requests of which 60 carry 5 MiB (refused as too
// large); first, before the filled services have been and gone.
int measureMemory(bool quick)
{
    ServiceThread memoryService;
    if (!memoryService.start())
        return 2;
    HttpClient client(memoryService.origin());
    const QByteArray large(5 * 1024 * 1024, 'x');
    const int total = quick ? 4000 : 20000;
    const int largeEvery = total / 60;
    const QString planPath = u"tickets/seatnew/"_s + subtrip + u'/' + SeatSupply().firstDay();
    for (int i = 0; i < 200; ++i)
        client.send("GET", i % 2 ? u"website/settings"_s : planPath, {});
    const qint64 before = residentKiB();
    malloc_trim(0);
    const qint64 beforeTrimmed = residentKiB();
    int refused = 0;
    for (int i = 1; i <= total; ++i) {
        if (i % largeEvery == 0 && i / largeEvery <= 60) {
            refused += client.send("POST", u"passangers/picupload"_s, large).status == 413 ? 1 : 0;
            continue;
        }
        switch (i % 4) {
        case 0: client.send("GET", u"website/settings"_s, {}); break;
        case 1: client.send("GET", planPath, {}); break;
        case 2: client.send("GET", u"passangers/tickets"_s, {}); break;
        default: client.send("POST", u"tickets/checkseats/client"_s, "{\"subtrip_id\":\"502\"}"); break;
        }
    }
    const qint64 after = residentKiB();
    // What the allocator keeps of freed blocks (5 MiB ones raise glibc's
    // mmap threshold, so later ones come from its heaps) is not the service's.
    malloc_trim(0);
    const qint64 afterTrimmed = residentKiB();
    std::printf("\nmemory over %d requests (%d of 5 MiB, %d refused as too large)\n", total, std::min(60, total / largeEvery),
                refused);
    const auto change = [](qint64 from, qint64 to) { return from > 0 ? 100.0 * double(to - from) / double(from) : 0.0; };
    std::printf("resident before %lld KiB, after %lld KiB: %+.1f %%\n", (long long)before, (long long)after,
                change(before, after));
    std::printf("with freed memory handed back (malloc_trim): before %lld KiB, after %lld KiB: %+.1f %% "
                "(goal: within 10 %%)\n",
                (long long)beforeTrimmed, (long long)afterTrimmed, change(beforeTrimmed, afterTrimmed));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(u"--quick"_s);
    const int rounds = quick ? 30 : 200;
    const int bookingRounds = quick ? 10 : 40;
    const QList<int> sizes = {10, quick ? 2000 : 10000};
    if (const int failed = measureMemory(quick))
        return failed;
    if (app.arguments().contains(u"--memory"_s))
        return 0;

    std::printf("filling the services...\n");
    std::fflush(stdout);
    std::vector<std::unique_ptr<Filled>> services;
    for (const int size : sizes) {
        QElapsedTimer took;
        took.start();
        auto filled = std::make_unique<Filled>();
        if (!fill(*filled, size)) {
            std::fprintf(stderr, "the local booking service could not listen\n");
            return 2;
        }
        filled->day = filled->seats.firstDay();
        std::printf("  %6d paid bookings in %.1f s\n", filled->booked, took.elapsed() / 1000.0);
        services.push_back(std::move(filled));
    }

    struct Figures
    {
        QList<double> read, plan, booking;
    };
    QList<Figures> figures(services.size());
    std::vector<std::unique_ptr<HttpClient>> clients;
    for (const auto &service : services)
        clients.push_back(std::make_unique<HttpClient>(service->thread.origin()));

    const auto timed = [](const std::function<bool()> &work, QList<double> &into) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = work();
        into.append(clock.nsecsElapsed() / 1e6);
        return ok;
    };
    bool allAnswered = true;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < services.size(); ++i) {
            HttpClient &client = *clients[i];
            allAnswered &= timed([&] { return client.send("GET", u"website/settings"_s, {}).status == 200; },
                                 figures[i].read);
            const QString plan = u"tickets/seatnew/"_s + subtrip + u'/' + services[i]->day;
            allAnswered &= timed([&] { return client.send("GET", plan, {}).status == 200; }, figures[i].plan);
        }
    }
    for (int round = 0; round < bookingRounds; ++round) {
        for (size_t i = 0; i < services.size(); ++i) {
            Filled &filled = *services[i];
            const Send send = clients[i]->sender();
            bool booked = false;
            // A seat the sample marks taken is refused at once: the next one is tried, unmeasured.
            for (int attempt = 0; attempt < 5 && !booked; ++attempt) {
                const auto next = filled.seats.next();
                QList<double> one;
                booked = timed([&] { return payForSeat(send, next.first, next.second, filled.amount); }, one);
                if (booked)
                    figures[i].booking.append(one.constFirst());
            }
            allAnswered &= booked;
        }
    }

    std::printf("\nmedian ms per request, %d runs (paid booking: %d, six requests each)\n", rounds, bookingRounds);
    std::printf("%-28s %12s %12s %8s\n", "", QByteArray::number(services[0]->booked).constData(),
                QByteArray::number(services[1]->booked).constData(), "ratio");
    const auto row = [&](const char *name, QList<double> Figures::*list) {
        const double small = median(figures[0].*list);
        const double large = median(figures[1].*list);
        std::printf("%-28s %12.3f %12.3f %7.2fx\n", name, small, large, small > 0 ? large / small : 0.0);
    };
    row("GET website/settings", &Figures::read);
    row("GET tickets/seatnew (plan)", &Figures::plan);
    row("whole paid booking", &Figures::booking);
    std::printf("goal: each ratio <= 1.20x\n");

    if (!allAnswered)
        std::printf("note: some measured requests were refused\n");
    return allAnswered ? 0 : 1;
}
