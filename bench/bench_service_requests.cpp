// The local booking service as passengers fill it, measured on its real
// binary over real HTTP.
//
// It is filled the way passengers fill it: N paid bookings (10,000 by
// default), each through the whole road the app takes (sign-in, seat check,
// payment session, the gateway's card and 3-D Secure steps, confirmation),
// one seat each on the sample trips over the coming days, by parallel
// clients each signed in to an account of its own. A filled file is kept
// under the build folder (bench/service-fill-N-DAY.sqlite) and reused the
// same day, so a second run starts measuring at once.
//
// Then a service on that file and one holding 10 bookings run side by side
// and the same requests go to both, interleaved: a read, a seat plan, the
// signed-in passenger's ticket list and a whole paid booking (medians; goal:
// each within 1.2x). Then the services' resident memory (goal: the filled
// one within 1.5x of the other), the filled one's restart to its first
// answer (goal: under 0.5 s), and a fresh service's memory over 20,000
// requests, 60 of them with a 5 MiB body (goal: within 10 %). Then clients
// that hold connections: 5,000 pipelined searches and 100 pipelined 2 MiB
// photos on one connection that never reads (goal: the service's memory
// grows 48 MiB at most, a fresh client is answered within 1 s), 200 bodies
// trickled past a 128-descriptor limit (goal: a fresh client answered within
// 1 s), and 1,000 sign-ups with photos (goal: memory within 1.5x of a fresh
// service, also after a restart, and the restart under 0.5 s). Each row
// prints its goal and "met" or "NOT met".
//
// Run: build/bench/bench_service_requests [--quick (1,000 bookings, fewer
// rounds)] [--bookings N] [--clients N] [--refill (no kept file)]
// [--sessions-only (the abandoned payment sessions' rows alone)]

#include "BookingEndpoints.h"
#include "DemoBookingService.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QByteArray demoBearer = "Bearer " + QByteArray(RequestRoadEndpoints::demoToken);
const QByteArray merchant = "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64();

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

// One client's blocking HTTP, on the thread that made it.
class HttpClient
{
public:
    explicit HttpClient(QString origin, QByteArray bearer = demoBearer)
        : m_origin(std::move(origin))
        , m_bearer(std::move(bearer))
    {
    }
    void setBearer(const QByteArray &bearer) { m_bearer = bearer; }

    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        const QString url = path.startsWith(u'/') ? m_origin + path.mid(1)
                                                  : m_origin + DemoBookingService::apiBasePath().mid(1) + path;
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Content-Type", "application/json");
        if (path.startsWith(u"/gateway/"))
            request.setRawHeader("Authorization", merchant);
        else if (!m_bearer.isEmpty())
            request.setRawHeader("Authorization", m_bearer);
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
    Answer post(const QString &path, const Json &body) { return send("POST", path, QByteArray::fromStdString(body.dump())); }

private:
    QString m_origin;
    QByteArray m_bearer;
    QNetworkAccessManager m_network;
};

struct Seat
{
    QString subtrip;
    QString tripId;
    QString day;
    QString seat;
    qint64 amount = 0;
};

// Seats of the sample trips, day after day from `fromDay` days on, each handed out once, to any thread.
class SeatSupply
{
public:
    explicit SeatSupply(int fromDay)
        : m_day(QDate::currentDate().addDays(fromDay))
    {
        for (int n = 501; n <= 530; ++n) {
            const Json trip = BookingEndpoints::sampleTrip(QString::number(n));
            if (trip.is_object() && !trip.empty())
                m_trips.append(trip);
        }
    }
    std::optional<Seat> next()
    {
        const QMutexLocker lock(&m_mutex);
        for (int guard = 0; guard < 1000000; ++guard) {
            if (m_trips.isEmpty())
                return std::nullopt;
            const Json &trip = m_trips.at(m_trip);
            const int seats = textOf(trip.value("total_seat", Json())).toInt();
            if (!BookingEndpoints::runsOn(trip, m_day) || ++m_seat > seats) {
                m_seat = 0;
                if (++m_trip == m_trips.size()) {
                    m_trip = 0;
                    m_day = m_day.addDays(1);
                }
                continue;
            }
            const QString seat = QString::number(m_seat);
            const auto fare = PaymentEndpoints::seatFare(trip, seat);
            if (!fare)
                continue;
            return Seat{textOf(trip.value("subtrip_id", Json())), textOf(trip.value("trip_id", Json())),
                        m_day.toString(u"yyyy-MM-dd"_s), seat, qint64(*fare)};
        }
        return std::nullopt;
    }
    QString firstDay() const
    {
        const Json &trip = m_trips.constFirst();
        QDate day = QDate::currentDate().addDays(1);
        while (!BookingEndpoints::runsOn(trip, day))
            day = day.addDays(1);
        return day.toString(u"yyyy-MM-dd"_s);
    }
    QString firstSubtrip() const { return textOf(m_trips.constFirst().value("subtrip_id", Json())); }

private:
    QMutex m_mutex;
    QList<Json> m_trips;
    QDate m_day;
    qsizetype m_trip = 0;
    int m_seat = 0;
};

// A paid booking of one seat through every step the app takes; false when
// a step was refused (a seat the sample marks taken, say).
bool payForSeat(HttpClient &client, const Seat &seat)
{
    if (client.post(u"tickets/checkseats/client"_s, {{"subtrip_id", seat.subtrip.toStdString()},
                                                     {"seat_names", seat.seat.toStdString()},
                                                     {"journey_date", seat.day.toStdString()}})
            .status
        != 200)
        return false;
    const Answer opened = client.post(u"tickets/payment-process"_s,
                                      {{"trip_id", seat.tripId.toStdString()}, {"subtrip_id", seat.subtrip.toStdString()},
                                       {"seatnumbers", seat.seat.toStdString()}, {"totalseat", 1},
                                       {"journeyDate", seat.day.toStdString()}, {"grandtotal", seat.amount}});
    if (opened.status != 200)
        return false;
    const QString session = textOf(opened.body["data"]["sessionId"]["id"]);
    const Answer created = client.post(u"/gateway/checkout/session"_s,
                                       {{"amount", seat.amount}, {"currency", "EGP"},
                                        {"merchantReferenceId", referenceOf(session).toStdString()}});
    if (created.status != 200)
        return false;
    const Json gatewaySession = created.body["session"]["id"];
    if (client.post(u"/gateway/card/pay"_s,
                    {{"sessionId", gatewaySession}, {"number", "4111111111111111"}, {"expiryMonth", "12"},
                     {"expiryYear", std::to_string(QDate::currentDate().year() + 2)}, {"cvc", "123"}})
            .status
        != 200)
        return false;
    const Answer paid = client.post(u"/gateway/card/authenticate"_s, {{"sessionId", gatewaySession}, {"otp", "123456"}});
    if (paid.status != 200)
        return false;
    return client.post(u"tickets/payment-sucess-static"_s, {{"session_id", session.toStdString()},
                                                            {"order_id", paid.body["order"]["orderId"]},
                                                            {"amount", seat.amount}})
               .status
        == 200;
}

// A passenger of its own: signed up and signed in; its bearer header, empty when refused.
QByteArray signUpAndIn(HttpClient &client, int n)
{
    const std::string email = "filling." + std::to_string(n) + "@example.com";
    const std::string password = "Filling the service " + std::to_string(n);
    char mobile[16];
    std::snprintf(mobile, sizeof mobile, "0155%07d", n);
    client.setBearer({});
    client.post(u"passangers/signup"_s, {{"login_email", email}, {"login_mobile", mobile}, {"password", password},
                                         {"repassword", password}, {"first_name", "Filling"},
                                         {"last_name", std::to_string(n)}});
    const Answer login = client.post(u"passangers/login"_s, {{"userid", email}, {"type", "email"}, {"password", password}});
    const QString token = textOf(login.body.value("data", Json()));
    return token.isEmpty() ? QByteArray() : "Bearer " + token.toUtf8();
}

qint64 residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The service's binary on a database file, its console in a file beside.
class ServiceProcess
{
public:
    explicit ServiceProcess(QString database, int openFiles = 0)
        : m_database(std::move(database))
        , m_openFiles(openFiles)
    {
    }
    ~ServiceProcess() { stop(); }

    // Starts it (on `port`, 0 for a free one) and waits for its first
    // answer; the time that took, or a negative figure.
    double start(quint16 port = 0)
    {
        QElapsedTimer clock;
        clock.start();
        const QString console = m_database + u".console"_s;
        QFile::remove(console);
        m_process = std::make_unique<QProcess>();
        m_process->setStandardOutputFile(console);
        m_process->setStandardErrorFile(QProcess::nullDevice());
        if (m_openFiles > 0) {
            const rlim_t limit = rlim_t(m_openFiles);
            m_process->setChildProcessModifier([limit] {
                struct rlimit files = {limit, limit};
                ::setrlimit(RLIMIT_NOFILE, &files);
            });
        }
        m_process->start(QString::fromUtf8(BUS_SERVICE_BINARY),
                         {u"--port"_s, QString::number(port), u"--database"_s, m_database});
        if (!m_process->waitForStarted(5000))
            return -1;
        static const QRegularExpression banner(u"Booking demo service at (\\S+)"_s);
        while (clock.elapsed() < 30000) {
            QFile file(console);
            if (file.open(QIODevice::ReadOnly)) {
                const auto match = banner.match(QString::fromUtf8(file.readAll()));
                if (match.hasMatch()) {
                    m_origin = match.captured(1);
                    break;
                }
            }
            if (m_process->state() == QProcess::NotRunning)
                return -1;
            QThread::usleep(500);
        }
        if (m_origin.isEmpty())
            return -1;
        HttpClient first(m_origin);
        if (first.send("GET", u"website/settings"_s).status != 200)
            return -1;
        return clock.nsecsElapsed() / 1e6;
    }
    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        m_process->waitForFinished(10000);
        m_process.reset();
        m_origin.clear();
    }
    QString origin() const { return m_origin; }
    quint16 port() const { return quint16(QUrl(m_origin).port()); }
    qint64 resident() const { return m_process ? residentKiB(m_process->processId()) : -1; }

private:
    QString m_database;
    int m_openFiles = 0;
    QString m_origin;
    std::unique_ptr<QProcess> m_process;
};

// Fills the service with `bookings` paid bookings from `clients` parallel
// passengers; how many were made.
int fill(const QString &origin, int bookings, int clients, SeatSupply &seats)
{
    std::atomic<int> made{0};
    std::atomic<int> taken{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < clients; ++c) {
        threads.push_back(std::unique_ptr<QThread>(QThread::create([&, c] {
            HttpClient client(origin);
            const QByteArray bearer = signUpAndIn(client, c + 1);
            if (bearer.isEmpty())
                return;
            client.setBearer(bearer);
            while (taken.fetch_add(1) < bookings) {
                bool booked = false;
                for (int attempt = 0; attempt < 50 && !booked; ++attempt) {
                    const auto seat = seats.next();
                    if (!seat)
                        return;
                    booked = payForSeat(client, *seat);
                }
                if (booked && (made.fetch_add(1) + 1) % 1000 == 0) {
                    std::printf("    %d\n", made.load());
                    std::fflush(stdout);
                }
            }
        })));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    return made.load();
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

bool verdict(const char *row, const QString &figure, const char *goal, bool met)
{
    std::printf("%-44s %-34s goal %-18s %s\n", row, qPrintable(figure), goal, met ? "met" : "NOT met");
    return met;
}

// A fresh service, 20,000 requests of which 60 carry 5 MiB: its resident
// memory at the end against the start.
bool measureMemory(const QString &folder, bool quick)
{
    ServiceProcess service(folder + u"/memory.sqlite"_s);
    if (service.start() < 0)
        return verdict("memory over 20,000 requests", u"the service did not start"_s, "within 10 %", false);
    HttpClient client(service.origin());
    const QByteArray large(5 * 1024 * 1024, 'x');
    const int total = quick ? 4000 : 20000;
    const int largeEvery = total / 60;
    SeatSupply supply(1);
    const QString planPath = u"tickets/seatnew/"_s + supply.firstSubtrip() + u'/' + supply.firstDay();
    for (int i = 0; i < 200; ++i)
        client.send("GET", i % 2 ? u"website/settings"_s : planPath);
    const qint64 before = service.resident();
    int refused = 0;
    for (int i = 1; i <= total; ++i) {
        if (i % largeEvery == 0 && i / largeEvery <= 60) {
            refused += client.send("POST", u"passangers/picupload"_s, large).status == 413 ? 1 : 0;
            continue;
        }
        switch (i % 4) {
        case 0: client.send("GET", u"website/settings"_s); break;
        case 1: client.send("GET", planPath); break;
        case 2: client.send("GET", u"passangers/tickets"_s); break;
        default: client.send("POST", u"tickets/checkseats/client"_s, "{\"subtrip_id\":\"502\"}"); break;
        }
    }
    const qint64 after = service.resident();
    const double change = before > 0 ? 100.0 * double(after - before) / double(before) : 100.0;
    return verdict(qPrintable(u"memory over %1 requests (%2 of 5 MiB, %3 refused)"_s.arg(total).arg(std::min(60, total / largeEvery)).arg(refused)),
                   u"%1 -> %2 KiB, %3 %"_s.arg(before).arg(after).arg(change, 0, 'f', 1), "within 10 %",
                   std::abs(change) <= 10.0);
}

// One request sent by hand on a connection of its own (from `from`, a
// loopback address), and its answer: status and body; status 0 for none.
std::pair<int, QByteArray> exchange(quint16 port, const QByteArray &request, const QHostAddress &from = {},
                                    int timeoutMs = 30000)
{
    QTcpSocket socket;
    if (!from.isNull() && !socket.bind(from))
        return {0, {}};
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {0, {}};
    socket.write(request);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < timeoutMs) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    if (!answer.startsWith("HTTP/1.1 "))
        return {0, {}};
    return {answer.mid(9, 3).toInt(), answer.mid(answer.indexOf("\r\n\r\n") + 4)};
}

QByteArray requestOf(const QByteArray &method, const QString &path, const QByteArray &body = {},
                     const QByteArray &headers = "Content-Type: application/json\r\n")
{
    const QByteArray target = path.startsWith(u'/') ? path.toLatin1()
                                                    : (DemoBookingService::apiBasePath() + path).toLatin1();
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray jpegOf(qsizetype size)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(size - 6, 'j') + QByteArray("\xFF\xD9", 2);
}

QByteArray photoUpload(const QByteArray &bearer, const QByteArray &jpeg)
{
    const QByteArray body = "--b0undary\r\nContent-Disposition: form-data; name=\"image\"; filename=\"me.jpg\"\r\n"
                            "Content-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--b0undary--\r\n";
    return requestOf("POST", u"passangers/picupload"_s, body,
                     "Content-Type: multipart/form-data; boundary=b0undary\r\nAuthorization: " + bearer + "\r\n");
}

// The time a fresh client waits for a read, in ms (negative: no answer).
double freshReadMs(quint16 port)
{
    QElapsedTimer clock;
    clock.start();
    const auto [status, body] = exchange(port, requestOf("GET", u"website/settings"_s), {}, 10000);
    return status == 200 ? clock.nsecsElapsed() / 1e6 : -1.0;
}

// A client sends `count` requests back to back on one connection and never
// reads: the service's memory after it settles, and a fresh client's read.
bool measurePipelined(const QString &folder, const char *row, const QByteArray &one, int count, bool photo)
{
    ServiceProcess service(folder + (photo ? u"/pipelined-photos.sqlite"_s : u"/pipelined.sqlite"_s));
    if (service.start() < 0)
        return verdict(row, u"the service did not start"_s, "+<= 48 MiB, < 1 s", false);
    QByteArray request = one;
    if (photo) {
        const auto [status, body] = exchange(service.port(), photoUpload(demoBearer, jpegOf(2 * 1024 * 1024 - 64)));
        const Json reply = Json::parse(body.toStdString(), nullptr, false);
        const QString path = status == 200 && reply.is_object() && reply.contains("data") && reply["data"].is_object()
                                 ? QUrl(QString::fromStdString(reply["data"].value("profile_picture", std::string()))).path()
                                 : QString();
        if (path.isEmpty())
            return verdict(row, u"the photo was not taken"_s, "+<= 48 MiB, < 1 s", false);
        request = "GET " + path.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    const qint64 before = service.resident();
    QTcpSocket greedy;
    greedy.setReadBufferSize(4096);
    greedy.connectToHost(QHostAddress::LocalHost, service.port());
    if (!greedy.waitForConnected(5000))
        return verdict(row, u"no connection"_s, "+<= 48 MiB, < 1 s", false);
    for (int i = 0; i < count; ++i)
        greedy.write(request);
    // Settled: its memory no longer grows for a second.
    qint64 last = -1;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 1000) {
            greedy.waitForBytesWritten(50);
            QCoreApplication::processEvents();
        }
        const qint64 now = service.resident();
        if (now == last)
            break;
        last = now;
    }
    const qint64 grown = service.resident() - before;
    const double read = freshReadMs(service.port());
    return verdict(row, u"+%1 KiB, a fresh read %2 ms"_s.arg(grown).arg(read, 0, 'f', 1), "+<= 48 MiB, < 1 s",
                   grown <= 48 * 1024 && read >= 0 && read < 1000);
}

// More clients than the service has descriptors (its limit 128 here), each
// sending a body a byte now and then: a fresh client's read.
bool measureTrickled(const QString &folder)
{
    constexpr int openFiles = 128;
    constexpr int trickling = 200;
    const char *row = "200 trickled bodies past 128 descriptors";
    ServiceProcess service(folder + u"/trickled.sqlite"_s, openFiles);
    if (service.start() < 0)
        return verdict(row, u"the service did not start"_s, "< 1 s", false);
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    const QByteArray head = "POST " + DemoBookingService::apiBasePath().toLatin1()
        + "triplist HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{";
    for (int i = 0; i < trickling; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, service.port());
        if (!socket->waitForConnected(5000))
            break;
        socket->write(head);
        socket->waitForBytesWritten(100);
        slow.push_back(std::move(socket));
    }
    double worst = 0;
    for (int round = 0; round < 5; ++round) {
        for (auto &socket : slow) {
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(" ");
                socket->waitForBytesWritten(10);
            }
        }
        const double read = freshReadMs(service.port());
        worst = read < 0 ? 1e9 : std::max(worst, read);
    }
    return verdict(row, u"a fresh read %1 ms at worst of 5"_s.arg(worst, 0, 'f', 1), "< 1 s", worst < 1000);
}

// Accounts signed up from addresses of their own, each with a photo: the
// service's memory against a fresh one's, and its restart.
bool measureSignUps(const QString &folder, int accounts)
{
    const QString row = u"%1 sign-ups with 256 KiB photos"_s.arg(accounts);
    ServiceProcess fresh(folder + u"/fresh.sqlite"_s);
    ServiceProcess service(folder + u"/signups.sqlite"_s);
    if (fresh.start() < 0 || service.start() < 0)
        return verdict(qPrintable(row), u"the service did not start"_s, "<= 1.50x, < 0.5 s", false);
    const QByteArray jpeg = jpegOf(256 * 1024);
    int made = 0;
    for (int i = 0; i < accounts; ++i) {
        // A few from each address: sign-ups are limited per address.
        const QHostAddress from(u"127.1.%1.%2"_s.arg(1 + i / 2000).arg(1 + (i / 8) % 250));
        const QString email = u"bench%1@example.com"_s.arg(i);
        const Json signup = {{"login_email", email.toStdString()},
                             {"login_mobile", u"0128%1"_s.arg(i, 7, 10, QChar(u'0')).toStdString()},
                             {"password", "bench pass"}, {"repassword", "bench pass"}, {"first_name", "Bench"}};
        if (exchange(service.port(), requestOf("POST", u"passangers/signup"_s, QByteArray::fromStdString(signup.dump())), from).first != 200)
            continue;
        const Json login = {{"userid", email.toStdString()}, {"type", "email"}, {"password", "bench pass"}};
        const auto [status, body] = exchange(service.port(), requestOf("POST", u"passangers/login"_s, QByteArray::fromStdString(login.dump())), from);
        const Json reply = Json::parse(body.toStdString(), nullptr, false);
        if (status != 200 || !reply.is_object() || !reply.value("data", Json()).is_string())
            continue;
        const QByteArray bearer = "Bearer " + QByteArray::fromStdString(reply["data"].get<std::string>());
        made += exchange(service.port(), photoUpload(bearer, jpeg), from).first == 200 ? 1 : 0;
    }
    const qint64 freshMemory = fresh.resident();
    const qint64 memory = service.resident();
    const double ratio = freshMemory > 0 ? double(memory) / double(freshMemory) : 0.0;
    // Restarted on its port, as the app's service is.
    const quint16 port = service.port();
    service.stop();
    QList<double> restarts;
    for (int i = 0; i < 3; ++i) {
        restarts.append(service.start(port));
        if (i < 2)
            service.stop();
    }
    const double restart = median(restarts);
    const double restartedRatio = freshMemory > 0 ? double(service.resident()) / double(freshMemory) : 0.0;
    return verdict(qPrintable(row + u" (%1 made)"_s.arg(made)),
                   u"%1x, %2x restarted, restart %3 s"_s.arg(ratio, 0, 'f', 2).arg(restartedRatio, 0, 'f', 2)
                       .arg(restart / 1000.0, 0, 'f', 3),
                   "<= 1.50x, < 0.5 s",
                   made == accounts && ratio > 0 && ratio <= 1.5 && restartedRatio <= 1.5 && restart >= 0 && restart < 500);
}

// The file of a service holding `bookings` paid bookings: kept under the
// build folder for the day, made when missing.
QString filledFile(int bookings, int clients, bool refill, SeatSupply &seats)
{
    const QString kept = QDir(QString::fromUtf8(BUS_BENCH_CACHE_DIR))
                             .filePath(u"service-fill-%1-%2.sqlite"_s.arg(bookings).arg(
                                 QDate::currentDate().toString(u"yyyyMMdd"_s)));
    if (!refill && QFile::exists(kept)) {
        std::printf("  %6d paid bookings: kept in %s\n", bookings, qPrintable(kept));
        // Its seats are taken: the measured bookings go after them.
        for (int i = 0; i < bookings * 11 / 10; ++i)
            seats.next();
        return kept;
    }
    for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s})
        QFile::remove(kept + suffix);
    QDir().mkpath(QFileInfo(kept).absolutePath());
    ServiceProcess service(kept);
    if (service.start() < 0)
        return {};
    QElapsedTimer took;
    took.start();
    const int made = fill(service.origin(), bookings, bookings < 100 ? 1 : clients, seats);
    std::printf("  %6d paid bookings through HTTP in %.1f s (%d clients)\n", made, took.elapsed() / 1000.0,
                bookings < 100 ? 1 : clients);
    service.stop();
    return made == bookings ? kept : QString();
}

// A copy of the kept file to measure on, so the kept one stays as filled.
QString copyOf(const QString &file, const QString &folder, const QString &name)
{
    const QString copy = QDir(folder).filePath(name);
    for (const QString &suffix : {u""_s, u"-wal"_s}) {
        QFile::remove(copy + suffix);
        if (QFile::exists(file + suffix))
            QFile::copy(file + suffix, copy + suffix);
    }
    return copy;
}

} // namespace

bool measureAbandonedSessions(const QString &folder, bool quick);

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool quick = args.contains(u"--quick"_s);
    const auto option = [&args](const QString &name, int fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
    };
    const int bookings = option(u"--bookings"_s, quick ? 1000 : 10000);
    const int clients = std::max(1, option(u"--clients"_s, 8));
    const int rounds = quick ? 30 : 200;
    const int bookingRounds = quick ? 10 : 40;
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    if (args.contains(u"--sessions-only"_s))
        return measureAbandonedSessions(folder.path(), quick) ? 0 : 1;

    bool allMet = true;
    // --connections: only the rows of clients that hold connections and of sign-ups.
    const bool connectionsOnly = args.contains(u"--connections"_s);
    if (!connectionsOnly) {
        std::printf("filling the services through their HTTP road...\n");
        std::fflush(stdout);
        SeatSupply seats(1);
        const QString smallKept = filledFile(10, 1, args.contains(u"--refill"_s), seats);
        const QString largeKept = filledFile(bookings, clients, args.contains(u"--refill"_s), seats);
        if (smallKept.isEmpty() || largeKept.isEmpty()) {
            std::fprintf(stderr, "the local booking service could not be filled\n");
            return 2;
        }
        const QString plan = u"tickets/seatnew/"_s + seats.firstSubtrip() + u'/' + seats.firstDay();
        // The measured bookings take seats well after the filled ones.
        SeatSupply measuredSeats(90);

        ServiceProcess small(copyOf(smallKept, folder.path(), u"small.sqlite"_s));
        ServiceProcess large(copyOf(largeKept, folder.path(), u"large.sqlite"_s));
        if (small.start() < 0 || large.start() < 0) {
            std::fprintf(stderr, "the local booking service did not start\n");
            return 2;
        }
        struct Figures
        {
            QList<double> read, plan, tickets, booking;
        };
        QList<Figures> figures(2);
        std::vector<std::unique_ptr<HttpClient>> clientsOf;
        clientsOf.push_back(std::make_unique<HttpClient>(small.origin()));
        clientsOf.push_back(std::make_unique<HttpClient>(large.origin()));
        const auto timed = [](const std::function<bool()> &work, QList<double> &into) {
            QElapsedTimer clock;
            clock.start();
            const bool ok = work();
            into.append(clock.nsecsElapsed() / 1e6);
            return ok;
        };
        bool allAnswered = true;
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < 2; ++i) {
                HttpClient &client = *clientsOf[i];
                allAnswered &= timed([&] { return client.send("GET", u"website/settings"_s).status == 200; }, figures[i].read);
                allAnswered &= timed([&] { return client.send("GET", plan).status == 200; }, figures[i].plan);
                allAnswered &= timed([&] { return client.send("GET", u"passangers/tickets"_s).status == 200; },
                                     figures[i].tickets);
            }
        }
        for (int round = 0; round < bookingRounds; ++round) {
            for (int i = 0; i < 2; ++i) {
                bool booked = false;
                // A seat the sample marks taken is refused at once: the next one is tried, unmeasured.
                for (int attempt = 0; attempt < 20 && !booked; ++attempt) {
                    const auto seat = measuredSeats.next();
                    if (!seat)
                        break;
                    QList<double> one;
                    booked = timed([&] { return payForSeat(*clientsOf[i], *seat); }, one);
                    if (booked)
                        figures[i].booking.append(one.constFirst());
                }
                allAnswered &= booked;
            }
        }
        const qint64 smallMemory = small.resident();
        const qint64 largeMemory = large.resident();

        std::printf("\nmedian ms per request at 10 and at %d stored bookings, %d runs (paid booking: %d, seven requests each)\n",
                    bookings, rounds, bookingRounds);
        const auto costRow = [&](const char *name, QList<double> Figures::*list) {
            const double at10 = median(figures[0].*list);
            const double atN = median(figures[1].*list);
            const double ratio = at10 > 0 ? atN / at10 : 0.0;
            allMet &= verdict(name, u"%1 / %2 ms = %3x"_s.arg(at10, 0, 'f', 3).arg(atN, 0, 'f', 3).arg(ratio, 0, 'f', 2),
                              "<= 1.20x", ratio > 0 && ratio <= 1.2);
        };
        costRow("GET website/settings (a read)", &Figures::read);
        costRow("GET tickets/seatnew (a seat plan)", &Figures::plan);
        costRow("GET passangers/tickets (a ticket list)", &Figures::tickets);
        costRow("whole paid booking", &Figures::booking);
        const double memoryRatio = smallMemory > 0 ? double(largeMemory) / double(smallMemory) : 0.0;
        allMet &= verdict("resident memory", u"%1 / %2 KiB = %3x"_s.arg(smallMemory).arg(largeMemory).arg(memoryRatio, 0, 'f', 2),
                          "<= 1.50x", memoryRatio > 0 && memoryRatio <= 1.5);
        small.stop();
        QList<double> restarts;
        for (int i = 0; i < 3; ++i) {
            large.stop();
            restarts.append(large.start());
        }
        const double restart = median(restarts);
        allMet &= verdict(qPrintable(u"restart at %1 bookings, to its first answer"_s.arg(bookings)),
                          u"%1 s (median of 3)"_s.arg(restart / 1000.0, 0, 'f', 3), "< 0.5 s", restart >= 0 && restart < 500);
        const qint64 restartedMemory = large.resident();
        std::printf("  (resident memory after that restart: %lld KiB)\n", (long long)restartedMemory);
        large.stop();
        allMet &= measureMemory(folder.path(), quick);
        allMet &= measureAbandonedSessions(folder.path(), quick);
        if (!allAnswered)
            std::printf("note: some measured requests were refused\n");
        if (!allAnswered)
            return 3;
    }

    std::printf("\nclients that hold connections, and accounts with photos\n");
    const QString day = QDate::currentDate().addDays(7).toString(u"yyyy-MM-dd"_s);
    const QByteArray search = QByteArray::fromStdString(
        Json{{"pick_location_id", "1"}, {"drop_location_id", "2"}, {"journeydate", day.toStdString()}}.dump());
    const QByteArray oneSearch = "POST " + DemoBookingService::apiBasePath().toLatin1()
        + "triplist HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(search.size()) + "\r\n\r\n" + search;
    allMet &= measurePipelined(folder.path(), "5,000 pipelined searches, never read", oneSearch, 5000, false);
    allMet &= measurePipelined(folder.path(), "100 pipelined 2 MiB photos, never read", {}, 100, true);
    allMet &= measureTrickled(folder.path());
    allMet &= measureSignUps(folder.path(), quick ? 100 : 1000);
    return allMet ? 0 : 1;
}

// Payment sessions left unpaid, as a passenger who leaves the gateway's page
// open leaves them: 3,000 of them, on a service of its own whose clock the
// bench moves. A seat check with them still in their time and after they
// ended, in turn with one on a service of no session (goal: within 1.2x of
// it), the binary's restart on that
// file while they are in their time and once they ended (goal: under 0.5
// s each), and the binary's memory over 40
// sessions that each carry a 3 MB field it need not keep, after ten such
// (goal: within 1.1x).
bool measureAbandonedSessions(const QString &folder, bool quick)
{
    constexpr int abandoned = 3000;
    const int checks = quick ? 100 : 300;
    const QString file = folder + u"/abandoned.sqlite"_s;
    QDateTime now = QDateTime::currentDateTimeUtc();
    const QString checkDay = QDate::currentDate().addDays(2).toString(u"yyyy-MM-dd"_s);
    const QByteArray seatCheck = QByteArray::fromStdString(
        Json{{"subtrip_id", "502"}, {"seat_names", "7"}, {"journey_date", checkDay.toStdString()}}.dump());
    // A seat check on a service with no session and on the measured one,
    // taken in turn so that the machine's load weighs on both alike.
    const auto seatCheckRow = [&](const char *row, HttpClient &none, HttpClient &with) {
        QList<double> times[2];
        // Unmeasured first: the file's log settles after a large write.
        for (int i = 0; i < checks / 2; ++i) {
            none.send("POST", u"tickets/checkseats/client"_s, seatCheck);
            with.send("POST", u"tickets/checkseats/client"_s, seatCheck);
        }
        for (int i = 0; i < checks; ++i) {
            for (int which = 0; which < 2; ++which) {
                QElapsedTimer clock;
                clock.start();
                if ((which == 0 ? none : with).send("POST", u"tickets/checkseats/client"_s, seatCheck).status != 200)
                    return verdict(row, u"a seat check was refused"_s, "<= 1.20x", false);
                times[which].append(clock.nsecsElapsed() / 1e6);
            }
        }
        const double at0 = median(times[0]);
        const double atN = median(times[1]);
        const double ratio = at0 > 0 && atN > 0 ? atN / at0 : 0.0;
        return verdict(row, u"%1 / %2 ms = %3x"_s.arg(at0, 0, 'f', 3).arg(atN, 0, 'f', 3).arg(ratio, 0, 'f', 2),
                       "<= 1.20x", ratio > 0 && ratio <= 1.2);
    };
    const auto restartRow = [&file](const char *row) {
        ServiceProcess binary(file);
        QList<double> restarts;
        for (int i = 0; i < 3; ++i) {
            restarts.append(binary.start());
            binary.stop();
        }
        const double restart = median(restarts);
        return verdict(row, u"%1 s (median of 3)"_s.arg(restart / 1000.0, 0, 'f', 3), "< 0.5 s",
                       restart >= 0 && restart < 500);
    };

    std::printf("\n%d payment sessions left unpaid\n", abandoned);
    bool met = true;
    int opened = 0;
    DemoBookingService empty(folder + u"/no-sessions.sqlite"_s);
    empty.setClock([&now] { return now; });
    if (!empty.listen())
        return verdict("abandoned sessions", u"the service did not start"_s, "-", false);
    HttpClient withNone(empty.origin());
    {
        DemoBookingService service(file);
        service.setClock([&now] { return now; });
        if (!service.listen())
            return verdict("abandoned sessions", u"the service did not start"_s, "-", false);
        HttpClient client(service.origin());
        SeatSupply seats(30);
        while (opened < abandoned) {
            const auto seat = seats.next();
            if (!seat)
                break;
            const Json body = {{"trip_id", seat->tripId.toStdString()}, {"subtrip_id", seat->subtrip.toStdString()},
                               {"seatnumbers", seat->seat.toStdString()}, {"totalseat", 1},
                               {"journeyDate", seat->day.toStdString()}, {"discount", "0"},
                               {"grandtotal", seat->amount}};
            opened += client.post(u"tickets/payment-process"_s, body).status == 200 ? 1 : 0;
        }
        met &= seatCheckRow("seat check, sessions still in their time", withNone, client);
    }
    // A service stopped while they were open holds them again until they end.
    met &= restartRow("restart, sessions still in their time");
    {
        // Past every hold and gateway session: the service ends them as it starts.
        now = now.addSecs(FakeCardGateway::sessionSeconds + 60);
        DemoBookingService service(file);
        service.setClock([&now] { return now; });
        QElapsedTimer ending;
        ending.start();
        if (!service.listen())
            return verdict("abandoned sessions", u"the service did not start"_s, "-", false);
        std::printf("  (%d sessions ended as the service started, in %.3f s)\n", opened, ending.elapsed() / 1000.0);
        HttpClient client(service.origin());
        met &= seatCheckRow("seat check, once they have ended", withNone, client);
    }
    met &= restartRow("restart once they have ended");

    // What a session keeps of its request: 40 sessions with a 3 MB field each.
    ServiceProcess binary(folder + u"/large-fields.sqlite"_s);
    if (binary.start() < 0)
        return verdict("sessions with a 3 MB field", u"the service did not start"_s, "-", false) && met;
    HttpClient client(binary.origin());
    SeatSupply seats(60);
    const std::string field(3 * 1024 * 1024, 'x');
    int kept = 0;
    qint64 before = 0;
    // The first ten set the heap's high-water mark of reading such a body;
    // the next forty show what each session keeps.
    for (int i = 0; i < 50;) {
        if (i == 10 && before == 0)
            before = binary.resident();
        const auto seat = seats.next();
        if (!seat)
            break;
        const Json body = {{"trip_id", seat->tripId.toStdString()}, {"subtrip_id", seat->subtrip.toStdString()},
                           {"seatnumbers", seat->seat.toStdString()}, {"totalseat", 1},
                           {"journeyDate", seat->day.toStdString()}, {"discount", "0"},
                           {"grandtotal", seat->amount}, {"first_name", field}};
        if (client.post(u"tickets/payment-process"_s, body).status == 200) {
            ++kept;
            ++i;
        }
    }
    const qint64 after = binary.resident();
    const double ratio = before > 0 ? double(after) / double(before) : 0.0;
    met &= verdict(qPrintable(u"memory over %1 more sessions with a 3 MB field"_s.arg(kept - 10)),
                   u"%1 -> %2 KiB = %3x"_s.arg(before).arg(after).arg(ratio, 0, 'f', 2), "<= 1.10x",
                   kept == 50 && ratio > 0 && ratio <= 1.1);
    return met;
}
