// booking-demo-service: the local booking service with its sample data, on loopback only.

#include "DemoBookingService.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTextStream>
#include <QtDebug>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Set before the default database path is built below, because AppDataLocation includes the
    // application name.
    QCoreApplication::setApplicationName(u"booking-demo-service"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Serves the booking service's endpoints with sample data on a loopback address."_s);
    parser.addHelpOption();
    const QCommandLineOption portOption(u"port"_s, u"TCP port to listen on; 0 picks a free one."_s, u"N"_s,
                                        QString::number(DemoBookingService::defaultPort));
    const QCommandLineOption hostOption(u"host"_s, u"Loopback address to listen on: 127.0.0.1, localhost or ::1."_s,
                                        u"ADDRESS"_s, u"127.0.0.1"_s);
    const QCommandLineOption databaseOption(
        u"database"_s,
        u"SQLite file the service keeps its state in; made and seeded with the sample data when missing."_s,
        u"FILE"_s,
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"service.sqlite"_s));
    parser.addOption(portOption);
    parser.addOption(hostOption);
    parser.addOption(databaseOption);
    // Ends the process itself for --help or an unknown option, so the checks below see only
    // arguments that parsed.
    parser.process(app);

    // Exit code 2 means an argument was refused, 1 that the service could not start with arguments
    // that were accepted.
    QTextStream err(stderr);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper bound protects the narrowing to quint16 further down: 65536 would wrap to 0 and
    // quietly pick a free port. Text and negative numbers already fail in toUInt.
    if (!portOk || port > 65535) {
        err << "Not a port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    const QString host = parser.value(hostOption);
    // QHostAddress parses numeric addresses and resolves no names, so localhost is mapped by hand,
    // in any letter case.
    const QHostAddress address = host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0
                                     ? QHostAddress(QHostAddress::LocalHost)
                                     : QHostAddress(host);
    // A host that does not parse gives a null address and is refused like one outside loopback.
    if (address.isNull() || !address.isLoopback()) {
        err << "Refusing --host " << host << ": the demo service listens on loopback addresses only." << Qt::endl;
        return 2;
    }

    const QString database = parser.value(databaseOption);
    if (database.isEmpty()) {
        err << "--database needs a file" << Qt::endl;
        return 2;
    }
    DemoBookingService service(database);
    // Checked before listening, so no port is opened when the database failed.
    if (!service.databaseError().isEmpty()) {
        err << service.databaseError() << Qt::endl;
        return 1;
    }
    if (!service.listen(quint16(port), address)) {
        err << "Cannot listen on " << host << " port " << port << Qt::endl;
        return 1;
    }
    QObject::connect(&service, &DemoBookingService::requestRecorded, &service,
                     [](const QString &method, const QString &path) {
                         qInfo().noquote() << method << DemoBookingService::loggedPath(path);
                     });

    // No mail leaves the machine: a password recovery code is shown here.
    QObject::connect(&service, &DemoBookingService::recoveryMailSent, &service,
                     [](const QString &email, const QString &code) {
                         QTextStream(stdout) << "Mail to " << email << ": your password recovery code is " << code
                                             << Qt::endl;
                     });
    // Printed only once listening succeeded; with port 0 the actual port is not settled earlier.
    QTextStream(stdout) << "Booking demo service at " << service.origin() << "\nAPI base " << service.apiBase()
                        << "\nDatabase " << service.databaseFile() << Qt::endl;
    return app.exec();
}
