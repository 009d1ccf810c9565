/*
 * Runs a booking backend on loopback addresses: it opens a database, loads the stores from it and
 * answers HTTP requests out of them. A request is recorded, checked for size and matched against
 * scripted replies; otherwise it goes to a static file, a payment part or the endpoint table. The
 * stores name the rows a handler changed, and these are written before the reply goes out; when
 * the write fails, the stores are read back and the client gets an error. Slow digests run on a
 * thread pool, while the stores are used on this object's thread. Listening is refused when the
 * database could not be opened.
 */
#include "DemoBookingService.h"

#include "AccountEndpoints.h"
#include "BookingStore.h"
#include "AccountStore.h"
#include "DatabaseLock.h"
#include "DemoState.h"
#include "EndpointTable.h"
#include "FakeCardGateway.h"
#include "LoopbackHttpServer.h"
#include "NotificationEndpoints.h"
#include "PayLaterEndpoints.h"
#include "PaymentEndpoints.h"
#include "SampleData.h"
#include "ServiceDatabase.h"
#include "ServiceEnvelope.h"
#include "SupportEndpoints.h"
#include "TlsFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QDir>
#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QMimeDatabase>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include <algorithm>
#include <exception>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString uploadsPath = u"/uploads/"_s;
// The service's own public images (the default operator logo of trip cards),
// kept in the sample data under "public/".
const QString publicImagesPath = u"/booking_service/public/"_s;

// Turns the enum's key into the upper-case form that scripts and endpoint rows are compared in, so
// Get becomes "GET". valueToKey() gives null for a value without a key of its own, which becomes
// "UNKNOWN".
QString methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QString::fromLatin1(key).toUpper() : u"UNKNOWN"_s;
}

} // namespace

// The empty path makes openDatabase() put the file in a temporary folder owned by this object.
DemoBookingService::DemoBookingService(QObject *parent)
    : DemoBookingService(QString(), parent)
{
}

DemoBookingService::DemoBookingService(const QString &databaseFile, QObject *parent)
    : QObject(parent)
    , m_bookings(std::make_unique<BookingStore>())
    , m_accounts(std::make_unique<AccountStore>())
    , m_gateway(std::make_unique<FakeCardGateway>())
    , m_payments(std::make_unique<PaymentEndpoints>(*m_gateway, *m_accounts))
    , m_state(std::make_unique<DemoState>())
    , m_payLater(std::make_unique<PayLaterEndpoints>(*m_accounts, *m_bookings, m_cardProcessor, m_payPal))
{
    m_accounts->setOnRecovery([this](const QString &email, const QString &code) {
        emit recoveryMailSent(email, code);
    });
    // A booking paid through the app joins the passenger's tickets.
    m_payments->setOnBooked([this](const QString &passenger, const nlohmann::ordered_json &booking) {
        m_bookings->add(passenger, booking);
    });
    // The bool handed back to the store tells whether the gateway took the refund, not whether the
    // ticket was cancelled.
    m_bookings->setOnCancelled([this](const QString &, const nlohmann::ordered_json &booking,
                                      const BookingStore::Preview &preview) {
        return ticketCancelled(booking, preview.refundAmount);
    });
    m_gateway->setOnNotify([this](const FakeCardGateway::Notice &notice) { deliverNotice(notice); });
    // origin() ends in a slash, so the first character of the page path is dropped before the two
    // are joined.
    m_gateway->setOnWalletWaiting([this](const FakeCardGateway::Order &order) {
        emit walletPaymentWaiting(order.orderId, order.amount,
                                  origin() + FakeCardGateway::walletPagePath(order.orderId).mid(1));
    });
    // Comes last: it loads rows into the stores made above, and by then their callbacks are in
    // place.
    openDatabase(databaseFile);
}

// Payments and bookings share one clock, so that times they compare agree. Notification times do
// not follow it: sendNotification() reads the system time.
void DemoBookingService::setClock(const std::function<QDateTime()> &now)
{
    m_payments->setClock(now);
    m_bookings->setClock(now);
}

// Frees the seats first, whatever happens to the money, then asks the gateway for the refund. The
// result is true only when the gateway accepted it.
bool DemoBookingService::ticketCancelled(const nlohmann::ordered_json &booking, double refund)
{
    // A missing field and one that is not a string both read as empty, so an incomplete booking
    // throws nothing here.
    const auto field = [&booking](const char *key) {
        const auto found = booking.find(key);
        return found != booking.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                            : QString();
    };
    QStringList seats;
    // Seats are stored as one string: "3, 4" gives "3" and "4", the space being trimmed off.
    for (const QString &seat : field("seatnumber").split(u','))
        seats.append(seat.trimmed());
    m_payments->freeSeats(field("subtrip_id"), field("journeydata").left(10), seats);
    // A booking paid through the card gateway carries the gateway's order id.
    const QString orderId = field("payment_detail");
    // With nothing to refund, or a payment detail that names no order of the gateway, the seats
    // stay freed and no refund is asked for.
    if (refund <= 0 || !m_gateway->order(orderId))
        return false;
    return m_gateway->refundPart(orderId, refund,
                                 u"Ticket "_s + field("booking_id") + u" cancelled"_s);
}

// An empty path means a new temporary file, ":memory:" a database without lock or secret file, and
// anything else a file locked for this process. Each early return leaves m_databaseError set and
// m_database null, and start() then refuses to listen.
void DemoBookingService::openDatabase(const QString &file)
{
    QString path = file;
    if (path.isEmpty()) {
        m_folder = std::make_unique<QTemporaryDir>();
        if (!m_folder->isValid()) {
            m_databaseError = u"Cannot make a temporary folder for the database: "_s + m_folder->errorString();
            qWarning().noquote() << m_databaseError;
            return;
        }
        path = m_folder->filePath(u"service.sqlite"_s);
    }
    if (path != u":memory:") {
        auto lock = std::make_unique<DatabaseLock>();
        m_databaseError = lock->take(path);
        if (!m_databaseError.isEmpty()) {
            qWarning().noquote() << m_databaseError;
            return;
        }
        // From here on the path is the one the lock resolved, so the database and its secret file
        // are the same two files whichever link the caller named.
        path = lock->canonicalFile();
        m_lock = std::move(lock);
    }
    // The recovery key is set before any stored account is loaded, and a failure here leaves the
    // database unopened.
    if (!useServiceSecret(path))
        return;
    m_database = std::make_unique<ServiceDatabase>(path);
    // The sample rows are written before the stores are given the file; the other way round,
    // records() could look for rows in a file that is still empty.
    if (m_database->isOpen() && m_database->isNew()) {
        // The sample data the stores start with is the new file's first state.
        m_database->write(records());
        m_accounts->readFrom(m_database.get());
        m_bookings->readFrom(m_database.get());
        m_payments->readFrom(m_database.get());
        m_gateway->readFrom(m_database.get());
    } else if (m_database->isOpen()) {
        m_accounts->readFrom(m_database.get());
        m_bookings->readFrom(m_database.get());
        m_payments->readFrom(m_database.get());
        m_gateway->readFrom(m_database.get());
        // When this read gives nothing, restore() is skipped and the stores keep what they started
        // with; an error the database reports is picked up below.
        if (const auto tables = m_database->read(heldTables())) {
            restore(*tables);
            // What the stores read differently from how they write it (they name those rows) is set right now.
            keepChanges();
        }
    }
    if (!m_database->error().isEmpty()) {
        m_databaseError = m_database->error();
        qWarning().noquote() << "The booking demo service cannot keep its state:" << m_databaseError;
    }
}

// Finds the key in three places, in this order: the environment, then nothing at all for
// ":memory:", then the secret file, which is made when it is missing or too short. False means the
// file could not be read or written, and m_databaseError says why.
bool DemoBookingService::useServiceSecret(const QString &databasePath)
{
    if (const QByteArray given = qgetenv(secretVariable); !given.isEmpty()) {
        // Hashing gives a key of 32 bytes whatever the length of the value given. The secret file
        // is neither read nor made in this case, so the same variable must be set on each run for
        // earlier recovery codes to keep working.
        m_accounts->setRecoveryKey(QCryptographicHash::hash(given, QCryptographicHash::Sha256));
        return true;
    }
    if (databasePath == u":memory:")
        return true; // nothing outlives the service: the store's own random key serves
    QFile file(secretFile(databasePath));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QByteArray secret;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            m_databaseError = u"Cannot read the service's secret %1: %2"_s.arg(
                QDir::toNativeSeparators(file.fileName()), file.errorString());
            qWarning().noquote() << m_databaseError;
            return false;
        }
        secret = QByteArray::fromHex(file.readAll().trimmed());
        file.close();
        // Whoever copies the folder's files should not find it readable.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // A short secret is left alone here, because the file that replaces it below is made
        // owner-only anyway.
        if (secret.size() >= 32 && (file.permissions() & others))
            file.setPermissions(ownerOnly);
    }
    // A whole key is 32 bytes, kept as 64 hex digits. A file cut to 40 digits decodes to 20 bytes
    // and is replaced; a missing file leaves the secret empty and comes the same way.
    if (secret.size() < 32) {
        // A key cut short (or never whole) keys nothing: a new one voids only
        // the recovery codes pending, which their passengers ask for again.
        if (file.exists())
            qWarning().noquote() << "The service's secret" << QDir::toNativeSeparators(file.fileName())
                                 << "holds no whole key; a new one replaces it (pending recovery codes are void)";
        secret.resize(32);
        QRandomGenerator::system()->generate(secret.begin(), secret.end());
        // Written beside it and renamed over it: a crash leaves the old file
        // or the new one, never a part; owner-only before a byte is written.
        QSaveFile saved(file.fileName());
        // The chain stops at the first step that fails, and without commit() QSaveFile leaves the
        // existing file as it was.
        const bool made = saved.open(QIODevice::WriteOnly) && saved.setPermissions(ownerOnly)
            && saved.write(secret.toHex() + '\n') > 0 && saved.commit();
        if (!made) {
            m_databaseError = u"Cannot write the service's secret %1: %2"_s.arg(
                QDir::toNativeSeparators(file.fileName()), saved.errorString());
            qWarning().noquote() << m_databaseError;
            return false;
        }
    }
    m_accounts->setRecoveryKey(secret);
    return true;
}

QString DemoBookingService::secretFile(const QString &databaseFile)
{
    return databaseFile + u".secret"_s;
}

// Passes the notice to m_payments by a direct call, not over HTTP. The path alone decides whether
// the callback is ours, so an order placed while the service ran on another port still gets its
// notice.
void DemoBookingService::deliverNotice(const FakeCardGateway::Notice &notice)
{
    const QUrl callback(notice.callbackUrl);
    if (callback.path() != apiBasePath() + u"tickets/payment-sucess"_s) {
        qWarning().noquote() << "The card gateway's payment notice was not delivered: the callback"
                             << callback.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                             << "is not this service's";
        return;
    }
    // A notice answered with anything but 200 is logged and not sent again from here;
    // sweepPaidOrders() is the later chance to settle the order.
    const EndpointReply answer = m_payments->noticed(notice.body, notice.signature);
    if (answer.status != 200) {
        qInfo().noquote() << "The card gateway's payment notice was answered" << answer.status
                          << QString::fromStdString(answer.body.value("message", std::string()));
    }
}

QString DemoBookingService::databaseFile() const
{
    return m_database ? m_database->file() : QString();
}

QString DemoBookingService::databaseError() const
{
    return m_databaseError;
}

// The tables the stores read whole; the bookings, the confirmed bookings, the
// payment sessions, the gateway's orders and its charges are read from the
// file when asked for.
QStringList DemoBookingService::heldTables()
{
    // Both the load at start and the read-back after a failed write go through this list, so
    // neither grows with the tables taken off it. "uploads" is one of those as well.
    QStringList tables = ServiceDatabase::tableNames();
    for (const QString &onDemand : {u"bookings"_s, u"confirmed_bookings"_s, u"payment_sessions"_s, u"gateway_orders"_s,
                                    u"gateway_charges"_s, u"uploads"_s})
        tables.removeAll(onDemand);
    return tables;
}

// Collects the whole state, each store adding its own tables to the one map. A store added here
// also has to be added to restore(), keepRequestChanges() and forgetChanges(), or its rows are
// written once and then neither loaded nor updated.
StoredTables DemoBookingService::records() const
{
    StoredTables tables;
    m_accounts->save(tables);
    m_bookings->save(tables);
    m_payments->save(tables);
    m_gateway->save(tables);
    m_cardProcessor.save(tables);
    m_payPal.save(tables);
    m_payLater->save(tables);
    m_state->save(tables);
    return tables;
}

void DemoBookingService::restore(const StoredTables &tables)
{
    // The marks are cleared before loading, not after: load() may name rows that it read
    // differently from how they are written, and the next keepChanges() has to find those.
    forgetChanges();
    m_accounts->load(tables);
    m_bookings->load(tables);
    m_payments->load(tables);
    m_gateway->load(tables);
    m_cardProcessor.load(tables);
    m_payPal.load(tables);
    m_payLater->load(tables);
    m_state->load(tables);
}

bool DemoBookingService::keepChanges()
{
    return keepRequestChanges();
}

namespace {

// The rows the store named as changed, as they are now, and the tables it named whole.
template<typename Store>
void collectChanges(const Store &store, StoredTables &wholeTables, StoredRows &rows)
{
    const StoredChanges &changes = store.changes();
    // save() builds all of a store's tables, so it is called only when the store named a whole
    // table; single rows take the cheaper way below.
    if (!changes.tables().isEmpty()) {
        StoredTables all;
        store.save(all);
        for (const QString &table : changes.tables())
            wholeTables.insert(table, all.value(table));
    }
    for (auto table = changes.rows().constBegin(); table != changes.rows().constEnd(); ++table) {
        auto &kept = rows[table.key()];
        // A store with storedRows() is asked for all the changed ids of a table in one call; the
        // others give one row at a time through stored(). The choice is made at compile time, so a
        // store needs just one of the two.
        if constexpr (requires { store.storedRows(table.key(), *table); }) {
            kept.insert(store.storedRows(table.key(), *table));
        } else {
            for (const QString &id : *table)
                kept.insert(id, store.stored(table.key(), id));
        }
    }
}

} // namespace

// Every store names the rows it changes, so a request writes only those:
// its cost does not grow with all that is kept.
bool DemoBookingService::keepRequestChanges()
{
    // Without a usable database there is nothing to write, and true lets the request go on. The
    // change marks stay as they are in this case.
    if (!m_database || !m_databaseError.isEmpty())
        return true;
    StoredTables wholeTables;
    StoredRows rows;
    collectChanges(*m_bookings, wholeTables, rows);
    collectChanges(*m_payments, wholeTables, rows);
    collectChanges(*m_gateway, wholeTables, rows);
    collectChanges(*m_accounts, wholeTables, rows);
    collectChanges(m_cardProcessor, wholeTables, rows);
    collectChanges(m_payPal, wholeTables, rows);
    collectChanges(*m_payLater, wholeTables, rows);
    collectChanges(*m_state, wholeTables, rows);
    // The changes of all the stores go out in one write, so the outcome is one for the whole
    // request: callers treat it as kept or undone, never as partly kept.
    const bool kept = m_database->write(wholeTables, rows);
    // The marks go on both outcomes: after a success the rows are in the file, after a failure the
    // changes they stand for are about to be replaced.
    forgetChanges();
    if (kept)
        return true;
    qWarning().noquote() << "The booking demo service could not save a change, and undid it:"
                         << m_database->error();
    // Puts memory back in step with the file. If this read fails too, the stores are loaded from
    // an empty set of tables.
    restore(m_database->read(heldTables()).value_or(StoredTables()));
    return false;
}

// Clears the marks of each store and calls written() on the four that read rows from the file. It
// also runs before a reload, so written() does not mean that a write succeeded.
void DemoBookingService::forgetChanges()
{
    m_bookings->changes().clear();
    m_bookings->written();
    m_accounts->written();
    m_payments->written();
    m_gateway->written();
    m_payments->changes().clear();
    m_gateway->changes().clear();
    m_accounts->changes().clear();
    m_cardProcessor.changes().clear();
    m_payPal.changes().clear();
    m_payLater->changes().clear();
    m_state->changes().clear();
}

// Compares the stores with the file and names each row that differs as "table/id". If memory holds
// a and a changed b while the file holds a, b and c, the result lists b and c. An empty list also
// comes back when there is no usable database.
QStringList DemoBookingService::unwrittenRows() const
{
    if (!m_database || !m_databaseError.isEmpty())
        return {};
    const StoredTables now = records();
    const StoredTables written = m_database->written();
    QStringList differing;
    for (const QString &table : ServiceDatabase::tableNames()) {
        QHash<QString, QByteArray> kept;
        // Text and binary part are joined for the comparison, so a change in either one counts.
        for (const StoredRecord &record : written.value(table))
            kept.insert(record.id, record.body + record.bytes);
        for (const StoredRecord &record : now.value(table)) {
            const auto found = kept.constFind(record.id);
            if (found == kept.constEnd() || *found != record.body + record.bytes)
                differing << table + u'/' + record.id;
            // Rows found in memory leave the map, so that what remains after the loop exists in
            // the file alone.
            kept.remove(record.id);
        }
        for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
            differing << table + u'/' + it.key();
    }
    return differing;
}

void DemoBookingService::sendNotification(const QString &userId, const QString &subject, const QString &message)
{
    const auto sent = NotificationEndpoints::send(*m_state, userId, subject, message,
                                                  QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    // The signal waits for the write: when that fails the notification has been undone, and no
    // listener should hear of it.
    if (!keepChanges())
        return;
    emit notificationSent(userId, QString::fromStdString(sent["id"].get<std::string>()), subject, message);
}

// The server, its sockets and the requests held open without an answer go
// with this object, before the state its handler reads; their clients see
// the connection close.
DemoBookingService::~DemoBookingService()
{
    // A digest under way reports to this object: it ends first.
    m_digests.waitForDone();
    // origin() is empty without a server, so the support code is told to forget it while the
    // server still exists.
    if (m_server) {
        SupportEndpoints::forget(origin());
    }
    // Deleted by hand although it is a child of this object: as a child it would go only in the
    // QObject destructor, after the stores its handler uses. Deleting null does nothing.
    delete m_server;
    // What a test changed directly since the last request.
    keepChanges();
}

bool DemoBookingService::listen(quint16 port, const QHostAddress &address)
{
    // Two empty paths select plain HTTP in start().
    return start(port, address, {}, {});
}

bool DemoBookingService::listenTls(const QString &certificatePath, const QString &keyPath, quint16 port,
                                   const QHostAddress &address)
{
    // An empty certificate path would make start() serve plain HTTP, so it is refused here instead
    // of quietly dropping the encryption.
    if (certificatePath.isEmpty() || keyPath.isEmpty()) {
        qWarning().noquote() << "The booking demo service needs a certificate and a key for HTTPS";
        return false;
    }
    return start(port, address, certificatePath, keyPath);
}

// Checks everything that can refuse before it builds the server, and sets the members only once
// the port is bound. A failed call therefore leaves the object as it was, and listening can be
// tried again.
bool DemoBookingService::start(quint16 port, const QHostAddress &address, const QString &certificatePath,
                               const QString &keyPath)
{
    if (m_server) {
        qWarning().noquote() << "The booking demo service is already listening on" << origin();
        return false;
    }
    if (!m_databaseError.isEmpty()) {
        qWarning().noquote() << "The booking demo service does not start without its database:" << m_databaseError;
        return false;
    }
    if (!address.isLoopback()) {
        qWarning().noquote() << "The booking demo service serves loopback addresses only, not"
                             << address.toString();
        return false;
    }
    auto *server = new LoopbackHttpServer(
        [this](const QHttpServerRequest &request, QTcpSocket *socket) { handle(request, socket); }, this);
    const bool tls = !certificatePath.isEmpty();
    if (tls) {
        QString why;
        const auto configuration = TlsFiles::serverConfiguration(certificatePath, keyPath, &why);
        if (!configuration) {
            qWarning().noquote() << "The booking demo service cannot serve HTTPS:" << why;
            delete server;
            return false;
        }
        server->setTls(*configuration);
    }
    // The limits are set before listen(), so that the first connection already falls under them.
    server->setIdleTimeoutMs(m_idleTimeoutMs);
    server->setMaxBodyBytes(maxBodyBytes);
    server->setHeadTimeoutMs(m_headTimeoutMs);
    server->setBodyTimeoutMs(m_bodyTimeoutMs);
    server->setStalledMs(m_stalledMs);
    server->setMaxConnections(m_maxConnections);
    const quint16 bound = server->listen(address, port);
    if (bound == 0) {
        qWarning().noquote() << "The booking demo service cannot listen on" << address.toString()
                             << "port" << port;
        delete server;
        return false;
    }
    // These four are set together because origin() is built from them; servePhotosFrom() below
    // would get an empty origin if it ran earlier.
    m_server = server;
    m_address = address;
    // Keeps the port that listen() reported, not the one asked for, since clients are sent
    // addresses made from it.
    m_port = bound;
    m_tls = tls;
    // A photo uploaded in an earlier run is served on this run's port.
    m_accounts->servePhotosFrom(origin());
    // Saves at once what the new origin changed in the accounts, instead of leaving it for the
    // first request.
    keepChanges();
    // A payment whose notice was lost while the service was down ends now.
    sweepPaidOrders();
    // The timer is a child of the server, so sweeping stops when the server is deleted and before
    // the stores go.
    auto *sweeper = new QTimer(server);
    connect(sweeper, &QTimer::timeout, this, [this] { sweepPaidOrders(); });
    sweeper->start(m_sweepIntervalMs);
    return true;
}

// Settles what the payments find paid and saves it. When the save fails the settling has been
// undone, so the count returned is 0; a later sweep can try again.
int DemoBookingService::sweepPaidOrders()
{
    const int settled = m_payments->sweep();
    if (!keepRequestChanges())
        return 0;
    if (settled > 0)
        qInfo().noquote() << "The booking demo service settled" << settled << "paid order(s) no notice had settled";
    return settled;
}

int DemoBookingService::openConnections() const
{
    return m_server ? m_server->openConnections() : 0;
}

bool DemoBookingService::isListening() const
{
    return m_server != nullptr;
}

quint16 DemoBookingService::port() const
{
    return m_port;
}

// Empty until the service listens. The result ends in a slash, so whatever is appended must not
// start with one; QUrl adds the brackets an IPv6 host needs.
QString DemoBookingService::origin() const
{
    if (!m_server)
        return {};
    QUrl url;
    url.setScheme(m_tls ? u"https"_s : u"http"_s);
    url.setHost(m_address.toString());
    url.setPort(m_port);
    url.setPath(u"/"_s);
    return url.toString();
}

QString DemoBookingService::apiBase() const
{
    return m_server ? origin() + apiBasePath().mid(1) : QString();
}

QString DemoBookingService::apiBasePath()
{
    return u"/booking_service/modules/api/v1/"_s;
}

// Gives a path fit for a log. In "pay?Card-Number=42&lang=en" the first name is reduced to
// "cardnumber", so 42 is replaced while "lang=en" and the "&" stay as they were.
QString DemoBookingService::loggedPath(const QString &path)
{
    const qsizetype mark = path.indexOf(u'?');
    if (mark < 0)
        return path;
    // Split by hand rather than through QUrlQuery, so that what is shown is
    // the query as sent, only its secret values replaced. Pairs are parted
    // by "&" or ";", as servers commonly read both.
    static const QRegularExpression separator(u"[&;]"_s);
    const QString query = path.mid(mark + 1);
    QString shown;
    qsizetype from = 0;
    while (from <= query.size()) {
        const QRegularExpressionMatch next = separator.match(query, from);
        const qsizetype end = next.hasMatch() ? next.capturedStart() : query.size();
        QString pair = query.mid(from, end - from);
        const qsizetype equals = pair.indexOf(u'=');
        // The name is decoded, lower-cased and stripped of separators before the test, so
        // "Card_Number", "card-number" and a percent-encoded spelling all match the one word. The
        // reduced name is used for the test only; the log shows the name as sent.
        const QString name = QUrl::fromPercentEncoding(pair.left(equals < 0 ? pair.size() : equals).toUtf8())
                                 .toLower()
                                 .remove(u'_')
                                 .remove(u'-')
                                 .remove(u' ');
        const bool secret = name.contains(u"secret") || name.contains(u"token") || name.contains(u"password")
            || name == u"payerid" || name == u"otp" || name.endsWith(u"otp") || name == u"cvc" || name == u"cvv"
            || name.contains(u"cardnumber") || name.contains(u"recoverycode");
        // A name without "=" has no value to hide and is shown whole.
        if (secret && equals >= 0)
            pair = pair.left(equals + 1) + u"<hidden>"_s;
        shown += pair;
        if (!next.hasMatch())
            break;
        // The separator found is put back, so ";" does not turn into "&"; it is one character
        // long, hence the step of one.
        shown += next.captured();
        from = end + 1;
    }
    return path.left(mark + 1) + shown;
}

// The times field counts uses: 0 adds no script, a positive number is used up by takeScript(), and
// a negative one never runs out. The method is upper-cased here because takeScript() compares it
// exactly.
void DemoBookingService::script(const QString &method, const QString &path, const ScriptedReply &reply)
{
    if (reply.times == 0)
        return;
    m_scripts.append({method.toUpper(), path, reply});
}

void DemoBookingService::clearScripts()
{
    m_scripts.clear();
}

QList<RecordedRequest> DemoBookingService::requests() const
{
    return m_requests;
}

// The path must equal the recorded one, query included, and is relative to the API base as
// record() leaves it. An empty method matches any.
QList<RecordedRequest> DemoBookingService::requestsTo(const QString &path, const QString &method) const
{
    QList<RecordedRequest> found;
    for (const auto &request : m_requests) {
        if (request.path == path && (method.isEmpty() || request.method == method.toUpper()))
            found.append(request);
    }
    return found;
}

std::optional<RecordedRequest> DemoBookingService::lastRequest(const QString &path, const QString &method) const
{
    const auto found = requestsTo(path, method);
    if (found.isEmpty())
        return std::nullopt;
    return found.constLast();
}

void DemoBookingService::clearRequests()
{
    m_requests.clear();
}

// The order matters: the request is recorded first, so that refused and scripted ones show up in
// requests() too, then come the size limit, the scripts, the digest endpoints and last the
// built-in replies.
void DemoBookingService::handle(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const RecordedRequest recorded = record(request);
    if (m_recording) {
        RecordedRequest kept = recorded;
        // What a too large body was is not kept: only that it came.
        if (kept.body.size() > maxBodyBytes)
            kept.body.clear();
        m_requests.append(std::move(kept));
    }
    emit requestRecorded(recorded.method, recorded.path);
    LoopbackHttpServer::setAwaitingAnswer(socket, true);

    // The whole header value has to be "close", in any case; the connection then ends after the
    // reply.
    const bool closeAfter = recorded.header("Connection").trimmed().compare("close", Qt::CaseInsensitive) == 0;
    // The limit holds for scripted endpoints too; the server refused most such bodies unread.
    if (recorded.body.size() > maxBodyBytes) {
        play(ScriptedReply::json(413, ServiceEnvelope::failure(413, u"The request is too large."_s)), socket,
             closeAfter);
        return;
    }
    if (const auto scripted = takeScript(recorded)) {
        if (scripted->kind == ScriptedReply::Kind::Handled) {
            // The real answer is sent, only later: with no delay of its own and 200 ms in the
            // script it waits 200 ms; the longer of the two counts.
            ScriptedReply own = safeBuiltInReply(recorded);
            own.delayMs = std::max(own.delayMs, scripted->delayMs);
            play(own, socket, closeAfter);
            return;
        }
        // The handler runs for its effects and its reply is thrown away, so a script can report a
        // failure for a change that was in fact saved. It uses the endpoint's plain handler on
        // this thread, even for an endpoint that also has a digesting one.
        if (scripted->afterHandling)
            safeBuiltInReply(recorded);
        play(*scripted, socket, closeAfter);
        return;
    }
    QString id;
    if (const Endpoint *endpoint = EndpointTable::find(recorded.method, recorded.path, &id);
        endpoint && endpoint->digestingBegin) {
        // Only endpoints with a first half to run before the digest go this way.
        answerOffThread(recorded, *endpoint, id, socket, closeAfter);
        return;
    }
    play(safeBuiltInReply(recorded), socket, closeAfter);
}

// A slow digest on the one request thread would hold every other client
// for its time: a flood of sign-ins or sign-ups would slow every read.
void DemoBookingService::answerOffThread(const RecordedRequest &request, const Endpoint &endpoint, const QString &id,
                                         QTcpSocket *socket, bool closeAfter)
{
    // Each half gets a call built afresh from its own copy of the request and id, since the
    // references passed in are gone by the time the second half runs.
    const auto callOf = [this, id](const RecordedRequest &of) {
        return EndpointCall{of, id, origin(), m_bookings.get(), m_accounts.get(), m_state.get(), m_payments.get()};
    };
    const auto refused = [] {
        return ScriptedReply::json(400, ServiceEnvelope::failure(400, u"The request could not be read."_s));
    };
    // Swaps the reply for a 503 when the save fails, so that no client is told of a success that
    // has been undone.
    const auto kept = [this](const ScriptedReply &reply) {
        if (keepRequestChanges())
            return reply;
        return ScriptedReply::json(503, ServiceEnvelope::failure(503, u"The booking service could not save this "
                                                                      "change, so nothing was changed. Please try "
                                                                      "again."_s));
    };
    PasswordWork::Start start;
    try {
        // The first half runs here, on the service's thread, and may answer at once, in which case
        // no digest is started.
        start = endpoint.digestingBegin(callOf(request));
    } catch (const std::exception &error) {
        qWarning().noquote() << "The booking demo service could not read" << request.method
                             << request.path.section(u'?', 0, 0) << "-" << error.what();
        // Undone before the answer goes out, so that a half-made change cannot be saved along with
        // the next request.
        dropRequestChanges();
        play(refused(), socket, closeAfter);
        return;
    }
    if (start.reply) {
        play(kept(ScriptedReply::json(start.reply->status, start.reply->body)), socket, closeAfter);
        return;
    }
    // What the first half changed (a sign-in counted as wrong until it is known right) holds meanwhile.
    if (!keepRequestChanges()) {
        play(kept(refused()), socket, closeAfter);
        return;
    }
    // The client may leave while the digest runs; the pointer then turns null instead of dangling.
    const QPointer<QTcpSocket> target(socket);
    // The worker thread does nothing but run the digest. It must not use the stores or the socket,
    // which have no locking here.
    m_digests.start([this, request, work = std::move(start.work), finish = std::move(start.finish), target,
                     closeAfter, callOf, refused, kept]() mutable {
        work.run();
        // The queued call brings the second half back to this object's thread, between other
        // requests, where the stores may be used again.
        QMetaObject::invokeMethod(
            this,
            [this, request, work, finish, target, closeAfter, callOf, refused, kept] {
                // Starts out as the refusal, so an exception from finish() leaves a 400 to send.
                ScriptedReply reply = refused();
                try {
                    const EndpointReply answer = finish(callOf(request), work);
                    reply = kept(ScriptedReply::json(answer.status, answer.body));
                } catch (const std::exception &error) {
                    qWarning().noquote() << "The booking demo service could not finish" << request.method
                                         << request.path.section(u'?', 0, 0) << "-" << error.what();
                    dropRequestChanges();
                }
                // Only the sending depends on the client: what the second half changed has been
                // saved even if the client is gone.
                if (target)
                    play(reply, target, closeAfter);
            },
            Qt::QueuedConnection);
    });
}

// A handler that trips over a request it did not expect (a value of another
// type, a record it cannot read) refuses that request; the service goes on
// serving the next one.
ScriptedReply DemoBookingService::safeBuiltInReply(const RecordedRequest &request)
{
    try {
        return builtInReply(request);
    } catch (const std::exception &error) {
        qWarning().noquote() << "The booking demo service could not read" << request.method
                             << request.path.section(u'?', 0, 0) << "-" << error.what();
    }
    // Reached only after an exception, as the try block returns otherwise.
    dropRequestChanges();
    return ScriptedReply::json(400, ServiceEnvelope::failure(400, u"The request could not be read."_s));
}

// Nothing a handler changed before it gave up is kept: the stores are read
// back as the file has them, as after a write the file refused.
void DemoBookingService::dropRequestChanges()
{
    // With a database the held tables are read back; without one there is no earlier state to
    // read, and only the marks are cleared.
    if (m_database && m_databaseError.isEmpty())
        restore(m_database->read(heldTables()).value_or(StoredTables()));
    else
        forgetChanges();
}

// Strips the API base, so a request for a page becomes "pages/faqpage?lang=ar", the form endpoint
// rows and scripts use. Paths outside the base keep their leading slash, which staticFile() relies
// on to tell them apart.
RecordedRequest DemoBookingService::record(const QHttpServerRequest &request) const
{
    const QUrl url = request.url();
    QString path = url.path();
    if (path.startsWith(apiBasePath()))
        path = path.mid(apiBasePath().size());
    if (url.hasQuery())
        path += u'?' + url.query();
    return {methodName(request.method()), path, request.headers(), request.body(), request.remoteAddress().toString()};
}

// The first match in the order added wins. With a one-time script followed by an unlimited one for
// the same path, the first request gets the former and later requests the latter.
std::optional<ScriptedReply> DemoBookingService::takeScript(const RecordedRequest &request)
{
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if (it->method != request.method || !EndpointTable::matches(it->path, request.path))
            continue;
        // Copied before the count is lowered, because erase() destroys the entry it came from.
        const ScriptedReply reply = it->reply;
        if (it->reply.times > 0 && --it->reply.times == 0)
            m_scripts.erase(it);
        return reply;
    }
    return std::nullopt;
}

void DemoBookingService::play(const ScriptedReply &reply, QTcpSocket *socket, bool closeAfter)
{
    // Nothing is written and the awaiting mark that handle() set stays on, so the client is left
    // waiting on an open connection.
    if (reply.kind == ScriptedReply::Kind::NoAnswer)
        return;
    // Holds its own copy of the reply, which may be sent after this function has returned.
    auto answer = [reply, socket, closeAfter] {
        // The client may have given up while the reply was delayed.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (reply.kind == ScriptedReply::Kind::DropConnection) {
            socket->disconnectFromHost();
            return;
        }
        LoopbackHttpServer::writeReply(socket, reply.status, reply.contentType, reply.body);
        LoopbackHttpServer::setAwaitingAnswer(socket, false);
        if (closeAfter)
            socket->disconnectFromHost();
    };
    // Without a delay the answer is written before play() returns, with no trip through the event
    // loop.
    if (reply.delayMs <= 0) {
        answer();
        return;
    }
    // The socket as context: no answer goes to a connection that is gone.
    QTimer::singleShot(reply.delayMs, socket, answer);
}

ScriptedReply DemoBookingService::builtInReply(const RecordedRequest &request)
{
    // Static files come first and skip the save, since staticFile() is const and changes no store.
    if (const auto file = staticFile(request))
        return *file;
    const ScriptedReply reply = handlerReply(request);
    // The reply is ready by now but is handed out only if the changes behind it reached the file.
    if (!keepRequestChanges()) {
        return ScriptedReply::json(503, ServiceEnvelope::failure(
                                            503, u"The booking service could not save this change, so nothing "
                                                 "was changed. Please try again."_s));
    }
    return reply;
}

// Asks each part in turn; one that does not know the request returns nothing, and the first to
// answer wins. The endpoint table comes last, so a path taken by a payment part never reaches it.
ScriptedReply DemoBookingService::handlerReply(const RecordedRequest &request)
{
    if (const auto gatewayReply = m_gateway->answer(request))
        return *gatewayReply;
    if (auto paying = m_payments->answer(request)) {
        // A confirmed leg of a return trip names the other leg as its ticket does.
        const auto data = paying->body.is_object() ? paying->body.find("data") : paying->body.end();
        // Only a successful answer about a named passenger is completed with booking details; any
        // other passes through unchanged. The type is tested before get(), which throws on a value
        // that is not a string.
        if (paying->status == 200 && data != paying->body.end() && data->is_object()
            && data->value("passanger_id", nlohmann::ordered_json()).is_string()) {
            const QString passenger = QString::fromStdString((*data)["passanger_id"].get<std::string>());
            // Confirmed again later: the booking as it stands now (cancelled, refunded), not as first answered.
            const auto kept = data->value("booking_id", nlohmann::ordered_json()).is_string()
                ? m_bookings->find(passenger, QString::fromStdString((*data)["booking_id"].get<std::string>()))
                : std::nullopt;
            for (const char *key : {"cancel_status", "refund", "refund_amount", "refund_status", "cancel_detail"}) {
                // Fields the stored booking lacks are left as first answered, not blanked.
                if (kept && kept->contains(key))
                    (*data)[key] = (*kept)[key];
            }
            if (const auto other = m_bookings->otherLegOf(passenger, *data))
                (*data)["other_leg"] = BookingStore::legSummary(*other);
        }
        // A confirmed booking carries the operator's logo, kept relative to the origin.
        ScriptedReply reply = ScriptedReply::json(paying->status, paying->body);
        // Replaced in the finished text rather than in the JSON, so the placeholder is found at
        // any depth.
        reply.body.replace("{origin}", origin().toUtf8());
        return reply;
    }
    if (auto reply = m_cardProcessor.handle(request))
        return *reply;
    if (auto reply = m_payPal.handle(request, origin()))
        return *reply;
    if (const auto reply = m_payLater->answer(request, origin()))
        return ScriptedReply::json(reply->status, reply->body);

    QString id;
    if (const Endpoint *endpoint = EndpointTable::find(request.method, request.path, &id)) {
        const EndpointReply reply =
            endpoint->handler(EndpointCall{request, id, origin(), m_bookings.get(), m_accounts.get(),
                                           m_state.get(), m_payments.get()});
        return ScriptedReply::json(reply.status, reply.body);
    }
    return ScriptedReply::json(404, ServiceEnvelope::failure(404, u"Not found"_s));
}

// Images the settings point at ("favicon" and the logos), under the origin's
// "uploads/", and the service's public images.
std::optional<ScriptedReply> DemoBookingService::staticFile(const RecordedRequest &request) const
{
    // Nothing returned means "not a file of ours", and the request goes on to the handlers.
    if (request.method != u"GET")
        return std::nullopt;
    const QString path = request.path.section(u'?', 0, 0);
    // Passengers' photos are looked up before the sample images, so on an equal name the photo is
    // served.
    if (const auto photo = m_accounts->photo(path.mid(1)))
        return ScriptedReply::raw(200, photo->bytes, photo->contentType);
    QString name;
    // "/uploads/logo.png" becomes "uploads/logo.png", while the longer public path is cut down to
    // "public/logo.png", both relative to the sample data.
    if (path.startsWith(uploadsPath))
        name = path.mid(1);
    else if (path.startsWith(publicImagesPath))
        name = u"public/"_s + path.mid(publicImagesPath.size());
    else
        return std::nullopt;
    // A ".." part would lead out of the two folders, so it counts as not found; a name such as
    // "a..b" is still allowed, because whole parts are compared.
    if (name.split(u'/').contains(u".."_s) || !SampleData::exists(name))
        return std::nullopt;
    // The type comes from the extension alone: the name is relative to the sample data, so it may
    // not lead to a file whose content could be inspected.
    const QString mimeType = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    return ScriptedReply::raw(200, SampleData::bytes(name), mimeType.toLatin1());
}
