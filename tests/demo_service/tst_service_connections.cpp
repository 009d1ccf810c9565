// The local service against clients that hold its connections: one that
// sends requests back to back and never reads their answers, bodies sent a
// byte now and then, and more of them than the service has descriptors for.
// The service runs in a process of its own where its memory or its
// descriptor limit is what is looked at.

#include "DemoBookingService.h"
#include "RequestRoadEndpoints.h"
#include "ServiceProcess.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

QByteArray request(const QByteArray &method, const QString &apiPath, const QByteArray &body = {},
                   const QByteArray &extraHeaders = {})
{
    QByteArray head = method + ' ' + DemoBookingService::apiBasePath().toLatin1() + apiPath.toLatin1()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders;
    if (!body.isEmpty() || method == "POST")
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

QByteArray searchRequest()
{
    // A day that surely has trips, whatever the day the test runs.
    const QString day = QDate::currentDate().addDays(7).toString(u"yyyy-MM-dd"_s);
    const Json body = {{"pick_location_id", "1"}, {"drop_location_id", "2"}, {"journeydate", day.toStdString()}};
    return request("POST", u"triplist"_s, QByteArray::fromStdString(body.dump()), "Content-Type: application/json\r\n");
}

// A JPEG as the service judges one (by its first bytes), of that size.
QByteArray jpegOf(qsizetype size)
{
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    bytes += QByteArray(size - 6, 'j');
    bytes += QByteArray("\xFF\xD9", 2);
    return bytes;
}

// Uploads a photo for the standing demo session; the photo's path on the origin.
QString uploadPhoto(quint16 port, const QByteArray &jpeg)
{
    const QByteArray boundary = "bOuNdArY42";
    const QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"me.jpg\"\r\n"
        "Content-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request("POST", u"passangers/picupload"_s, body,
                         "Content-Type: multipart/form-data; boundary=" + boundary + "\r\nAuthorization: Bearer "
                             + QByteArray(RequestRoadEndpoints::demoToken) + "\r\nConnection: close\r\n"));
    QByteArray answer;
    const bool closed = QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 15000);
    if (!closed)
        return {};
    const Json reply = Json::parse(answer.mid(answer.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_object())
        return {};
    return QUrl(QString::fromStdString(reply["data"].value("profile_picture", std::string()))).path();
}

// A fresh client's countries: the status it got (0 for none) within the time.
// Generous: "served meanwhile" is the question, not how fast (a loaded
// sanitizer build answers many times slower; the benchmark times it), yet
// well within the 30 s after which the service closes a client that reads
// nothing, which a test holding one back must stay under.
int countriesStatus(quint16 port, int timeoutMs = 15000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs))
        return 0;
    socket.write(request("GET", u"countries"_s, {}, "Connection: close\r\n"));
    QByteArray answer;
    const bool closed = QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, timeoutMs);
    return closed && answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

int countOf(const QByteArray &haystack, const QByteArray &needle)
{
    int count = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace

class TestServiceConnections : public QObject
{
    Q_OBJECT

private slots:
    void aClientThatNeverReadsIsHeldBack_data();
    void aClientThatNeverReadsIsHeldBack();
    void aClientThatNeverReadsIsClosed();
    void aBodySentByteByByteEndsInTime();
    void slowClientsPastTheDescriptorLimitLockNobodyOut();
    void everyConnectionWaitingForItsAnswerRefusesTheNext();
};

void TestServiceConnections::aClientThatNeverReadsIsHeldBack_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("requests");
    QTest::newRow("trip searches") << u"search"_s << 700;
    QTest::newRow("2 MiB photos") << u"photo"_s << 100;
}

// Its requests are read only as fast as it takes their answers: the
// service's memory stays where it was, the answers all come once it reads,
// and others are served meanwhile.
void TestServiceConnections::aClientThatNeverReadsIsHeldBack()
{
    QFETCH(QString, what);
    QFETCH(int, requests);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ServiceProcess service({folder.filePath(u"service.sqlite"_s), 0, {}});
    QVERIFY2(service.start(), service.console().constData());

    QByteArray one = searchRequest();
    if (what == u"photo") {
        const QString path = uploadPhoto(service.port(), jpegOf(2 * 1024 * 1024 - 64));
        QVERIFY(!path.isEmpty());
        one = "GET " + path.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    const qint64 before = service.residentKiB();
    QVERIFY(before > 0);

    QTcpSocket greedy;
    // Nothing taken from the network beyond a few bytes, as a client that never reads.
    greedy.setReadBufferSize(4096);
    greedy.connectToHost(QHostAddress::LocalHost, service.port());
    QVERIFY(greedy.waitForConnected(5000));
    for (int i = 0; i < requests; ++i)
        greedy.write(one);

    // The service answers what fits and then reads no more of it.
    const QByteArray logged = what == u"photo" ? "GET /uploads/" : "POST triplist";
    QTRY_VERIFY_WITH_TIMEOUT(countOf(service.console(), logged) >= 1, 10000);
    // Settled: no further request answered for a second.
    int seen = 0;
    QElapsedTimer unchanged;
    unchanged.start();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const int now = countOf(service.console(), logged);
            if (now != seen)
                unchanged.restart();
            seen = now;
            return unchanged.elapsed() >= 1000;
        }(),
        // A sanitizer build on a busy machine answers many times slower.
        90000);
    QVERIFY2(seen < requests, QByteArray::number(seen).constData());
    const qint64 grown = service.residentKiB() - before;
    QVERIFY2(grown < 48 * 1024, QByteArray::number(grown).constData());
    QCOMPARE(countriesStatus(service.port()), 200);

    // Once it reads, every answer comes.
    greedy.setReadBufferSize(0);
    const QByteArray marker = "HTTP/1.1 200 OK";
    int answers = 0;
    QByteArray carried;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // What could begin a marker is carried over; no whole one is counted twice.
            const QByteArray got = carried + greedy.readAll();
            answers += countOf(got, marker);
            carried = got.right(marker.size() - 1);
            // Closed (the client read nothing for too long): said below, not waited for.
            return answers >= requests || greedy.state() != QAbstractSocket::ConnectedState;
        }(),
        // 5,000 answers from a sanitizer build on a busy machine: minutes.
        300000);
    QVERIFY2(greedy.state() == QAbstractSocket::ConnectedState,
             qPrintable(u"closed after %1 of %2 answers"_s.arg(answers).arg(requests)));
    QCOMPARE(answers, requests);
}

// One that takes nothing of its answers for the time allowed is closed.
void TestServiceConnections::aClientThatNeverReadsIsClosed()
{
    DemoBookingService service;
    service.setStalledMs(400);
    service.setIdleTimeoutMs(60000);
    QVERIFY(service.listen());
    QTcpSocket greedy;
    greedy.setReadBufferSize(4096);
    greedy.connectToHost(QHostAddress::LocalHost, service.port());
    QVERIFY(greedy.waitForConnected(5000));
    const QByteArray one = searchRequest();
    for (int i = 0; i < 2000; ++i)
        greedy.write(one);
    QTRY_COMPARE_WITH_TIMEOUT(service.openConnections(), 1, 5000);
    QElapsedTimer held;
    held.start();
    QTRY_COMPARE_WITH_TIMEOUT(service.openConnections(), 0, 20000);
    QVERIFY2(held.elapsed() >= 400, QByteArray::number(held.elapsed()).constData());
    // What it was sent before is still there to read; then the end.
    greedy.setReadBufferSize(0);
    QTRY_COMPARE_WITH_TIMEOUT((greedy.readAll(), greedy.state()), QAbstractSocket::UnconnectedState, 10000);
}

// A body gets the time its size needs, not for ever: one sent a byte now
// and then is answered 408 and closed; one sent whole is answered.
void TestServiceConnections::aBodySentByteByByteEndsInTime()
{
    DemoBookingService service;
    service.setIdleTimeoutMs(5000);
    service.setBodyTimeoutMs(600);
    QVERIFY(service.listen());
    const QByteArray search = searchRequest();
    const qsizetype headEnd = search.indexOf("\r\n\r\n") + 4;

    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, service.port());
    QVERIFY(slow.waitForConnected(5000));
    slow.write(search.left(headEnd));
    QByteArray answer;
    QElapsedTimer sending;
    sending.start();
    for (qsizetype i = headEnd; i < search.size() - 1 && slow.state() == QAbstractSocket::ConnectedState
                                && sending.elapsed() < 10000;
         ++i) {
        slow.write(search.mid(i, 1));
        QTest::qWait(40);
        answer += slow.readAll();
    }
    QTRY_VERIFY_WITH_TIMEOUT((answer += slow.readAll(), slow.state() == QAbstractSocket::UnconnectedState), 5000);
    QVERIFY2(answer.startsWith("HTTP/1.1 408 "), answer.left(60).constData());
    QVERIFY2(sending.elapsed() < 5000, QByteArray::number(sending.elapsed()).constData());

    QTcpSocket prompt;
    prompt.connectToHost(QHostAddress::LocalHost, service.port());
    QVERIFY(prompt.waitForConnected(5000));
    prompt.write(search.left(headEnd + 5));
    QTest::qWait(100);
    prompt.write(search.mid(headEnd + 5));
    QByteArray good;
    QTRY_VERIFY_WITH_TIMEOUT((good += prompt.readAll()).contains("\r\n\r\n{") && good.endsWith('}'), 5000);
    QVERIFY2(good.startsWith("HTTP/1.1 200 "), good.left(60).constData());
}

// More slow clients than the service has descriptors (its limit kept small
// here) hold none of them for good: a client that comes to be served is.
void TestServiceConnections::slowClientsPastTheDescriptorLimitLockNobodyOut()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    constexpr int openFiles = 96;
    ServiceProcess service({folder.filePath(u"service.sqlite"_s), openFiles, {}});
    QVERIFY2(service.start(), service.console().constData());

    const QByteArray search = searchRequest();
    const QByteArray head = search.left(search.indexOf("\r\n\r\n") + 4);
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < openFiles + 40; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, service.port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write(head);
        socket->write(search.mid(head.size(), 1));
        socket->flush();
        slow.push_back(std::move(socket));
    }
    // Each trickles on while others come.
    for (int round = 0; round < 3; ++round) {
        for (auto &socket : slow) {
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write(" ");
        }
        QCOMPARE(countriesStatus(service.port()), 200);
    }
    const auto stillOpen = std::count_if(slow.cbegin(), slow.cend(), [](const auto &socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    });
    QVERIFY2(stillOpen < openFiles, QByteArray::number(stillOpen).constData());
    QVERIFY2(!service.console().contains("Too many open files"), service.console().constData());
}

// When every open connection waits for an answer held back, the next one
// is told the service is busy rather than left without a word.
void TestServiceConnections::everyConnectionWaitingForItsAnswerRefusesTheNext()
{
    DemoBookingService service;
    service.setMaxConnections(3);
    service.script(u"GET"_s, u"countries"_s, ScriptedReply::silent());
    QVERIFY(service.listen());
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    service.setRecordingRequests(true);
    for (int i = 0; i < 3; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, service.port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write(request("GET", u"countries"_s));
        waiting.push_back(std::move(socket));
        QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo(u"countries"_s).size(), i + 1, 5000);
    }
    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, service.port());
    QVERIFY(next.waitForConnected(5000));
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += next.readAll()).endsWith('}'), 5000);
    QVERIFY2(answer.startsWith("HTTP/1.1 503 "), answer.left(60).constData());
    for (const auto &socket : waiting)
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
}

QTEST_GUILESS_MAIN(TestServiceConnections)
#include "tst_service_connections.moc"
