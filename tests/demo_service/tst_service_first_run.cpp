// The local service as a newcomer meets it: the real binary, started by hand
// or by run-app.sh's start-up, in a home it has never seen.

#include "DemoBookingService.h"
#include "RequestRoadEndpoints.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Copies the caller's environment, so PATH and the rest still reach the child, and changes only
// what decides where files go. The test process keeps its own HOME, which is why paths checked
// here are built from the home argument.
QProcessEnvironment homeEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    // The README's place for the database is the one a plain home gives.
    env.remove(u"XDG_DATA_HOME"_s);
    env.remove(u"XDG_CONFIG_HOME"_s);
    return env;
}

QString readmeDatabase(const QString &home)
{
    return home + u"/.local/share/booking-demo-service/service.sqlite"_s;
}

} // namespace

// One test talks to the service binary directly, the other goes through the shell start-up. Both
// use a temporary home, so neither touches the database of whoever runs them.
class TestServiceFirstRun : public QObject
{
    Q_OBJECT

private slots:
    void startsInANewHomeAndSignsIn();
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // for each row added here.
    void startUpStopsWithTheServicesOwnMessage_data();
    void startUpStopsWithTheServicesOwnMessage();
};

// An empty home: the service makes its data folder before it takes the
// database's lock, seeds the sample data and answers the sample passenger.
void TestServiceFirstRun::startsInANewHomeAndSignsIn()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess service;
    service.setProcessEnvironment(homeEnvironment(home.path()));
    service.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port, so the real one is known only from the line the
    // service prints.
    service.start(QStringLiteral(BUS_SERVICE_BINARY), {u"--port"_s, u"0"_s});
    QVERIFY2(service.waitForStarted(), qPrintable(service.errorString()));
    // A failed QVERIFY returns from the function, and this guard still stops the service then.
    // Locals are destroyed in reverse order, so the process has been told to stop before its home
    // is removed.
    const auto stop = qScopeGuard([&service] {
        service.terminate();
        service.waitForFinished(10000);
    });

    QString output;
    const QRegularExpression serving(u"^Booking demo service at (\\S+)"_s, QRegularExpression::MultilineOption);
    QRegularExpressionMatch match;
    // Each poll appends what has newly arrived and matches the whole text again, since the line
    // may come in pieces. A service that exits also ends the wait, so a failed start shows its
    // output at once instead of after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += QString::fromUtf8(service.readAll()), match = serving.match(output), match.hasMatch())
            || service.state() == QProcess::NotRunning,
        30000);
    QVERIFY2(match.hasMatch(), qPrintable(output));

    QNetworkAccessManager network;
    // mid(1) drops the base path's first character, so the printed address must supply the
    // separator itself.
    QNetworkRequest request(QUrl(match.captured(1) + DemoBookingService::apiBasePath().mid(1) + u"passangers/login"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // The loop below ends only on finished. The timeout aborts a stalled request, which also emits
    // finished, leaving a status of 0 that fails the comparison with 200.
    request.setTransferTimeout(30000);
    const QByteArray body = QJsonDocument(QJsonObject{{u"userid"_s, QString::fromLatin1(RequestRoadEndpoints::demoEmail)},
                                                      {u"type"_s, u"email"_s},
                                                      {u"password"_s, u"secret123"_s}})
                                .toJson(QJsonDocument::Compact);
    QNetworkReply *reply = network.post(request, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    QCOMPARE(status, 200);
    // The session token comes as "data".
    QVERIFY2(answer.value(u"data"_s).toString().size() >= 16, QJsonDocument(answer).toJson().constData());

    // QFileInfo gives size 0 for a missing file, so this checks both that the file exists and that
    // something was written.
    QVERIFY2(QFileInfo(readmeDatabase(home.path())).size() > 0, qPrintable(output));
    QVERIFY(output.contains(readmeDatabase(home.path())));
}

// run-app.sh opens the app only once the service says it serves; when the
// service cannot, it stops with the service's own words and a non-zero exit.
void TestServiceFirstRun::startUpStopsWithTheServicesOwnMessage_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("its port held by another program") << u"port"_s << u"Cannot listen on 127.0.0.1 port"_s;
    QTest::newRow("its database locked by another service") << u"lock"_s << u"is in use by another booking demo service"_s;
    QTest::newRow("its folder cannot be made") << u"folder"_s << u"cannot make the folder"_s;
    QTest::newRow("none: it serves") << QString() << u"Booking demo service at"_s;
}

void TestServiceFirstRun::startUpStopsWithTheServicesOwnMessage()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Only a path so far: nothing exists there until a service or the "folder" case makes it.
    QString home = folder.filePath(u"home"_s);
    // Declared outside the branches so that the port or the lock stays held while the script runs.
    QTcpServer other;
    std::unique_ptr<DemoBookingService> first;
    quint16 port = 0;
    if (fault == u"port") {
        QVERIFY(other.listen(QHostAddress::LocalHost));
        port = other.serverPort();
    } else if (fault == u"lock") {
        first = std::make_unique<DemoBookingService>(readmeDatabase(home));
        QVERIFY(first->databaseError().isEmpty());
    } else if (fault == u"folder") {
        // A home that is a file: nothing can be made under it, not even by root.
        QFile file(home);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QProcess script;
    QProcessEnvironment env = homeEnvironment(home);
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    // With bash -c, the word after the command becomes $0, so the source folder is $1, the binary
    // $2 and the port $3. A failed start leaves through exit $? before "started" is printed. After
    // a good start the final exit 0 hides the status of the killed service.
    const QString command = uR"(. "$1/scripts/lib/local-service.sh"
start_local_service "$2" "$3" || exit $?
echo "started"; kill "$local_service_pid"; wait "$local_service_pid" 2>/dev/null; exit 0)"_s;
    script.start(u"bash"_s, {u"-c"_s, command, u"bash"_s, QStringLiteral(BUS_SOURCE_DIR),
                             QStringLiteral(BUS_SERVICE_BINARY), QString::number(port)});
    QVERIFY(script.waitForFinished(90000));
    const QString output = QString::fromUtf8(script.readAll());
    QVERIFY2(output.contains(message), qPrintable(output));
    if (fault.isEmpty()) {
        QCOMPARE(script.exitCode(), 0);
        QVERIFY(output.contains(u"started"_s));
    } else {
        QVERIFY2(script.exitCode() != 0, qPrintable(output));
        QVERIFY2(output.contains(u"The local booking service did not start"_s), qPrintable(output));
        QVERIFY(!output.contains(u"started\n"_s));
    }
}

// Gives the tests a QCoreApplication, which the event loop and network need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestServiceFirstRun)
#include "tst_service_first_run.moc"
